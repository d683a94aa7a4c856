// Creating and destroying event contexts, and the calls that act on the current one.
#include <new>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/core/mem.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "platform/event/evt_internal.h"

namespace {

// Only sets made by the event system carry a context: other modules' sets (tests,
// helpers) must not count as contexts or wake the scheduler.
thread_local bool t_creating = false;

// Runs as the slot's create function inside PropThreadCreate; a null result leaves the slot of a
// set made elsewhere without a context.
void* CreateContext() {
    if (!t_creating) return nullptr;
    void* block = MEM_ALLOC(sizeof(EvtContext), MemFlagZeroFill);
    auto* context = new (block) EvtContext();
    // The first context puts the program on the simulated clock and starts the scheduler's
    // periodic callback; DestroyContext undoes both with the last one.
    if (EvtSchedCountUp()) {
        TimeUseSimulatedClock();
        EvtCurrentHost().periodicAdd(&EvtSchedulerPoll);
    }
    return context;
}

// Runs when the property set is destroyed. The context leaves the scheduler before its memory
// goes, and the count drops last, so the clock and the callback stay in place throughout the
// teardown.
void DestroyContext(void* value) {
    auto* context = static_cast<EvtContext*>(value);
    if (context->flags & EvtFlagInteractive) {
        // Called outside the scheduler lock and while the context is still whole, so the hook can
        // read it.
        if (EvtDestroyHook hook = EvtSchedTakeDestroyHook()) hook(context);
        std::lock_guard lock(EvtSchedLock());
        // The end of an interactive context makes the whole program quit; the others are woken
        // only if the quitting flag was still clear.
        if (EvtSchedSetQuittingLocked()) EvtSchedWakeAllLocked(context->now);
    }
    delete context->source;
    context->source = nullptr;
    {
        std::lock_guard lock(EvtSchedLock());
        EvtSchedRemoveLocked(context);
    }
    // The block came from MEM_ALLOC with placement new, so the destructor is called by hand and
    // the memory is returned with MemFree.
    context->~EvtContext();
    MemFree(context);
    if (EvtSchedCountDown()) {
        EvtCurrentHost().periodicRemove(&EvtSchedulerPoll);
        TimeUseRealClock();
        EvtCurrentHost().quit();
    }
}

struct ContextRegistration {
    ContextRegistration() {
        PropSetCreateFn(PropSlotEvtContext, &CreateContext);
        PropSetDestroyFn(PropSlotEvtContext, &DestroyContext);
    }
} g_registration;

}  // namespace

EvtContext::EvtContext() {
    for (TList<EvtHandlerNode>& list : handlers) list.SetLinkOffset(&EvtHandlerNode::link);
}

EvtContext::~EvtContext() {
    for (TList<EvtHandlerNode>& list : handlers) {
        while (EvtHandlerNode* node = list.First()) {
            // A cursor is a stack object of EvtCallHandlers, so deleting it here would free memory
            // that never came from new.
            ED_ASSERT_MSG(node->marker == 0, "Context destroyed during a handler walk");
            list.Unlink(node);
            delete node;
        }
    }
    while (EvtTimerNode* timer = timers.Pop()) delete timer;
}

// Returns a context that is set up but not yet pushed to the scheduler; EvtContextQueueOrDestroy
// does that.
EvtContext* EvtContextNew(uint32_t flags, const EvtCreateRecord& record) {
    // Lets CreateContext fill the slot for this one set. The flag is per thread, so sets made at
    // the same time on other threads are unaffected.
    t_creating = true;
    PropSet* set = PropThreadCreate((flags & EvtFlagInteractive) ? PropFlagInteractive : 0);
    t_creating = false;
    ED_ASSERT_MSG(set, "Property set missing");
    auto* context = static_cast<EvtContext*>(set->slots[PropSlotEvtContext]);
    ED_ASSERT_MSG(context, "Event context missing");
    context->props = set;

    // The new set is made current for a while because EvtRegisterHandler finds its context through
    // the thread; the previous set is put back before returning.
    PropSet* previous = ExeGetThreadProps();
    ExeSetThreadProps(set);
    const EvtHost& host = EvtCurrentHost();
    context->flags = flags;
    context->replays = flags & EvtFlagPlayback;
    context->now = context->start = host.getMs();
    context->mapId = record.mapId;
    const bool live = !(flags & EvtFlagPlayback);
    context->posted.SetLive(live);
    {
        std::lock_guard lock(EvtSchedLock());
        context->due = context->now;
        context->sequence = EvtNextSequence();
        EvtSchedRepositionLocked(context);
    }
    if (record.recordFile) EvtRecordStart(context, record.recordFile);
    if (record.source) {
        context->source = record.source;
        context->sourceRefused = !record.source->Attach(context);
    }
    if (record.start) EvtRegisterHandler(EvtTypeStart, record.start, 0);
    // Only a live context is given a start event here; a playback context has to get its own from
    // the recording.
    if (live) {
        ED_ASSERT_MSG(record.paramSize <= EvtMaxPayload - sizeof(EvtStartHead), "Start parameter too large");
        const EvtStartHead head = {host.getFileTime(), context->now, record.paramSize};
        context->posted.AppendGather(EvtTypeStart, &head, sizeof head, 1, &record.param,
                                     &record.paramSize, live);
    }
    ExeSetThreadProps(previous);
    return context;
}

bool EvtContextQueueOrDestroy(EvtContext* context) {
    {
        // The lock is held only in this inner scope, because DestroyContext takes the same mutex,
        // which is not recursive.
        std::lock_guard lock(EvtSchedLock());
        if (!EvtSchedQuittingLocked()) {
            EvtSchedPushLocked(context);
            return true;
        }
    }
    // Never run, so nothing was recorded worth a file.
    context->recordName[0] = 0;
    EvtContextDestroy(context);
    return false;
}

// The recording is written first, since the recorder is part of the context that the next call
// destroys. An empty recordName means there is nothing to write.
void EvtContextDestroy(EvtContext* context) {
    if ((context->flags & EvtFlagInteractive) && context->recordName[0]) EvtRecordWrite(context);
    PropThreadDestroy(context->props);
}

void EvtCreateContext(EvtHandlerProc start, uint32_t paramSize, const void* param,
                      const char16_t* recordFile) {
    ED_ASSERT_MSG(ExeGetThreadProps() == nullptr, "Thread already has a property set");
    ED_ASSERT_MSG(start, "No start procedure");
    ED_ASSERT_MSG(paramSize == 0 || param, "Start parameter missing");
    const EvtCreateRecord record = {0, start, paramSize, param, nullptr, recordFile};
    EvtContextQueueOrDestroy(EvtContextNew(EvtFlagInteractive, record));
}

// Null when the thread's set was made by another module; EvtCurrentContext is the form that
// insists on a context.
EvtContext* EvtGetContext() {
    PropSet* set = ExeGetThreadProps();
    ED_ASSERT_MSG(set && set != PropSetNone, "Thread has no property set");
    return static_cast<EvtContext*>(set->slots[PropSlotEvtContext]);
}

EvtContext* EvtCurrentContext() {
    EvtContext* context = EvtGetContext();
    ED_ASSERT_MSG(context, "No event context");
    return context;
}

bool EvtIsPlayback() { return EvtCurrentContext()->flags & EvtFlagPlayback; }

uint32_t EvtGetFlags(const EvtContext* context) {
    ED_ASSERT(context);
    return context->flags;
}

void EvtSetMapId(uint32_t id) { EvtCurrentContext()->mapId = id; }
