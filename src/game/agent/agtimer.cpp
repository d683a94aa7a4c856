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
    if (timed->timer_) queue_.Remove(timed);
    timed->due_ = due;
    timed->timer_ = this;
    queue_.Push(timed);
}

int32_t AgTimer::Advance(uint32_t ms) {
    ED_ASSERT(ms <= 0x7FFFFFFFu);
    ED_ASSERT_MSG(!running_, "Agent clock advanced from inside its own advance");
    running_ = true;
    sameTime_ = false;
    uint32_t sameCount = 0;
    for (;;) {
        if (hook_) hook_(hookUser_);
        AgTimed* top = queue_.Top();
        if (!top) break;
        const int32_t d = AgTimeDiff(top->due_, now_);
        if (d == 0) {
            ++sameCount;
            if (sameCount == kSameTimeGuard) {
                sameTime_ = true;
                ++guardPeriod_;
            }
            if (sameTime_) {
                ED_ASSERT_MSG(top->guardFired_ != guardPeriod_, "Agent clock stuck at one millisecond");
                top->guardFired_ = guardPeriod_;
            }
            top->OnTimer();
            continue;
        }
        ED_ASSERT(d > 0);
        if (static_cast<uint32_t>(d) > ms) break;
        now_ += static_cast<uint32_t>(d);
        ms -= static_cast<uint32_t>(d);
        sameCount = 0;
        sameTime_ = false;
        top->OnTimer();
    }
    if (ms > 0) {
        sameTime_ = false;
        now_ += ms;
    }
    int32_t result = -1;
    if (AgTimed* top = queue_.Top()) {
        result = AgTimeDiff(top->due_, now_);
        ED_ASSERT(result > 0);
    }
    // The guard protects one advance; schedules made between advances may be due now.
    sameTime_ = false;
    running_ = false;
    return result;
}

void AgTimer::SetTime(uint32_t time) {
    const uint32_t shift = time - now_;
    // A uniform shift keeps the wrap-safe heap order, so no row moves.
    for (uint32_t row = 0; row < queue_.Count(); ++row) queue_.At(row)->due_ += shift;
    now_ = time;
    set_ = true;
}
