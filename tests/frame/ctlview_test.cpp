#include "frame/ctlview/ctlview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/ctlscroll/ctlscroll.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "support/fatal.h"
#include "support/measured.h"
#include "support/rootfixture.h"

namespace {

std::vector<CtlViewLayoutNote> gViewLayouts;
std::vector<uint32_t> gViewCodes;   // other codes the view's parent heard

uint32_t ViewParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code == CtlViewNotifyLayout) gViewLayouts.push_back(*static_cast<const CtlViewLayoutNote*>(n->arg));
        else if (n->code > FrameNotifyMouseDown) gViewCodes.push_back(n->code);
    }
    return FrameCallBase(msg, arg, out);
}

// Content that measures as the test says and can notify its parent.
uint32_t ViewContentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == 64) {
        FrameNotifyParent(msg->frame, 9, nullptr, nullptr);
        return 7;
    }
    return MeasuredProc(msg, arg, out);
}

class CtlView : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gViewLayouts.clear();
        gViewCodes.clear();
        MeasuredSizes().clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &ViewParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // A 200 x 100 view at (100, 100) whose content measures w x h.
    FrameId View(uint32_t style, float w, float h) {
        FrameChildSpec spec{0, 0, &ViewContentProc, nullptr};
        const FrameId v = FrameCreate(parent, style, 1, &CtlViewProc, &spec, nullptr);
        content = CtlViewGetContent(v);
        MeasuredSizes()[content] = {w, h};
        FrameSetRect(v, 100, 100, 200, 100);
        FrProcessPositionQueue();
        return v;
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    }
    static void Steps(int n) {
        FrTimeStepMsg m{0.05f, 0.05f};
        for (int i = 0; i < n; ++i) FrNotifyDispatch(FrNotifyTimeStep, &m, nullptr);
        Settle();
    }
    FrameId parent = 0, content = 0;
};

TEST_F(CtlView, BarsAppearOnlyWhenTheContentOutgrowsTheView) {
    struct Case {
        uint32_t style;
        float w, h;
        bool vbar, hbar;
    };
    const Case cases[] = {
        {CtlViewStyleVRight, 150, 100.05f, false, false},   // within the 0.1 allowance
        {CtlViewStyleVRight | CtlViewStyleAlwaysBars, 150, 100.05f, true, false},
        {CtlViewStyleVRight, 150, 100.2f, true, false},
        {CtlViewStyleVRight, 500, 300, true, false},         // no horizontal bar wanted
        {CtlViewStyleVLeft | CtlViewStyleHBottom, 500, 300, true, true},
        {CtlViewStyleHTop, 500, 50, false, true},
    };
    for (const Case& c : cases) {
        const FrameId v = View(c.style, c.w, c.h);
        EXPECT_EQ(FrameGetChild(v, CtlViewVBar) != 0, c.vbar) << c.style << " " << c.h;
        EXPECT_EQ(FrameGetChild(v, CtlViewHBar) != 0, c.hbar) << c.style << " " << c.w;
        FrameDestroy(v);
    }
}

TEST_F(CtlView, LaysOutBarAreaAndContent) {
    const FrameId v = View(CtlViewStyleVRight, 150, 300);
    const FrameId bar = FrameGetChild(v, CtlViewVBar);
    ASSERT_NE(bar, 0u);
    // The bar at the right, 12 wide over the full height; a gap of 4; the area the rest.
    EXPECT_EQ(Outer(bar), (std::vector<float>{288, 100, 300, 200}));
    EXPECT_EQ(Outer(FrameGetChild(v, CtlViewArea)), (std::vector<float>{100, 100, 284, 200}));
    // The content's top meets the view's top: it stands from 200 - 300 up to 200.
    EXPECT_EQ(Outer(content), (std::vector<float>{100, -100, 250, 200}));
    CtlViewBarState s;
    CtlViewGetVScroll(v, &s);
    EXPECT_EQ(s, (CtlViewBarState{100, 0, 300, 0}));
    CtlViewGetHScroll(v, &s);
    EXPECT_EQ(s, (CtlViewBarState{0, 0, 0, 0}));

    // A position scrolls the content up.
    CtlViewSetVScrollPos(v, 50);
    EXPECT_EQ(Outer(content), (std::vector<float>{100, -50, 250, 250}));
    // Showing a rectangle near the content's bottom: the vertical span {300 - 40, 300 - 0}.
    const float low[4] = {0, 0, 10, 40};
    CtlViewShowRect(v, low);
    Settle();
    CtlViewGetVScroll(v, &s);
    EXPECT_EQ(s.pos, 200);
    const float bad[4] = {0, 10, 10, 5};
    EXPECT_FATAL(CtlViewShowRect(v, bad), "");

    // Measuring: the content's size, limited to what is available.
    float size[2];
    FrameMeasure(size, v, 100, 1000);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{100, 300}));
}

