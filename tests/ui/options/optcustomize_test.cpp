// The customize page over the window registry: reset all and undo, the buttons'
// states, the arrow keys moving a window and its box, the grip parts and a box that
// waits for its window to be shown.
#include "ui/options/optcustomize.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/ctldef/ctldef.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "ui/options/optnotify.h"
#include "ui/pregame/uiwindows.h"

namespace {

// Preference notices are passed on to the frame notices, so pages that listen there hear of
// changes. The cast is needed because FrNotify takes a non-const payload.
PrefHost OptCustPrefHost() {
    PrefHost host{};
    host.notify = [](uint32_t code, const void* payload) { FrNotify(code, const_cast<void*>(payload), nullptr); };
    host.isPlayback = [] { return true; };
    return host;
}
// Lives at namespace scope because PrefSetHost is given its address, which must hold until
// TearDown clears the host.
const PrefHost kOptCustPrefHost = OptCustPrefHost();

uint32_t OptCustWindowProc(const FrameMsg*, void*, void*) { return 0; }

// Paired by index with the window ids below: window 20 keeps its place in record 40, and so on.
constexpr uint32_t kOptCustRecords[3] = {40, 41, 42};
constexpr uint32_t kOptCustWindows[3] = {20, 21, 22};

class OptCustomizeTest : public FrameRootTest {
protected:
    // The host is set before the preferences load, and the records are reset so that no place from
    // an earlier test leaks in. Three windows are registered but only two are created, which
    // leaves the third for the test of a window that appears later.
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefSetHost(&kOptCustPrefHost);
        PrefLoad();
        for (uint32_t r : kOptCustRecords) PrefResetWindow(r);
        holder_ = FrameCreate(0, 0, 30, &OptCustWindowProc, nullptr, nullptr);
        FrameSetRect(holder_, 0, 0, 1000, 1000);
        UiWindowsStart(holder_);
        for (uint32_t i = 0; i < 3; ++i) UiWindowsRegister(kOptCustWindows[i], 0, kOptCustRecords[i]);
        windows_[0] = MakeWindow(0, 100, 100, 200, 150);
        windows_[1] = MakeWindow(1, 500, 300, 120, 80);
    }
    // The records are reset while the preference host is still set, and the registry stops before
    // the base class takes the frames down.
    void TearDown() override {
        UiWindowsStop();
        for (uint32_t r : kOptCustRecords) PrefResetWindow(r);
        PrefSetHost(nullptr);
        FrameRootTest::TearDown();
    }
    // Creates registered window i under the holder. The position queue is run at once so that a
    // caller can read the final rectangle straight away.
    FrameId MakeWindow(uint32_t i, float x, float y, float w, float h) {
        const FrameId f = FrameCreate(holder_, 0, kOptCustWindows[i], &OptCustWindowProc, nullptr, nullptr);
        FrameSetRect(f, x, y, w, h);
        FrProcessPositionQueue();
        return f;
    }
    // Place boxes are children of the holder, not of the page, with ids counted from
    // UiWindowPlaceFirstId in registration order. The result is 0 when there is no box.
    FrameId Box(uint32_t i) { return FrameGetChild(holder_, UiWindowPlaceFirstId + i); }
    FrameId Open() {
        page_ = FrameCreate(0, 0, 31, &DlgCustomizeProc, nullptr, nullptr);
        FrameSetRect(page_, 0, 0, 600, 400);
        FrProcessPositionQueue();
        return page_;
    }
    // Plays one frame of 0.03 seconds: the time step lets the boxes follow their windows, then the
    // queue settles the new rectangles.
    static void Step() {
        FrTimeStepMsg m{0.03f, 0.03f};
        FrNotifyDispatch(FrNotifyTimeStep, &m, nullptr);
        FrProcessPositionQueue();
    }
    FrameId holder_ = 0, page_ = 0;
    FrameId windows_[3] = {};
};

TEST_F(OptCustomizeTest, ResetAllThenUndoPutsEveryWindowBack) {
    // The player had moved both windows before the page opened.
    for (uint32_t i = 0; i < 2; ++i) UiWindowSavePlace(windows_[i], kOptCustRecords[i]);
    // Both the stored records and the rectangles on screen are kept, because undo has to restore
    // each of them.
    PrefWindowRecord before[2];
    std::vector<float> rects[2];
    for (uint32_t i = 0; i < 2; ++i) {
        PrefGetWindow(kOptCustRecords[i], &before[i]);
        rects[i] = Outer(windows_[i]);
    }
    Open();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page_, OptCustChildReset)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page_, OptCustChildUndo)));
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Outer(Box(i)), rects[i]) << i;

    CtlSendMsg64(FrameGetChild(page_, OptCustChildReset));
    // The loop covers all three records, including the one whose window was never created.
    for (uint32_t r : kOptCustRecords) EXPECT_TRUE(PrefIsWindowDefault(r)) << r;
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page_, OptCustChildReset)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page_, OptCustChildUndo)));

    CtlSendMsg64(FrameGetChild(page_, OptCustChildUndo));
    // Undo is checked in the record and on screen; a restored record alone would not show that the
    // window had moved back.
    for (uint32_t i = 0; i < 2; ++i) {
        PrefWindowRecord now{};
        PrefGetWindow(kOptCustRecords[i], &now);
        EXPECT_EQ(now.flags, before[i].flags);
        EXPECT_FLOAT_EQ(now.left, before[i].left);
        EXPECT_FLOAT_EQ(now.top, before[i].top);
        EXPECT_EQ(Outer(windows_[i]), rects[i]) << i;
    }
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page_, OptCustChildUndo)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page_, OptCustChildReset)));
    // Closing the page takes the boxes with it.
    FrameDestroy(page_);
    EXPECT_EQ(Box(0), 0u);
    EXPECT_EQ(Box(1), 0u);
}

