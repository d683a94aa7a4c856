/*
 * Checks how stored frame positions become rects in screen units: screen size and interface scale,
 * anchors, measuring, margins, change messages, hit tests, and bursts that merge updates. A test
 * sets positions, runs FrProcessPositionQueue where queued work must settle, and reads the edges
 * back through Outer. Its frames answer through ProcR, which takes sizes and margins from globals
 * and logs move and size messages, so those globals must be set before the frames are asked. The
 * burst tests put a listening grandparent above the parent, so that each update of the parent
 * leaves one entry in a list.
 */
#include "frame/rect/frrect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/font/frfont.h"
#include "support/fatal.h"

namespace {

std::vector<std::pair<FrameId, uint32_t>> gMsgs;   // 42 and 45 in order
// Width and height that ProcR gives as the desired size. Tests change it between calls, so what
// counts is the value in force when a frame is asked.
float gMeasured[2] = {0, 0};
float gMargin = 0;

// Shared by all frames from Make. Both change messages go into one list, which keeps their order
// checkable. A measure is answered through arg, margins through out.
uint32_t ProcR(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgMoved:
    case FrameMsgSized: gMsgs.push_back({msg->frame, msg->msg}); break;
    case FrameMsgMeasure: {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = gMeasured[0];
        m->desired[1] = gMeasured[1];
        break;
    }
    case FrameMsgMargins: {
        auto* r = static_cast<float*>(out);
        for (int i = 0; i < 4; ++i) r[i] = gMargin;
        break;
    }
    default: break;
    }
    return 0;
}

class FramePositions : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrSetScreenSize(1024, 768);
        // Running the queue before clearing gMsgs keeps messages caused by the setup itself out of
        // the test's log.
        FrProcessPositionQueue();
        gMsgs.clear();
        gMeasured[0] = gMeasured[1] = 0;
        gMargin = 0;
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
    }
    static FrameId Make(FrameId parent, uint32_t style = 0) {
        return FrameCreate(parent, style, 0, ProcR, nullptr, nullptr);
    }
    // Returns the edges {x0, y0, x1, y1}, not a size. Y grows upward, so r[3] is the top edge.
    static std::vector<float> Outer(FrameId f) {
        float r[4];
        FrameGetOuterRect(r, f);
        return {r[0], r[1], r[2], r[3]};
    }
};

TEST_F(FramePositions, ScreenSizeGivesUnitsAndPixelSize) {
    struct Case { uint32_t w, h; float sw, sh, pixel; };
    // The diagonal decides the third row: 1000 x 700 has about 1220.7, under the 1280 of 1024 x
    // 768, and its units become 1000 / 0.9 = 1111.1.
    const Case cases[] = {
        {640, 480, 792.0f, 594.0f, 1.0f},
        {1024, 768, 1024.0f, 768.0f, 1.0f},   // exactly at the diagonal limit: not below
        {1000, 700, 1111.111f, 777.778f, 1.0f / 0.9f},
        {1920, 1080, 1920.0f, 1080.0f, 1.0f},
    };
    for (const Case& c : cases) {
        FrSetScreenSize(c.w, c.h);
        float sw, sh;
        FrGetScreenSize(&sw, &sh);
        EXPECT_NEAR(sw, c.sw, 0.01f) << c.w;
        EXPECT_NEAR(sh, c.sh, 0.01f) << c.w;
        EXPECT_FLOAT_EQ(FrGetPixelSize(), c.pixel) << c.w;
    }
    // Each level below 0 takes a tenth off the factor: -5 gives 1 - 0.5 = 0.5, and the pixel size
    // is its inverse, 2.
    FrSetInterfaceScale(-5);
    EXPECT_FLOAT_EQ(FrGetInterfaceScaleFactor(), 0.5f);
    EXPECT_FLOAT_EQ(FrGetPixelSize(), 2.0f);
    // SetUp sets a screen size but no interface level, so the test puts level 0 back itself.
    FrSetInterfaceScale(0);
}

