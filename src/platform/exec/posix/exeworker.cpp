// The two worker threads, the timer turn, the periodic callbacks, the process-wide
// request queue and the quit signal.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/containers/list.h"
#include "base/core/mem.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/execlock.h"
#include "platform/exec/exethread.h"
#include "platform/exec/posix/exeposix_internal.h"

namespace {

struct QueueItem {
    ExeIoFile* file;
    ExeIoRequest* request;
    uint32_t id;
    uint64_t ticket;
    TLink<QueueItem> link;
};

// The request lock guards both lists, the id counter, the shut-down flag and the
// files' reference counts while queued; its condition signals every finished request
// to the waiters of ExeIoWait.
std::mutex g_requestLock;
std::condition_variable g_finished;
TList<QueueItem> g_workerPending(&QueueItem::link);
TList<QueueItem> g_running(&QueueItem::link);
uint32_t g_nextId = 1;
bool g_shutdown = false;
bool g_hold = false;  // test seam: workers take no request

// The worker events: stop (manual-reset) and work (auto-reset), under one lock so a
// worker can wait for either.
std::mutex g_eventLock;
std::condition_variable g_eventCv;
bool g_stop = false;
bool g_work = false;

// The quit event lives for the process and is never reset by a start: a quit asked
// for before the workers (re)start still releases the main wait.
std::mutex g_quitLock;
std::condition_variable g_quitCv;
bool g_quit = false;

// The worker slots and the stopping flag. A stop holds this lock only to change them,
// never while it waits, so a start from a callback during a stop returns at once.
std::mutex g_workersLock;
ExeThread* g_workers[2];
bool g_stopping = false;

std::atomic<int32_t> g_turn{-1};
thread_local uint32_t t_mark = 0;
// The request whose completion procedure this thread is running, if any.
thread_local const QueueItem* t_completing = nullptr;

std::mutex g_registryLock;
TArray<ExePeriodicProc> g_periodic;

void SetWork() {
    std::lock_guard lock(g_eventLock);
    g_work = true;
    g_eventCv.notify_one();
}

// True when the stop event ended the wait.
bool WaitEvents(uint32_t timeoutMs) {
    std::unique_lock lock(g_eventLock);
    if (timeoutMs == 0) return g_stop;
    auto ready = [] { return g_stop || g_work; };
    if (timeoutMs == ExeWaitForever) g_eventCv.wait(lock, ready);
    else g_eventCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (g_stop) return true;
    g_work = false;
    return false;
}

uint32_t Poll(uint32_t now, uint32_t worker) {
    ExeSetThreadProps(nullptr);
    // Called from a copy, so callbacks may add and remove callbacks.
    ExePeriodicProc local[16];
    TArray<ExePeriodicProc> spill;
    const ExePeriodicProc* procs = local;
    uint32_t count;
    {
        std::lock_guard lock(g_registryLock);
        count = g_periodic.Count();
        if (count <= 16) {
            for (uint32_t i = 0; i < count; ++i) local[i] = g_periodic[i];
        } else {
            spill = g_periodic;
            procs = spill.At(0);
        }
    }
    t_mark = 0;
    uint32_t wait = ExeNoWish;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t wish = procs[i](now, worker);
        if (wish < wait) wait = wish;
    }
    t_mark = 1;
    ExeSetThreadProps(nullptr);
    return wait;
}

std::atomic<void (*)()> g_beforeFinish{nullptr};  // test seams
std::atomic<void (*)(uint32_t)> g_pollHook{nullptr};

// The request's hold on the file goes before the file's turn advances, and the request
// leaves the running list last: once a wait for a file's last request returns, no
// request of that file holds it open (or locked) any more.
void Finish(QueueItem* item) {
    if (void (*hook)() = g_beforeFinish.load()) hook();
    ExeIoFile* file = item->file;
    MemFree(item->request);
    ExeFileReleaseAndAdvance(file);
    {
        std::lock_guard lock(g_requestLock);
        g_running.Unlink(item);
        g_finished.notify_all();
    }
    item->~QueueItem();
    MemFree(item);
}

