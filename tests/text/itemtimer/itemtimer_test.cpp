// Item timers: order of delivery, the agent timer following the earliest call,
// cancelling and destroying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/itemtimer/itemtimer.h"

namespace {

// Drives ItemTimer with a hand-set clock and a local queue in place of the agent layer.
// ItemTimerAdd keeps pending calls by due time and queues the timer itself once, for the earliest
// of them; RunUntil moves the clock and fires what is due. Expire and Cancelled write to g_itLog,
// which the tests compare to check order and arguments. SetUp must install the host before a timer
// is used.
AgLite::AgTimedQueue* g_itQueue = nullptr;
uint32_t g_itNow = 0;
// The host holds plain function pointers, so its lambdas cannot capture, and the clock and queue
// they return have to be globals.
const AgLite::AgTimedHost kItHost = {[] { return g_itNow; }, [] { return g_itQueue; }};

std::vector<std::string> g_itLog;

struct ItTestTimer : ItemTimer {
    void Expire(const void* key, uint32_t argument) override {
        g_itLog.push_back("expire " + std::to_string(reinterpret_cast<uintptr_t>(key)) + ":" +
                        std::to_string(argument));
    }
    void Cancelled(const void* key, uint32_t argument) override {
        g_itLog.push_back("cancel " + std::to_string(reinterpret_cast<uintptr_t>(key)) + ":" +
                        std::to_string(argument));
    }
};

// Keys are small numbers dressed as pointers; the tests only compare and print them.
const void* ItKey(uintptr_t k) { return reinterpret_cast<const void*>(k); }

class ItemTimerTest : public testing::Test {
protected:
    void SetUp() override {
        g_itQueue = &queue;
        g_itNow = 1000;
        g_itLog.clear();
        AgLite::AgTimedInstallHost(&kItHost);
    }
    void TearDown() override { AgLite::AgTimedInstallHost(nullptr); }

    // Fires the queue's timers due by `now`, as the agent layer does.
    void RunUntil(uint32_t now) {
        // The clock moves first, so a call added during Expire counts its delay from this time.
        g_itNow = now;
        while (AgLite::AgTimed* t = queue.Top()) {
            // The signed difference keeps the order right when the clock wraps: due 5 at time
            // 0xFFFFFFFE gives 7, still in the future.
            if (static_cast<int32_t>(t->dueTime - now) > 0) break;
            // Popped before OnTimer, which may queue the same timer again for its next call.
            queue.Pop();
            t->OnTimer();
        }
    }

    AgLite::AgTimedQueue queue;
};

TEST_F(ItemTimerTest, EqualDelaysExpireInReverseOrderOfAdding) {
    ItTestTimer timer;
    ItemTimerAdd(&timer, ItKey(1), 500, 10);
    ItemTimerAdd(&timer, ItKey(2), 500, 20);
    ItemTimerAdd(&timer, ItKey(3), 200, 30);
    ItemTimerAdd(&timer, ItKey(4), 900, 40);
    EXPECT_EQ(timer.dueTime, 1200u);
    RunUntil(1500);
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"expire 3:30", "expire 2:20", "expire 1:10"}));
    EXPECT_TRUE(timer.IsQueued());
    EXPECT_EQ(timer.dueTime, 1900u);
    RunUntil(1900);
    EXPECT_FALSE(timer.IsQueued());
    EXPECT_TRUE(timer.Pending().Empty());
}

TEST_F(ItemTimerTest, ZeroDelayDeliversAtOnce) {
    ItTestTimer timer;
    ItemTimerAdd(&timer, ItKey(5), 300, 1);
    ItemTimerAdd(&timer, ItKey(6), 0, 2);
    // Key 6 is delivered inside ItemTimerAdd, without a run of the queue, and key 5 stays pending.
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"expire 6:2"}));
    EXPECT_EQ(timer.Pending().First()->key, ItKey(5));
    EXPECT_EQ(timer.Pending().Next(timer.Pending().First()), nullptr);
    EXPECT_EQ(timer.dueTime, 1300u);
}

TEST_F(ItemTimerTest, CancelMovesTheAgentTimer) {
    ItTestTimer timer;
    ItemTimerAdd(&timer, ItKey(1), 100, 1);
    ItemTimerAdd(&timer, ItKey(2), 300, 2);
    ItemTimerCancel(&timer, ItKey(9));  // not pending
    EXPECT_TRUE(g_itLog.empty());
    ItemTimerCancel(&timer, ItKey(1));
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"cancel 1:1"}));
    EXPECT_TRUE(timer.IsQueued());
    // The timer moves from 1100 to the remaining call at 1300.
    EXPECT_EQ(timer.dueTime, 1300u);
    ItemTimerCancel(&timer, ItKey(2));
    EXPECT_FALSE(timer.IsQueued());
    RunUntil(5000);
    EXPECT_EQ(g_itLog.size(), 2u);
}

TEST_F(ItemTimerTest, CancelOfALaterCallKeepsTheDueTime) {
    ItTestTimer timer;
    ItemTimerAdd(&timer, ItKey(1), 100, 1);
    ItemTimerAdd(&timer, ItKey(2), 300, 2);
    ItemTimerCancel(&timer, ItKey(2));
    EXPECT_EQ(timer.dueTime, 1100u);
    RunUntil(1100);
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"cancel 2:2", "expire 1:1"}));
}

TEST_F(ItemTimerTest, DestroyCancelsEveryCallInDueOrder) {
    // On the heap because the pointer is handed to ItemTimerDestroy; the test does not use it
    // afterwards.
    auto* timer = new ItTestTimer;
    ItemTimerAdd(timer, ItKey(1), 300, 1);
    ItemTimerAdd(timer, ItKey(2), 100, 2);
    ItemTimerAdd(timer, ItKey(3), 200, 3);
    ItemTimerDestroy(timer);
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"cancel 2:2", "cancel 3:3", "cancel 1:1"}));
    EXPECT_EQ(queue.Count(), 0u);
}

TEST_F(ItemTimerTest, ExpireMayAddAnotherCall) {
    struct Chain : ItemTimer {
        void Expire(const void* key, uint32_t argument) override {
            g_itLog.push_back("expire " + std::to_string(argument));
            if (argument < 3) ItemTimerAdd(this, key, 10, argument + 1);
        }
    } timer;
    ItemTimerAdd(&timer, ItKey(1), 10, 1);
    RunUntil(2000);
    // The follow-up call is added at 2000 and due at 2010, so this run delivers only the first.
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"expire 1"}));
    RunUntil(2010);
    RunUntil(2020);
    EXPECT_EQ(g_itLog, (std::vector<std::string>{"expire 1", "expire 2", "expire 3"}));
    EXPECT_FALSE(timer.IsQueued());
}

}  // namespace