// Interface sizes Small, Normal, Large and Larger (levels -1 to 2) with the fonts of size
// steps 0 to 2 at 14, 15 and 16 font pixels: the pixel size follows the level's font
// against level 0's (16 / 14 gives 0.875), the font grows with the step, and a frame of
// fixed units covers more screen pixels at every larger level.
TEST_F(FramePositions, InterfaceSizesScaleTheLayoutAndTheFonts) {
    FrFontReset();
    for (uint32_t step = 0; step < 3; ++step) {
        const uint32_t size[2] = {7, 14 + step};
        FrFontDefine(0, step, 0, 0, size, 0, nullptr, nullptr);
    }
    struct Case { const char* name; int32_t level; float pixel; float fontPixels; };
    // Small has no font step below 0 to use: it keeps the 14 pixel font and takes its pixel size
    // from the factor 0.9 instead of a font ratio.
    const Case cases[] = {
        {"Small", -1, 1.0f / 0.9f, 14},
        {"Normal", 0, 1.0f, 14},
        {"Large", 1, 14.0f / 15.0f, 15},
        {"Larger", 2, 0.875f, 16},
    };
    const FrameId f = Make(0);
    FrameSetRect(f, 100, 100, 200, 50);
    // The widths grow from row to row: 200 units cover 180, 200, about 214.3 and about 228.6
    // pixels. Starting at 0 lets the first row pass the comparison.
    float lastWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrSetInterfaceScale(c.level);
        EXPECT_EQ(FrGetInterfaceScale(), c.level);
        EXPECT_NEAR(FrGetPixelSize(), c.pixel, 1e-6f);
        EXPECT_NEAR(FrameGetFontHeight(f) / FrGetPixelSize(), c.fontPixels, 1e-4f);
        // No pass runs between the change of scale and this read, so the rect must already be
        // right when it is asked for.
        const std::vector<float> r = Outer(f);
        const float widthInPixels = (r[2] - r[0]) / FrGetPixelSize();
        EXPECT_NEAR(widthInPixels, 200 / c.pixel, 0.01f);
        EXPECT_GT(widthInPixels, lastWidth);
        lastWidth = widthInPixels;
    }
    // A stored level below the smallest is held to it.
    FrSetInterfaceScale(-40);
    EXPECT_EQ(FrGetInterfaceScale(), -9);
    // The lowest level, -9, leaves a factor of 0.1, which keeps the pixel size finite at 10.
    EXPECT_NEAR(FrGetPixelSize(), 10.0f, 1e-4f);
    FrSetInterfaceScale(0);
    FrFontReset();
}

TEST_F(FramePositions, AnchorsPlaceTheFrameInItsParentsClientArea) {
    struct Case { float parentWidth; FramePosition pos; float x0, x1; };
    // Flag 2 counts from the parent's left edge, 8 from its right, both together tie each edge to
    // its own side, and neither counts from the centre. In the last row the centre is 50, so 10
    // and 20 give 50 - 10 = 40 and 50 + 20 = 70. In the second row the right edge would be 15 - 10
    // = 5, left of the left edge at 10, so the width collapses to zero.
    const Case cases[] = {
        {100, {2 | 8 | 4, 10, 0, 10, 5}, 10, 90},
        {15, {2 | 8 | 4, 10, 0, 10, 5}, 10, 10},
        {100, {2 | 4, 10, 0, 30, 5}, 10, 30},
        {100, {8 | 4, 30, 0, 10, 5}, 70, 90},
        {100, {4, 10, 0, 20, 5}, 40, 70},
    };
    gMeasured[0] = 7;   // a zero width is measured
    for (const Case& c : cases) {
        FrameId parent = Make(0);
        FrameSetRect(parent, 100, 100, c.parentWidth, 50);
        FrameId child = Make(parent);
        FrameSetPosition(child, c.pos);
        FrProcessPositionQueue();
        auto r = Outer(child);
        float w = c.x1 - c.x0;
        EXPECT_FLOAT_EQ(r[0], 100 + c.x0) << c.parentWidth << " " << c.pos.flags;
        // A collapsed width is replaced by the measured 7, growing to the right from x0: in the
        // second row the edges are 110 and 117.
        EXPECT_FLOAT_EQ(r[2], 100 + c.x0 + (w ? w : 7)) << c.parentWidth << " " << c.pos.flags;
        FrameDestroy(parent);
    }
}

