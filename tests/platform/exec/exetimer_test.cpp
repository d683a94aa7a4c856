#include "platform/exec/exetimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "base/time/prop.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/execlock.h"
#include "platform/exec/exe_test_util.h"
#include "support/fatal.h"

namespace {

// ---- the precise clock ----

struct ClockStep {
    uint64_t counterMs;  // counter since start, in ms (frequency 1000 ticks per ms)
    uint32_t coarseMs;   // coarse clock since start
    uint32_t expected;   // reading since start
};

TEST(ExeClock, FollowsTheCounterNearTheCoarseClockAndResyncsOnAJump) {
    const uint32_t start = 0xFFFFFF00u;  // readings cross the unsigned wrap
    ExeClock clock{1000000, 0, start, start, 0};
    const ClockStep steps[] = {
        {10, 0, 10},        // counter ahead by 10: the counter holds
        {50, 140, 50},      // 90 apart: still the counter
        {1500, 1450, 1500}, // past a second on both: rebased, reading unchanged
        {1600, 1610, 1600},
        {6600, 1620, 1620}, // the counter jumps 5 s: the coarse clock, rebased there
        {6610, 1630, 1630},
        {6700, 1500, 1630}, // the coarse clock fell behind: the last reading, never backwards
    };
    for (const ClockStep& s : steps) {
        EXPECT_EQ(ExeClockAdvance(&clock, s.counterMs * 1000, start + s.coarseMs), start + s.expected)
            << s.counterMs;
    }
}

TEST(ExeClock, ReadsCloseToTheMillisecondClock) {
    ExeClock clock;
    ExeClockStart(&clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint32_t reading = ExeClockRead(&clock);
    EXPECT_LE(static_cast<uint32_t>(ExeTimeDiff(ExeTimeGetMs(), reading)) + 50u, 150u);
}

// A worker keeps its clock for its whole life, while a test may replace the
// millisecond clock's source, which then starts again from its offset rule, possibly
// well behind the worker's last reading. The kept clock follows the new source at
// once instead of holding that reading until the new clock has caught up.
uint32_t g_clockRaw = 0;
TEST(ExeClock, AKeptClockFollowsAReplacedSourceAtOnce) {
    ExeTimeSetRawSourceForTest([] { return g_clockRaw; });
    g_clockRaw = 0;
    ExeClock clock;
    ExeClockStart(&clock);
    g_clockRaw = 20000;
    EXPECT_LE(std::abs(ExeTimeDiff(ExeClockRead(&clock), ExeTimeGetMs())), 1000);
    // The source is replaced: the clock starts again 20 s earlier than it had come.
    ExeTimeSetRawSourceForTest([] { return g_clockRaw; });
    g_clockRaw = 0;
    EXPECT_LE(std::abs(ExeTimeDiff(ExeClockRead(&clock), ExeTimeGetMs())), 1000);
    g_clockRaw = 300;
    EXPECT_LE(std::abs(ExeTimeDiff(ExeClockRead(&clock), ExeTimeGetMs())), 1000);
    ExeTimeSetRawSourceForTest(nullptr);
    EXPECT_LE(std::abs(ExeTimeDiff(ExeClockRead(&clock), ExeTimeGetMs())), 1000);
}

// ---- timers ----

std::atomic<int> g_timerFired{0};
std::atomic<int32_t> g_answer{-1};
std::atomic<PropSet*> g_seenProps{nullptr};

int32_t CountingTimer(uintptr_t) {
    g_seenProps = ExeGetThreadProps();
    ++g_timerFired;
    return g_answer.load();
}

bool WaitFired(int atLeast, int ms) {
    for (int i = 0; i < ms && g_timerFired.load() < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_timerFired.load() >= atLeast;
}

class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override {
        g_timerFired = 0;
        g_answer = -1;
        g_seenProps = nullptr;
    }
};

// The executive's clock stands still until a test moves it, so no timer falls due
// while a test is between two calls, however loaded the machine.
std::atomic<uint32_t> g_fakeMs{5000};
uint32_t FakeMs() { return g_fakeMs.load(); }

// A second timer due later than the one watched: once it has fired, the timer thread
// has passed every earlier due time.
std::atomic<int> g_sentinel{0};
int32_t Sentinel(uintptr_t) {
    ++g_sentinel;
    return ExeTimerNone;
}

// Keeps the timer thread inside a callback (where it frees no destroyed timer) until
// released.
std::mutex g_blockLock;
std::condition_variable g_blockCv;
bool g_blocking = false;
bool g_released = false;
int32_t Blocker(uintptr_t) {
    std::unique_lock lock(g_blockLock);
    g_blocking = true;
    g_blockCv.notify_all();
    g_blockCv.wait(lock, [] { return g_released; });
    return ExeTimerNone;
}

class ExeTimerClockTest : public ExeTimerTest {
protected:
    // Due times on the two clocks do not compare, so the timer thread ends (freeing every
    // destroyed timer) before each switch; it starts again with the next timer.
    void SetUp() override {
        ExeTimerTest::SetUp();
        g_sentinel = 0;
        ExeTimerStop(ExeWaitForever);
        ExeTimeSetRawSourceForTest(&FakeMs);
    }
    void TearDown() override {
        ExeTimerStop(ExeWaitForever);
        ExeTimeSetRawSourceForTest(nullptr);
    }
    static void Advance(uint32_t ms) { g_fakeMs += ms; }
    // Fires a sentinel `ms` ahead, moves the clock there and waits for it; a timer due
    // at the same time may fire after it, so the watched ones are due earlier.
    static bool PassOver(uint32_t ms) {
        const int before = g_sentinel.load();
        ExeTimer* sentinel;
        ExeTimerCreate(&sentinel, &Sentinel, static_cast<int32_t>(ms), 0, nullptr);
        Advance(ms);
        for (int i = 0; i < 5000 && g_sentinel.load() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ExeTimerDestroy(sentinel, ExeTimerWaitCallback);
        return g_sentinel.load() > before;
    }
};

TEST_F(ExeTimerTest, FiresOnItsThreadWithTheCreatorsPropertySet) {
    PropSet props{};
    ExeTimer* timer = nullptr;
    ExeTimerCreate(&timer, &CountingTimer, 5, 0, &props);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(WaitFired(1, 2000));
    EXPECT_EQ(g_seenProps.load(), &props);
    // -1 from the callback leaves it unscheduled until set again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_timerFired.load(), 1);
    ExeTimerSet(timer, 0, 0);
    ASSERT_TRUE(WaitFired(2, 2000));
    ExeTimerDestroy(timer, ExeTimerWaitCallback);
}

TEST_F(ExeTimerTest, AZeroAnswerFiresAgainUntilDestroyed) {
    g_answer = 0;
    ExeTimer* timer;
    ExeTimerCreate(&timer, &CountingTimer, 0, 0, nullptr);
    ASSERT_TRUE(WaitFired(50, 2000));
    ExeTimerDestroy(timer, ExeTimerWaitCallback);
    const int after = g_timerFired.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(g_timerFired.load(), after + 1);  // at most the call that was already past the check
}

TEST_F(ExeTimerClockTest, ADestroyedTimerNeverFires) {
    ExeTimer* blocker;
    ExeTimerCreate(&blocker, &Blocker, 0, 0, nullptr);
    {
        std::unique_lock lock(g_blockLock);
        g_released = false;
        g_blockCv.wait(lock, [] { return g_blocking; });
    }
    ExeTimer* timer;
    ExeTimerCreate(&timer, &CountingTimer, 30, 0, nullptr);
    ExeTimerDestroy(timer, 0);
    // Still unfreed: the timer thread is held in the blocker's callback.
    EXPECT_FATAL(ExeTimerDestroy(timer, 0), "Timer destroyed twice");
    {
        std::lock_guard lock(g_blockLock);
        g_released = true;
        g_blocking = false;
        g_blockCv.notify_all();
    }
    ExeTimerDestroy(blocker, ExeTimerWaitCallback);
    ASSERT_TRUE(PassOver(60));
    EXPECT_EQ(g_timerFired.load(), 0);
}

TEST_F(ExeTimerTest, ANegativeSleepIsClampedAndLoggedOnce) {
    LogLines log;
    ExeTimer* timer;
    ExeTimerCreate(&timer, &CountingTimer, ExeTimerNone, 0, nullptr);
    ExeTimerSet(timer, -5, 0);
    ExeTimerSet(timer, -7, 0);
    EXPECT_EQ(log.Count("ExeTimer: negative sleep from "), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(g_timerFired.load(), 0);  // two minutes ahead, not now
    ExeTimerDestroy(timer, 0);

    // The same from a callback's answer.
    g_answer = -3;
    ExeTimerCreate(&timer, &CountingTimer, 0, 0, nullptr);
    ASSERT_TRUE(WaitFired(1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_timerFired.load(), 1);
    EXPECT_EQ(log.Count("ExeTimer: negative sleep from"), 1);
    ExeTimerDestroy(timer, ExeTimerWaitCallback);
}

TEST_F(ExeTimerClockTest, EarlierOnlyKeepsAnEarlierDueTime) {
    ExeTimer* timer;
    ExeTimerCreate(&timer, &CountingTimer, 20, 0, nullptr);
    ExeTimerSet(timer, 60000, ExeTimerEarlierOnly);  // stays at 20 ms
    ExeTimerSet(timer, ExeTimerNone, ExeTimerEarlierOnly);  // does not unschedule
    ASSERT_TRUE(PassOver(21));
    EXPECT_EQ(g_timerFired.load(), 1);

    ExeTimerSet(timer, 20, 0);
    ExeTimerSet(timer, 60000, 0);  // without the flag it moves
    ASSERT_TRUE(PassOver(30));
    EXPECT_EQ(g_timerFired.load(), 1);
    ExeTimerSet(timer, 10, ExeTimerEarlierOnly);  // earlier: it moves
    ASSERT_TRUE(PassOver(11));
    EXPECT_EQ(g_timerFired.load(), 2);
    ExeTimerDestroy(timer, ExeTimerWaitCallback);
}

TEST_F(ExeTimerTest, ATimerLeftAtExitIsFatal) {
    ExeTimer* timer;
    ExeTimerCreate(&timer, &CountingTimer, 60000, 0, nullptr);
    EXPECT_FATAL(ExeTimerStop(ExeWaitForever), "Executive timer left at exit");
    ExeTimerDestroy(timer, 0);
    ExeTimerStop(ExeWaitForever);  // frees it; the next timer starts the thread again
    ExeTimerCreate(&timer, &CountingTimer, 0, 0, nullptr);
    ASSERT_TRUE(WaitFired(1, 2000));
    ExeTimerDestroy(timer, ExeTimerWaitCallback);
}

}  // namespace
