// Item timers: one agent timer carrying any number of delayed calls, each keyed by
// a caller's object and ordered by due time on the agent clock; the agent timer is
// queued exactly while calls are pending, at the earliest call's due time. Derived
// classes receive Expire and Cancelled. Owned by the thread of its agent context;
// destroy with ItemTimerDestroy so that pending calls see Cancelled.
#pragma once
#include <cstdint>

#include "base/containers/list.h"
#include "text/agtimed/agtimed.h"

class ItemTimer : public AgLite::AgTimed {
public:
    // One pending call. Due times order as unsigned 32-bit numbers.
    struct Entry {
        uint32_t dueTime;
        const void* key;  // the caller's object
        uint32_t argument;
        TLink<Entry> link;
    };

    ItemTimer();
    // Frees what is still pending without calling Cancelled (a destructor cannot
    // reach the derived class); ItemTimerDestroy cancels first.
    ~ItemTimer() override;
    ItemTimer(const ItemTimer&) = delete;
    ItemTimer& operator=(const ItemTimer&) = delete;

    // Delivers the earliest call.
    void OnTimer() final;
    // A due call, delivered once.
    virtual void Expire(const void* key, uint32_t argument) = 0;
    // A call cancelled before it was due; nothing by default.
    virtual void Cancelled(const void* key, uint32_t argument);

    const TList<Entry>& Pending() const { return pending_; }

private:
    friend void ItemTimerCancel(ItemTimer* timer, const void* key);
    friend void ItemTimerAdd(ItemTimer* timer, const void* key, uint32_t delay, uint32_t argument);
    friend void ItemTimerDestroy(ItemTimer* timer);

    // Points the agent timer at the first entry, or takes it out of its queue.
    void Reschedule(const Entry* first);
    static void Free(Entry* entry);

    TList<Entry> pending_{&Entry::link};
};

// With a delay of 0 Expire runs at once and nothing is stored; otherwise the call is
// due at the agent clock plus delay, before calls already due at the same time.
void ItemTimerAdd(ItemTimer* timer, const void* key, uint32_t delay, uint32_t argument);
// Cancels the first pending call with that key (Cancelled runs); an unknown key is ignored.
void ItemTimerCancel(ItemTimer* timer, const void* key);
// Runs Cancelled for every pending call in due order, then deletes the timer.
void ItemTimerDestroy(ItemTimer* timer);