TEST_F(CtlView, WheelTowardTheUserScrollsUpByTheStep) {
    const FrameId v = View(CtlViewStyleVRight, 150, 300);
    const std::vector<float> before = Outer(content);
    FrMouseOnMove(Left(150, 150));
    FrPointer wheel = Left(150, 150);
    wheel.button = uint32_t(-120);
    FrMouseOnWheel(wheel);
    Steps(6);
    CtlViewBarState s;
    CtlViewGetVScroll(v, &s);
    EXPECT_EQ(s.pos, CtlViewDefaultStep);
    EXPECT_EQ(Outer(content)[1], before[1] + CtlViewDefaultStep);
    wheel.button = 120;
    FrMouseOnWheel(wheel);
    Steps(6);
    CtlViewGetVScroll(v, &s);
    EXPECT_EQ(s.pos, 0);
    // Without a bar the view takes no wheel input.
    const FrameId small = View(CtlViewStyleVRight, 150, 50);
    EXPECT_EQ(FrameSetMouseFlags(small, 0, 0) & FrMouseWheel, 0u);
    EXPECT_NE(FrameSetMouseFlags(v, 0, 0) & FrMouseWheel, 0u);
}

TEST_F(CtlView, BarRequestsMoveByStepAndPage) {
    const FrameId v = View(CtlViewStyleVRight, 150, 1000);
    CtlViewSetStep(v, 10);
    const FrameId bar = FrameGetChild(v, CtlViewVBar);
    struct Case {
        uint32_t code;
        intptr_t arg;
        int32_t pos;   // after
    };
    const Case cases[] = {
        {CtlScrollLineUp, 0, 10}, {CtlScrollPageUp, 0, 100}, {CtlScrollLineDown, 0, 90},
        {CtlScrollPageDown, 0, 0}, {CtlScrollMoveTo, 640, 640},
    };
    for (const Case& c : cases) {
        FrameNotifyParent(bar, c.code, reinterpret_cast<void*>(c.arg), nullptr);
        Steps(6);
        CtlViewBarState s;
        CtlViewGetVScroll(v, &s);
        EXPECT_EQ(s.pos, c.pos) << c.code;
    }
    EXPECT_TRUE(gViewCodes.empty()) << "bar requests stay inside the view";
    // The content's own codes go on to the view's parent; its control messages are
    // forwarded to it.
    EXPECT_EQ(FrameSendMsg(v, 64, nullptr, nullptr), 7u);
    EXPECT_EQ(gViewCodes, (std::vector<uint32_t>{9}));
}

TEST_F(CtlView, SizeChangeNotifiesOldAndNewStates) {
    const FrameId v = View(CtlViewStyleVRight, 150, 50);
    ASSERT_EQ(gViewLayouts.size(), 1u);
    EXPECT_EQ(gViewLayouts[0].newSize[1], 50);
    gViewLayouts.clear();
    MeasuredSizes()[content] = {150, 400};
    FrameInvalidatePosition(v);
    Settle();
    ASSERT_EQ(gViewLayouts.size(), 1u);
    const CtlViewLayoutNote& n = gViewLayouts[0];
    EXPECT_EQ(std::vector<float>(n.oldSize, n.oldSize + 2), (std::vector<float>{150, 50}));
    EXPECT_EQ(std::vector<float>(n.newSize, n.newSize + 2), (std::vector<float>{150, 400}));
    EXPECT_EQ(n.oldV, (CtlViewBarState{0, 0, 0, 0}));
    EXPECT_EQ(n.newV, (CtlViewBarState{100, 0, 400, 0}));
    EXPECT_EQ(n.newH, (CtlViewBarState{0, 0, 0, 0}));
    // The same size again: no notification.
    gViewLayouts.clear();
    FrameInvalidatePosition(v);
    Settle();
    EXPECT_TRUE(gViewLayouts.empty());
}