TEST_F(FramePositions, TopAnchoredZeroHeightHangsDownByTheMeasuredHeight) {
    FrameId parent = Make(0);
    FrameSetRect(parent, 0, 0, 200, 100);
    FrameId child = Make(parent);
    // Flag 16 counts both vertical offsets from the parent's top: 100 - 5 = 95 for each, a height
    // of zero. The measured 20 is then taken downward, to 75.
    FrameSetPosition(child, {2 | 16, 10, 5, 60, 5});
    gMeasured[1] = 20;
    FrProcessPositionQueue();
    EXPECT_EQ(Outer(child), (std::vector<float>{10, 75, 60, 95}));
}

TEST_F(FramePositions, MessagesFollowRealChangesOnly) {
    FrameId f = Make(0);
    FrameSetRect(f, 10, 10, 50, 50);
    FrProcessPositionQueue();
    EXPECT_EQ(gMsgs, (std::vector<std::pair<FrameId, uint32_t>>{{f, 45}, {f, 42}}));
    struct Case { float x, w; std::vector<uint32_t> msgs; };
    const Case cases[] = {
        {10.05f, 50, {}},         // below 0.1 units: nothing
        {20, 50, {42}},           // moved
        {20, 60, {45, 42}},       // resized: size first
    };
    for (const Case& c : cases) {
        // Each row starts from the rect the row before left behind, so their order matters. The
        // last row keeps x at 20 and still expects a move message after the size message.
        gMsgs.clear();
        FrameSetRect(f, c.x, 10, c.w, 50);
        FrProcessPositionQueue();
        std::vector<uint32_t> heard;
        for (auto& m : gMsgs) heard.push_back(m.second);
        EXPECT_EQ(heard, c.msgs) << c.x << " " << c.w;
    }
    gMsgs.clear();
    // Invalidating without a new rect sends the size message alone, since nothing has moved.
    FrameInvalidatePosition(f);
    FrProcessPositionQueue();
    EXPECT_EQ(gMsgs, (std::vector<std::pair<FrameId, uint32_t>>{{f, 45}}));
}

TEST_F(FramePositions, ChildQueuedBeforeItsParentIsPlacedAfterIt) {
    FrameId parent = Make(0);
    FrameId child = Make(parent);
    FrameSetRect(child, 5, 5, 10, 10);
    // Were the child placed first, against the parent's earlier rect, it would miss the offset:
    // 100 + 5 = 105 and 200 + 5 = 205.
    FrameSetRect(parent, 100, 200, 50, 50);   // queued behind the child
    FrProcessPositionQueue();
    EXPECT_EQ(Outer(child), (std::vector<float>{105, 205, 115, 215}));
}

TEST_F(FramePositions, MarginsShrinkTheClientAreaAndChildrenFollow) {
    gMargin = 5;
    FrameId parent = Make(0);
    FrameSetRect(parent, 0, 0, 100, 100);
    // The margin is 0 only while the child is made. The parent's client rect must keep the 5 it
    // was given before.
    gMargin = 0;
    FrameId child = Make(parent);
    gMargin = 5;
    FrameSetRect(child, 0, 0, 10, 10);
    FrProcessPositionQueue();
    float client[4];
    FrameGetClientRect(client, parent);
    EXPECT_EQ(std::vector<float>(client, client + 4), (std::vector<float>{5, 5, 95, 95}));
    EXPECT_EQ(Outer(child), (std::vector<float>{5, 5, 15, 15}));
    float size[2];
    gMeasured[0] = 30;
    gMeasured[1] = 40;
    // The result is the outer size: the desired 30 x 40 plus a margin of 5 on both sides of each
    // axis, so 40 x 50.
    FrameMeasure(size, child, 0, 0);
    EXPECT_EQ(size[0], 40.0f);
    EXPECT_EQ(size[1], 50.0f);
}

