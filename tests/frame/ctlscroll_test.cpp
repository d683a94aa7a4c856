#include "frame/ctlscroll/ctlscroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

struct ScrNote {
    uint32_t code;
    intptr_t value;
    bool operator==(const ScrNote&) const = default;
};
std::vector<ScrNote> gScrNotes;
bool gScrFollow = false;   // the parent sets the position a bar asks for

uint32_t ScrParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= CtlScrollLineUp) {
            gScrNotes.push_back({n->code, reinterpret_cast<intptr_t>(n->arg)});
            if (gScrFollow && n->code == CtlScrollMoveTo) CtlSendMsg72(n->frame, uintptr_t(n->arg));
        }
    }
    return FrameCallBase(msg, arg, out);
}

struct ScrPaint {
    uint32_t layer;
    std::vector<float> rect;
    uint32_t argb;
    bool operator==(const ScrPaint&) const = default;
};
std::vector<ScrPaint> gScrPaints;
FrameId gScrPainted = 0;   // the frame whose paints are kept
const FrPaintLayerOps kScrCapture{[](FrameId frame, uint32_t layer, const float* r, uint32_t argb, uint32_t) {
    if (frame == gScrPainted) gScrPaints.push_back({layer, {r[0], r[1], r[2], r[3]}, argb});
}};

float gScrSkin[2] = {0, 0};   // what a skin above the bar answers to message 64
uint32_t ScrSkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgScrollMetrics) {
        static_cast<float*>(out)[0] = gScrSkin[0];
        static_cast<float*>(out)[1] = gScrSkin[1];
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

class CtlScroll : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gScrNotes.clear();
        gScrPaints.clear();
        gScrFollow = false;
        FrPaintSetLayerOps(&kScrCapture);
        FrContentUpdate(0);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &ScrParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        FrPaintSetLayerOps(nullptr);
        FrameRootTest::TearDown();
    }
    // A bar at (100, 100) of 16 x 100 (vertical) or 100 x 16, range {0, 99}, page 10.
    FrameId Bar(uint32_t style = 0, int32_t page = 10) {
        const FrameId b = FrameCreate(parent, style, 1, &CtlScrollProc, nullptr, nullptr);
        const bool h = style & CtlScrollStyleHorizontal;
        FrameSetRect(b, 100, 100, h ? 100 : 16, h ? 16 : 100);
        FrProcessPositionQueue();
        const int32_t range[2] = {0, 99};
        FrameSendMsg(b, CtlMsgScrollSetRange, const_cast<int32_t*>(range), nullptr);
        CtlSendMsg71(b, uintptr_t(page));
        return b;
    }
    static int32_t Pos(FrameId b) { return int32_t(CtlQueryMsg67(b)); }
    static std::vector<ScrNote> Take() {
        std::vector<ScrNote> out;
        out.swap(gScrNotes);
        return out;
    }
    static void Step(float seconds) {
        FrTimeStepMsg m{seconds, seconds};
        FrNotifyDispatch(FrNotifyTimeStep, &m, nullptr);
    }
    FrameId parent = 0;
};

TEST_F(CtlScroll, GeometryOfTheTrackAndThumb) {
    struct Case {
        uint32_t style;
        CtlScrollState state;
        float a, b, track, thumb, step, start;
    };
    const Case cases[] = {
        // 100 high, 16 wide, no skin: the thumb's 6.8 is raised to 32; 36 / 90 per position.
        {0, {10, 0, 0, 99}, 16, 84, 68, 32, 0.4f, 84},
        {0, {10, 90, 0, 99}, 16, 84, 68, 32, 0.4f, 84 - 36},
        {CtlScrollStyleReversed, {10, 90, 0, 99}, 16, 84, 68, 32, 0.4f, 84},
        // A page as large as the range fills the track.
        {0, {100, 0, 0, 99}, 16, 84, 68, 68, 0, 84},
        // Horizontal: the max-end arrow is at the right.
        {CtlScrollStyleHorizontal, {10, 0, 0, 99}, 84, 16, 68, 32, 0.4f, 16},
    };
    for (const Case& c : cases) {
        const bool h = c.style & CtlScrollStyleHorizontal;
        const CtlScrollGeometry g =
            CtlScrollMeasureGeometry(c.style, h ? 100 : 16, h ? 16 : 100, 16, c.state);
        EXPECT_FLOAT_EQ(g.a, c.a);
        EXPECT_FLOAT_EQ(g.b, c.b);
        EXPECT_FLOAT_EQ(g.track, c.track);
        EXPECT_FLOAT_EQ(g.thumb, c.thumb);
        EXPECT_FLOAT_EQ(g.step, c.step);
        EXPECT_FLOAT_EQ(g.thumbStart, c.start);
    }
}

