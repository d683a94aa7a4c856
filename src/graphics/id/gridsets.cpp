/*
 * Keeps bit sets of ids for each device and turns them into commands in that device's buffers.
 * DdiMarkResident records what a back end holds; GrIdRelease and GrIdTextureDirtyRect walk the
 * devices and write only to those whose bit is set. Wanted textures gather through GrIdWant until
 * a submission emits and then clears them. The epoch tells callers when their earlier marks are
 * gone.
 */
#include "graphics/id/gridsets.h"

#include <cstring>

#include "base/containers/array.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/id/grid.h"

namespace {

using BitSet = TArray<uint32_t>;
static_assert(BitSet::kDefaultStep == 64);

struct DeviceSets {
    // The default growth step of a word array is 64 words.
    BitSet resident[GrIdTypeCount];
    BitSet wanted;
};

// Indexed by device id; record 0 stays unused.
TArray<DeviceSets> g_devices{1};
// Types any device ever marked: releases of other types need no walk.
bool g_typeMarked[GrIdTypeCount];

// Makes the record on first use. Growing the array may move the records, so the pointer is good
// only until the next growth.
DeviceSets* Sets(uint32_t deviceId) {
    if (g_devices.Count() < deviceId + 1) g_devices.SetCount(deviceId + 1, false);
    return g_devices.At(deviceId);
}

void SetBit(BitSet* set, uint32_t id) {
    set->SetCount(id / 32 + 1, true);
    (*set)[id / 32] |= 1u << (id % 32);
}

// Id 70 is bit 6 of word 2; a set of fewer than three words answers false.
bool TestBit(const BitSet& set, uint32_t id) { return id / 32 < set.Count() && (set[id / 32] >> (id % 32)) & 1; }

}  // namespace

uint32_t g_grIdWantedEpoch = 1;

void DdiMarkResident(uint32_t deviceId, uint32_t type, uint32_t id) {
    ED_ASSERT(type < GrIdTypeCount);
    SetBit(&Sets(deviceId)->resident[type], id);
    g_typeMarked[type] = true;
}

void GrIdRelease(uint32_t type, uint32_t id) {
    ED_ASSERT(type < GrIdTypeCount);
    if (!g_typeMarked[type]) return;
    // With four records this visits devices 3, 2 and 1, leaving out record 0; with none the loop
    // ends at once.
    for (uint32_t device = g_devices.Count(); device-- > 1;) {
        BitSet& set = g_devices[device].resident[type];
        if (!TestBit(set, id)) continue;
        // The id may soon name another object, which this device does not hold until it is marked
        // again.
        set[id / 32] &= ~(1u << (id % 32));
        auto* cmd = static_cast<DdiReleaseResourceCmd*>(GrDevAllocCommand(device, 0, sizeof(DdiReleaseResourceCmd)));
        cmd->header.code = DdiCmdReleaseResource;
        cmd->type = type;
        cmd->id = id;
    }
}

void GrIdWant(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, float weight) {
    ED_ASSERT(weight >= 0);  // also refuses not-a-number
    BitSet& wanted = Sets(deviceId)->wanted;
    for (uint32_t i = 0; i < count; ++i) {
        // An id of -1 would otherwise grow the set to 134217728 words.
        if (ids[i] == GrIdNone) continue;
        // Three entries with mask 5 mark ids[0] and ids[2]. From 32 entries on the mask is
        // ignored, which also keeps the shift below 32.
        if (count < 32 && !((mask >> i) & 1)) continue;
        const uint32_t word = ids[i] / 32;
        if (word >= wanted.Count()) wanted.SetCount(word + 1, true);
        wanted.Data()[word] |= 1u << (ids[i] % 32);
    }
}

void GrIdEmitWanted(uint32_t deviceId) {
    if (deviceId >= g_devices.Count()) return;
    const BitSet& wanted = g_devices[deviceId].wanted;
    if (wanted.Empty()) return;
    // The words follow the command struct directly: three words add 12 bytes.
    const uint32_t bytes = sizeof(DdiPreloadTexturesCmd) + 4 * wanted.Count();
    auto* cmd = static_cast<DdiPreloadTexturesCmd*>(GrDevAllocCommand(deviceId, 1, bytes));
    cmd->header.code = DdiCmdPreloadTextures;
    cmd->wordCount = wanted.Count();
    memcpy(cmd + 1, wanted.Data(), 4 * wanted.Count());
}

void GrIdClearWanted(uint32_t deviceId) {
    if (deviceId >= g_devices.Count()) return;
    BitSet& wanted = g_devices[deviceId].wanted;
    // The word count stays, so every later submission carries the (empty) set.
    for (uint32_t& word : wanted) word = 0;
    // Callers that remember the old epoch now know to mark their ids again.
    ++g_grIdWantedEpoch;
}


void GrIdTextureDirtyRect(uint32_t textureId, const int32_t rect[4]) {
    if (!g_typeMarked[GrIdTypeTexture] || g_devices.Count() < 2) return;
    // Unlike a release, this leaves the bit set: the device still holds its copy.
    for (uint32_t device = g_devices.Count(); device-- > 1;) {
        if (!TestBit(g_devices[device].resident[GrIdTypeTexture], textureId)) continue;
        auto* cmd = static_cast<DdiTextureDirtyRectCmd*>(GrDevAllocCommand(device, 1, sizeof(DdiTextureDirtyRectCmd)));
        cmd->header.code = DdiCmdTextureDirtyRect;
        cmd->textureId = textureId;
        memcpy(cmd->rect, rect, sizeof cmd->rect);
    }
}

void GrIdDeviceDestroyed(uint32_t deviceId) {
    if (deviceId >= g_devices.Count()) return;
    DeviceSets& sets = g_devices[deviceId];
    // The record itself stays, but with no bits left later releases queue nothing for this device.
    for (BitSet& set : sets.resident) set.SetCapacity(0, 0);
    sets.wanted.SetCapacity(0, 0);
    ++g_grIdWantedEpoch;
}