TEST_F(FramePositions, TopLevelFramesAreKeptOnTheScreen) {
    FrameId w = Make(0, FrameStyleTopLevel);
    FrameSetRect(w, 1000, -20, 100, 50);
    FrProcessPositionQueue();
    // The frame is shifted, not cut: its right edge of 1100 is 76 too far, so x becomes 924, and y
    // rises from -20 to 0. The size stays 100 x 50.
    EXPECT_EQ(Outer(w), (std::vector<float>{924, 0, 1024, 50}));
}

TEST_F(FramePositions, HitTestsIncludeTheLowEdgesOnly) {
    FrameId f = Make(0);
    FrameSetRect(f, 10, 10, 20, 20);
    FrProcessPositionQueue();
    struct Case { float x, y; uint32_t hit; };
    // The rect runs from 10 to 30 on both axes. Leaving out the high edges means that of two
    // frames touching at x = 30 only the right one takes that point.
    const Case cases[] = {{10, 10, 1}, {29.9f, 29.9f, 1}, {30, 15, 0}, {15, 30, 0}, {9.9f, 15, 0}};
    for (const Case& c : cases) EXPECT_EQ(FrameHitTest(f, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(FramePositions, SizeSettersKeepTheirAnchor) {
    FrameId f = Make(0);
    struct Case { FramePosition start; float w; FramePosition want; };
    // The anchored edge stays and the other gives way: left anchored, right becomes 10 + 50 = 60;
    // right anchored, left becomes 30 + 50 = 80. With both anchors (10 is 2 | 8) the width is
    // ignored. With none, the span of 40 grows by 5 on each side. A negative width is held to 1,
    // giving 11.
    const Case cases[] = {
        {{2, 10, 0, 30, 0}, 50, {2, 10, 0, 60, 0}},
        {{8, 10, 0, 30, 0}, 50, {8, 80, 0, 30, 0}},
        {{10, 10, 0, 30, 0}, 50, {10, 10, 0, 30, 0}},
        {{0, 10, 0, 30, 0}, 50, {0, 15, 0, 35, 0}},
        {{2, 10, 0, 30, 0}, -3, {2, 10, 0, 11, 0}},
    };
    for (const Case& c : cases) {
        FrameSetPosition(f, c.start);
        FrameSetWidth(f, c.w);
        FramePosition got;
        FrameGetPosition(f, &got);
        EXPECT_EQ(got.left, c.want.left) << c.start.flags << " " << c.w;
        EXPECT_EQ(got.right, c.want.right) << c.start.flags << " " << c.w;
    }
    EXPECT_FATAL(FrameGetPosition(f, nullptr), nullptr);
}

}  // namespace

namespace {

// What a grandparent hears: its child's position updates, in order.
std::vector<FrameId> gRectHeard;
// The code is tested first because arg points to a FrameNotifyRecord only for this message; others
// pass different types.
uint32_t RectHearingProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgNotifyParent && static_cast<const FrameNotifyRecord*>(arg)->code == FrameNotifyPosition)
        gRectHeard.push_back(static_cast<const FrameNotifyRecord*>(arg)->frame);
    return 0;
}

// Builds grand_ over parent_. An update of parent_ notifies grand_, so the length of gRectHeard is
// the number of updates made. The second clear drops those from the setup.
class FramePositionBursts : public FramePositions {
protected:
    void SetUp() override {
        FramePositions::SetUp();
        gRectHeard.clear();
        grand_ = FrameCreate(0, 0, 1, RectHearingProc, nullptr, nullptr);
        parent_ = Make(grand_);
        FrameSetRect(parent_, 0, 0, 100, 100);
        gRectHeard.clear();
    }
    // Children that ask their parent to update whenever they are made or go.
    void MakeChildren(uint32_t count) {
        // Children are added to the ones already held, so indexes from earlier calls stay valid.
        for (uint32_t i = 0; i < count; ++i) children_.push_back(Make(parent_, FrameStyleUpdateParent));
    }
    FrameId grand_ = 0, parent_ = 0;
    std::vector<FrameId> children_;
};

}  // namespace

