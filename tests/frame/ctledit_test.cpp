#include "frame/ctledit/ctledit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlime/ctlime.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "platform/clipboard/clipboard.h"
#include "support/fatal.h"
#include "support/rootfixture.h"
#include "text/strings/strfile_fixture.h"
#include "text/text/text.h"

namespace {

std::vector<uint32_t> gEditNotes;
struct EditPaint { uint32_t kind, layer; float rect[4]; };
std::vector<EditPaint> gEditPaints;
std::vector<float> gEditTextX;
std::vector<std::vector<uint32_t>> gEditIme;
std::vector<std::pair<uint32_t, int32_t>> gEditBar;
FrameProc gEditBarProc = nullptr;

uint32_t EditParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
        if (code >= 6) gEditNotes.push_back(code);
    }
    return FrameCallBase(msg, arg, out);
}

// Above the edit: records what it asks to be painted and where its text goes.
uint32_t EditSkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditProc;
        return 0;
    }
    if (msg->msg == FrameMsgPaint) {
        const auto* p = static_cast<const FramePaintMsg*>(arg);
        gEditPaints.push_back({p->value0, p->value1, {p->rect[0], p->rect[1], p->rect[2], p->rect[3]}});
        return 0;
    }
    if (msg->msg == CtlMsgEditDrawText) gEditTextX.push_back(static_cast<const FrameDrawTextMsg*>(arg)->rect[0]);
    if (msg->msg == CtlMsgEditChildProcs && gEditBarProc) static_cast<CtlEditChildProcs*>(out)->scrollBar = gEditBarProc;
    return FrameCallBase(msg, arg, out);
}

uint32_t EditBarProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == 71 || msg->msg == 72) gEditBar.emplace_back(msg->msg, int32_t(reinterpret_cast<intptr_t>(arg)));
    if (msg->msg == 73) {
        const auto* r = static_cast<const int32_t*>(arg);
        gEditBar.emplace_back(73, r[1]);
    }
    if (msg->msg == FrameMsgMeasure) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = 10;
        m->desired[1] = 10;
    }
    return 0;
}

const CtlImeOps kEditImeRecorder = {
    [](uint32_t op, uint32_t a, uint32_t b) { gEditIme.push_back({op, a, b}); },
    [](bool down) { gEditIme.push_back({down ? 100u : 101u}); },
    [](uint32_t, uint32_t) {},
    [](const char16_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {},
};

struct CtlEditTest {
    static void Type(FrameId e, const std::u16string& s) {
        for (char16_t c : s) {
            uint32_t words[3] = {c, 0, 0};
            FrameHandlerSend(e, FrameMsgChar, words, nullptr);
        }
    }
    static void Key(FrameId e, uint32_t code, uint32_t mods = 0) {
        FrKeyMsg k{code, 0, mods};
        FrameHandlerSend(e, FrameMsgKeyDown, &k, nullptr);
    }
    static std::u16string Text(FrameId e) {
        char16_t buffer[256];
        CtlEditGetText(e, 256, buffer);
        return buffer;
    }
};

class CtlEdit : public FrameRootTest, public CtlEditTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gEditNotes.clear();
        gEditPaints.clear();
        gEditTextX.clear();
        gEditIme.clear();
        gEditBar.clear();
        gEditBarProc = nullptr;
        CtlImeSetOps(&kEditImeRecorder);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &EditParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
        ClipboardSetText(u"");
    }
    void TearDown() override {
        CtlImeSetOps(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Edit(uint32_t style, float width = 300) {
        const FrameId e = FrameCreate(parent, style, ++next, &EditSkinProc, nullptr, nullptr);
        FrameSetRect(e, 100, 100, width, 30);
        FrProcessPositionQueue();
        return e;
    }
    FrameId parent = 0;
    uint32_t next = 0;
};

TEST_F(CtlEdit, FiltersByStyle) {
    struct Case { uint32_t style; std::u16string typed, shown; };
    const Case cases[] = {
        {CtlEditStyleCapitalise, u"hELLO wORLD", u"Hello World"},
        {CtlEditStyleLower, u"AbC", u"abc"},
        {CtlEditStyleUpper, u"aBc", u"ABC"},
        {CtlEditStyleOneSpace | CtlEditStyleLetters, u" ab  cd ", u"ab cd"},
        {CtlEditStyleNoWhiteSpace, u"a b\tc", u"abc"},
        {CtlEditStyleDigits, u"a1 b2", u"12"},
        {CtlEditStyleDigits | CtlEditStyleLetters, u"a1 b2!", u"a1b2"},
        {0, u"a\tb", u"a b"},
    };
    for (const Case& c : cases) {
        const FrameId e = Edit(c.style);
        Type(e, c.typed);
        EXPECT_EQ(Text(e), c.shown) << std::hex << c.style;
        FrameDestroy(e);
    }
}

TEST_F(CtlEdit, OneSpaceStyleReadsBackWithoutTheTrailingSpace) {
    const FrameId e = Edit(CtlEditStyleOneSpace | CtlEditStyleLetters);
    Type(e, u"  ab  ");
    EXPECT_EQ(Text(e), u"ab");
    EXPECT_EQ(CtlEditGetLength(e), 2u);
    gEditNotes.clear();
    Type(e, u"c");
    EXPECT_EQ(Text(e), u"ab c");
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6}));
}