TEST_F(CtlScroll, PageRangeAndPositionAreClamped) {
    const FrameId b = Bar();
    CtlSendMsg72(b, 5);
    EXPECT_EQ(Pos(b), 5);
    CtlSendMsg72(b, 200);
    EXPECT_EQ(Pos(b), 90);
    CtlSendMsg71(b, 0);
    EXPECT_EQ(int32_t(CtlQueryMsg66(b)), 1);
    EXPECT_TRUE(CtlScrollIsNeeded(b));
    // A page at least as large as the range pins the position to min.
    CtlSendMsg71(b, 100);
    EXPECT_EQ(Pos(b), 0);
    EXPECT_FALSE(CtlScrollIsNeeded(b));
    const int32_t bad[2] = {5, 4};
    EXPECT_FATAL(FrameSendMsg(b, CtlMsgScrollSetRange, const_cast<int32_t*>(bad), nullptr), "");
    int32_t range[2];
    CtlScrollGetRange(range, b);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 99);
    EXPECT_TRUE(Take().empty()) << "setting the position never notifies";
}

// The max-end arrow (the bottom 16 units of a vertical bar): 6 at once, again after 0.5 s
// and then every 0.1 s while the pointer stays on it; moving off stops the requests.
TEST_F(CtlScroll, HeldArrowRepeatsUntilThePointerLeavesIt) {
    Bar();
    auto run = [](int steps) {
        for (int i = 0; i < steps; ++i) FrAdvanceTimers(0.04f);
        return Take().size();
    };
    FrMouseOnMove(Left(108, 108));
    FrMouseOnButtonDown(Left(108, 108));
    EXPECT_EQ(Take(), (std::vector<ScrNote>{{CtlScrollLineUp, 0}}));
    EXPECT_EQ(run(12), 0u);   // 0.48 s
    EXPECT_EQ(run(1), 1u);    // 0.52 s
    // One more second: every 0.1 s (a timer re-armed in a step is credited that step).
    const size_t second = run(25);
    EXPECT_GE(second, 9u);
    EXPECT_LE(second, 13u);
    FrMouseOnMove(Left(108, 150, 1));   // onto the track: the timer runs on, silently
    EXPECT_EQ(run(10), 0u);
    FrMouseOnMove(Left(108, 108, 1));   // back onto the arrow
    EXPECT_GE(run(5), 1u);
    FrMouseOnButtonUp(Left(108, 108));
    EXPECT_EQ(run(20), 0u);
}

