// Value pools over time, and pointing a timer at the earliest of several due times.
#include <gtest/gtest.h>

#include "support/fatal.h"
#include "text/chardata/charpool.h"

namespace {

// Checks pools whose value is computed from the time of the last change, and a timer kept at the
// earliest of several due times. A read adds rate * elapsed / 1000 to the stored value and limits
// the result, while an update also stores that result with the new time. The setters stamp the
// time as well, so a later read counts only from the last change. The timer tests install a host
// with a fixed clock and a queue of their own.
CharPool Pool(float value, float max, float rate, uint32_t time = 1000) { return {value, max, rate, time}; }

TEST(CharPool, NewPool) {
    // Starts with 5 in each field, so a field that the initialiser leaves alone is noticed.
    CharPool pool = Pool(5, 5, 5, 5);
    CharPoolInit(&pool);
    EXPECT_EQ(pool.value, 1.0f);
    EXPECT_EQ(pool.max, 1.0f);
    EXPECT_EQ(pool.rate, 0.0f);
    EXPECT_EQ(pool.time, 0u);
}

TEST(CharPool, RegenerationAndDegeneration) {
    // The limits depend on direction: a falling pool stops at 0 and a rising one at its maximum,
    // but a value already below 0 is not pulled up to 0.
    const struct {
        const char* what;
        CharPool pool;
        uint32_t elapsed;
        float value;
    } cases[] = {
        {"falls to 0", Pool(0.5f, 1, -1), 500, 0.0f},
        {"stays at 0", Pool(0.5f, 1, -1), 5000, 0.0f},
        {"below 0 falls no further", Pool(-2, 1, -1), 500, -2.0f},
        {"rises", Pool(10, 100, 4), 2500, 20.0f},
        {"stops at the maximum", Pool(90, 100, 4), 10000, 100.0f},
        {"a pool below 0 may rise", Pool(-2, 100, 2), 500, -1.0f},
        {"no time, no change", Pool(3, 100, 7), 0, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same case goes through the plain read and the update, which must agree.
        EXPECT_FLOAT_EQ(CharPoolValueAt(&c.pool, c.pool.time + c.elapsed), c.value);
        CharPool updated = c.pool;
        CharPoolUpdate(&updated, c.pool.time + c.elapsed);
        EXPECT_FLOAT_EQ(updated.value, c.value);
        EXPECT_EQ(updated.time, c.pool.time + c.elapsed);
    }
    // The time wraps like every clock value.
    const CharPool wrapped = Pool(1, 10, 2, 0xFFFFFF00);
    // The sum wraps to 744, yet the unsigned difference is still 1000, which gives 1 + 2 * 1 = 3.
    EXPECT_FLOAT_EQ(CharPoolValueAt(&wrapped, 0xFFFFFF00 + 1000), 3.0f);
}

TEST(CharPool, SetAndSetFraction) {
    CharPool pool = Pool(10, 100, 1);
    // The new value replaces the old one without regeneration and is capped at the maximum of 100.
    CharPoolSet(&pool, 2000, 150);
    EXPECT_EQ(pool.value, 100.0f);
    EXPECT_EQ(pool.time, 2000u);
    // The fraction is taken of the maximum, not of the current value: 0.25 * 100 = 25.
    CharPoolSetFraction(&pool, 3000, 0.25f);
    EXPECT_EQ(pool.value, 25.0f);
    EXPECT_EQ(pool.time, 3000u);
    CharPoolSetFraction(&pool, 3000, 1.0f);
    EXPECT_EQ(pool.value, 100.0f);
    EXPECT_FATAL(CharPoolSetFraction(&pool, 3000, 1.5f), "");
}

TEST(CharPool, SetMax) {
    // With adjust the value moves by the change in the maximum (80 + 150 - 100 = 130); without it
    // the stored value stays.
    const struct {
        float value;
        uint32_t max;
        bool adjust;
        float result;
    } cases[] = {
        {120, 150, true, 150},  // capped at the new maximum
        {80, 150, true, 130},
        {80, 50, true, 30},
        {80, 150, false, 80},
        {80, 50, false, 50},  // the next read caps it
    };
    for (const auto& c : cases) {
        // Rate 0 keeps regeneration out of the results.
        CharPool pool = Pool(c.value, 100, 0);
        EXPECT_TRUE(CharPoolSetMax(&pool, 1500, c.max, c.adjust));
        EXPECT_EQ(pool.max, float(c.max));
        EXPECT_EQ(pool.time, 1500u);
        EXPECT_FLOAT_EQ(CharPoolValueAt(&pool, 1500), c.result) << c.value << " to max " << c.max;
    }
    CharPool pool = Pool(50, 100, 1);
    // An unchanged maximum returns false before the time is touched, so regeneration since time
    // 1000 is still owed to the pool.
    EXPECT_FALSE(CharPoolSetMax(&pool, 9000, 100, true));
    EXPECT_EQ(pool.time, 1000u);  // nothing happened
    EXPECT_FATAL(CharPoolSetMax(&pool, 9000, 0, true), "");
}

TEST(CharPool, SetRateBringsTheValueUpToDateFirst) {
    CharPool pool = Pool(10, 100, 2);
    EXPECT_FALSE(CharPoolSetRate(&pool, 3000, 2));
    EXPECT_EQ(pool.time, 1000u);
    // The old rate is settled first: 10 + 2 * 2 = 14 at time 3000. Applying -1 from time 1000
    // would give 6 instead of 12 at time 5000.
    EXPECT_TRUE(CharPoolSetRate(&pool, 3000, -1));
    EXPECT_FLOAT_EQ(pool.value, 14.0f);
    EXPECT_EQ(pool.time, 3000u);
    EXPECT_FLOAT_EQ(CharPoolValueAt(&pool, 5000), 12.0f);
}

// A timer that does nothing when due, since only its place in the queue is examined.
struct Timer : AgLite::AgTimed {
    void OnTimer() override {}
};

class SetEarliest : public testing::Test {
protected:
    static uint32_t Now() { return 0; }
    static AgLite::AgTimedQueue* Queue() { return queue_; }
    void SetUp() override {
        // The host holds plain functions that cannot reach the fixture object, so the static
        // pointer must be set before the host is installed.
        queue_ = &queue;
        AgLite::AgTimedInstallHost(&host_);
    }
    // The queue dies with the fixture, so the host has to go first.
    void TearDown() override { AgLite::AgTimedInstallHost(nullptr); }

    AgLite::AgTimedQueue queue;
    static inline AgLite::AgTimedQueue* queue_ = nullptr;
    static constexpr AgLite::AgTimedHost host_ = {&Now, &Queue};
};

TEST_F(SetEarliest, SchedulesAtTheEarliestMaskedTimeAndLeavesOnAnEmptyMask) {
    Timer timer, other;
    // Due at 150, between the times 100 and 200 used below, so the top of the queue shows which
    // way the timer moved.
    AgLite::AgTimedSchedule(&other, 150);
    const uint32_t due[] = {300, 100, 200, 50};
    AgentTimerSetEarliest(&timer, 0b0111, 4, due);  // entry 3 is masked out
    EXPECT_EQ(timer.dueTime, 100u);
    EXPECT_EQ(queue.Top(), &timer);
    // Leaves 300 and 200; the timer is already queued and must be moved back behind the other one.
    AgentTimerSetEarliest(&timer, 0b0101, 4, due);
    EXPECT_EQ(timer.dueTime, 200u);
    EXPECT_EQ(queue.Top(), &other);
    // Wrap-safe: 0xFFFFFFF0 comes before 16.
    const uint32_t wrapping[] = {16, 0xFFFFFFF0};
    AgentTimerSetEarliest(&timer, 0b11, 2, wrapping);
    EXPECT_EQ(timer.dueTime, 0xFFFFFFF0u);
    AgentTimerSetEarliest(&timer, 0, 4, due);
    EXPECT_FALSE(timer.IsQueued());
    // Only the other timer remains.
    EXPECT_EQ(queue.Count(), 1u);
    AgentTimerSetEarliest(&timer, 0, 4, due);  // an unqueued timer is left alone
    EXPECT_FALSE(timer.IsQueued());
    // The entry count is refused at 33 although only bit 0 is set.
    EXPECT_FATAL(AgentTimerSetEarliest(&timer, 1, 33, due), "");
}

}  // namespace