TEST_F(CtlEdit, PasteBecomesOneLineAndIsCutToTheRoom) {
    const FrameId e = Edit(0);
    ClipboardSetText(u"a\tb\nc");
    Key(e, 'V', 2);
    EXPECT_EQ(Text(e), u"a b c");
    const FrameId small = Edit(0);
    FrameSendMsg(small, CtlMsgEditSetMaxCount, reinterpret_cast<void*>(uintptr_t{6}), nullptr);
    Type(small, u"abc");
    ClipboardSetText(u"12345");
    Key(small, 'V', 2);
    EXPECT_EQ(Text(small), u"abc12");
    // No paste at all with style 0x4000.
    const FrameId none = Edit(CtlEditStyleNoPaste);
    Key(none, 'V', 2);
    EXPECT_EQ(Text(none), u"");
}

TEST_F(CtlEdit, DefaultMaximumHolds65534Characters) {
    const FrameId e = Edit(0);
    const std::u16string full(65534, u'x');
    CtlEditSetText(e, full.c_str());
    EXPECT_EQ(CtlEditGetLength(e), 65534u);
    gEditNotes.clear();
    Type(e, u"y");
    EXPECT_EQ(CtlEditGetLength(e), 65534u);
    EXPECT_TRUE(gEditNotes.empty());
    const std::u16string over(65535, u'x');
    CtlEditSetText(e, over.c_str());
    EXPECT_EQ(CtlEditGetLength(e), 65534u);
}

TEST_F(CtlEdit, KeysMoveEditAndNotify) {
    const FrameId e = Edit(0);
    Key(e, 18);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6}));   // nothing deleted, still notified
    CtlEditSetText(e, u"one  two three");
    Key(e, 29, 2);   // Ctrl+Left from the end: start of "three"
    Key(e, 18);
    EXPECT_EQ(Text(e), u"one  twothree");
    Key(e, 24);
    Key(e, 30, 2);   // past "one" and its spaces
    Key(e, 19);
    EXPECT_EQ(Text(e), u"one  wothree");
    Key(e, 23);
    Key(e, 29, 4);   // Shift keeps the anchor at the end
    Key(e, 29, 4);
    Key(e, 19);
    EXPECT_EQ(Text(e), u"one  wothr");
    Key(e, 'A', 2);
    Key(e, 'A', 1);   // Alt: nothing
    Key(e, 19);
    EXPECT_EQ(Text(e), u"");
    gEditNotes.clear();
    Key(e, 20);
    Key(e, 105);
    Key(e, 9);
    Key(e, 22);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{9, 9, 10, 11}));
}

TEST_F(CtlEdit, TabMovesFocusInsideAGroup) {
    FrameAddHandler(parent, &CtlDefGroupProc, 0);
    const FrameId a = Edit(0), b = Edit(0);
    FrameSetFocus(a);
    gEditNotes.clear();
    Key(a, 22);
    EXPECT_EQ(FrameGetFocus(), b);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{11, 8, 7}));
}

