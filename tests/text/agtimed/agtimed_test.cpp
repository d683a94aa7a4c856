// The timed-object stand-in: queue order, rescheduling, removal by row and the
// neutral behaviour without an agent layer.
#include <gtest/gtest.h>

#include <vector>

#include "text/agtimed/agtimed.h"

namespace {

// The tests pop timers themselves and read orderKey to tell them apart, so OnTimer has nothing to
// do.
struct Timer : AgLite::AgTimed {
    explicit Timer(uint32_t key) { orderKey = key; }
    void OnTimer() override {}
};

AgLite::AgTimedQueue* g_queue = nullptr;
uint32_t g_now = 0;
// The callbacks capture nothing and read the globals at each call, so one constant host serves
// every test's own queue and time.
const AgLite::AgTimedHost kHost = {[] { return g_now; }, [] { return g_queue; }};

class AgTimedTest : public testing::Test {
protected:
    void SetUp() override {
        g_queue = &queue;
        g_now = 1234;
        AgLite::AgTimedInstallHost(&kHost);
    }
    // The neutral test below counts on no host being installed, and the queue the host points to
    // dies with the fixture.
    void TearDown() override { AgLite::AgTimedInstallHost(nullptr); }

    std::vector<uint32_t> Drain() {
        std::vector<uint32_t> keys;
        while (AgLite::AgTimed* t = queue.Pop()) keys.push_back(t->orderKey);
        return keys;
    }

    AgLite::AgTimedQueue queue;
};

// 0xFFFFFFF0 lies 36 ticks before 20 once the clock wraps, so b comes first although its number is
// larger. The timers c and d are both due at 10 and d is queued first, yet key 3 comes out before
// key 4.
TEST_F(AgTimedTest, OrderByDueTimeWrapSafeThenKey) {
    Timer a(1), b(2), c(3), d(4);
    EXPECT_EQ(AgLite::AgGetClockNow(), 1234u);
    AgLite::AgTimedSchedule(&a, 20);
    AgLite::AgTimedSchedule(&b, 0xFFFFFFF0);  // before 20 across the wrap
    AgLite::AgTimedSchedule(&d, 10);
    AgLite::AgTimedSchedule(&c, 10);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{2, 3, 4, 1}));
}

TEST_F(AgTimedTest, RescheduleMovesAndRemoveTakesTheRow) {
    Timer a(1), b(2), c(3);
    AgLite::AgTimedSchedule(&a, 100);
    AgLite::AgTimedSchedule(&b, 200);
    AgLite::AgTimedSchedule(&c, 300);
    // Scheduling a queued timer again moves its entry: c passes from last to first and the count
    // stays 3, not 4.
    AgLite::AgTimedSchedule(&c, 50);
    EXPECT_EQ(queue.Top(), &c);
    EXPECT_EQ(queue.Count(), 3u);
    AgLite::AgTimedQueueRemove(&queue, a.queueNode.Row());
    EXPECT_FALSE(a.IsQueued());
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{3, 2}));
}

TEST_F(AgTimedTest, DestroyedTimerLeavesItsQueue) {
    Timer a(1);
    {
        // With due time 5, b would come out ahead of a. Its destructor has to unlink it, or Drain
        // would reach a dead object.
        Timer b(2);
        AgLite::AgTimedSchedule(&b, 5);
        AgLite::AgTimedSchedule(&a, 6);
    }
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{1}));
}

// This is a plain TEST without the fixture, so no host is installed when the clock is read and the
// timer scheduled.
TEST(AgTimedNeutral, WithoutAnAgentLayerOnlyTheDueTimeIsKept) {
    Timer a(1);
    EXPECT_EQ(AgLite::AgGetClockNow(), 0u);
    AgLite::AgTimedSchedule(&a, 77);
    EXPECT_EQ(a.dueTime, 77u);
    EXPECT_FALSE(a.IsQueued());
}

}  // namespace
