// The game dialog frame and boxes: margins by flags, hit parts, the Escape rule and its
// preference, the moved notice and the colour message.
#include "ui/ctl/uictldlg.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/content/frcontent.h"
#include "frame/key/frkey.h"
#include "frame/model/frmodel.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"

namespace {

// Frame ids carried by the moved notices, in order of arrival, repeats included. It is a global
// because the listener is a plain function with no state of its own; SetUp empties it before each
// test.
std::vector<uint32_t> g_dlgMoved;

// The store's notices reach the frames as at start-up; nothing is saved.
PrefHost DlgTestPrefHost() {
    PrefHost host{};
    host.notify = [](uint32_t code, const void* payload) { FrNotify(code, const_cast<void*>(payload), nullptr); };
    host.isPlayback = [] { return true; };
    return host;
}
// PrefSetHost is given the address of this object, so it has static storage and outlives every
// test that installs it.
const PrefHost kDlgTestPrefHost = DlgTestPrefHost();

// Copies the id out of the payload at once, so the pointer need not stay valid after the call.
// Other messages, creation among them, are answered with 0 and leave no trace.
uint32_t DlgTestListener(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == UiNotifyWindowMoved) g_dlgMoved.push_back(*static_cast<const uint32_t*>(arg));
    return 0;
}

class UiCtlDlgTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        // The host goes in before the load and the flag write, so that notices caused by either
        // already have a way to the frames.
        PrefSetHost(&kDlgTestPrefHost);
        PrefLoad();
        // Sets a known start whatever the load produced; otherwise the Escape test would depend on
        // the stored value.
        PrefSetFlag(UiPrefFlagNoEscapeClose, 0);
        g_dlgMoved.clear();
    }
    void TearDown() override {
        // The flag is reset while the host is still installed. The texture cache is flushed last,
        // after the frame root's own teardown.
        PrefSetFlag(UiPrefFlagNoEscapeClose, 0);
        PrefSetHost(nullptr);
        FrameRootTest::TearDown();
        FrFlushTextureCache();
    }
    // A window of 300 x 200 at (100, 100) with the handler pushed with the flags.
    static FrameId Window(FrameProc proc, uint32_t flags) {
        const FrameId f = FrameCreate(0, 0, 1, &FrSolidPaintProc, nullptr, nullptr);
        // The handler is pushed onto an existing painted frame, so the flags travel with the
        // handler and the frame's own style stays 0.
        FrameAddHandler(f, proc, flags);
        FrameSetRect(f, 100, 100, 300, 200);
        // Applies the queued rectangle now, so the window has its size before a test sends it
        // anything.
        FrProcessPositionQueue();
        return f;
    }
    static std::vector<float> Margins(FrameId f) {
        // No expected margin is negative, so a message left unanswered shows up as -1 in the
        // comparison.
        float m[4] = {-1, -1, -1, -1};
        FrameHandlerSend(f, FrameMsgMargins, nullptr, m);
        return {m[0], m[1], m[2], m[3]};
    }
    // Asks the handler directly, without mouse routing. The answer starts at 1, so a result of 1
    // can also mean that no part claimed the point. The size in the message has to match the one
    // set by Window.
    static uint32_t Hit(FrameId f, float x, float y) {
        uint32_t answer = 1;
        FrameHitMsg h{x, y, 300, 200, &answer};
        FrameHandlerSend(f, FrameMsgHitOuter, &h, nullptr);
        return answer;
    }
    // The release follows at once, so no key is left held between two presses.
    static void PressEscape() {
        FrKeyOnDown(FrKeyEscape, 0, 0);
        FrKeyOnUp(FrKeyEscape, 0, 0);
    }
    static void SetEscapePref(int32_t on) {
        PrefSetFlag(UiPrefFlagNoEscapeClose, on);
    }
};

