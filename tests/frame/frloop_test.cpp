/*
 * Drives the frame loop through its entry points (elapsed milliseconds, frame events, window
 * sizes) and checks which messages go out, in what order and with what time step. A listener frame
 * logs messages into gLoopHeard, from which Ids and Step read. A time event supplies the time that
 * the following frame event spends, so tests call them in that order. Loop state is global, so the
 * fixture resets it before and after a test.
 */
#include "frame/loop/frloop.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/api/frapi.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"
#include "support/fatal.h"

namespace {

struct LoopHeard {
    uint32_t msg;
    float a;   // first float of the record, if any
};
std::vector<LoopHeard> gLoopHeard;

uint32_t ProcL(const FrameMsg* msg, void* arg, void*) {
    // Ids below 49 stay out of the log. 49 is the timer message, whose elapsed time is read by
    // field name instead of as the record's first float.
    if (msg->msg < 49) return 0;
    float a = arg ? *static_cast<float*>(arg) : 0;
    if (msg->msg == FrameMsgTimer) a = static_cast<FrameTimerMsg*>(arg)->elapsed;
    gLoopHeard.push_back({msg->msg, a});
    return 0;
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        FrLoopReset();
        FrRootCreate();
        listener_ = FrameCreate(0, 0, 0, ProcL, nullptr, nullptr);
        for (uint32_t id : {54u, 55u, 61u, 62u}) FrameRegisterNotify(listener_, id);
        FrOnWindowSize(1024, 768);
        gLoopHeard.clear();
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        FrLoopReset();
    }
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> out;
        for (const LoopHeard& h : gLoopHeard) out.push_back(h.msg);
        return out;
    }
    static float Step() {
        for (const LoopHeard& h : gLoopHeard)
            if (h.msg == 61) return h.a;
        return -1;
    }
    FrameId listener_ = 0;
};

TEST(FrameTimeFilter, SmoothsShortStepsAndPassesLongOnesWithWhatIsOwed) {
    FrLoopReset();
    // Reporting 0.02825 for 0.016 puts the filter 0.01225 ahead, and the next long step is cut by
    // that amount.
    EXPECT_FLOAT_EQ(FrSmoothFrameTime(0.016f), 0.02825f);   // owed now -0.01225
    float out = FrSmoothFrameTime(0.3f);
    EXPECT_FLOAT_EQ(out, 0.3f - 0.01225f);
    EXPECT_FLOAT_EQ(FrSmoothFrameTime(0.3f), 0.3f);          // nothing owed any more
    // The average was left alone by the long steps.
    EXPECT_FLOAT_EQ(FrSmoothFrameTime(0.02825f), 0.02825f);
    // Reported time follows real time.
    FrLoopReset();
    float real = 0, reported = 0;
    // The list ends in a long step, which settles what is still owed; ending on a short one could
    // leave the two sums apart.
    const float steps[] = {0.016f, 0.05f, 0.016f, 0.1f, 0.016f, 0.016f, 0.3f};
    for (float s : steps) {
        real += s;
        reported += FrSmoothFrameTime(s);
    }
    EXPECT_NEAR(reported, real, 1e-5f);
    FrLoopReset();
}

TEST_F(FrameLoop, FrameEventRunsItsStepsInOrder) {
    // A period of 0 makes the timer due in the very next frame event.
    FrameSetTimer(listener_, 1, 0.0f);
    FrOnTimeEvent(16);
    FrOnFrameEvent(1);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{55, 54, 49, 61, 62}));
    EXPECT_FLOAT_EQ(gLoopHeard[2].a, 0.016f);   // timers see the raw step
    EXPECT_FLOAT_EQ(Step(), 0.02825f);
    EXPECT_FATAL(FrOnFrameEvent(0), nullptr);
}

// A timer opens a frame under the resting pointer: the frame event that ran the timer and
// placed the frame already makes it the hover frame.
FrameId gLoopOpened = 0;
uint32_t ProcOpensOnTimer(const FrameMsg* msg, void*, void*) {
    if (msg->msg == FrameMsgTimer) {
        gLoopOpened = FrameCreate(0, 0, 0, ProcL, nullptr, nullptr);
        FrameSetRect(gLoopOpened, 100, 100, 50, 50);
    }
    return 0;
}