TEST_F(CtlEdit, ClipboardRespectsPasswordsAndCuts) {
    const FrameId pw = Edit(CtlEditStylePassword);
    Type(pw, u"secret");
    Key(pw, 'A', 2);
    ClipboardSetText(u"before");
    Key(pw, 'C', 2);
    Key(pw, 'X', 2);
    TArray<char16_t> clip;
    ClipboardGetText(64, &clip);
    EXPECT_EQ(std::u16string(clip.Data()), u"before");
    EXPECT_EQ(CtlEditGetLength(pw), 6u);
    const FrameId e = Edit(0);
    Type(e, u"cut me");
    Key(e, 'A', 2);
    Key(e, 'X', 2);
    clip.Truncate(0);
    ClipboardGetText(64, &clip);
    EXPECT_EQ(std::u16string(clip.Data()), u"cut me");
    EXPECT_EQ(Text(e), u"");
}

TEST_F(CtlEdit, FocusSelectsAllAndLosingItCollapses) {
    const FrameId e = Edit(0), keep = Edit(CtlEditStyleKeepSelection);
    CtlEditSetText(e, u"abc");
    CtlEditSetText(keep, u"abc");
    FrameSetFocus(e);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{7}));
    Type(e, u"x");   // replaces the whole selection
    EXPECT_EQ(Text(e), u"x");
    FrameSetFocus(keep);
    Type(keep, u"x");
    EXPECT_EQ(Text(keep), u"abcx");
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{7, 6, 8, 7, 6}));
}

// Read-only boxes keep their selection on focus; losing focus collapses it onto the caret.
TEST_F(CtlEdit, ReadOnlyFocusAndCollapse) {
    const FrameId ro = Edit(0), e = Edit(0);
    CtlEditSetText(ro, u"abc");
    CtlEditSetSelection(ro, 1, 1);
    CtlSendMsg69(ro, 1);
    EXPECT_EQ(CtlQueryMsg64(ro), 1u);
    FrameSetFocus(ro);
    CtlSendMsg69(ro, 0);
    Type(ro, u"x");
    EXPECT_EQ(Text(ro), u"axbc");
    CtlEditSetText(e, u"abc");
    FrameSetFocus(e);
    FrameSetFocus(0);
    Type(e, u"x");
    EXPECT_EQ(Text(e), u"abcx");
}

TEST_F(CtlEdit, CompositionIsFiltered) {
    const FrameId e = Edit(CtlEditStyleUpper);
    uint32_t lang[2] = {4, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    FrImeCompositionMsg c{{0, 2, 2, 1, 0}, u"ab", 2, nullptr, 0};
    FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
    EXPECT_EQ(Text(e), u"AB");
    // Without the indicator, or read-only, a composition is ignored.
    const FrameId off = Edit(0);
    FrameHandlerSend(off, FrameMsgImeComposition, &c, nullptr);
    EXPECT_EQ(Text(off), u"");
}

// The offset moves in whole steps of 80 until the caret is in view, then stays within
// the text.
TEST_F(CtlEdit, OneLineScrollsInStepsOf80) {
    const FrameId e = Edit(0, 208);   // client width 200
    std::u16string wide(200, u'm');
    CtlEditSetText(e, wide.c_str());
    FrContentUpdate(0.01f);
    ASSERT_FALSE(gEditTextX.empty());
    const float atEnd = gEditTextX.back();
    EXPECT_LT(atEnd, 4 - 200);   // scrolled to show the end
    Key(e, 24);   // Home
    FrContentUpdate(0.01f);
    EXPECT_FLOAT_EQ(gEditTextX.back(), 4);
    for (int i = 0; i < 40; ++i) Key(e, 30);
    FrContentUpdate(0.01f);
    const float offset = gEditTextX.back() - 4;
    EXPECT_LT(offset, 0);
    EXPECT_FLOAT_EQ(offset / 80, float(int(offset / 80)));
}

TEST_F(CtlEdit, MultiLineScrollBarRangeAndPage) {
    gEditBarProc = &EditBarProc;
    const FrameId e = Edit(CtlEditStyleMultiLine, 300);
    FrameSetRect(e, 100, 100, 300, 200);
    FrProcessPositionQueue();
    CtlEditSetText(e, u"one\ntwo\nthree");
    gEditBar.clear();
    FrContentUpdate(0.01f);
    EXPECT_EQ(gEditBar, (std::vector<std::pair<uint32_t, int32_t>>{{71, 3}, {73, 2}, {72, 0}}));
    std::u16string many;
    for (int i = 0; i < 40; ++i) many += u"line\n";
    CtlEditSetText(e, many.c_str());
    gEditBar.clear();
    FrContentUpdate(0.01f);
    ASSERT_FALSE(gEditBar.empty());
    EXPECT_EQ(gEditBar[0], std::make_pair(71u, 1));
    gEditNotes.clear();
    Key(e, 20);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6, 9}));
}

