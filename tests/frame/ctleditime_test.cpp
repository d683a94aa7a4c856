// The edit box and the input method: events routed to the focus frame as messages 16 to
// 23, the candidate and reading windows it makes and destroys, opening and closing the
// input method with the focus, and the Caps Lock warning of a password box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlime/ctlime.h"
#include "frame/ctlimecand/ctlimecand.h"
#include "frame/key/frkey.h"
#include "frame/relation/frrelation.h"
#include "platform/input/oswindow.h"
#include "support/loglines.h"
#include "support/rootfixture.h"
#include "text/text/text.h"

namespace {

std::vector<std::vector<uint32_t>> gImeEditOps;
// What the replaced window layer answers for every key asked about, so a test can turn Caps Lock
// on without a keyboard.
bool gImeCaps = false;

// Only the first callback records, as {op, a, b}. The others do nothing, which keeps the real
// input method out of the tests.
const CtlImeOps kImeEditRecorder = {
    [](uint32_t op, uint32_t a, uint32_t b) { gImeEditOps.push_back({op, a, b}); },
    [](bool) {},
    [](uint32_t, uint32_t) {},
    [](const char16_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {},
};

// Kept at file scope because the skin hands out a pointer into it that is used after the skin has
// returned.
std::u16string gImeWarningText;
// Names the edit box as its base class, so whatever it does not answer itself reaches CtlEditProc.
// The warning text is filled in before the base is called.
uint32_t ImeWarningSkin(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditProc;
        return 0;
    }
    if (msg->msg == CtlMsgEditWarning) static_cast<CtlEditWarning*>(out)->encoded = gImeWarningText.c_str();
    return FrameCallBase(msg, arg, out);
}

// Event payloads as the event system queues them.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, const std::u16string& text = u"") {
    // The words come first and the text follows with no gap: four words and four characters make
    // 16 + 8 = 24 bytes. No terminator is added, so the caller must put the zeros in the text.
    std::vector<uint8_t> bytes(words.size() * 4 + text.size() * 2);
    size_t at = 0;
    for (uint32_t w : words) {
        std::memcpy(bytes.data() + at, &w, 4);
        at += 4;
    }
    if (!text.empty()) std::memcpy(bytes.data() + at, text.data(), text.size() * 2);
    return bytes;
}

class CtlEditIme : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gImeEditOps.clear();
        gImeCaps = false;
        CtlImeSetOps(&kImeEditRecorder);
        // Starts from the operations in use and replaces just one, so the rest work as before. The
        // table is a member because it is used by address for as long as the test runs.
        windowOps_ = OsInputWindowOps();
        windowOps_.keyToggled = [](uint32_t) { return gImeCaps; };
        OsInputSetWindowOps(&windowOps_);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, nullptr, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // The replacements are taken out first, so the base's clean-up does not run through them.
    void TearDown() override {
        CtlImeSetOps(nullptr);
        OsInputSetWindowOps(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Edit(uint32_t style) {
        const FrameId e = FrameCreate(parent, style, 1, &ImeWarningSkin, nullptr, nullptr);
        FrameSetRect(e, 100, 500, 300, 30);
        FrProcessPositionQueue();
        return e;
    }
    // No frame is named: the event goes to whichever frame has the focus, so a test must focus its
    // edit first.
    static void Event(uint32_t type, const std::vector<uint8_t>& payload) {
        FrKeyOnIme(type, payload.data(), uint32_t(payload.size()));
    }
    FrameId parent = 0;
    OsWindowOps windowOps_{};
};

TEST_F(CtlEditIme, WindowsComeAndGoWithTheirEvents) {
    const FrameId e = Edit(0);
    FrameSetFocus(e);
    // The explicit length of 4 keeps the zeros that separate and end the two strings.
    Event(15, Words({0, 2, 0xFFFFFFFF, 8}, std::u16string(u"a\0b\0", 4)));
    const FrameId reading = FrameGetChild(e, CtlEditChildReading);
    ASSERT_NE(reading, 0u);
    FrProcessPositionQueue();
    float r[4], outer[4];
    FrameGetOuterRect(r, reading);
    FrameGetOuterRect(outer, e);
    EXPECT_FLOAT_EQ(r[3], outer[1]);   // directly below the edit
    Event(16, {});
    EXPECT_EQ(FrameGetChild(e, CtlEditChildReading), 0u);
    // Three strings fill rows 0 to 2, so the row at offset 3 must be hidden.
    Event(10, Words({0, 3, 1, 0xFFFFFFFF, 0, 9, 3, 12}, std::u16string(u"x\0y\0z\0", 6)));
    const FrameId cand = FrameGetChild(e, CtlEditChildCandidates);
    ASSERT_NE(cand, 0u);
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(cand, CtlImeCandFirstRow + 2)));
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(cand, CtlImeCandFirstRow + 3)));
    Event(11, {});
    EXPECT_EQ(FrameGetChild(e, CtlEditChildCandidates), 0u);
}

