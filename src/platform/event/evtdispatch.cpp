// Handlers, dispatch with the built-in effects, posting, draining and event timers.
#include <cmath>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/time/time.h"
#include "platform/event/evt_internal.h"
#include "platform/event/evtinput_internal.h"

namespace {

// The window's input until a test puts its own in place.
EvtPumpInputProc g_pump = &EvtInputPump;
EvtTrackInputProc g_track = &EvtInputTrack;

TList<EvtHandlerNode>& HandlerList(EvtContext* context, uint32_t type) {
    return context->handlers[type];
}

void CheckHandlerType(uint32_t type, EvtHandlerProc proc) {
    // Timer events have no list, as FireDueTimers calls their procedures directly.
    ED_ASSERT_MSG(type < EvtTypeTimer, "Event type has no handlers");
    ED_ASSERT_MSG(proc, "No handler procedure");
}

// Fires in order of due time against the simulated clock. A procedure that adds a timer already
// due has it fired in this same loop.
void FireDueTimers(EvtContext* context) {
    while (EvtTimerNode* timer = context->timers.Top()) {
        // The top timer is the earliest, so the first one still in the future ends the loop: due
        // 1500 at time 1480 leaves 20 ms and stops.
        if (ExeTimeDiff(timer->due, context->simTime) > 0) break;
        // The timer is taken out, copied and freed before the call, so its procedure may add or
        // remove timers without touching this node.
        context->timers.Pop();
        const EvtHandlerProc proc = timer->proc;
        // Time really passed since the timer was added, not the delay asked for: added at 1000 for
        // 250 ms and fired in a run at 1260, it reports 260 ms and 0.26 s.
        const int32_t elapsed = static_cast<int32_t>(context->simTime - timer->base);
        const EvtTimerCall call = {timer->user, static_cast<float>(elapsed) / 1000.0f, elapsed};
        delete timer;
        const EvtDispatchInfo info = {0, EvtTypeTimer, 8, nullptr, nullptr};
        proc(&info, &call);
    }
}

// A start record from a file must carry a usable head before it can start the clock.
bool StartUsable(EvtContext* context, uint32_t size, const void* payload) {
    if (context->flags & EvtFlagStarted) {
        LogPrintfA(2, "EvtDispatch: start event in a started context dropped");
        return false;
    }
    EvtStartHead head;
    if (size < sizeof head) {
        LogPrintfA(2, "EvtDispatch: start event of %u bytes dropped", size);
        return false;
    }
    MemCopy(&head, payload, sizeof head);
    if (head.fileTime == 0) {
        LogPrintfA(2, "EvtDispatch: start event without a time dropped");
        return false;
    }
    return true;
}

// Copied out byte by byte because a payload need not be aligned for a 32-bit read. The caller
// checks that four bytes are there.
uint32_t ReadWord(const void* payload) {
    uint32_t word;
    MemCopy(&word, payload, 4);
    return word;
}

}  // namespace

void EvtSetInputHooks(EvtPumpInputProc pump, EvtTrackInputProc track) {
    g_pump = pump ? pump : &EvtInputPump;
    g_track = track ? track : &EvtInputTrack;
}

void EvtPumpInput(EvtQueue* posted) {
    if (g_pump) g_pump(posted);
}

void EvtTrackInput(uint32_t type, uint32_t size, const void* payload) {
    if (g_track) g_track(type, size, payload);
}

void EvtRegisterHandler(uint32_t type, EvtHandlerProc proc, int32_t priority) {
    CheckHandlerType(type, proc);
    TList<EvtHandlerNode>& list = HandlerList(EvtCurrentContext(), type);
    auto* node = new EvtHandlerNode{0, proc, priority, {}};
    // After every handler of equal or higher priority; walk cursors do not count.
    for (EvtHandlerNode& other : list) {
        // Adding priority 3 to a list of 5, 3, 1 puts the new node before the 1, so equal
        // priorities run in the order they were registered.
        if (other.marker == 0 && other.priority < priority) {
            list.Link(node, ListLinkBefore, &other);
            return;
        }
    }
    list.LinkTail(node);
}

