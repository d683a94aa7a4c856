// The timed object of the agent clock as the rules of this layer need it (value
// pools, item timers): a due time and a place in a timer queue, plus the clock and
// queue of the calling context. The game layer fills the host when its agent
// context starts: the clock is the server track's, and each due object leaves the
// queue before its OnTimer runs (it may queue itself again). Until then the clock
// reads 0 and scheduling only records the due time (and re-orders a timer that is
// already queued). Objects and queues belong to the thread of their context.
//
// The names are those of the agent library, inside namespace AgLite, so that the
// agent layer's own AgTimed can replace these by a using-declaration when it moves
// below this layer.
#pragma once
#include <cstdint>

#include "base/containers/priq.h"

namespace AgLite {

class AgTimed {
public:
    AgTimed() = default;
    // Leaves its queue (through the queue node) when queued.
    virtual ~AgTimed() = default;
    // Called by the agent layer when the due time is reached.
    virtual void OnTimer() = 0;

    bool IsQueued() const { return queueNode.Owner() != nullptr; }

    TPriQNode<AgTimed> queueNode;  // owning queue (none when not queued) and heap row
    uint32_t dueTime = 0;          // milliseconds of the agent clock
    uint32_t orderKey = 0;         // orders equal due times, smaller first
};

// Earlier due time first, compared wrap-safe; then the smaller order key.
bool AgTimedBefore(const AgTimed* a, const AgTimed* b);

// A timer queue in the agent layer's order (any TPriQ<AgTimed> built with AgTimedBefore).
class AgTimedQueue : public TPriQ<AgTimed> {
public:
    AgTimedQueue() : TPriQ<AgTimed>(&AgTimedBefore, &AgTimed::queueNode) {}
};

// What the agent layer supplies: its clock and the calling context's timer queue.
struct AgTimedHost {
    uint32_t (*clockNow)();
    AgTimedQueue* (*queue)();
};
// Installs the host (null restores the neutral behaviour); the table must outlive use.
void AgTimedInstallHost(const AgTimedHost* host);

// The current time of the agent clock in milliseconds.
uint32_t AgGetClockNow();
// Stores the due time; a queued timer moves to its new place, an unqueued one joins
// the context's queue.
void AgTimedSchedule(AgTimed* timed, uint32_t due);
// Takes the timer at that heap row out of the queue.
void AgTimedQueueRemove(TPriQ<AgTimed>* queue, uint32_t row);

}  // namespace AgLite