// Text an input method commits arrives as input-method characters with no key down: the
// focused edit box stores every script, a pair as one character.
TEST_F(CtlEditIme, CommittedTextOfEveryScriptIsStoredWithoutAKeyPress) {
    const std::u16string scripts[] = {u"\uD55C\uAD6D\uC5B4", u"\u65E5\u672C\u8A9E\u3072\u3089\u304C\u306A",
                                      u"\u4E2D\u6587", u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439",
                                      u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", u"\U00020000"};
    // Each text gets its own edit, destroyed at the end, so nothing stored carries over to the
    // next script.
    for (const std::u16string& text : scripts) {
        const FrameId e = Edit(0);
        FrameSetFocus(e);
        // One message per UTF-16 unit: U+20000 arrives as two halves, D840 and DC00, and must be
        // read back as the same pair.
        for (char16_t unit : text) {
            const uint32_t words[3] = {unit, 0, 0};
            FrKeyOnPostedChar(words, sizeof words);
        }
        char16_t stored[64] = {};
        CtlEditGetText(e, 64, stored);
        EXPECT_EQ(std::u16string(stored), text);
        FrameDestroy(e);
    }
}

TEST_F(CtlEditIme, EventsThatDoNotFitAreDropped) {
    LogLines lines(2);
    const FrameId e = Edit(0);
    FrameSetFocus(e);
    Event(10, Words({0, 30, 1, 0xFFFFFFFF, 0, 11, 3, 0}));
    EXPECT_EQ(FrameGetChild(e, CtlEditChildCandidates), 0u);
    uint32_t lang[2] = {0, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    Event(18, Words({0, 0, 0, 1, 0, 5, 400, 60, 0}, u"ab"));
    char16_t text[8];
    CtlEditGetText(e, 8, text);
    // A refused composition leaves nothing behind, not even the part of its text that could be
    // read.
    EXPECT_EQ(std::u16string(text), u"");
    // One line for each dropped event: the candidates and the composition.
    EXPECT_EQ(lines.Take().size(), 2u);
    // A composition that fits replaces the text.
    Event(18, Words({0, 2, 2, 1, 0, 0, 6, 0, 6}, std::u16string(u"ab\0", 3)));
    CtlEditGetText(e, 8, text);
    EXPECT_EQ(std::u16string(text), u"ab");
}

TEST_F(CtlEditIme, TextServicesOpenWithFocusAndCloseWithIt) {
    const FrameId e = Edit(CtlEditStyleTextServices), other = FrameCreate(parent, 0x400, 2, nullptr, nullptr, nullptr);
    FrameSetFocus(e);
    EXPECT_EQ(gImeEditOps, (std::vector<std::vector<uint32_t>>{{CtlImeOpen, 0, 0}}));
    uint32_t lang[2] = {4, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    // Leaves a composition of one letter unfinished, so that losing the focus has something to
    // cancel.
    FrImeCompositionMsg c{{0, 1, 1, 1, 0}, u"k", 1, nullptr, 0};
    FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
    // Forgets what opening did, so the next check sees only what losing the focus does.
    gImeEditOps.clear();
    FrameSetFocus(other);
    // Cancelling has to come before closing; the comparison fails if they are swapped.
    EXPECT_EQ(gImeEditOps, (std::vector<std::vector<uint32_t>>{{CtlImeCancelComposition, 0, 0}, {CtlImeClose, 0, 0}}));
}

TEST_F(CtlEditIme, CapsLockWarningFadesInOverAFewFrames) {
    gImeWarningText = TextEncodeString(3);
    // Set before the focus arrives, as the warning is expected at once when the box gains it.
    gImeCaps = true;
    const FrameId plain = Edit(0);
    FrameSetFocus(plain);
    EXPECT_EQ(FrameGetChild(plain, CtlEditChildWarning), 0u);   // passwords only
    FrameDestroy(plain);
    const FrameId pw = Edit(CtlEditStylePassword);
    FrameSetFocus(pw);
    const FrameId warning = FrameGetChild(pw, CtlEditChildWarning);
    ASSERT_NE(warning, 0u);
    // The warning exists from the start but is invisible, and only content updates bring it in.
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 0);
    // Half visible after 0.075 seconds puts the full fade at about 0.15. The next 0.1 makes 0.175,
    // past the end, where opacity has to stop at 1.
    FrContentUpdate(0.075f);
    EXPECT_NEAR(FrameGetOpacity(warning), 0.5f, 0.05f);
    FrContentUpdate(0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1);
    // Losing the focus fades the warning out again; 0.2 seconds is longer than the whole fade.
    FrameSetFocus(0);
    FrContentUpdate(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 0);
}

std::vector<std::vector<int32_t>> gImeRects;

// Without text services the window layer places the system's candidate window at the caret.
TEST_F(CtlEditIme, CaretRectangleReachesTheWindowLayer) {
    // Takes the recorder out again, so the edit's requests go on to the window layer, where the
    // callback below picks them up.
    CtlImeSetOps(nullptr);
    gImeRects.clear();
    // Changes the table already installed in SetUp, with no need to install it again. The callback
    // cannot capture, hence the list at file scope.
    windowOps_.imeSetRect = [](int32_t l, int32_t t, int32_t r, int32_t b) { gImeRects.push_back({l, t, r, b}); };
    const FrameId e = Edit(CtlEditStyleTextServices);
    FrameSetFocus(e);
    FrContentUpdate(0.01f);
    ASSERT_FALSE(gImeRects.empty());
    const std::vector<int32_t>& r = gImeRects.back();
    EXPECT_EQ(r[0], 104);   // the client's left edge: the text is empty
    // Window coordinates run down from the top: the client's bottom is 500 plus an inset of 4, so
    // 1000 - 504 = 496. For the same reason the top is the smaller number in the next check.
    EXPECT_EQ(r[3], 1000 - 504);
    EXPECT_LT(r[1], r[3]);
}

}  // namespace