// Takes the first pending request and runs it; false when there was none.
bool RunOne() {
    std::unique_lock lock(g_requestLock);
    if (g_hold) return false;
    QueueItem* item = g_workerPending.First();
    if (!item) return false;
    g_workerPending.Unlink(item);
    g_running.LinkTail(item);
    ExeIoFile* file = item->file;
    ExeIoRequest* request = item->request;
    // The file's lock is taken before the request lock is let go, so two requests of
    // one file run in queue order even when both workers are busy.
    file->lock.lock();
    lock.unlock();
    ExeFileRun(file, request);
    file->lock.unlock();
    // The I/O ran in queue order; so do the completions, so that a mark's completion
    // follows those of every earlier request of its file.
    {
        std::unique_lock turn(file->turnLock);
        file->turnCv.wait(turn, [file, item] { return file->turn == item->ticket; });
    }
    if (request->notify) {
        request->rec.id = item->id;
        t_completing = item;
        file->proc(file, request->kind, &request->rec, &file->user);
        t_completing = nullptr;
    }
    Finish(item);
    return true;
}

constexpr uint32_t kTurnRetryMs = 1;

uint32_t WorkerMain(ExeThreadRec* rec) {
    const uint32_t worker = static_cast<uint32_t>(rec->user) + 1;
    ExeClock clock;
    ExeClockStart(&clock);
    bool turn = false;
    for (;;) {
        uint32_t timeout = ExeWaitForever;
        bool takeRequest = true;
        if (!turn) {
            turn = g_turn.fetch_add(1) + 1 == 0;
            if (!turn) {
                g_turn.fetch_sub(1);
                // The holder gives the turn back after each poll that asks for a pause;
                // waiting for a file request instead could leave a context that is bound
                // to this worker unrun while the other one keeps finding it not its own.
                timeout = kTurnRetryMs;
            }
        }
        if (turn) {
            timeout = Poll(ExeClockRead(&clock), worker);
            if (void (*hook)(uint32_t) = g_pollHook.load()) hook(timeout);
            if (timeout != 0) {
                g_turn.fetch_sub(1);
                turn = false;
            } else {
                // A holder whose callbacks want no pause polls again at once and
                // leaves the requests to the other worker.
                takeRequest = false;
            }
        }
        if (takeRequest && RunOne()) timeout = 0;
        if (WaitEvents(timeout)) break;
    }
    if (turn) g_turn.fetch_sub(1);
    return 0;
}

