// The scheduler: one queue of contexts by due time, polled by the worker holding the
// timer turn, and one run of a context.
#include <atomic>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "base/core/str.h"
#include "platform/event/evt_internal.h"

namespace {

constexpr uint32_t kNoSleep = 0xFFFFFFFF;
constexpr uint32_t kMaxSleep = 16;
// Ten minutes: the most elapsed time a single run reports to handlers.
constexpr int32_t kMaxElapsed = 600000;

// Equal due times run in the order of their sequence numbers.
bool ContextBefore(const EvtContext* a, const EvtContext* b) {
    if (a->due != b->due) return PriQTimeBefore(a->due, b->due);
    // The signed difference keeps the order when the counter wraps: 0xFFFFFFFF minus 0 is -1, so
    // the older number still comes first.
    return static_cast<int32_t>(a->sequence - b->sequence) < 0;
}

// The lock guards every member but framePeriod, which is atomic because its setter and getter take
// no lock.
struct Scheduler {
    std::mutex lock;
    TPriQ<EvtContext> queue{&ContextBefore, &EvtContext::schedNode};
    uint32_t count = 0;
    bool quitting = false;
    std::atomic<uint32_t> framePeriod{0};
    EvtDestroyHook destroyHook = nullptr;
};

Scheduler& Sched() {
    static Scheduler scheduler;
    return scheduler;
}

std::atomic<uint32_t> g_sequence{0};

// Clock, quit and periodic calls go through this table, so EvtInstallHost can replace them
// together.
EvtHost g_host = {&ExePeriodicAdd, &ExePeriodicRemove, &ExeQuit, &ExeTimeGetMs, &ExeTimeGetFileTime};

}  // namespace

EvtHost EvtInstallHost(const EvtHost& host) {
    EvtHost previous = g_host;
    g_host = host;
    return previous;
}

const EvtHost& EvtCurrentHost() { return g_host; }

void EvtResetForTest() {
    Scheduler& s = Sched();
    std::lock_guard lock(s.lock);
    ED_ASSERT_MSG(s.count == 0, "Contexts still exist");
    s.quitting = false;
    s.framePeriod = 0;
    s.destroyHook = nullptr;
}

std::mutex& EvtSchedLock() { return Sched().lock; }

uint32_t EvtNextSequence() { return g_sequence.fetch_add(1); }

// True only for the step from 0 to 1, as EvtSchedCountDown is true only for the step back to 0.
// Both decide under the lock, so just one of several threads sees the change.
bool EvtSchedCountUp() {
    Scheduler& s = Sched();
    std::lock_guard lock(s.lock);
    return ++s.count == 1;
}

bool EvtSchedCountDown() {
    Scheduler& s = Sched();
    std::lock_guard lock(s.lock);
    ED_ASSERT_MSG(s.count > 0, "Event context count underflow");
    return --s.count == 0;
}

bool EvtSchedQuitting() {
    Scheduler& s = Sched();
    std::lock_guard lock(s.lock);
    return s.quitting;
}

bool EvtSchedQuittingLocked() { return Sched().quitting; }

// The caller holds the lock. Only the call that changes the flag gets true.
bool EvtSchedSetQuittingLocked() {
    if (Sched().quitting) return false;
    Sched().quitting = true;
    return true;
}

void EvtSchedWakeAllLocked(uint32_t time) {
    TPriQ<EvtContext>& queue = Sched().queue;
    // Collect first: repositioning reorders the heap under the loop.
    TArray<EvtContext*> all;
    for (uint32_t row = 0; row < queue.Count(); ++row) all.Add(queue.At(row));
    for (EvtContext* context : all) {
        context->due = time;
        EvtSchedRepositionLocked(context);
    }
}

void EvtSchedPushLocked(EvtContext* context) { Sched().queue.Push(context); }

void EvtSchedRemoveLocked(EvtContext* context) {
    if (context->schedNode.Owner()) Sched().queue.Remove(context);
}