TEST_F(UiCtlDlgTest, MarginsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        std::vector<float> margins;
    };
    // Flag 0x20 picks the narrow set. Any of 0x40, 0x08 and 0x10 adds 20 to the last margin (10 to
    // 30, 3 to 23), and 0x01 without them raises it to 16 in both sets. They do not add up: 0x59
    // holds all four and still gives 30.
    const Case cases[] = {
        {0x20, {9, 10, 9, 3}},        {0x00, {14, 16, 14, 10}},   {0x40, {14, 16, 14, 30}},
        {0x60, {9, 10, 9, 23}},       {0x21, {9, 10, 9, 16}},     {0x01, {14, 16, 14, 16}},
        {0x08, {14, 16, 14, 30}},     {0x10, {14, 16, 14, 30}},   {0x59, {14, 16, 14, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const FrameId f = Window(&UiCtlDlg, c.flags);
        EXPECT_EQ(Margins(f), c.margins);
        FrameDestroy(f);
    }
}

TEST_F(UiCtlDlgTest, BoxesAnswerTheirMargins) {
    struct Case {
        FrameProc proc;
        uint32_t flags;
        std::vector<float> margins;
    };
    // Flag 1 changes just the last margin: 9 to 20 for the tip and 12 to 26 for the hint.
    const Case cases[] = {
        {&UiCtlTip, 0, {7, 9, 7, 9}},
        {&UiCtlTip, 1, {7, 9, 7, 20}},
        {&UiCtlHint, 0, {10, 12, 10, 12}},
        {&UiCtlHint, 1, {10, 12, 10, 26}},
    };
    for (const Case& c : cases) {
        const FrameId f = Window(c.proc, c.flags);
        EXPECT_EQ(Margins(f), c.margins) << c.flags;
        FrameDestroy(f);
    }
}

TEST_F(UiCtlDlgTest, HitPartsOfGripCloseAndCaption) {
    struct Case {
        FrameProc proc;
        uint32_t flags;
        float x, y;
        uint32_t part;
    };
    // In the corner the flags choose the part: 0x08 alone gives 9, 0x10 alone gives 10 and both
    // give 6. It reaches in to x 272, 28 short of the width of 300, so 271 gives 1. Part 2 needs
    // flag 0x01: the point (290, 197) gives 2 with 0x41 but 12 with 0x40. Part 12 needs 0x40, and
    // with it y 185 is inside while 179 is not.
    const Case cases[] = {
        {&UiCtlDlg, 0x59, 299, 0, 6},     {&UiCtlDlg, 0x59, 272, 23, 6},  {&UiCtlDlg, 0x59, 271, 10, 1},
        {&UiCtlDlg, 0x49, 280, 10, 9},    {&UiCtlDlg, 0x51, 280, 10, 10}, {&UiCtlDlg, 0x41, 280, 10, 1},
        {&UiCtlDlg, 0x10, 280, 10, 10},   // resizable alone still gets the grip
        {&UiCtlDlg, 0x41, 290, 197, 2},   {&UiCtlDlg, 0x41, 276, 182, 2}, {&UiCtlDlg, 0x41, 292, 197, 12},
        {&UiCtlDlg, 0x41, 10, 185, 12},   {&UiCtlDlg, 0x41, 10, 179, 1},  {&UiCtlDlg, 0x40, 290, 197, 12},
        {&UiCtlDlg, 0x01, 289, 201, 2},   {&UiCtlDlg, 0x01, 10, 195, 1},
        {&UiCtlTip, 0x01, 290, 190, 2},   {&UiCtlTip, 0x00, 290, 190, 1},
        {&UiCtlHint, 0x01, 290, 185, 2},  {&UiCtlHint, 0x01, 290, 195, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " at " << c.x << "," << c.y);
        const FrameId f = Window(c.proc, c.flags);
        EXPECT_EQ(Hit(f, c.x, c.y), c.part);
        FrameDestroy(f);
    }
}

TEST_F(UiCtlDlgTest, EscapeClosesUnlessThePreferenceForbidsIt) {
    const FrameId a = Window(&UiCtlDlg, 0x41);
    const FrameId b = Window(&UiCtlDlg, 0x59);
    // Differs from the first window just by flag 0x02, and has to outlive all four presses, three
    // of them with the preference off.
    const FrameId noEscape = Window(&UiCtlDlg, 0x43);
    SetEscapePref(1);
    PressEscape();
    EXPECT_TRUE(FrameIsValid(a));
    EXPECT_TRUE(FrameIsValid(b));
    SetEscapePref(0);
    // Two presses for two windows. Only the state after both is checked, so the order in which
    // they close is left open.
    PressEscape();
    PressEscape();
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    PressEscape();
    EXPECT_TRUE(FrameIsValid(noEscape));
}

TEST_F(UiCtlDlgTest, MovedNoticeUnlessFlag4) {
    const FrameId listener = FrameCreate(0, FrameStyleStartHidden, 9, &DlgTestListener, nullptr, nullptr);
    FrameRegisterNotify(listener, UiNotifyWindowMoved);
    const FrameId plain = Window(&UiCtlDlg, 0x41);
    // 0x45 is 0x41 plus flag 4. This window is sent its messages first, while the list is still
    // empty, so that a single stray notice would be seen.
    const FrameId quiet = Window(&UiCtlDlg, 0x45);
    FrameHandlerSend(quiet, FrameMsgMoveEnded, nullptr, nullptr);
    FrameHandlerSend(quiet, FrameMsgResizeEnded, nullptr, nullptr);
    EXPECT_TRUE(g_dlgMoved.empty());
    FrameHandlerSend(plain, FrameMsgMoveEnded, nullptr, nullptr);
    FrameHandlerSend(plain, FrameMsgResizeEnded, nullptr, nullptr);
    // The end of a move and the end of a resize each give one notice carrying the frame's id,
    // hence the same id twice.
    EXPECT_EQ(g_dlgMoved, (std::vector<uint32_t>{plain, plain}));
}

TEST_F(UiCtlDlgTest, ColourInvalidatesOnlyOnAChange) {
    for (FrameProc proc : {&UiCtlDlg, &UiCtlTip}) {
        const FrameId f = Window(proc, 0x41);
        // Creating the window leaves content to draw; this update clears the mask so that later
        // changes can be told apart.
        FrContentUpdate(0);
        EXPECT_EQ(FrContentInvalidMask(f), 0u);
        // 0 is the colour a new box already has, so setting it must not cause a redraw.
        uint32_t colour = 0;
        FrameSendMsg(f, UiCtlMsgSetColour, &colour, nullptr);
        EXPECT_EQ(FrContentInvalidMask(f), 0u);
        colour = 0x80102030;
        FrameSendMsg(f, UiCtlMsgSetColour, &colour, nullptr);
        EXPECT_NE(FrContentInvalidMask(f), 0u);
        FrContentUpdate(0);
        // The same colour again after an update: the comparison is with the last colour set, not
        // with the starting one.
        FrameSendMsg(f, UiCtlMsgSetColour, &colour, nullptr);
        EXPECT_EQ(FrContentInvalidMask(f), 0u);
        FrameDestroy(f);
    }
}

}  // namespace