TEST_F(CtlScroll, PartsKeysAndReversedDirection) {
    struct Case {
        uint32_t style;
        float x, y;   // a press on the screen
        uint32_t plain;
    };
    const Case presses[] = {
        {0, 108, 108, CtlScrollLineUp},     // max-end arrow (bottom)
        {0, 108, 195, CtlScrollLineDown},   // min-end arrow (top)
        {0, 108, 120, CtlScrollPageUp},     // track below the thumb
        {CtlScrollStyleHorizontal, 195, 108, CtlScrollLineUp},   // max-end arrow (right)
        {CtlScrollStyleHorizontal, 105, 108, CtlScrollLineDown},
    };
    for (uint32_t reversed : {0u, CtlScrollStyleReversed}) {
        for (const Case& c : presses) {
            const FrameId b = Bar(c.style | reversed);
            CtlSendMsg72(b, 45);   // the thumb in the middle either way
            FrMouseOnMove(Left(c.x, c.y));
            FrMouseOnButtonDown(Left(c.x, c.y));
            FrMouseOnButtonUp(Left(c.x, c.y));
            uint32_t want = c.plain;
            if (reversed) want = (want - CtlScrollLineUp) ^ 1u;
            if (reversed) want += CtlScrollLineUp;
            EXPECT_EQ(Take(), (std::vector<ScrNote>{{want, 0}})) << c.x << "," << c.y << " " << reversed;
            FrameDestroy(b);
        }
    }
    // Keys: PageDown, PageUp, Down, Left, Right, Up.
    const uint32_t keys[] = {26, 27, 28, 29, 30, 31};
    const uint32_t plain[] = {8, 9, 6, 7, 6, 7};
    const uint32_t swapped[] = {9, 8, 7, 6, 7, 6};
    for (uint32_t reversed : {0u, CtlScrollStyleReversed}) {
        const FrameId b = Bar(reversed);
        for (size_t i = 0; i < 6; ++i) {
            FrKeyMsg k{keys[i], 0, 0};
            FrameHandlerSend(b, FrameMsgKeyDown, &k, nullptr);
            EXPECT_EQ(Take(), (std::vector<ScrNote>{{reversed ? swapped[i] : plain[i], 0}})) << keys[i];
        }
        FrameDestroy(b);
    }
}

// The thumb of a 100-high bar with range {0, 99} and page 10 moves 0.4 units a position:
// dragged 4 units down it asks for position 10, 40 units down for 99 - 10 + 1 = 90.
TEST_F(CtlScroll, DraggedThumbAsksForThePositionUnderIt) {
    const FrameId b = Bar();
    gScrFollow = true;
    FrMouseOnMove(Left(108, 170));
    FrMouseOnButtonDown(Left(108, 170));
    EXPECT_EQ(CtlQueryMsg65(b), uint32_t{CtlScrollPartThumb});
    EXPECT_TRUE(Take().empty());
    FrMouseOnMove(Left(108, 166, 1));
    EXPECT_EQ(Take(), (std::vector<ScrNote>{{CtlScrollMoveTo, 10}}));
    FrMouseOnMove(Left(108, 166.1f, 1));   // the same position: nothing asked
    EXPECT_TRUE(Take().empty());
    FrMouseOnMove(Left(108, 100, 1));
    EXPECT_EQ(Take(), (std::vector<ScrNote>{{CtlScrollMoveTo, 90}}));
    FrMouseOnButtonUp(Left(108, 100));
    EXPECT_EQ(CtlQueryMsg65(b), 0u);
    EXPECT_EQ(Pos(b), 90);
}

TEST_F(CtlScroll, ShowSpanAsksForTheNearestPosition) {
    struct Case {
        int32_t pos, page, first, last;
        intptr_t want;   // -1: nothing asked
    };
    const Case cases[] = {
        {0, 20, 50, 60, 40}, {10, 20, 5, 15, 5},
        {10, 20, 12, 25, -1},   // already visible
        {10, 20, 0, 99, -1},    // before and after: nothing moves
        {10, 20, 40, 90, 40},   // longer than the page, after: its start
    };
    for (const Case& c : cases) {
        const FrameId b = Bar(0, c.page);
        CtlSendMsg72(b, uintptr_t(c.pos));
        int32_t span[2] = {c.first, c.last};
        FrameSendMsg(b, CtlMsgScrollShowSpan, span, nullptr);
        const std::vector<ScrNote> got = Take();
        if (c.want < 0) EXPECT_TRUE(got.empty()) << c.first;
        else EXPECT_EQ(got, (std::vector<ScrNote>{{CtlScrollMoveTo, c.want}})) << c.first;
        FrameDestroy(b);
    }
    const FrameId b = Bar();
    int32_t inverted[2] = {5, 4};
    EXPECT_FATAL(FrameSendMsg(b, CtlMsgScrollShowSpan, inverted, nullptr), "");
}