// Call it with the lock held after changing due or sequence, as the queue does not notice such
// changes itself. A context outside the queue, such as one popped for its run, is left alone;
// EvtSchedulerPoll pushes it back afterwards.
void EvtSchedRepositionLocked(EvtContext* context) {
    if (!context->schedNode.Owner()) return;
    Sched().queue.Remove(context);
    Sched().queue.Push(context);
}

// Reading and clearing under one hold of the lock hands a hook to one caller only.
EvtDestroyHook EvtSchedTakeDestroyHook() {
    Scheduler& s = Sched();
    std::lock_guard lock(s.lock);
    EvtDestroyHook hook = s.destroyHook;
    s.destroyHook = nullptr;
    return hook;
}

// Milliseconds per frame, rounded up: 60 fps gives 1059 / 60 = 17. Zero fps means no pause between
// runs.
void EvtSetFramePeriod(uint32_t fps) { Sched().framePeriod = fps ? (fps + 999) / fps : 0; }

uint32_t EvtGetFramePeriod() { return Sched().framePeriod; }

void EvtSetDestroyHook(EvtDestroyHook hook) {
    Scheduler& s = Sched();
    std::lock_guard lock(s.lock);
    s.destroyHook = hook;
}

void EvtWake(EvtContext* context) { EvtWakeAt(context, g_host.getMs()); }

void EvtWakeAt(EvtContext* context, uint32_t time) {
    ED_ASSERT(context);
    std::lock_guard lock(Sched().lock);
    // A wake only ever moves the due time earlier.
    if (ExeTimeDiff(time, context->due) > 0) return;
    context->due = time;
    // The fresh number is later than that of a pass under way, so the context waits for the next
    // pass even when it is due now.
    context->sequence = EvtNextSequence();
    EvtSchedRepositionLocked(context);
}

uint32_t EvtSchedulerPoll(uint32_t now, uint32_t worker) {
    ED_ASSERT_MSG(worker != 0, "Scheduler polled without a worker number");
    Scheduler& s = Sched();
    // Taken before any context runs. A context that has run gets a later number, so it runs at
    // most once in a pass and the loop ends even with a frame period of 0: with pass 10, sequence
    // 7 may run, but 11 gives -1 and may not.
    const uint32_t pass = EvtNextSequence();
    uint32_t sleep = kNoSleep;
    {
        std::unique_lock lock(s.lock);
        while (EvtContext* context = s.queue.Top()) {
            if (context->boundWorker && context->boundWorker != worker) {
                // Its own worker polls for it (a worker gives the turn back after every
                // poll that asks for a pause): this one has nothing to wake for.
                break;
            }
            // The binding is made at first sight, before the test for readiness, so other workers
            // stop at this context even if it does not run now.
            context->boundWorker = worker;
            // Clock values compare by the sign of their difference, also across the wrap.
            const int32_t ahead = ExeTimeDiff(context->due, now);
            const uint32_t untilDue = ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
            const bool ready = static_cast<int32_t>(pass - context->sequence) > 0 && untilDue == 0;
            if (!ready) {
                // A worker that polled again until the frame fell due would keep a core busy.
                sleep = untilDue;
                break;
            }
            s.queue.Pop();
            // The run takes the same lock, for instance in EvtSchedQuitting, and the mutex is not
            // recursive. With the context already popped, no other worker can pick it up
            // meanwhile.
            lock.unlock();
            const uint32_t kept = EvtRunGuarded(context, now);
            lock.lock();
            // Zero means the context was destroyed during its run and must not be touched again.
            if (kept) {
                context->sequence = EvtNextSequence();
                // Counted from the clock value set as the run begins, so the run's own length does
                // not stretch the period: 1000 with a period of 17 gives 1017.
                context->due = context->now + s.framePeriod;
                s.queue.Push(context);
            }
        }
    }
    // The last run left its context's properties on this thread, and that context may be gone by
    // now.
    ExeSetThreadProps(nullptr);
    // Tested before the cap below, which would turn "no wish" into a wait of 16 ms.
    if (sleep == kNoSleep) return sleep;
    // Wakes and posted events are picked up at the next pass: never later than this.
    return sleep < kMaxSleep ? sleep : kMaxSleep;
}