// Content measuring beyond the largest extent (a markup image of size 2^32) is laid out
// without overflow: the bar spans the largest extent and every move stays inside it.
TEST_F(CtlView, ContentBeyondTheLargestExtentIsHeldToIt) {
    struct Case { float w, h; int32_t vmax, hmax; };
    const Case cases[] = {
        {16, 4294967295.0f, int32_t(CtlMaxExtent), 0},
        {4294967295.0f, 16, 0, int32_t(CtlMaxExtent)},
        {3.0e38f, 3.0e38f, int32_t(CtlMaxExtent), int32_t(CtlMaxExtent)},
        {INFINITY, INFINITY, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const FrameId v = View(CtlViewStyleVRight | CtlViewStyleHBottom, c.w, c.h);
        Settle();
        CtlViewBarState vs{}, hs{};
        CtlViewGetVScroll(v, &vs);
        CtlViewGetHScroll(v, &hs);
        EXPECT_EQ(vs.max, c.vmax);
        EXPECT_EQ(hs.max, c.hmax);
        CtlViewSetVScrollPos(v, INT32_MAX);
        CtlViewSetHScrollPos(v, INT32_MAX);
        Steps(2);
        CtlViewGetVScroll(v, &vs);
        CtlViewGetHScroll(v, &hs);
        EXPECT_LE(vs.pos, c.vmax);
        EXPECT_LE(hs.pos, c.hmax);
        FrameDestroy(v);
    }
}

// 100,000 rows of 20 units: far past the 16-bit offset a frame records. Scrolled to the
// end by setting the position, dragging the thumb to the bottom, or the wheel from near
// the end, the last row sits at the bottom of the view's area (the bar's last position
// leaves the one unit its inclusive range adds) and the first is far above.
TEST_F(CtlView, LongContentScrollsToItsLastRow) {
    constexpr float kRows = 100000, kRow = 20;
    enum class Way { Position, Thumb, Wheel };
    for (Way way : {Way::Position, Way::Thumb, Way::Wheel}) {
        SCOPED_TRACE(int(way));
        const FrameId v = View(CtlViewStyleVRight, 150, kRows * kRow);
        const FrameId first = FrameCreate(content, 0, 1, &MeasuredProc, nullptr, nullptr);
        FrameSetRect(first, 0, (kRows - 1) * kRow, 150, kRow);
        const FrameId last = FrameCreate(content, 0, 2, &MeasuredProc, nullptr, nullptr);
        FrameSetRect(last, 0, 0, 150, kRow);
        Settle();
        CtlViewBarState s{};
        CtlViewGetVScroll(v, &s);
        const int32_t end = s.max - s.page + 1;   // the bar's range holds both ends
        ASSERT_GT(end, 32767);
        const FrameId bar = FrameGetChild(v, CtlViewVBar);
        const std::vector<float> track = Outer(bar);
        switch (way) {
            case Way::Position: CtlViewSetVScrollPos(v, end); break;
            case Way::Thumb: {
                const float x = (track[0] + track[2]) / 2;
                FrMouseOnMove(Left(x, track[3] - 20));
                FrMouseOnButtonDown(Left(x, track[3] - 20, 1));
                FrMouseOnMove(Left(x, track[1] - 300, 1));
                FrMouseOnButtonUp(Left(x, track[1] - 300));
                break;
            }
            case Way::Wheel: {
                CtlViewSetVScrollPos(v, end - 2 * CtlViewDefaultStep - 5);
                FrMouseOnMove(Left(150, 150));
                FrPointer wheel = Left(150, 150);
                wheel.button = uint32_t(-120);
                for (int i = 0; i < 4; ++i) {
                    FrMouseOnWheel(wheel);
                    Steps(6);
                }
                break;
            }
        }
        Settle();
        CtlViewGetVScroll(v, &s);
        EXPECT_EQ(s.pos, end);
        const std::vector<float> area = Outer(FrameGetChild(v, CtlViewArea));
        EXPECT_FLOAT_EQ(Outer(last)[1], area[1] + 1);
        EXPECT_FLOAT_EQ(Outer(last)[3], area[1] + 1 + kRow);
        EXPECT_GT(Outer(first)[1], area[3]);
        FrameDestroy(v);
    }
}

// A refused creation leaves a half-built frame behind, so it runs in a child process.
TEST(CtlViewDeath, ConflictingBarStylesAreRefusedAtCreation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t style : {CtlViewStyleHBottom | CtlViewStyleHTop, CtlViewStyleVLeft | CtlViewStyleVRight}) {
        EXPECT_EXIT(
            {
                FrRootCreate();
                FrameCreate(0, style, 0, &CtlViewProc, nullptr, nullptr);
            },
            ::testing::ExitedWithCode(1), "");
    }
    // Each of the pairs alone is accepted.
    FrRootCreate();
    for (uint32_t style : {CtlViewStyleHBottom | CtlViewStyleVLeft, CtlViewStyleHTop | CtlViewStyleVRight})
        EXPECT_NE(FrameCreate(0, style, 0, &CtlViewProc, nullptr, nullptr), 0u);
    FrRootDestroy();
    FrRecycleIds();
}

TEST_F(CtlView, HeaderSitsAboveTheContent) {
    const FrameId v = View(CtlViewStyleVRight, 150, 50);
    CtlViewSetHeader(v, 0, &MeasuredProc, nullptr);
    const FrameId header = CtlViewGetHeader(v);
    ASSERT_NE(header, 0u);
    MeasuredSizes()[header] = {80, 20};
    FrameInvalidatePosition(v);
    Settle();
    EXPECT_EQ(Outer(header), (std::vector<float>{100, 180, 300, 200}));
    EXPECT_EQ(Outer(content), (std::vector<float>{100, 130, 250, 180}));
    CtlViewEnableHeader(v, 0);
    Settle();
    EXPECT_EQ(Outer(content), (std::vector<float>{100, 150, 250, 200}));
}

}  // namespace