void EvtUnregisterHandler(uint32_t type, EvtHandlerProc proc) {
    CheckHandlerType(type, proc);
    TList<EvtHandlerNode>& list = HandlerList(EvtCurrentContext(), type);
    for (EvtHandlerNode& node : list) {
        // Removes the first match only, so a procedure registered twice needs two calls; no match
        // is not an error. Returning at once keeps the loop from stepping on from the freed node.
        if (node.marker == 0 && node.proc == proc) {
            list.Unlink(&node);
            delete &node;
            return;
        }
    }
}

// Calls the handlers from the highest priority down until one sets stop. If handler B of A, B, C
// dispatches the same type again, the inner walk calls A and B and ends at the outer cursor, and C
// is left to the outer walk.
void EvtCallHandlers(EvtContext* context, uint32_t type, uint32_t size, const void* payload,
                     uint32_t infoFlags, void* extra) {
    TList<EvtHandlerNode>& list = HandlerList(context, type);
    if (list.Empty()) return;
    uint32_t stop = 0;
    const EvtDispatchInfo info = {infoFlags, type, size, &stop, extra};
    // The cursor sits behind the handler being called, so handlers may add and
    // remove handlers of this type while the walk goes on.
    EvtHandlerNode cursor{1, nullptr, 0, {}};
    list.LinkHead(&cursor);
    while (EvtHandlerNode* node = list.Next(&cursor)) {
        if (node->marker) break;  // another walk's cursor: that walk calls the rest
        // The cursor moves past the handler before the call, so the handler may unregister itself.
        // One added ahead of the cursor waits for the next event; one added behind it is still
        // called in this walk.
        list.Unlink(&cursor);
        list.Link(&cursor, ListLinkAfter, node);
        node->proc(&info, payload);
        if (stop) break;
    }
    // The cursor is a local object, so it must leave the list on the way out, also after a stop.
    list.Unlink(&cursor);
}

// Works in a fixed order: input tracking, the built-in effect, the recording, then the handlers. A
// start event that is turned down returns early, so it is neither recorded nor handed to handlers.
void EvtDispatch(EvtContext* context, uint32_t type, uint32_t size, const void* payload,
                 bool replayed, bool live) {
    ED_ASSERT(context);
    ED_ASSERT_MSG(type < EvtTypeCount, "Event type out of range");
    ED_ASSERT_MSG(size == 0 || payload, "Event data missing");
    EvtTrackInput(type, size, payload);

    void* extra = nullptr;
    switch (type) {
        case EvtTypeBeforeRun:
            // A replayed run before the start has no clock to advance.
            if (size >= 4 && (context->flags & EvtFlagStarted))
                context->simTime = TimeAdvanceSimulated(ReadWord(payload));
            break;
        case EvtTypeAfterRun:
            // Timers fire before the after-run handlers. The check value is cleared after them, so
            // the handlers build it from zero through info->extra.
            FireDueTimers(context);
            context->checkValue = 0;
            extra = &context->checkValue;
            break;
        case EvtTypeStart: {
            if (!StartUsable(context, size, payload)) return;
            EvtStartHead head;
            MemCopy(&head, payload, sizeof head);
            // The clock starts from the event's own times, so a replay runs on the recorded time
            // and not on the present one.
            TimeStartSimulated(head.ms, head.fileTime);
            context->simTime = head.ms;
            context->flags |= EvtFlagStarted;
            break;
        }
        case EvtTypeShutdown:
            context->flags |= EvtFlagEnding;
            break;
        case EvtTypeCheckValue:
            // Compares the recorded value with the one left by the latest after-run event. The
            // difference goes straight to the handlers without a dispatch, so it is not itself
            // recorded.
            if (size == 8 && MemCmp(payload, &context->checkValue, 8) != 0) {
                EvtCheckDiffersPayload differs;
                MemCopy(&differs.recorded, payload, 8);
                differs.computed = context->checkValue;
                const uint32_t flags = (replayed ? EvtDispatchReplayed : 0) | (live ? EvtDispatchLive : 0);
                EvtCallHandlers(context, EvtTypeCheckDiffers, sizeof differs, &differs, flags, nullptr);
            }
            break;
        default:
            break;
    }

    // Recorded before the handlers run, so an event that a handler dispatches comes after this one
    // in the recording.
    if (context->recordName[0] && !context->recorder.Append(type, size, payload, live)) {
        // Past the limit: the recording is abandoned, no file is written.
        context->recorder.Clear();
        context->recordName[0] = 0;
    }
    // These two are recorded, but they reach no handler and leave the replayed and live flags as
    // they were.
    if (type == EvtTypeCheckpoint || type == EvtTypeCheckValue) return;

    context->flags &= ~(EvtFlagReplayedEvent | EvtFlagLiveEvent);
    if (replayed) context->flags |= EvtFlagReplayedEvent;
    if (live) context->flags |= EvtFlagLiveEvent;
    const uint32_t infoFlags = (replayed ? EvtDispatchReplayed : 0) | (live ? EvtDispatchLive : 0);
    EvtCallHandlers(context, type, size, payload, infoFlags, extra);
}

