// Agent clocks: AgTimer is one set's millisecond clock with its queue of timed
// objects; AgTimed is the base of everything that runs on such a clock (agent
// copies, and the timed objects of the character and item clients). Game thread
// only; a timed object leaves its queue when destroyed, a timer releases its
// objects when destroyed.
#pragma once
#include <cstdint>

#include "base/containers/priq.h"

class AgTimer;

class AgTimed {
public:
    // Objects due at the same millisecond fire by ascending order key (agents: the id).
    explicit AgTimed(uint32_t orderKey = 0) : key_(orderKey) {}
    AgTimed(const AgTimed&) = delete;
    AgTimed& operator=(const AgTimed&) = delete;
    virtual ~AgTimed();
    // Called when the due time is reached. The object stays queued: it must schedule
    // itself later or leave its queue, else it fires again at the same millisecond.
    virtual void OnTimer() = 0;

    AgTimer* Timer() const { return timer_; }
    bool IsQueued() const { return timer_ != nullptr; }
    uint32_t DueTime() const { return due_; }
    uint32_t OrderKey() const { return key_; }
    // Takes the object out of its queue, if it is queued.
    void Leave();

private:
    friend class AgTimer;
    friend int32_t AgTimerAdvance(AgTimer* timer, uint32_t ms);
    friend void AgTimerSetTime(AgTimer* timer, uint32_t time);
    TPriQNode<AgTimed> node_;
    AgTimer* timer_ = nullptr;
    uint32_t due_ = 0;
    uint32_t key_;
    uint32_t guardFired_ = 0;  // the guard period in which it last fired
};

class AgTimer {
public:
    AgTimer();
    AgTimer(const AgTimer&) = delete;
    AgTimer& operator=(const AgTimer&) = delete;
    ~AgTimer();

    uint32_t Now() const { return now_; }
    bool IsSet() const { return set_; }
    bool IsRunning() const { return running_; }
    bool SameTime() const { return sameTime_; }
    uint32_t Count() const { return queue_.Count(); }
    AgTimed* Top() const { return queue_.Top(); }

    // Called at the start of every turn of an advance (the notification flush).
    void SetTurnHook(void (*hook)(void* user), void* user) {
        hook_ = hook;
        hookUser_ = user;
    }

    // Queues the object at a due time, or re-orders it when it is already on this
    // timer. The due time must not lie before now; while the same-time guard is up
    // a due time of now becomes the next millisecond. An object queued on another
    // timer is a misuse.
    void Schedule(AgTimed* timed, uint32_t due);

    // Repeated firings at one millisecond before the guard rises. Once it is up,
    // an object firing a second time at that millisecond never rescheduled itself.
    static constexpr uint32_t kSameTimeGuard = 3072;

private:
    friend class AgTimed;
    friend int32_t AgTimerAdvance(AgTimer* timer, uint32_t ms);
    friend void AgTimerSetTime(AgTimer* timer, uint32_t time);
    static bool Before(const AgTimed* a, const AgTimed* b);
    void Remove(AgTimed* timed);

    TPriQ<AgTimed> queue_;
    uint32_t now_ = 0;
    bool running_ = false;
    bool sameTime_ = false;
    bool set_ = false;
    uint32_t guardPeriod_ = 0;
    void (*hook_)(void*) = nullptr;
    void* hookUser_ = nullptr;
};

// Runs the clock forward by ms (at most 2^31 - 1), firing every object that falls
// due on the way in order. Returns the time until the next due object, or -1.
int32_t AgTimerAdvance(AgTimer* timer, uint32_t ms);
// Moves the clock and every queued due time to the new time; marks the clock set.
void AgTimerSetTime(AgTimer* timer, uint32_t time);

// Wrap-safe order of 32-bit millisecond times.
inline int32_t AgTimeDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// A stored time of 0 means none, so a computed 0 is kept as 1.
inline uint32_t AgTimeNonZero(uint32_t t) { return t ? t : 1; }
