/*
 * Checks selectable text items from outside: the tests send them messages, mouse events and layout
 * requests, then compare what their parent heard, what they measure and what text they return.
 * Items are created under a parent whose procedure appends notification codes to one shared
 * vector. Both fixtures empty that vector in SetUp, and a test empties it again before checking a
 * second phase. The last fixture builds the root itself on top of string files, so that text
 * decoding stays pending until the test delivers the answer.
 */
#include "frame/ctltextselectable/ctltextselectable.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/ctldef/ctldef.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "support/fatal.h"
#include "support/rootfixture.h"
#include "text/strings/strfile_fixture.h"
#include "text/text/text.h"

namespace {

// Global because SelParentProc is a plain function and cannot reach the fixture.
std::vector<uint32_t> gSelNotes;

uint32_t SelParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
        // Lower codes are dropped, so the expected vectors below list nothing under 6.
        if (code >= 6) gSelNotes.push_back(code);
    }
    return FrameCallBase(msg, arg, out);
}

class CtlTextSelectable : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gSelNotes.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &SelParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // The ids come from a counter, so siblings differ, but every item gets the same rectangle: x
    // 100 to 300, y 100 to 150. The queue is run here so that the position is settled before a
    // test sends mouse input.
    FrameId Item(uint32_t style, const char16_t* literal = nullptr) {
        const FrameId f = FrameCreate(parent, style, ++next, &CtlTextSelectableProc, nullptr, nullptr);
        if (literal) FrameSendMsg(f, CtlMsgSelSetLiteral, const_cast<char16_t*>(literal), nullptr);
        FrameSetRect(f, 100, 100, 200, 50);
        FrProcessPositionQueue();
        return f;
    }
    FrameId parent = 0;
    uint32_t next = 0;
};

TEST(CtlTextNatural, NumbersBreakTiesAndCharactersDecideFirst) {
    struct Case { const char16_t *p, *q; int sign; };
    // Characters outrank numbers: "a2b" sorts after "a10a" because b > a, although 2 < 10. Leading
    // zeros don't count, so "a10" equals "a010". The 22-digit number exceeds 64 bits and must
    // still compare greater than 1.
    const Case cases[] = {
        {u"a2", u"a10", -1},       {u"a10", u"a010", 0},  {u"item9", u"item10", -1}, {u"item10", u"item9", 1},
        {u"a2b", u"a10a", 1},      {u"abc", u"abd", -1},  {u"", u"", 0},             {u"x", u"", 1},
        {u"9999999999999999999999", u"1", 1},
    };
    for (const Case& c : cases) {
        const int r = CtlTextNaturalCompare(c.p, c.q);
        // Reduces the result to -1, 0 or 1, since its sign is what matters, not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << std::u16string(c.p).size();
    }
    EXPECT_FATAL(CtlTextNaturalCompare(nullptr, u"a"), "");
}

TEST_F(CtlTextSelectable, GreaterSortsByDisplayedText) {
    const FrameId a = Item(0, u"a2"), b = Item(0, u"a10");
    EXPECT_FALSE(CtlTextSelectableGreater(a, b));
    EXPECT_TRUE(CtlTextSelectableGreater(b, a));
}

// Activation on release: code 8 only when the left button comes up inside.
TEST_F(CtlTextSelectable, ReleaseStyleActivatesOnlyInside) {
    Item(CtlSelStyleOnRelease, u"row");
    FrMouseOnButtonDown(Left(150, 120, 1));
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{7}));
    FrMouseOnButtonUp(Left(150, 120));
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{7, 8}));
    gSelNotes.clear();
    FrMouseOnButtonDown(Left(150, 120, 1));
    // (600, 600) lies outside the item, so the release there adds no 8 to the 7 from the press.
    FrMouseOnMove(Left(600, 600, 1));
    FrMouseOnButtonUp(Left(600, 600));
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{7}));
    // Without the style the press activates.
    gSelNotes.clear();
    const FrameId plain = Item(0, u"plain");
    // Moved away because the first item still occupies the default rectangle.
    FrameSetRect(plain, 400, 400, 100, 50);
    FrProcessPositionQueue();
    FrMouseOnButtonDown(Left(450, 420, 1));
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{7, 8}));
}

