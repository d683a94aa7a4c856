/*
 * Drives frame timers by hand instead of by a clock: tests arm them with FrameSetTimer, and Run
 * passes steps in seconds to FrAdvanceTimers. Expiries arrive at ProcT, which logs them in gFired
 * and then calls gOnTimer, the hook through which a test re-arms timers or destroys frames in the
 * middle of a pass. The log, the step counter and the hook are globals, so the fixture resets them
 * before each test.
 */
#include "frame/timer/frtimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "support/fatal.h"

namespace {

struct Fired {
    FrameId frame;
    uint32_t id;
    float elapsed;
    int step;
};

std::vector<Fired> gFired;
int gStep = 0;
std::function<void(FrameId, const FrameTimerMsg&)> gOnTimer;

uint32_t ProcT(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgTimer) return 0;
    auto* t = static_cast<FrameTimerMsg*>(arg);
    // Logged before the hook runs, because the hook may destroy this very frame or cause further
    // expiries.
    gFired.push_back({msg->frame, t->id, t->elapsed, gStep});
    if (gOnTimer) gOnTimer(msg->frame, *t);
    return 0;
}

class FrameTimers : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        gFired.clear();
        gStep = 0;
        gOnTimer = nullptr;
    }
    void TearDown() override {
        // Hooks capture locals of the test body by reference, and those are gone by now, so the
        // hook is dropped before the root comes down.
        gOnTimer = nullptr;
        FrRootDestroy();
        FrRecycleIds();
    }
    static FrameId Make() { return FrameCreate(0, 0, 0, ProcT, nullptr, nullptr); }
    static void Run(const std::vector<float>& steps) {
        for (float s : steps) {
            // Counted before advancing, so an expiry in the first step is logged as step 1.
            ++gStep;
            FrAdvanceTimers(s);
        }
    }
};

TEST_F(FrameTimers, OneShotTimersFireOnceWithTheElapsedTimeTheyReached) {
    struct Case { const char* name; float seconds; std::vector<float> steps; int step; float elapsed; };
    // In the overshoot row 0.2 + 0.2 stays below 0.5, so the timer fires at step 3 and reports
    // 0.6, the time reached, not the period. The exact row uses eighths, which floats hold
    // exactly, to show that reaching the period is enough.
    const Case cases[] = {
        {"zero fires at the next event", 0.0f, {0.016f, 0.016f}, 1, 0.016f},
        {"overshoot is reported", 0.5f, {0.2f, 0.2f, 0.2f, 0.2f}, 3, 0.6f},
        {"exact period", 0.25f, {0.125f, 0.125f, 0.125f}, 2, 0.25f},
        {"zero step does not fire a positive timer", 0.1f, {0.0f, 0.0f, 0.1f}, 3, 0.1f},
    };
    for (const Case& c : cases) {
        gFired.clear();
        gStep = 0;
        FrameId f = Make();
        FrameSetTimer(f, 7, c.seconds);
        Run(c.steps);
        ASSERT_EQ(gFired.size(), 1u) << c.name;
        EXPECT_EQ(gFired[0].id, 7u) << c.name;
        EXPECT_EQ(gFired[0].step, c.step) << c.name;
        EXPECT_FLOAT_EQ(gFired[0].elapsed, c.elapsed) << c.name;
        FrameDestroy(f);
    }
}

TEST_F(FrameTimers, SameIdTwiceFiresTwiceAndKillRemovesBoth) {
    FrameId f = Make();
    FrameSetTimer(f, 3, 0.1f);
    FrameSetTimer(f, 3, 0.1f);
    FrameSetTimer(f, 4, 0.1f);
    Run({0.1f});
    ASSERT_EQ(gFired.size(), 3u);
    // An id doesn't have to be unique within a frame. Equal periods expire in the order they were
    // armed.
    EXPECT_EQ(gFired[0].id, 3u);
    EXPECT_EQ(gFired[1].id, 3u);
    EXPECT_EQ(gFired[2].id, 4u);
    gFired.clear();
    FrameSetTimer(f, 3, 0.1f);
    FrameSetTimer(f, 3, 0.1f);
    FrameSetTimer(f, 4, 0.1f);
    FrameKillTimer(f, 3);
    Run({0.1f});
    ASSERT_EQ(gFired.size(), 1u);
    EXPECT_EQ(gFired[0].id, 4u);
}