TEST_F(OptCustomizeTest, ArrowKeysMoveTheWindowAndItsBoxOnePixel) {
    Open();
    // One key press moves by this size, which need not be 1 in frame units.
    const float px = FrGetPixelSize();
    const std::vector<float> start = Outer(windows_[0]);
    struct Move { uint32_t key; float dx, dy; };
    // Keys 30 and 29 move along x, 31 and 28 along y. The last key is repeated so that the window
    // ends one pixel away from its start, at y - px, instead of back on it.
    const Move moves[] = {{30, px, 0}, {31, 0, px}, {29, -px, 0}, {28, 0, -px}, {28, 0, -px}};
    float x = start[0], y = start[1];
    for (const Move& m : moves) {
        FrKeyMsg k{m.key, 0, 0};
        FrameHandlerSend(Box(0), FrameMsgKeyDown, &k, nullptr);
        // The expected place is summed from the start, so an error in one step also shows in the
        // later ones.
        x += m.dx, y += m.dy;
        const std::vector<float> now = Outer(windows_[0]);
        EXPECT_FLOAT_EQ(now[0], x) << m.key;
        EXPECT_FLOAT_EQ(now[1], y) << m.key;
        // The width must stay the same: a move shifts both edges and does not stretch the window.
        EXPECT_FLOAT_EQ(now[2] - now[0], start[2] - start[0]);
        EXPECT_EQ(Outer(Box(0)), now);
    }
    // A key move is stored at once, which makes the record differ from its default and gives undo
    // something to take back.
    EXPECT_FALSE(PrefIsWindowDefault(kOptCustRecords[0]));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page_, OptCustChildUndo)));
}

TEST_F(OptCustomizeTest, GripPartsAreFourToElevenAroundTheBox) {
    struct Case { float x, y; uint32_t part; };
    // For a box of 200 x 80, corners are 4 to 7, edge middles 8 to 11 and the inside 12. The point
    // (3, 77) lies 3 from both edges and still counts as corner 4, while (20, 20) is already
    // inside.
    const Case cases[] = {{0, 80, 4},  {200, 80, 5}, {200, 0, 6},  {0, 0, 7},    {100, 80, 8},
                          {200, 40, 9}, {100, 0, 10}, {0, 40, 11}, {100, 40, 12}, {3, 77, 4}, {20, 20, 12}};
    for (const Case& c : cases) EXPECT_EQ(OptPlaceHitPart(c.x, c.y, 200, 80), c.part) << c.x << "," << c.y;
}

TEST_F(OptCustomizeTest, AWindowShownLaterGetsItsBox) {
    Open();
    // The box exists before its window does; the step that follows must cope with a registered
    // window that has no frame.
    ASSERT_NE(Box(2), 0u);
    Step();
    windows_[2] = MakeWindow(2, 300, 600, 90, 60);
    Step();
    EXPECT_EQ(Outer(Box(2)), Outer(windows_[2]));
    // The renumbered page notice enables the boxes; the game state's code does not.
    uint32_t off = 0;
    // The payload is a pointer to the flag, and 0 switches the boxes off. The test starts from off
    // so that a wrong code that enables them would be noticed.
    FrNotify(OptNotifyCustomizePage, &off, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Box(2)));
    uint32_t on = 1;
    FrNotify(0x10000073, &on, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Box(2)));
    FrNotify(OptNotifyCustomizePage, &on, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Box(2)));
}

}  // namespace

// A window's place saved in a larger game window (another interface size or screen)
// comes back inside the smaller one, whatever its anchoring: moved in, and shrunk only
// where it is larger; a place that fits comes back as saved.
TEST_F(OptCustomizeTest, ARestoredPlaceLiesInsideTheGameWindow) {
    struct Case {
        FramePosition saved;  // as the window stood in a 2000 x 1500 game window
        float want[4];        // its outer rectangle in the 1000 x 1000 one
    };
    // Each place lists left, bottom, right and top, measured from the anchored sides. In the
    // first, left and right stand at 1500 and 1800, so the width of 300 is moved to 700..1000; 400
    // and 100 down from the top give 600..900. The third spans -100..1100 by 20..1050 in the small
    // window, too large both ways, so it is cut to the full 1000 x 1000.
    const Case cases[] = {
        {{FramePosLeft | FramePosTop, 1500, 400, 1800, 100}, {700, 600, 1000, 900}},      // off to the right
        {{FramePosRight | FramePosBottom, 50, -200, -100, 250}, {850, 0, 1000, 450}},    // off right and below
        {{FramePosLeft | FramePosRight | FramePosBottom | FramePosTop, -100, 20, -100, -50}, {0, 0, 1000, 1000}},
        {{FramePosLeft | FramePosBottom, 100, 200, 400, 500}, {100, 200, 400, 500}},       // inside: as saved
    };
    const FrameId window = windows_[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want[0]);
        // The holder grows first, so that the place is laid out and saved at the large size; only
        // then does it shrink and the place get applied. The queue runs after each change because
        // saving and reading use settled rectangles.
        FrameSetRect(holder_, 0, 0, 2000, 1500);
        FrameSetPosition(window, c.saved);
        FrProcessPositionQueue();
        UiWindowSavePlace(window, kOptCustRecords[0]);
        FrameSetRect(holder_, 0, 0, 1000, 1000);
        FrProcessPositionQueue();
        UiWindowApplyPlace(window, kOptCustRecords[0]);
        FrProcessPositionQueue();
        float r[4];
        FrameGetOuterRect(r, window);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r[k], c.want[k]) << "edge " << k;
    }
}