// The caller decides whether the events count as replayed, while the live mark comes from each
// record.
void EvtDrainQueue(EvtContext* context, EvtQueue* queue, bool replayed) {
    EvtQueueReader reader(queue);
    EvtRecordView record;
    while (reader.Next(&record)) EvtDispatch(context, record.type, record.size, record.payload, replayed, record.live);
}

uint32_t EvtPostParts(EvtContext* context, uint32_t target, uint32_t code, uint32_t count,
                      const void* const* parts, const uint32_t* sizes) {
    ED_ASSERT_MSG(context, "Post to no context");
    ED_ASSERT(count == 0 || (parts && sizes));
    // A replay takes its posts from the recording.
    if (context->replays && target == 0) return 1;
    // Summed in 64 bits so that large parts cannot wrap past the limit: two of 0x80000000 bytes
    // would add up to 0 in 32 bits.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += sizes[i];
    ED_ASSERT_MSG(total <= EvtMaxPayload - sizeof(EvtPostHead), "Posted message too large");
    const EvtPostHead head = {code, target, static_cast<uint32_t>(total)};
    EvtQueue& queue = context->posted;
    const bool live = !context->replays;
    return queue.AppendGather(EvtTypePost, &head, sizeof head, count, parts, sizes, live);
}

uint32_t EvtPost(EvtContext* context, uint32_t target, const EvtMessage& message) {
    const void* part = message.data;
    const uint32_t size = message.size;
    return EvtPostParts(context, target, message.code, 1, &part, &size);
}

void EvtTimerAdd(EvtHandlerProc proc, uintptr_t user, float delaySeconds) {
    EvtContext* context = EvtCurrentContext();
    ED_ASSERT_MSG(proc, "No timer procedure");
    // Cut toward zero to whole milliseconds, so 1.9996 s becomes 1999. The range check keeps the
    // cast to int32_t defined and also fails for NaN.
    const double ms = std::trunc(static_cast<double>(delaySeconds) * 1000.0);
    ED_ASSERT_MSG(ms > -2147483648.0 && ms < 2147483648.0, "Timer delay out of range");
    // The sum is unsigned and may wrap. A negative delay gives a due time in the past: -0.5 s at
    // time 1000 is due at 500 and fires at the next after-run event.
    auto* timer = new EvtTimerNode{proc, user, context->simTime,
                                   context->simTime + static_cast<uint32_t>(static_cast<int32_t>(ms)), {}};
    context->timers.Push(timer);
}

void EvtTimerRemove(EvtHandlerProc proc, uintptr_t user) {
    EvtContext* context = EvtCurrentContext();
    for (uint32_t row = 0; row < context->timers.Count(); ++row) {
        EvtTimerNode* timer = context->timers.At(row);
        // Both the procedure and the user value must match. One timer is removed per call, and
        // finding none is not an error.
        if (timer->proc == proc && timer->user == user) {
            context->timers.RemoveAt(row);
            delete timer;
            return;
        }
    }
}