TEST_F(FrameTimers, ReArmingInsideTheMessageRunsInTheSamePassAndDeathStopsOnlyItsFrame) {
    FrameId a = Make(), b = Make();
    // Re-armed with 0 s: appended behind the cursor, so it fires again in this pass, once.
    int rearmed = 0;
    gOnTimer = [&](FrameId f, const FrameTimerMsg& t) {
        // The counter goes up each time timer 1 fires on a, but only its first expiry re-arms, so
        // a second expiry would show as 2.
        if (f == a && t.id == 1 && rearmed++ == 0) FrameSetTimer(a, 1, 0.0f);
        if (f == a && t.id == 2) FrameDestroy(a);
    };
    FrameSetTimer(a, 1, 0.0f);
    FrameSetTimer(a, 2, 0.0f);
    FrameSetTimer(a, 3, 0.0f);   // never fires: its frame dies first
    FrameSetTimer(b, 9, 0.0f);
    Run({0.05f});
    std::vector<std::pair<FrameId, uint32_t>> heard;
    for (const Fired& fired : gFired) heard.push_back({fired.frame, fired.id});
    EXPECT_EQ(heard, (std::vector<std::pair<FrameId, uint32_t>>{{a, 1}, {a, 2}, {b, 9}}));
    EXPECT_FALSE(FrameIsValid(a));
    // The re-armed timer sits behind the cursor, so it would have come after 3; the
    // frame's death ended the pass before both.
    EXPECT_EQ(rearmed, 1);
}

// A frame that re-arms its timer from every expiry with a period below the step: the
// re-armed timer still runs in the same pass, but what that one re-arms waits, so a pass
// always ends.
TEST_F(FrameTimers, ReArmingFromEveryExpiryEndsThePass) {
    FrameId a = Make();
    gOnTimer = [&](FrameId f, const FrameTimerMsg& t) { FrameSetTimer(f, t.id, 0.1f); };
    FrameSetTimer(a, 4, 0.1f);
    Run({0.5f, 0.5f});
    std::vector<int> steps;
    for (const Fired& fired : gFired) steps.push_back(fired.step);
    // Each pass fires twice: the waiting timer, then the one it re-arms, since 0.5 covers the 0.1
    // period again. What the second expiry arms waits for the next step.
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 2, 2}));
}

TEST_F(FrameTimers, FramesThatGetTheirFirstTimerDuringAPassWaitForTheNext) {
    FrameId a = Make(), b = Make();
    gOnTimer = [&](FrameId f, const FrameTimerMsg&) {
        // When the pass starts, b has no timers at all, so its zero-second timer is left for the
        // next call.
        if (f == a) FrameSetTimer(b, 5, 0.0f);
    };
    FrameSetTimer(a, 1, 0.0f);
    Run({0.01f});
    ASSERT_EQ(gFired.size(), 1u);
    Run({0.01f});
    ASSERT_EQ(gFired.size(), 2u);
    EXPECT_EQ(gFired[1].frame, b);
    EXPECT_EQ(gFired[1].step, 2);
}

TEST_F(FrameTimers, PeriodsMustBeFiniteAndNotNegative) {
    FrameId f = Make();
    const float bad[] = {-0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float s : bad) EXPECT_FATAL(FrameSetTimer(f, 1, s), nullptr);
    // A full second would set off a timer that a refused call had armed after all.
    Run({1.0f});
    EXPECT_TRUE(gFired.empty());
}

}  // namespace
