/*
 * Orders timers and reaches the clock and timer queue through one installed host table.
 * AgTimedSchedule stores the due time first, because the queue orders by it, and only then inserts
 * the timer again.
 */
#include "text/agtimed/agtimed.h"

namespace AgLite {

namespace {
const AgTimedHost* g_host = nullptr;
}  // namespace

bool AgTimedBefore(const AgTimed* a, const AgTimed* b) {
    if (a->dueTime != b->dueTime) return PriQTimeBefore(a->dueTime, b->dueTime);
    return a->orderKey < b->orderKey;
}

void AgTimedInstallHost(const AgTimedHost* host) { g_host = host; }

uint32_t AgGetClockNow() { return g_host ? g_host->clockNow() : 0; }

void AgTimedSchedule(AgTimed* timed, uint32_t due) {
    ED_ASSERT(timed);
    timed->dueTime = due;
    if (TPriQ<AgTimed>* queue = timed->queueNode.Owner()) {
        // A queued timer stays with its owner, even when the host's queue is a different one.
        queue->RemoveAt(timed->queueNode.Row());
        queue->Push(timed);
        return;
    }
    if (g_host) g_host->queue()->Push(timed);
}

void AgTimedQueueRemove(TPriQ<AgTimed>* queue, uint32_t row) {
    ED_ASSERT(queue && row < queue->Count());
    queue->RemoveAt(row);
}

}  // namespace AgLite