TEST_F(FrameLoop, HoverFollowsTheTimersAndPositionsOfTheSameFrame) {
    FrMouseReset();
    gLoopOpened = 0;
    const FrameId opener = FrameCreate(0, 0, 0, ProcOpensOnTimer, nullptr, nullptr);
    FrameSetTimer(opener, 1, 0.0f);
    FrProcessPositionQueue();
    // The position is given as fractions of the screen size, which puts the pointer at (120, 120),
    // inside the 50 x 50 frame that the timer will open at (100, 100).
    FrMouseOnMove({0, 0, 120.0f / 1024.0f, 120.0f / 768.0f, 0, 0});
    EXPECT_EQ(FrGetHoverFrame(), 0u);
    FrOnTimeEvent(16);
    FrOnFrameEvent(1);
    ASSERT_NE(gLoopOpened, 0u);
    EXPECT_EQ(FrGetHoverFrame(), gLoopOpened);
    FrMouseReset();
}

TEST_F(FrameLoop, ZeroTimeEventRecyclesNothingAndTheFrameEventDoesNothing) {
    FrameId gone = FrameCreate(0, 0, 0, ProcL, nullptr, nullptr);
    FrameDestroy(gone);
    FrOnTimeEvent(0);
    FrOnFrameEvent(1);
    EXPECT_TRUE(gLoopHeard.empty());
    // The destroyed id is still held back here; it is handed out again after a time event with a
    // non-zero step.
    EXPECT_NE(FrameCreate(0, 0, 0, ProcL, nullptr, nullptr), gone);
    FrOnTimeEvent(16);
    EXPECT_EQ(FrameCreate(0, 0, 0, ProcL, nullptr, nullptr), gone);
}

TEST_F(FrameLoop, TimeWhileMinimisedIsPaidOnRestoreUpToAMinute) {
    struct Case { uint32_t seconds; bool minimiseAgain; float step; };
    // Ten minimised seconds come back as a step of 10, and a hundred are cut to 60. Minimising
    // again before a frame event has run drops the saved time and leaves only the ordinary second.
    const Case cases[] = {{10, false, 10.0f}, {100, false, 60.0f}, {10, true, 0.0f}};
    for (const Case& c : cases) {
        FrLoopReset();
        FrOnWindowSize(0, 0);
        for (uint32_t s = 0; s < c.seconds; ++s) {
            FrOnTimeEvent(1000);
            FrOnFrameEvent(1);
        }
        if (c.minimiseAgain) {
            FrOnWindowSize(1024, 768);
            FrOnWindowSize(0, 0);
        }
        FrOnWindowSize(1024, 768);
        gLoopHeard.clear();
        FrOnTimeEvent(1000);
        FrOnFrameEvent(1);
        float want = c.minimiseAgain ? 1.0f : c.step;
        EXPECT_NEAR(Step(), want, 1e-3f) << c.seconds;
    }
}

TEST_F(FrameLoop, MinimisedFramesStillAdvanceTimers) {
    FrOnWindowSize(0, 0);
    // Steps of 0.2 reach 0.6 in the third frame, the first to pass 0.5, so a single 49 ends the
    // list; 61 and 62 are not sent while minimised.
    FrameSetTimer(listener_, 2, 0.5f);
    for (int i = 0; i < 3; ++i) {
        FrOnTimeEvent(200);
        FrOnFrameEvent(1);
    }
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{55, 54, 55, 54, 55, 54, 49}));
}

TEST_F(FrameLoop, ShowCounterNests) {
    struct Case { uint32_t on; uint32_t shown; };
    // Two hides need two shows before the interface counts as shown again. The calls balance, so
    // the counter ends where it began.
    const Case cases[] = {{0, 0}, {0, 0}, {1, 0}, {1, 1}};
    for (const Case& c : cases) {
        FrShowUi(c.on);
        EXPECT_EQ(FrIsUiShown(), c.shown);
    }
}

}  // namespace