TEST_F(FramePositionBursts, ChildrenMadeInABurstUpdateTheirParentOnceAtItsEnd) {
    MakeChildren(3);
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(3, parent_));  // outside a burst: once per child
    gRectHeard.clear();
    FrPositionBurstBegin();
    // A direct request joins those of the five children below; all six must merge into one update.
    FrameUpdatePosition(parent_);
    {
        const FrPositionBurst inner;
        MakeChildren(5);
    }
    // The inner burst's end is not the outermost: nothing is made yet.
    EXPECT_TRUE(gRectHeard.empty());
    FrPositionBurstEnd();
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(1, parent_));
    // Closed, updates run at once again.
    gRectHeard.clear();
    // The child's update passes on to its parent because of its style, which is why grand_ hears
    // parent_.
    FrameUpdatePosition(children_[0]);
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(1, parent_));
}

TEST_F(FramePositionBursts, AFrameDestroyedInABurstIsNotUpdatedAndItsParentStillIs) {
    MakeChildren(2);
    gRectHeard.clear();
    {
        const FrPositionBurst burst;
        const FrameId doomed = Make(parent_, FrameStyleUpdateParent);
        FrameUpdatePosition(doomed);
        // The update asked for above is still pending when its frame goes, so the end of the burst
        // must cope with an id that is no longer valid.
        FrameDestroy(doomed);
        FrameDestroy(children_[1]);
    }
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(1, parent_));
}

TEST_F(FramePositionBursts, EndingWithoutABurstIsFatal) {
    // Begin and end must pair up; an end with nothing open stops the program instead of being
    // ignored.
    EXPECT_FATAL(FrPositionBurstEnd(), "FrPositionBurstEnd(): no burst open");
}

TEST_F(FramePositionBursts, AHeldBurstUpdatesEachParentOnceAtTheNextPass) {
    MakeChildren(1);
    gRectHeard.clear();
    // Changes made by separate calls, as by one message each, between two passes.
    FrPositionBurstHoldToPass();
    MakeChildren(2);
    FrPositionBurstHoldToPass();  // held already: one pass closes it
    {
        const FrPositionBurst inner;
        MakeChildren(3);
    }
    // Neither the inner burst's end nor this direct request may get through while the hold lasts.
    FrameUpdatePosition(children_[0]);
    EXPECT_TRUE(gRectHeard.empty());
    FrProcessPositionQueue();
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(1, parent_));
    // The pass placed every child as a pass after unheld updates would.
    const FrameId plain = Make(parent_, FrameStyleUpdateParent);
    FrProcessPositionQueue();
    // All these children keep the position they were made with, so one made outside the hold shows
    // the rect expected of each.
    for (const FrameId c : children_) EXPECT_EQ(Outer(c), Outer(plain));
    // After the pass updates run at once again.
    gRectHeard.clear();
    FrameUpdatePosition(children_[1]);
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(1, parent_));
}

TEST_F(FramePositionBursts, AHeldBurstEndsWithTheRoot) {
    FrPositionBurstHoldToPass();
    MakeChildren(2);
    // Destroying the root must also drop the hold; otherwise the end below would find a burst open
    // and not be fatal.
    FrRootDestroy();
    FrRecycleIds();
    EXPECT_FATAL(FrPositionBurstEnd(), "FrPositionBurstEnd(): no burst open");
    // TearDown destroys a root again, so a new one is made. The ids kept in the fixture belonged
    // to the old tree, hence the new grand_ and parent_.
    FrRootCreate();
    // Without a pass, updates of the new root's frames are made at once.
    gRectHeard.clear();
    grand_ = FrameCreate(0, 0, 1, RectHearingProc, nullptr, nullptr);
    parent_ = Make(grand_);
    Make(parent_, FrameStyleUpdateParent);
    EXPECT_EQ(gRectHeard, std::vector<FrameId>(1, parent_));
}