TEST_F(CtlEdit, CompositionReplacesTextDrawsClausesAndPressFinishesIt) {
    const FrameId e = Edit(0);
    uint32_t lang[2] = {4, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    const FrImeClause clauses[1] = {{1, 3, 1}};
    FrImeCompositionMsg c{{1, 3, 3, 1, 0}, u"abc", 4, clauses, 1};
    gEditNotes.clear();
    FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
    EXPECT_EQ(Text(e), u"abc");
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6}));
    gEditPaints.clear();
    FrContentUpdate(0.01f);
    bool clause = false;
    for (const EditPaint& p : gEditPaints) clause = clause || (p.kind == 6 && p.layer == 4);
    EXPECT_TRUE(clause);
    FrMouseOnButtonDown(Left(150, 110, 1));
    ASSERT_FALSE(gEditIme.empty());
    EXPECT_EQ(gEditIme.back(), (std::vector<uint32_t>{CtlImeFinishComposition, 0, 0}));
}

// The string files exist but hold nothing yet: the hint's decode waits for the test.
class CtlEditHint : public texttest::StringFileTest {
protected:
    void SetUp() override {
        StringFileTest::SetUp();
        SetFiles(0, 1, 16);
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        FrProcessPositionQueue();
        gEditPaints.clear();
        CtlImeSetOps(&kEditImeRecorder);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &EditParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        CtlImeSetOps(nullptr);
        FrRootDestroy();
        FrRecycleIds();
        StringFileTest::TearDown();
    }
    FrameId parent = 0;
};

TEST_F(CtlEditHint, ShowsSelectedAndIsReplacedByTyping) {
    const FrameId e = FrameCreate(parent, 0, 1, &EditSkinProc, nullptr, nullptr);
    FrameSetRect(e, 100, 100, 300, 30);
    FrProcessPositionQueue();
    const std::u16string encoded = TextEncodeString(3);
    FrameSendMsg(e, CtlMsgEditSetHint, const_cast<char16_t*>(encoded.c_str()), nullptr);
    FrameTextDecoded decoded{0, u"Your name"};
    FrameHandlerSend(e, FrameMsgTextDecoded, &decoded, nullptr);
    FrameSetFocus(e);
    gEditPaints.clear();
    FrContentUpdate(0.01f);
    bool selection = false, caretAtStart = false;
    for (const EditPaint& p : gEditPaints) {
        if (p.kind == CtlEditPaintSelection) selection = p.rect[2] - p.rect[0] > 20;
        if (p.kind == CtlEditPaintCaret) caretAtStart = p.rect[0] < 4 + 2;
    }
    EXPECT_TRUE(selection);
    EXPECT_TRUE(caretAtStart);
    CtlEditTest::Key(e, 'C', 2);
    TArray<char16_t> clip;
    ClipboardGetText(64, &clip);
    EXPECT_EQ(std::u16string(clip.Data()), u"Your name");
    CtlEditTest::Type(e, u"A");
    EXPECT_EQ(CtlEditTest::Text(e), u"A");
}

}  // namespace