// Steps of a smooth move are the differences of the rounded totals, so they add up to
// exactly the amount (rounding each step on its own can miss by one).
TEST_F(CtlScroll, SmoothMoveStepsAddUpExactly) {
    const float quarter[] = {0.05f, 0.05f, 0.05f, 0.05f, 0.05f};
    const FrameId b = Bar(0, 1);
    const int32_t range[2] = {0, 1000};
    FrameSendMsg(b, CtlMsgScrollSetRange, const_cast<int32_t*>(range), nullptr);
    gScrFollow = true;
    CtlSendMsg69(b, 100);
    std::vector<int32_t> steps;
    int32_t last = Pos(b);
    for (float dt : quarter) {
        Step(dt);
        steps.push_back(Pos(b) - last);
        last = Pos(b);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{36, 28, 20, 12, 4}));
    Take();
    Step(0.05f);   // the move is over: no more requests, and it unsubscribes
    Step(0.05f);
    EXPECT_TRUE(Take().empty());

    // Uneven frame times, any amount, either direction.
    const float uneven[] = {0.016f, 0.021f, 0.013f, 0.034f, 0.017f, 0.05f, 0.016f, 0.03f, 0.09f};
    int missedBefore = 0;
    for (int32_t amount = -301; amount <= 301; amount += 7) {
        float e = 0;
        int32_t sum = 0, naive = 0;
        for (float dt : uneven) {
            const float e1 = std::min(e + dt, CtlScrollSmoothSeconds);
            sum += CtlScrollSmoothStep(amount, e, e1);
            auto f = [](double x) { return 1 - (1 - 4 * x) * (1 - 4 * x); };
            naive += int32_t(std::lround(amount * (f(e1) - f(e))));
            e = e1;
        }
        EXPECT_EQ(sum, amount);
        missedBefore += naive != amount;
    }
    EXPECT_GT(missedBefore, 0) << "the sample shows the fault the difference mends";

    // Through the bar, a move of -37 from 500 ends at 463.
    CtlSendMsg72(b, 500);
    CtlSendMsg69(b, uintptr_t(-37));
    for (float dt : uneven) Step(dt);
    EXPECT_EQ(Pos(b), 463);
    // A press stops a running move.
    CtlSendMsg69(b, 100);
    Step(0.05f);
    const int32_t at = Pos(b);
    FrMouseOnMove(Left(108, 150));
    FrMouseOnButtonDown(Left(108, 150));
    FrMouseOnButtonUp(Left(108, 150));
    Take();
    Step(0.05f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Pos(b), at);
}

TEST_F(CtlScroll, MeasuresAndPaintsItsParts) {
    const FrameId b = Bar();
    float size[2];
    FrameMeasure(size, b, 50, 300);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{12, 300}));
    const FrameId arrows = Bar(CtlScrollStyleArrowsOnly | CtlScrollStyleHorizontal);
    FrameMeasure(size, arrows, 300, 50);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{24, 12}));
    gScrSkin[0] = 20;
    gScrSkin[1] = 10;
    FrameAddHandler(arrows, &ScrSkinProc, 0);
    FrameMeasure(size, arrows, 300, 50);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{20, 20}));
    FrameDestroy(arrows);

    gScrPainted = b;
    FrContentUpdate(0);
    const std::vector<ScrPaint> want = {
        {5, {0, 52, 16, 84}, CtlScrollThumbColour},
        {4, {0, 16, 16, 84}, CtlScrollTrackColour},
        {4, {0, 84, 16, 100}, CtlScrollArrowColour},
        {4, {0, 0, 16, 16}, CtlScrollArrowColour},
    };
    EXPECT_EQ(gScrPaints, want);
    // The position moves only the thumb.
    gScrPaints.clear();
    CtlSendMsg72(b, 90);
    FrContentUpdate(0);
    EXPECT_EQ(gScrPaints, (std::vector<ScrPaint>{{5, {0, 16, 16, 48}, CtlScrollThumbColour}}));
}

}  // namespace