// Does one of five things: shutdown while quitting, a step of replay, shutdown after a finished
// replay, a full frame once started, or just the posted events before that. Returns 0 when the
// context was destroyed and 1 when it is to be queued again.
uint32_t EvtRunContext(EvtContext* context, uint32_t now) {
    int32_t elapsed = ExeTimeDiff(now, context->now);
    // The clock value of this pass can lie before the context's own, and as an unsigned word a
    // negative difference would be a huge time.
    if (elapsed < 0) elapsed = 0;
    if (elapsed > kMaxElapsed) elapsed = kMaxElapsed;
    context->now = now;
    ExeSetThreadProps(context->props);

    if (context->flags & EvtFlagInteractive) EvtPumpInput(&context->posted);
    const bool live = !(context->flags & EvtFlagPlayback);
    const uint32_t elapsedWord = static_cast<uint32_t>(elapsed);

    // Tested first, so a context with a recording left to play gets the shutdown event too instead
    // of more replay.
    if (EvtSchedQuitting()) {
        EvtDispatch(context, EvtTypeShutdown, 0, nullptr, false, live);
    } else if (context->source || !context->playback.Empty()) {
        EvtReplay(context);
        // The source goes once it has no more to read, but events already in the playback queue
        // keep this branch active on later runs until that queue is empty.
        if (context->source && !context->source->ReadMore(0)) {
            delete context->source;
            context->source = nullptr;
        }
    } else if (context->flags & EvtFlagPlayback) {
        // The recording is exhausted.
        EvtDispatch(context, EvtTypeShutdown, 0, nullptr, false, live);
    } else if (context->flags & EvtFlagStarted) {
        EvtDispatch(context, EvtTypeBeforeRun, 4, &elapsedWord, false, live);
        EvtDrainQueue(context, &context->posted, false);
        // The events just drained may have set the ending flag, and an ending context gets neither
        // the after-run event nor a check value.
        if (!(context->flags & EvtFlagEnding)) {
            EvtDispatch(context, EvtTypeAfterRun, 4, &elapsedWord, false, live);
            // Copied after the after-run event, so it includes what those handlers changed.
            const uint64_t check = context->checkValue;
            EvtDispatch(context, EvtTypeCheckValue, 8, &check, false, live);
        }
    } else {
        EvtDrainQueue(context, &context->posted, false);
    }

    if (context->flags & EvtFlagEnding) {
        EvtContextDestroy(context);
        return 0;
    }
    return 1;
}

// May be called from inside a context or from a plain thread. While contexts exist they are all
// woken to receive their shutdown event; the host is told to quit from here only when there are
// none.
void EvtQuit() {
    PropSet* set = ExeGetThreadProps();
    if (set && set != PropSetNone) {
        auto* context = static_cast<EvtContext*>(set->slots[PropSlotEvtContext]);
        ED_ASSERT_MSG(context, "No event context");
        // A replay ends with its recording, never on request.
        if (context->flags & EvtFlagPlayback) return;
    }
    Scheduler& s = Sched();
    bool none;
    {
        std::lock_guard lock(s.lock);
        s.quitting = true;
        none = s.count == 0;
        if (!none) EvtSchedWakeAllLocked(g_host.getMs());
    }
    if (none) g_host.quit();
}

// Ends the calling context alone, through its own queue, where EvtQuit ends them all.
void EvtShutdown() {
    EvtContext* context = EvtCurrentContext();
    context->posted.Push(EvtTypeShutdown, 0, nullptr);
    std::lock_guard lock(Sched().lock);
    context->due = context->now;
    EvtSchedRepositionLocked(context);
}

void EvtFormatCrashSection(const EvtContext* context, char* out, uint32_t size) {
    // Unsigned subtraction stays right across a clock wrap. 3723000 ms is printed as 01:02:03.
    const uint32_t e = context->now - context->start;
    StrPrintfA(out, size, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->mapId,
               context->flags, e / 3600000, (e % 3600000) / 60000, (e % 60000) / 1000);
}
