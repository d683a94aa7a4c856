#include "platform/exec/exetimer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/containers/list.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/containers/priq.h"
#include "platform/exec/exe.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exethread.h"

struct ExeTimer {
    TPriQNode<ExeTimer> node;
    uint32_t due;
    ExeTimerProc proc;
    uintptr_t user;
    PropSet* props;
    TLink<ExeTimer> deleteLink;
    bool warned;
};

namespace {

constexpr int32_t kNegativeDelayMs = 120000;

bool DueBefore(const ExeTimer* a, const ExeTimer* b) { return ExeTimeBefore(a->due, b->due); }

// The timer lock also guards the wake flag, so a wake-up between the thread's look at
// the queue and its wait is never lost.
std::mutex g_lock;
std::condition_variable g_wakeCv;
bool g_wake = false;
bool g_run = false;
ExeThread* g_thread = nullptr;
TPriQ<ExeTimer> g_queue(&DueBefore, &ExeTimer::node);
TList<ExeTimer> g_deleted(&ExeTimer::deleteLink);
ExeTimerProc g_running = nullptr;

void Wake() {
    g_wake = true;
    g_wakeCv.notify_one();
}

// A negative delay is a caller's mistake; wait long rather than spin, and say so once.
int32_t CheckDelay(ExeTimer* timer, int32_t delay) {
    if (delay >= 0) return delay;
    if (!timer->warned) {
        timer->warned = true;
        LogPrintfA(2, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->proc));
    }
    return kNegativeDelayMs;
}

void FreeDeleted() {
    while (ExeTimer* timer = g_deleted.First()) {
        g_deleted.Unlink(timer);
        if (timer->node.Owner()) g_queue.Remove(timer);
        timer->~ExeTimer();
        MemFree(timer);
    }
}

uint32_t TimerThread(ExeThreadRec*) {
    std::unique_lock lock(g_lock);
    while (g_run) {
        uint32_t now = ExeTimeGetMs();
        int64_t waitMs = -1;  // without limit
        for (;;) {
            FreeDeleted();
            ExeTimer* first = g_queue.Top();
            if (!first) break;
            const int32_t ahead = ExeTimeDiff(first->due, now);
            if (ahead > 0) {
                waitMs = ahead;
                break;
            }
            g_queue.Pop();
            g_running = first->proc;
            lock.unlock();
            ExeSetThreadProps(first->props);
            const int32_t next = first->proc(first->user);
            ExeSetThreadProps(nullptr);
            lock.lock();
            g_running = nullptr;
            now = ExeTimeGetMs();
            // A timer destroyed by its own callback is freed at the top of the loop.
            if (next != ExeTimerNone && !first->deleteLink.IsLinked()) {
                // The callback's own answer wins over a set made while it ran.
                if (first->node.Owner()) g_queue.Remove(first);
                first->due = now + static_cast<uint32_t>(CheckDelay(first, next));
                g_queue.Push(first);
            }
        }
        if (!g_run) break;
        if (waitMs < 0) g_wakeCv.wait(lock, [] { return g_wake; });
        else g_wakeCv.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return g_wake; });
        g_wake = false;
    }
    return 0;
}

}  // namespace

void ExeTimerCreate(ExeTimer** out, ExeTimerProc proc, int32_t delayMs, uintptr_t user, PropSet* props) {
    ED_ASSERT(out && proc);
    void* block = MEM_ALLOC(sizeof(ExeTimer), 2);
    auto* timer = new (block) ExeTimer{};
    timer->proc = proc;
    timer->user = user;
    timer->props = props;
    *out = timer;
    std::lock_guard lock(g_lock);
    if (!g_run) {
        g_run = true;
        g_wake = false;
        g_thread = ExeThreadCreate(&TimerThread, 0, u"ExeTimer");
    }
    if (delayMs != ExeTimerNone) {
        timer->due = ExeTimeGetMs() + static_cast<uint32_t>(CheckDelay(timer, delayMs));
        g_queue.Push(timer);
    }
    if (g_queue.Top() == timer) Wake();
}

void ExeTimerSet(ExeTimer* timer, int32_t delayMs, uint32_t flags) {
    ED_ASSERT(timer);
    std::lock_guard lock(g_lock);
    if (delayMs == ExeTimerNone) {
        if (!(flags & ExeTimerEarlierOnly) && timer->node.Owner()) g_queue.Remove(timer);
        return;
    }
    const uint32_t due = ExeTimeGetMs() + static_cast<uint32_t>(CheckDelay(timer, delayMs));
    if (timer->node.Owner()) {
        if ((flags & ExeTimerEarlierOnly) && ExeTimeBefore(timer->due, due)) return;
        if (timer->due == due) return;
        g_queue.Remove(timer);
    }
    timer->due = due;
    g_queue.Push(timer);
    if (g_queue.Top() == timer) Wake();
}

void ExeTimerDestroy(ExeTimer* timer, uint32_t flags) {
    ED_ASSERT(timer);
    ExeTimerProc proc;
    {
        std::lock_guard lock(g_lock);
        ED_ASSERT_MSG(!timer->deleteLink.IsLinked(), "Timer destroyed twice");
        // Out of the queue at once: the thread frees it at its next pass, not at its due
        // time, and never sleeps on it.
        if (timer->node.Owner()) g_queue.Remove(timer);
        g_deleted.LinkTail(timer);
        proc = timer->proc;
    }
    if (!(flags & ExeTimerWaitCallback)) return;
    // A worker outside its periodic callbacks may hold what the callback waits for.
    ED_ASSERT_MSG(ExeWorkerMark() != 1, "AssertCanWait");
    for (;;) {
        {
            std::lock_guard lock(g_lock);
            if (g_running != proc) return;
        }
        ExeOsSleep(1);
    }
}

void ExeTimerStop(uint32_t limitMs) {
    ExeThread* thread;
    {
        std::lock_guard lock(g_lock);
        g_run = false;
        thread = g_thread;
        g_thread = nullptr;
        if (thread) Wake();
    }
    if (thread) {
        ExeThreadWait(thread, limitMs);
        ExeThreadClose(thread);
    }
    std::lock_guard lock(g_lock);
    g_wake = false;
    FreeDeleted();
    ED_ASSERT_MSG(g_queue.Count() == 0, "Executive timer left at exit");
    ED_ASSERT_MSG(ExePeriodicCount() == 0, "Periodic callback left at exit");
}
