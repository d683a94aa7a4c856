// The device light slot table: which light object holds which of the 32 hardware
// light slots, with the slots kept in order of assignment so that a light asking
// for a taken slot reuses the least recently assigned one it may. Plain data,
// game thread only.
#pragma once
#include <cstdint>

#include "base/containers/list.h"

constexpr uint32_t GrLightSlotCount = 32;
constexpr uint32_t GrLightSlotNone = 32;

struct GrLightSlot {
    uint32_t index = 0;
    const void* object = nullptr;
    TLink<GrLightSlot> link;
};

struct GrLightSlotTable {
    GrLightSlot slots[GrLightSlotCount];
    TList<GrLightSlot> order{&GrLightSlot::link};  // least recently assigned first
};

void GrLightSlotTableInit(GrLightSlotTable* table);
// The slot given to the object, or 32 when every slot is excluded by the mask.
uint32_t GrLightSlotAssign(GrLightSlotTable* table, uint32_t exclusionMask, uint32_t wanted, const void* object);
// Empties the most recently assigned slots back to the first empty one.
void GrLightSlotClearRecent(GrLightSlotTable* table);
// Empties the slot if it names the object and makes it the least recently assigned.
void GrLightSlotRelease(GrLightSlotTable* table, uint32_t slot, const void* object);
// When the slot names the object: makes it the most recent and answers true.
bool GrLightSlotTouch(GrLightSlotTable* table, uint32_t slot, const void* object);
