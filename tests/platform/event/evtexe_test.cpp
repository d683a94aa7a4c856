// The scheduler as the executive's periodic callback on the real worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event/evt.h"
#include "platform/event/evt_internal.h"
#include "platform/exec/exe.h"
#include "platform/exec/exe_internal.h"

namespace {

std::atomic<int> g_frames{0};
std::atomic<uint64_t> g_thread{0};
std::atomic<bool> g_otherThread{false};

void Frame(const EvtDispatchInfo*, const void*) {
    const uint64_t self = std::hash<std::thread::id>{}(std::this_thread::get_id());
    uint64_t expected = 0;
    if (!g_thread.compare_exchange_strong(expected, self) && expected != self) g_otherThread = true;
    if (++g_frames == 5) EvtQuit();
}

void Start(const EvtDispatchInfo*, const void*) { EvtRegisterHandler(EvtTypeBeforeRun, &Frame, 0); }

TEST(EvtWithExecutive, ContextRunsOnOneWorkerAndItsEndReleasesTheMainWait) {
    // Workers keep the clock base they started on and never read backwards; an earlier
    // test that switched the raw clock would leave them minutes or days away from ours.
    ExeCurrentOps().stopWorkers(ExeWaitForever);
    ExeIoStart();
    EvtResetForTest();
    ExeResetQuitForTest();
    EvtSetFramePeriod(500);  // 2 ms frames
    g_frames = 0;
    g_thread = 0;
    g_otherThread = false;
    EvtCreateContext(&Start, 0, nullptr, nullptr);
    ExeMainWait();  // released by the context's end
    EXPECT_EQ(g_frames.load(), 5);
    EXPECT_FALSE(g_otherThread.load()) << "an interactive context stays on the worker that first ran it";
    EXPECT_EQ(ExePeriodicCount(), 0u) << "the scheduler left the periodic callbacks";
    ExeResetQuitForTest();
    EvtResetForTest();
}

}  // namespace