TEST_F(CtlTextSelectable, HidingOrUnselectableSelectedItemNotifiesSixOnce) {
    const FrameId f = Item(0, u"x");
    CtlSendMsg65(f, 0);
    EXPECT_TRUE(CtlTextSelectableIsSelected(f));
    FrameShow(f, 0);
    // Hiding an already hidden item must not add a second 6.
    FrameShow(f, 0);
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{6}));
    gSelNotes.clear();
    FrameShow(f, 1);
    // Another 6 arrives without message 65 being sent again after the hide.
    CtlSendMsg71(f, 0);
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{6}));
    EXPECT_EQ(CtlTextSelectableIsSelectable(f), 0u);
    CtlSendMsg64(f);
    // The first 64 is accepted even though the item is now unselectable; repeating it is fatal.
    EXPECT_FATAL(CtlSendMsg64(f), "");
    EXPECT_FATAL(CtlSendMsg65(f, 0), "");   // not selectable
}

TEST_F(CtlTextSelectable, MeasureAddsTheLabel) {
    // Neither item has text. The single-line style still reserves one font height, while the plain
    // item shrinks to its margin until a label gives it a line.
    const FrameId empty = Item(CtlSelStyleSingleLine), blank = Item(0);
    const float fh = FrameGetFontHeight(parent);
    float size[2];
    FrameMeasure(size, empty, 0, 0);
    EXPECT_FLOAT_EQ(size[1], fh + 2);   // margins: bottom 2
    FrameMeasure(size, blank, 0, 0);
    EXPECT_FLOAT_EQ(size[1], 2);
    CtlTextSelectableSetLabel(blank, 3, 24);
    FrameMeasure(size, blank, 0, 0);
    EXPECT_FLOAT_EQ(size[0], 24 + 2);
    EXPECT_FLOAT_EQ(size[1], fh + 2);
    CtlSelLabel label{};
    FrameSendMsg(blank, CtlMsgSelGetLabel, nullptr, &label);
    EXPECT_EQ(label.number, 3);
}

// The string files exist but hold nothing yet: decodes wait until the test answers.
class CtlTextSelDecode : public texttest::StringFileTest {
protected:
    void SetUp() override {
        StringFileTest::SetUp();
        SetFiles(0, 1, 16);
        // The root is created by hand, as this fixture doesn't derive from FrameRootTest; TearDown
        // undoes it before the base class cleans up.
        FrRootCreate();
        gSelNotes.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &SelParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        StringFileTest::TearDown();
    }
    FrameId parent = 0;
};

TEST_F(CtlTextSelDecode, SameEncodedTextDecodesOnce) {
    const FrameId f = FrameCreate(parent, 0, 1, &CtlTextSelectableProc, nullptr, nullptr);
    // Later counts are compared with this starting value, so requests already pending don't
    // matter.
    const uint32_t before = FrTextPendingDecodes();
    const std::u16string encoded = TextEncodeString(3);
    FrameSendMsg(f, CtlMsgSelSetText, const_cast<char16_t*>(encoded.c_str()), nullptr);
    EXPECT_EQ(FrTextPendingDecodes(), before + 1);
    FrameSendMsg(f, CtlMsgSelSetText, const_cast<char16_t*>(encoded.c_str()), nullptr);
    EXPECT_EQ(FrTextPendingDecodes(), before + 1);
    // The decode answers cookie 0 and is announced with it.
    FrameTextDecoded decoded{0, u"Shown"};
    // Delivered straight to the item, which leaves the queued request pending; the count therefore
    // stays at before + 1 to the end.
    FrameHandlerSend(f, FrameMsgTextDecoded, &decoded, nullptr);
    EXPECT_EQ(gSelNotes, (std::vector<uint32_t>{9}));
    TArray<char16_t> text;
    CtlTextSelectableGetText(f, &text);
    // Building the string from a bare pointer relies on the returned text being null-terminated.
    EXPECT_EQ(std::u16string(text.Data()), u"Shown");
    // A literal text is never decoded, not even on a language change.
    FrameSendMsg(f, CtlMsgSelSetLiteral, const_cast<char16_t*>(u"lit"), nullptr);
    uint32_t words[2] = {0, 5};
    FrNotifyDispatch(58, words, nullptr);
    EXPECT_EQ(FrTextPendingDecodes(), before + 1);   // only the first request, still unanswered
    // A null text clears the item. The array still holds "Shown", so reading an empty string also
    // proves that the getter replaces old contents.
    FrameSendMsg(f, CtlMsgSelSetText, nullptr, nullptr);
    CtlTextSelectableGetText(f, &text);
    EXPECT_EQ(std::u16string(text.Data()), u"");
}

}  // namespace
