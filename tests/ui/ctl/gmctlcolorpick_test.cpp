// The colour pick grid as frames: swatches laid out in rows, one checked at a time,
// clicks and selections reported to the parent with the index, the first swatch
// without its colour when asked, and a hovered swatch growing and shrinking back.
#include "ui/ctl/gmctlcolorpick.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "support/fatal.h"
#include "ui/ctl/gmcolorpick.h"
#include "ui/ctl/iconsart.h"

namespace {

// Reported swatch indices in the order they arrive; SetUp empties the list so that one test does
// not see the clicks of another.
std::vector<uintptr_t> g_cpkClicks;

// Stands in for the owner of the grid. It records the argument of click notifications, which is
// the swatch index as an integer, and passes over other codes and messages.
uint32_t CpkParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        if (n.code == CtlNotifyClick) g_cpkClicks.push_back(reinterpret_cast<uintptr_t>(n.arg));
    }
    return 0;
}

// One value for each of the five swatches that Make asks for.
const uint32_t kCpkDyes[5] = {0, 2, 3, 4, 5};

class GmCtlColorPickTest : public FrameRootTest {
protected:
    // The art is installed before the root fixture starts, so that textures opened by the frames
    // find their files.
    void SetUp() override {
        iconsart::Install();
        FrameRootTest::SetUp();
        g_cpkClicks.clear();
        parent_ = FrameCreate(0, 0, 1, &CpkParentProc, nullptr, nullptr);
        FrameSetRect(parent_, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        // Opened files point into the byte arrays that Remove clears, so the frames go first, then
        // the cached textures, and the art last.
        FrFlushTextureCache();
        iconsart::Remove();
    }
    // Builds a grid of five swatches in two rows. A selection of -1 leaves all of them unchecked.
    FrameId Make(uint32_t hideFirst, int32_t selected) {
        GmColorPickInit init{kCpkDyes, 0, hideFirst, 5, 2, selected};
        const FrameId grid = FrameCreate(parent_, 0, 2, &GmCtlColorPickProc, &init, nullptr);
        FrameSetRect(grid, 100, 100, 300, 200);
        // The swatches' places are read right after this call, so the queued layout has to be
        // worked off here.
        FrProcessPositionQueue();
        return grid;
    }
    // Asks the swatch button itself, while Selected asks the grid; the tests use both to see that
    // the two agree. The child id of a swatch is its index.
    static bool Checked(FrameId grid, uint32_t i) {
        uint32_t v = 0;
        FrameSendMsg(FrameGetChild(grid, i), CtlMsgBtnIsChecked, nullptr, &v);
        return v != 0;
    }
    static uint32_t Selected(FrameId grid) {
        uint32_t v = 0;
        FrameSendMsg(grid, GmColorPickMsgSelected, nullptr, &v);
        return v;
    }
    static GmSwatchState State(FrameId grid, uint32_t i) {
        GmSwatchState s{};
        EXPECT_TRUE(GmColorSwatchGetState(FrameGetChild(grid, i), &s));
        return s;
    }
    // One frame of the loop: the time step, then the rebuilt looks.
    static void Step(float seconds) {
        FrTimeStepMsg step{seconds, seconds};
        FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
        FrContentUpdate(seconds);
    }
    FrameId parent_ = 0;
};

TEST_F(GmCtlColorPickTest, SwatchesSitInRowsAndOneIsCheckedAtATime) {
    const FrameId grid = Make(0, 1);
    // 5 in 2 rows: 3 cells of 100 in the upper row, 2 in the lower.
    const float want[5][2] = {{100, 200}, {200, 200}, {300, 200}, {100, 100}, {200, 100}};
    // The grid starts at 100, 100 and y grows upward. Swatch 4 is the second in the lower row, so
    // its x is 100 + 100 = 200 and its y is 100.
    for (uint32_t i = 0; i < 5; ++i) {
        const std::vector<float> r = Outer(FrameGetChild(grid, i));
        EXPECT_FLOAT_EQ(r[0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(r[1], want[i][1]) << i;
        EXPECT_FLOAT_EQ(r[2] - r[0], 100) << i;
    }
    EXPECT_TRUE(Checked(grid, 1));
    EXPECT_EQ(Selected(grid), 1u);

    // Selecting by message reports the index as a click does and moves the check.
    FrameSendMsg(grid, GmColorPickMsgSelect, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    // The list holds only the 3, so the selection given at creation was not reported as a click.
    EXPECT_EQ(g_cpkClicks, (std::vector<uintptr_t>{3}));
    EXPECT_EQ(Selected(grid), 3u);
    EXPECT_TRUE(Checked(grid, 3));
    EXPECT_FALSE(Checked(grid, 1));
    // Five swatches end at index 4, so 5 is the first index that must be fatal.
    EXPECT_FATAL(FrameSendMsg(grid, GmColorPickMsgSelect, reinterpret_cast<void*>(uintptr_t{5}), nullptr), nullptr);

    // A click on a swatch.
    const std::vector<float> r = Outer(FrameGetChild(grid, 4));
    // The offset of 50 is the middle of a 100 wide swatch. Press and release fall on the same
    // point, which makes them one click.
    FrMouseOnMove(Left(r[0] + 50, r[1] + 50));
    FrMouseOnButtonDown(Left(r[0] + 50, r[1] + 50));
    FrMouseOnButtonUp(Left(r[0] + 50, r[1] + 50));
    EXPECT_EQ(g_cpkClicks, (std::vector<uintptr_t>{3, 4}));
    EXPECT_EQ(Selected(grid), 4u);
    EXPECT_FALSE(Checked(grid, 3));

    // New values and a new selection.
    const uint32_t others[5] = {6, 7, 8, 9, 10};
    // The record has a pointer and the new selection but no count, so the array must have as many
    // entries as the grid has swatches.
    GmColorPickValues refill{others, 0};
    FrameSendMsg(grid, GmColorPickMsgRefill, &refill, nullptr);
    EXPECT_EQ(Selected(grid), 0u);
    EXPECT_TRUE(Checked(grid, 0));
    EXPECT_FALSE(Checked(grid, 4));
}

TEST_F(GmCtlColorPickTest, OnlyTheFirstSwatchHidesItsColourAndEachHasItsCell) {
    const FrameId grid = Make(1, -1);
    std::vector<int32_t> cells;
    for (uint32_t i = 0; i < 5; ++i) {
        const GmSwatchState s = State(grid, i);
        EXPECT_EQ(s.hideColour, i == 0) << i;
        EXPECT_FLOAT_EQ(s.scale, GmSwatchIdleScale) << i;
        EXPECT_GE(s.colourCell, 0) << i;
        // Compares with the cells of all earlier swatches, so each pair is checked once. Swatch 0
        // has a cell of its own too, even with its colour hidden.
        for (int32_t c : cells) EXPECT_NE(c, s.colourCell) << i;
        cells.push_back(s.colourCell);
        EXPECT_FALSE(Checked(grid, i)) << i;
    }
    // No selection reads back as -1 in unsigned form.
    EXPECT_EQ(Selected(grid), uint32_t(-1));
}

TEST_F(GmCtlColorPickTest, AHoveredSwatchGrowsAndShrinksBackWhenLeft) {
    const FrameId grid = Make(0, -1);
    const std::vector<float> r = Outer(FrameGetChild(grid, 2));
    FrMouseOnMove(Left(r[0] + 50, r[1] + 50));
    // Stops here if the hover did not take, since the scales below would then say nothing.
    ASSERT_TRUE(FrameIsMouseOver(FrameGetChild(grid, 2)));
    Step(0.02f);
    EXPECT_FLOAT_EQ(State(grid, 2).target, GmSwatchActiveScale);
    EXPECT_FLOAT_EQ(State(grid, 1).target, GmSwatchIdleScale);
    float last = State(grid, 2).scale;
    // With the step above this makes 16 steps of 0.02 s, or 0.32 s. The scale may stand still but
    // not fall on the way up.
    for (int i = 0; i < 15; ++i) {  // 0.3 s
        Step(0.02f);
        EXPECT_GE(State(grid, 2).scale, last);
        last = State(grid, 2).scale;
    }
    EXPECT_NEAR(last, GmSwatchActiveScale, 0.01f);
    // The grid ends at x 400 and y 300, so this point is outside every swatch. The way back gets
    // the same 16 steps as the way up.
    FrMouseOnMove(Left(900, 900));
    for (int i = 0; i < 16; ++i) Step(0.02f);
    EXPECT_FLOAT_EQ(State(grid, 2).target, GmSwatchIdleScale);
    EXPECT_NEAR(State(grid, 2).scale, GmSwatchIdleScale, 0.01f);
}

}  // namespace
