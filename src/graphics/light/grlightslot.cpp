/*
 * Tracks which object occupies each device slot and picks the slot to reuse. The order list runs
 * from least to most recently used: assigning or touching a slot moves it to the tail, releasing
 * one empties it and moves it to the head. Empty slots therefore always precede occupied ones,
 * which both the search and the clearing walk rely on. Objects are compared by address only and
 * never dereferenced.
 */
#include "graphics/light/grlightslot.h"

#include "base/core/edassert.h"

void GrLightSlotTableInit(GrLightSlotTable* table) {
    table->order.UnlinkAll();
    for (uint32_t i = 0; i < GrLightSlotCount; ++i) {
        table->slots[i].index = i;
        table->slots[i].object = nullptr;
        table->order.LinkTail(&table->slots[i]);
    }
}

uint32_t GrLightSlotAssign(GrLightSlotTable* table, uint32_t exclusionMask, uint32_t wanted, const void* object) {
    ED_ASSERT(wanted < GrLightSlotCount);
    // An empty wanted slot wins at once. Otherwise the oldest slot outside the mask is taken: with
    // order 0, 2, 1 and mask 5 (slots 0 and 2), that is slot 1, whose former occupant fails its
    // next touch.
    GrLightSlot* chosen = table->slots[wanted].object ? nullptr : &table->slots[wanted];
    for (GrLightSlot* s = table->order.First(); !chosen && s; s = table->order.Next(s)) {
        if (!(exclusionMask & (1u << s->index))) chosen = s;
    }
    if (!chosen) return GrLightSlotNone;
    chosen->object = object;
    table->order.Unlink(chosen);
    table->order.LinkTail(chosen);
    return chosen->index;
}

void GrLightSlotClearRecent(GrLightSlotTable* table) {
    // Stopping at the first empty slot still clears the whole table, as nothing occupied lies
    // before it.
    for (GrLightSlot* s = table->order.Last(); s && s->object; s = table->order.Prev(s)) s->object = nullptr;
}

void GrLightSlotRelease(GrLightSlotTable* table, uint32_t slot, const void* object) {
    GrLightSlot* s = &table->slots[slot];
    if (s->object != object) return;
    s->object = nullptr;
    table->order.Unlink(s);
    table->order.LinkHead(s);
}

bool GrLightSlotTouch(GrLightSlotTable* table, uint32_t slot, const void* object) {
    GrLightSlot* s = &table->slots[slot];
    if (s->object != object) return false;
    table->order.Unlink(s);
    table->order.LinkTail(s);
    return true;
}
