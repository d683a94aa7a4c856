/*
 * Checks how callbacks registered as periodic run on the executive's worker threads: each returns
 * the pause it wishes for, the smallest wish of a round wins, and zero means polling again at
 * once. The test thread waits on atomic counters, then reads vectors that the workers fill under a
 * mutex. Thread-local flags gather what one thread called in a round, until the poll hook turns
 * them into an entry and clears them.
 */
#include "platform/exec/exe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/time/exetime.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exe_test_util.h"

namespace {

// Gives up after 5000 sleeps of 1 ms; the last load decides, so a count reached during the final
// sleep still passes.
bool WaitUntil(const std::atomic<int>& counter, int atLeast) {
    for (int i = 0; i < 5000 && counter.load() < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= atLeast;
}

std::atomic<int> g_calls{0};
std::atomic<bool> g_badContext{false};
thread_local bool t_sawFive = false;
thread_local bool t_sawSixteen = false;

uint32_t Sixteen(uint32_t, uint32_t worker) {
    // A wrong context raises a flag that nothing clears, so one bad call on a worker fails the
    // check at the test's end.
    if ((worker != 1 && worker != 2) || ExeGetThreadProps() || ExeWorkerMark() != 0) g_badContext = true;
    t_sawSixteen = true;
    ++g_calls;
    return 16;
}
uint32_t Five(uint32_t, uint32_t) {
    t_sawFive = true;
    return 5;
}

// The pause each round that called Sixteen chose, and whether Five was in that round.
std::mutex g_lock;
std::vector<std::pair<bool, uint32_t>> g_pauses;
void RecordPause(uint32_t pauseMs) {
    std::lock_guard lock(g_lock);
    if (t_sawSixteen) g_pauses.emplace_back(t_sawFive, pauseMs);
    // Cleared even when no entry was made, or a round with Five alone would mark the thread's next
    // round as having it.
    t_sawFive = t_sawSixteen = false;
}

TEST(ExePeriodic, TheSmallestWishSetsThePause) {
    g_calls = 0;
    g_pauses.clear();
    ExeSetPollHookForTest(&RecordPause);
    ExePeriodicAdd(&Sixteen);
    ASSERT_TRUE(WaitUntil(g_calls, 3));
    ExePeriodicAdd(&Five);
    // Sixteen's counter marks the time because RecordPause keeps only rounds in which Sixteen ran.
    ASSERT_TRUE(WaitUntil(g_calls, g_calls.load() + 3));
    ExePeriodicRemove(&Five);
    ExePeriodicRemove(&Sixteen);
    ExeSetPollHookForTest(nullptr);
    EXPECT_FALSE(g_badContext.load());

    std::lock_guard lock(g_lock);
    int withFive = 0;
    for (const auto& [sawFive, pause] : g_pauses) {
        EXPECT_EQ(pause, sawFive ? 5u : 16u);
        withFive += sawFive;
    }
    EXPECT_GE(withFive, 1);
}

std::atomic<int> g_spins{0};
std::atomic<std::thread::id> g_holder{};

uint32_t AtOnce(uint32_t, uint32_t) {
    // Stored before the counter rises, so once the test has seen g_spins move, g_holder is set.
    g_holder = std::this_thread::get_id();
    ++g_spins;
    return 0;
}

std::mutex g_doneLock;
std::vector<std::thread::id> g_doneThreads;

uintptr_t RecordThread(ExeIoFile*, uint32_t, ExeIoCompletion*, uintptr_t*) {
    std::lock_guard lock(g_doneLock);
    g_doneThreads.push_back(std::this_thread::get_id());
    return 0;
}

TEST(ExePeriodic, AHolderAskingForZeroPollsAgainAndLeavesRequestsToTheOther) {
    TempFolder dir;
    const std::u16string path = dir.Wide("marks");
    ExeIoError error;
    ExeIoOpenRecord rec{&error, ExeOpenWritable, 0, nullptr, nullptr};
    ExeIoFile* file = ExeIoOpen(path.c_str(), &RecordThread, &rec);
    ASSERT_NE(file, nullptr);

    g_spins = 0;
    {
        std::lock_guard lock(g_doneLock);
        g_doneThreads.clear();
    }
    ExePeriodicAdd(&AtOnce);
    ASSERT_TRUE(WaitUntil(g_spins, 10));
    uint32_t last = 0;
    for (int i = 0; i < 30; ++i) last = ExeIoMark(file, 1, 0);
    ExeIoWait(file, last, ExeWaitForever);
    // Taken before the removal, so a count above 10 shows that polling went on after the wait had
    // ended.
    const int spun = g_spins.load();
    ExePeriodicRemove(&AtOnce);

    EXPECT_GT(spun, 10);
    std::lock_guard lock(g_doneLock);
    ASSERT_EQ(g_doneThreads.size(), 30u);
    for (std::thread::id id : g_doneThreads) EXPECT_NE(id, g_holder.load());
    ExeIoClose(file, ExeNoTruncate);
}

uint32_t Never(uint32_t, uint32_t) { return ExeNoWish; }

TEST(ExePeriodic, AddTwiceRemoveOneOccurrence) {
    // Counts are compared with this base, so callbacks registered elsewhere do not matter.
    const uint32_t base = ExePeriodicCount();
    ExePeriodicAdd(&Never);
    ExePeriodicAdd(&Never);
    EXPECT_EQ(ExePeriodicCount(), base + 2);
    ExePeriodicRemove(&Five);  // not registered: nothing changes
    EXPECT_EQ(ExePeriodicCount(), base + 2);
    ExePeriodicRemove(&Never);
    EXPECT_EQ(ExePeriodicCount(), base + 1);
    ExePeriodicRemove(&Never);
    EXPECT_EQ(ExePeriodicCount(), base);
}

}  // namespace