QueueItem* FindLocked(uint32_t id) {
    for (QueueItem& item : g_workerPending)
        if (item.id == id) return &item;
    for (QueueItem& item : g_running)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

uint32_t ExeQueueRequest(ExeIoFile* file, ExeIoRequest* request) {
    void* block = MEM_ALLOC(sizeof(QueueItem), 2);
    auto* item = new (block) QueueItem{};
    item->file = file;
    item->request = request;
    uint32_t id = 0;
    bool refused;
    {
        std::lock_guard lock(g_requestLock);
        refused = g_shutdown;
        if (!refused) {
            ExeFileAddRef(file);
            id = g_nextId;
            g_nextId = id == 0xFFFFFFFFu ? 1 : id + 1;
            item->id = id;
            item->ticket = file->ticketsIssued++;
            g_workerPending.LinkTail(item);
        }
    }
    if (refused) {
        item->~QueueItem();
        MemFree(item);
        MemFree(request);
        EdAssert("Request queued after shut-down", ED_FILE, __LINE__);
    }
    SetWork();
    return id;
}

uint32_t ExePosixIoWait(ExeIoFile*, uint32_t id, uint32_t limitMs) {
    std::unique_lock lock(g_requestLock);
    auto done = [id] { return FindLocked(id) == nullptr; };
    if (done()) return 1;
    if (limitMs == 0) return 0;  // a poll never waits, so it cannot deadlock
    // A completion waiting for a later request of its own file would wait for ever:
    // that request's completion waits for this one to return.
    const QueueItem* awaited = FindLocked(id);
    ED_ASSERT_MSG(!(t_completing && awaited->file == t_completing->file && awaited->ticket > t_completing->ticket),
                  "Completion waits for a later request of its file");
    if (limitMs == ExeWaitForever) {
        g_finished.wait(lock, done);
        return 1;
    }
    return g_finished.wait_for(lock, std::chrono::milliseconds(limitMs), done) ? 1 : 0;
}

uint32_t ExePosixQuit() {
    std::lock_guard lock(g_quitLock);
    g_quit = true;
    g_quitCv.notify_all();
    return 1;
}

void ExePosixMainWait() {
    // Wakes a worker that may sleep without limit since before the first periodic
    // callback was registered.
    SetWork();
    std::unique_lock lock(g_quitLock);
    g_quitCv.wait(lock, [] { return g_quit; });
}

void ExePosixStartWorkers() {
    std::lock_guard workers(g_workersLock);
    // A start while the workers are being stopped must not undo the stop.
    if (g_stopping) return;
    {
        std::lock_guard lock(g_requestLock);
        g_shutdown = false;
    }
    {
        std::lock_guard lock(g_eventLock);
        g_stop = false;
    }
    for (uint32_t i = 0; i < 2; ++i)
        if (!g_workers[i]) g_workers[i] = ExeThreadCreate(&WorkerMain, i, u"W9xWorker");
}

void ExePosixStopWorkers(uint32_t limitMs) {
    ExeThread* workers[2];
    {
        std::lock_guard lock(g_workersLock);
        if (g_stopping) return;  // another thread is stopping them
        g_stopping = true;
        workers[0] = g_workers[0];
        workers[1] = g_workers[1];
    }
    for (;;) {
        {
            std::lock_guard lock(g_requestLock);
            if (g_workerPending.Empty() && g_running.Empty()) {
                g_shutdown = true;
                break;
            }
        }
        ExeOsSleep(10);
    }
    {
        std::lock_guard lock(g_eventLock);
        g_stop = true;
        g_eventCv.notify_all();
    }
    for (int i = 1; i >= 0; --i) {
        if (!workers[i]) continue;
        ExeThreadWait(workers[i], limitMs);
        ExeThreadClose(workers[i]);
    }
    ExeRunSocketThreadStop(limitMs);
    {
        std::lock_guard lock(g_eventLock);
        g_work = false;
    }
    std::lock_guard lock(g_workersLock);
    g_workers[0] = g_workers[1] = nullptr;
    g_stopping = false;
}

void ExePeriodicAdd(ExePeriodicProc proc) {
    ED_ASSERT(proc);
    ExeIoStart();
    {
        std::lock_guard lock(g_registryLock);
        g_periodic.Add(proc);
    }
    // Both workers may sleep without limit since no callback asked for a pause; the
    // new callback is polled at once rather than at the next file request.
    SetWork();
}

void ExePeriodicRemove(ExePeriodicProc proc) {
    std::lock_guard lock(g_registryLock);
    for (uint32_t i = 0; i < g_periodic.Count(); ++i) {
        if (g_periodic[i] == proc) {
            g_periodic.DeleteUnordered(i);
            return;
        }
    }
}

uint32_t ExePeriodicCount() {
    std::lock_guard lock(g_registryLock);
    return g_periodic.Count();
}

uint32_t ExeWorkerMark() { return t_mark; }

void ExeSetNextRequestIdForTest(uint32_t id) {
    std::lock_guard lock(g_requestLock);
    g_nextId = id;
}

void ExeResetQuitForTest() {
    std::lock_guard lock(g_quitLock);
    g_quit = false;
}

void ExeSetBeforeFinishHookForTest(void (*hook)()) { g_beforeFinish.store(hook); }

void ExeSetPollHookForTest(void (*hook)(uint32_t pauseMs)) { g_pollHook.store(hook); }

void ExeHoldWorkersForTest(bool hold) {
    {
        std::lock_guard lock(g_requestLock);
        g_hold = hold;
    }
    if (!hold) SetWork();
}
