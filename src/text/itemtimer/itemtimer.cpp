/*
 * Runs many delayed events on a single scheduled timer. Pending entries are kept in order of due
 * time and the timer is set for the first, so whatever changes the head must also reschedule. An
 * entry ends in Expire when due, or in Cancelled when withdrawn.
 */
#include "text/itemtimer/itemtimer.h"

#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"

ItemTimer::ItemTimer() = default;

// Frees what is left without reporting it; ItemTimerDestroy empties the list through Cancelled
// first.
ItemTimer::~ItemTimer() {
    while (Entry* e = pending_.First()) Free(e);
}

void ItemTimer::Cancelled(const void*, uint32_t) {}

void ItemTimer::Free(Entry* entry) {
    entry->~Entry();  // unlinks
    MemFree(entry);
}

// Null means no entry will remain, so the timer leaves the queue.
void ItemTimer::Reschedule(const Entry* first) {
    if (first) {
        AgLite::AgTimedSchedule(this, first->dueTime);
    } else if (IsQueued()) {
        AgLite::AgTimedQueueRemove(queueNode.Owner(), queueNode.Row());
    }
}

void ItemTimer::OnTimer() {
    Entry* first = pending_.First();
    ED_ASSERT(first != nullptr);
    Reschedule(pending_.Next(first));
    const void* key = first->key;
    const uint32_t argument = first->argument;
    // Freed before Expire, which can then add or cancel under the same key without meeting this
    // entry.
    Free(first);
    Expire(key, argument);
}

void ItemTimerAdd(ItemTimer* timer, const void* key, uint32_t delay, uint32_t argument) {
    ED_ASSERT(timer != nullptr);
    // Expires inside the call, without an entry.
    if (delay == 0) {
        timer->Expire(key, argument);
        return;
    }
    void* block = MEM_ALLOC(sizeof(ItemTimer::Entry), 0);
    auto* entry = new (block) ItemTimer::Entry{AgLite::AgGetClockNow() + delay, key, argument, {}};
    ItemTimer::Entry* at = timer->pending_.First();
    while (at && at->dueTime < entry->dueTime) at = timer->pending_.Next(at);
    timer->pending_.Link(entry, ListLinkBefore, at);
    if (timer->pending_.First() == entry) timer->Reschedule(entry);
}

// Withdraws just the earliest entry with this key.
void ItemTimerCancel(ItemTimer* timer, const void* key) {
    ED_ASSERT(timer != nullptr);
    ItemTimer::Entry* e = timer->pending_.First();
    while (e && e->key != key) e = timer->pending_.Next(e);
    if (!e) return;
    if (e == timer->pending_.First()) timer->Reschedule(timer->pending_.Next(e));
    const uint32_t argument = e->argument;
    ItemTimer::Free(e);
    timer->Cancelled(key, argument);
}

void ItemTimerDestroy(ItemTimer* timer) {
    if (!timer) return;
    while (ItemTimer::Entry* e = timer->pending_.First()) {
        const void* key = e->key;
        const uint32_t argument = e->argument;
        ItemTimer::Free(e);
        timer->Cancelled(key, argument);
    }
    delete timer;
}
