/*
 * Runs a millisecond clock over a priority queue of timed objects, ordered by due time and then by
 * order key. Schedule and Remove keep the queue and each object's back pointer in step, so an
 * object sits on at most one timer and either destructor can cut the link. AgTimerAdvance jumps
 * from one due time to the next and calls OnTimer while the object is still queued, so the
 * callback must reschedule or leave. Times wrap at 32 bits and are compared by signed difference,
 * which holds only while they lie within half the range of each other.
 */
#include "game/agent/agtimer.h"

#include "base/core/edassert.h"

AgTimed::~AgTimed() { Leave(); }

void AgTimed::Leave() {
    if (timer_) timer_->Remove(this);
}

AgTimer::AgTimer() : queue_(&AgTimer::Before, &AgTimed::node_) {}

AgTimer::~AgTimer() {
    for (uint32_t row = 0; row < queue_.Count(); ++row) queue_.At(row)->timer_ = nullptr;
}

bool AgTimer::Before(const AgTimed* a, const AgTimed* b) {
    const int32_t d = AgTimeDiff(a->due_, b->due_);
    if (d != 0) return d < 0;
    return a->key_ < b->key_;
}

void AgTimer::Remove(AgTimed* timed) {
    ED_ASSERT(timed->timer_ == this);
    queue_.Remove(timed);
    timed->timer_ = nullptr;
}

void AgTimer::Schedule(AgTimed* timed, uint32_t due) {
    ED_ASSERT(timed);
    ED_ASSERT_MSG(!timed->timer_ || timed->timer_ == this, "Timed object queued on another clock");
    const int32_t ahead = AgTimeDiff(due, now_);
    ED_ASSERT_MSG(ahead >= 0, "Due time before the clock");
    // Under the guard the work of this millisecond only shrinks, so the loop ends.
    if (sameTime_ && ahead == 0) ++due;
    // It leaves before due_ changes, because the queue's order reads that field.
    if (timed->timer_) queue_.Remove(timed);
    timed->due_ = due;
    timed->timer_ = this;
    queue_.Push(timed);
}

int32_t AgTimerAdvance(AgTimer* timer, uint32_t ms) {
    AgTimer& t = *timer;
    ED_ASSERT(ms <= 0x7FFFFFFFu);
    ED_ASSERT_MSG(!t.running_, "Agent clock advanced from inside its own advance");
    t.running_ = true;
    t.sameTime_ = false;
    uint32_t sameCount = 0;
    for (;;) {
        if (t.hook_) t.hook_(t.hookUser_);
        AgTimed* top = t.queue_.Top();
        if (!top) break;
        const int32_t d = AgTimeDiff(top->due_, t.now_);
        if (d == 0) {
            ++sameCount;
            // Raising the period makes marks left by earlier guard periods count as not fired.
            if (sameCount == AgTimer::kSameTimeGuard) {
                t.sameTime_ = true;
                ++t.guardPeriod_;
            }
            if (t.sameTime_) {
                ED_ASSERT_MSG(top->guardFired_ != t.guardPeriod_, "Agent clock stuck at one millisecond");
                top->guardFired_ = t.guardPeriod_;
            }
            top->OnTimer();
            continue;
        }
        ED_ASSERT(d > 0);
        // With now at 100 and 50 ms to run, a due time of 120 moves the clock there and leaves 30
        // ms; a due time of 160 ends the loop.
        if (static_cast<uint32_t>(d) > ms) break;
        t.now_ += static_cast<uint32_t>(d);
        ms -= static_cast<uint32_t>(d);
        sameCount = 0;
        t.sameTime_ = false;
        top->OnTimer();
    }
    if (ms > 0) {
        t.sameTime_ = false;
        t.now_ += ms;
    }
    int32_t result = -1;
    if (AgTimed* top = t.queue_.Top()) {
        result = AgTimeDiff(top->due_, t.now_);
        // The loop stopped because this object lay further off than the remaining ms, so at least
        // one millisecond is left.
        ED_ASSERT(result > 0);
    }
    // The guard protects one advance; schedules made between advances may be due now.
    t.sameTime_ = false;
    t.running_ = false;
    return result;
}

void AgTimerSetTime(AgTimer* timer, uint32_t time) {
    AgTimer& t = *timer;
    const uint32_t shift = time - t.now_;
    // A uniform shift keeps the wrap-safe heap order, so no row moves.
    for (uint32_t row = 0; row < t.queue_.Count(); ++row) t.queue_.At(row)->due_ += shift;
    t.now_ = time;
    t.set_ = true;
}
