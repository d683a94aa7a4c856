#include "platform/exec/exe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/time/exetime.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exe_test_util.h"

namespace {

bool WaitUntil(const std::atomic<int>& counter, int atLeast) {
    for (int i = 0; i < 5000 && counter.load() < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= atLeast;
}

std::atomic<int> g_calls{0};
std::atomic<bool> g_badContext{false};
std::mutex g_lock;
std::vector<uint32_t> g_times[3];  // by worker number

uint32_t Sixteen(uint32_t now, uint32_t worker) {
    if ((worker != 1 && worker != 2) || ExeGetThreadProps() || ExeWorkerMark() != 0) g_badContext = true;
    {
        std::lock_guard lock(g_lock);
        g_times[worker % 3].push_back(now);
    }
    ++g_calls;
    return 16;
}
uint32_t Five(uint32_t, uint32_t) { return 5; }

// The pauses between one worker's polls (either worker may hold the turn next).
std::vector<int32_t> Gaps(uint32_t worker) {
    std::lock_guard lock(g_lock);
    const std::vector<uint32_t>& times = g_times[worker];
    std::vector<int32_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back(ExeTimeDiff(times[i], times[i - 1]));
    return gaps;
}

int32_t Median(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(ExePeriodic, TheSmallestWishSetsThePause) {
    g_calls = 0;
    for (auto& times : g_times) times.clear();
    ExePeriodicAdd(&Sixteen);
    ASSERT_TRUE(WaitUntil(g_calls, 12));
    std::vector<int32_t> alone[3] = {{}, Gaps(1), Gaps(2)};
    for (auto& times : g_times) times.clear();
    ExePeriodicAdd(&Five);
    ASSERT_TRUE(WaitUntil(g_calls, g_calls.load() + 30));
    ExePeriodicRemove(&Five);
    ExePeriodicRemove(&Sixteen);
    EXPECT_FALSE(g_badContext.load());

    std::vector<int32_t> together;
    for (uint32_t worker : {1u, 2u}) {
        // The first pause of each run may be cut short by the wake-up of the addition.
        for (size_t i = 1; i < alone[worker].size(); ++i) EXPECT_GE(alone[worker][i], 15);
        const std::vector<int32_t> gaps = Gaps(worker);
        for (size_t i = 1; i < gaps.size(); ++i) {
            EXPECT_GE(gaps[i], 4);
            together.push_back(gaps[i]);
        }
    }
    ASSERT_GE(together.size(), 10u);
    EXPECT_LT(Median(together), 16);
}

std::atomic<int> g_spins{0};
std::atomic<std::thread::id> g_holder{};

uint32_t AtOnce(uint32_t, uint32_t) {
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
