// Agent clocks: due order with the order key, wrap-safe times, the result of an
// advance, moving the clock, the same-millisecond guard and its limit, misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "agtest.h"
#include "game/agent/agtimer.h"
#include "support/fatal.h"

namespace {

// Drives agent clocks with small timed objects and checks which fire, in what order and how much
// time an advance says is left. A probe appends its order key to a shared log when it fires, then
// queues itself again or leaves the clock. It has to do one of the two, because an object still
// due when its handler returns stops the clock with a fatal error. Clocks built on the stack come
// first; the last test uses the server and view clocks of the agent context.
struct Probe final : AgTimed {
    Probe(uint32_t key, std::vector<uint32_t>* log) : AgTimed(key), log(log) {}
    void OnTimer() override {
        log->push_back(OrderKey());
        if (again) {
            Timer()->Schedule(this, Timer()->Now() + again);
        } else {
            Leave();
        }
    }
    std::vector<uint32_t>* log;
    uint32_t again = 0;
};

TEST(AgTimer, FiresInDueOrderThenByOrderKey) {
    AgTimer timer;
    std::vector<uint32_t> fired;
    // The keys are chosen against the queueing order: seven is queued before three at 200, so a
    // log of 9, 3, 7 shows that the key breaks the tie and not the order of the calls.
    Probe late(1, &fired), seven(7, &fired), three(3, &fired), early(9, &fired);
    timer.Schedule(&late, 300);
    timer.Schedule(&seven, 200);  // queued before three, same millisecond
    timer.Schedule(&three, 200);
    timer.Schedule(&early, 100);
    EXPECT_EQ(AgTimerAdvance(&timer, 250), 50);  // the next due object is 50 ms ahead
    EXPECT_EQ(fired, (std::vector<uint32_t>{9, 3, 7}));
    EXPECT_EQ(timer.Now(), 250u);
    // The last object, due at 300, fires on the way to 350. Nothing is queued after it, and -1
    // reports that.
    EXPECT_EQ(AgTimerAdvance(&timer, 100), -1);
    EXPECT_EQ(timer.Now(), 350u);
    EXPECT_EQ(fired.back(), 1u);
}

TEST(AgTimer, OrdersAcrossTheWrapOfTheClock) {
    AgTimer timer;
    AgTimerSetTime(&timer, 0xFFFFFF00u);
    EXPECT_TRUE(timer.IsSet());
    std::vector<uint32_t> fired;
    Probe afterWrap(1, &fired), beforeWrap(2, &fired);
    // Counted from the clock, 0xFFFFFFF0 is 240 ms ahead and 0x10 is 272 ms ahead. A plain
    // unsigned comparison would put 0x10 first, so due times must be compared by their distance.
    timer.Schedule(&afterWrap, 0x10);
    timer.Schedule(&beforeWrap, 0xFFFFFFF0u);
    AgTimerAdvance(&timer, 0x200);
    EXPECT_EQ(fired, (std::vector<uint32_t>{2, 1}));
    // 0xFFFFFF00 plus 0x200 wraps to 0x100.
    EXPECT_EQ(timer.Now(), 0x100u);
}

TEST(AgTimer, SettingTheTimeMovesEveryDueTime) {
    AgTimer timer;
    std::vector<uint32_t> fired;
    Probe a(1, &fired), b(2, &fired);
    timer.Schedule(&a, 40);
    timer.Schedule(&b, 90);
    // Setting the time keeps the wait of each queued object: the clock jumps from 0 to 5000, so 40
    // becomes 5040. An advance of 39 then stops at 5039, 1 ms short of the first object.
    AgTimerSetTime(&timer, 5000);
    EXPECT_EQ(a.DueTime(), 5040u);
    EXPECT_EQ(b.DueTime(), 5090u);
    EXPECT_EQ(AgTimerAdvance(&timer, 39), 1);
    EXPECT_TRUE(fired.empty());
}

TEST(AgTimer, RescheduleReordersWithinItsQueue) {
    AgTimer timer;
    std::vector<uint32_t> fired;
    Probe a(1, &fired), b(2, &fired);
    timer.Schedule(&a, 10);
    timer.Schedule(&b, 20);
    // Scheduling a queued object again moves its one entry, so the count stays at two and the
    // object fires once, at 30.
    timer.Schedule(&a, 30);
    EXPECT_EQ(timer.Count(), 2u);
    AgTimerAdvance(&timer, 100);
    EXPECT_EQ(fired, (std::vector<uint32_t>{2, 1}));
}

TEST(AgTimer, SameMillisecondGuardRisesAt3072) {
    struct Spinner final : AgTimed {
        void OnTimer() override {
            ++fires;
            // Holds the number of the firing that first saw the guard up. Nonzero, it also ends
            // the spinning: the object asks for the next millisecond and then leaves.
            if (Timer()->SameTime() && !guardAt) guardAt = fires;
            Timer()->Schedule(this, Timer()->Now() + (guardAt ? 1 : 0));
            if (guardAt) Leave();
        }
        uint32_t fires = 0, guardAt = 0;
    } spinner;
    AgTimer timer;
    timer.Schedule(&spinner, 5);
    AgTimerAdvance(&timer, 10);
    // The first firing at the millisecond is not a repeat.
    EXPECT_EQ(spinner.guardAt, AgTimer::kSameTimeGuard + 1);
    // The guard belongs to one millisecond, and the clock has since moved on to 10.
    EXPECT_FALSE(timer.SameTime());
}

// Under the guard a due time of now moves to the next millisecond, so copies
// that keep waking each other at one millisecond cannot stop the client.
TEST(AgTimer, UnderTheGuardWorkDueNowMovesOn) {
    struct Echo final : AgTimed {
        void OnTimer() override {
            ++fires;
            if (Timer()->Now() == 5) {
                // Asks for the current millisecond each time, guard or no guard, so only the clock
                // itself can move this object on to 6.
                Timer()->Schedule(this, Timer()->Now());
            } else {
                Leave();
            }
        }
        uint32_t fires = 0;
    } echo;
    AgTimer timer;
    timer.Schedule(&echo, 5);
    EXPECT_EQ(AgTimerAdvance(&timer, 5), 1);  // deferred to 6 once the guard rose
    EXPECT_EQ(echo.fires, AgTimer::kSameTimeGuard + 1);
    AgTimerAdvance(&timer, 1);
    // The one further firing is the deferred one at 6, where the object leaves.
    EXPECT_EQ(echo.fires, AgTimer::kSameTimeGuard + 2);
}

// More objects than the guard allows at one millisecond, as in a crowded map
// whose periodic checks gather in one slot: each fires once.
TEST(AgTimer, ManyObjectsDueAtOneMillisecondAllFire) {
    std::vector<uint32_t> fired;
    // The clock is handed bare pointers, so each probe gets its own allocation; probes stored by
    // value would move whenever the vector grew.
    std::vector<std::unique_ptr<Probe>> probes;
    AgTimer timer;
    for (uint32_t key = 1; key <= 5000; ++key) {
        probes.push_back(std::make_unique<Probe>(key, &fired));
        timer.Schedule(probes.back().get(), 63);
    }
    // Each probe leaves after firing, so nothing remains queued and the result is -1. The guard
    // must hold back only work scheduled again, not objects that were already waiting for this
    // millisecond.
    EXPECT_EQ(AgTimerAdvance(&timer, 64), -1);
    ASSERT_EQ(fired.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(fired.begin(), fired.end()));
}

TEST(AgTimer, MisuseIsFatal) {
    std::vector<uint32_t> fired;
    {
        AgTimer timer;
        struct Stuck final : AgTimed {
            // Neither schedules again nor leaves, so the object would stay due at 1 forever.
            void OnTimer() override {}
        } stuck;
        timer.Schedule(&stuck, 1);
        EXPECT_FATAL(AgTimerAdvance(&timer, 5), "Agent clock stuck at one millisecond");
    }
    {
        AgTimer timer;
        AgTimerAdvance(&timer, 100);
        Probe p(1, &fired);
        // The clock stands at 100. A due time equal to the clock is accepted, as the tests above
        // rely on, but 99 is already past.
        EXPECT_FATAL(timer.Schedule(&p, 99), "Due time before the clock");
    }
    {
        AgTimer timer;
        struct Nested final : AgTimed {
            void OnTimer() override {
                // Leaves first, so that the nested advance is the only misuse here and the
                // stuck-clock error cannot come up instead.
                Leave();
                AgTimerAdvance(timer, 1);
            }
            AgTimer* timer = nullptr;
        } nested;
        nested.timer = &timer;
        timer.Schedule(&nested, 1);
        EXPECT_FATAL(AgTimerAdvance(&timer, 2), "Agent clock advanced from inside its own advance");
    }
    {
        AgTimer one, two;
        Probe p(1, &fired);
        one.Schedule(&p, 1);
        // An object can wait on one clock at a time, and it is still queued on the first.
        EXPECT_FATAL(two.Schedule(&p, 1), "Timed object queued on another clock");
    }
}

TEST(AgTimer, ObjectsAndClocksEndInEitherOrder) {
    std::vector<uint32_t> fired;
    AgTimer timer;
    {
        Probe gone(1, &fired);
        timer.Schedule(&gone, 10);
    }
    // The object's end took it off the queue, so the clock holds no pointer to it.
    EXPECT_EQ(timer.Count(), 0u);
    auto outlives = std::make_unique<Probe>(2, &fired);
    {
        AgTimer shortLived;
        shortLived.Schedule(outlives.get(), 10);
    }
    // The clock's end released the object that was still waiting, so the object can be destroyed
    // later without touching the dead clock.
    EXPECT_FALSE(outlives->IsQueued());
}

using AgTimedScheduling = agtest::AgentTest;

TEST_F(AgTimedScheduling, NewObjectsGoToTheNamedClockQueuedOnesStay) {
    std::vector<uint32_t> fired;
    Probe onServer(1, &fired), onView(2, &fired);
    AgTimedSchedule(&onServer, 10);
    AgTimedScheduleView(&onView, 10);
    EXPECT_EQ(onServer.Timer(), &Context()->sets[AgSetServer].timer);
    EXPECT_EQ(onView.Timer(), &Context()->sets[AgSetView].timer);
    AgTimedSchedule(&onView, 20);  // already queued: re-ordered on the view clock
    EXPECT_EQ(onView.Timer(), &Context()->sets[AgSetView].timer);
    // Moves the view clock alone. The probe on the server clock, due at 10, therefore stays
    // silent, while the other fires at its new time of 20.
    Step(20);
    EXPECT_EQ(fired, (std::vector<uint32_t>{2}));
}

}  // namespace
