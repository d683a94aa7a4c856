/*
 * Walks a block of variable-sized commands for one device index and routes each one: the four that
 * create, destroy or enumerate are handled here against the device table, the rest go to the back
 * end's execute function. The first call claims the table for its thread and grows it to hold the
 * index; destroying or enumerating trims it again, and an empty table gives up its owner. Records
 * come from and return to the table's own make and free functions, so this code does not need to
 * know their real type.
 */
#include "graphics/d3d9/dxddicore.h"

#include "base/core/edassert.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9later.h"

namespace {

// Only empty slots at the end are dropped, because a device's index is its position: [A, null, B,
// null] shrinks to three slots and B stays at 2.
void Trim(DxDdiTable* t) {
    while (!t->devices.Empty() && !*t->devices.Last()) t->devices.Truncate(t->devices.Count() - 1);
    // An empty table lets the next caller, from any thread, become the owner.
    if (t->devices.Empty()) t->owner = {};
}

// The slot must already exist, which DxDdiRun ensures before the walk. The callbacks are copied
// into one shared set before the device is created, so the latest creation's callbacks serve all
// devices.
uint32_t CreateDevice(DxDdiTable* t, uint32_t index, const uint8_t* p) {
    const auto* cmd = reinterpret_cast<const DdiCreateDeviceCmd*>(p);
    const DdiCallbacks* callbacks = DdiPtrGet<const DdiCallbacks>(cmd->callbacks);
    ED_ASSERT(callbacks);
    Dx9Callbacks() = *callbacks;
    if (Dx9Device* old = t->devices[index]) {
        // A record still in the slot is torn down, not leaked with its objects.
        Dx9DevDestroy(old);
        t->freeRecord(old);
    }
    Dx9Device* dev = t->makeRecord();
    dev->index = index;
    // The record enters the table before creation is attempted and stays there if that fails; a
    // later destroy or create on this index then cleans it up.
    t->devices[index] = dev;
    return Dx9DevCreate(dev, cmd->adapter);
}

// An empty slot counts as success. The slot is cleared before trimming, since Trim would otherwise
// see the freed record as live.
uint32_t DestroyDevice(DxDdiTable* t, uint32_t index) {
    Dx9Device* dev = t->devices[index];
    uint32_t result = DdiOk;
    if (dev) {
        result = Dx9DevDestroy(dev);
        t->freeRecord(dev);
    }
    t->devices[index] = nullptr;
    Trim(t);
    return result;
}

uint32_t TableCommand(DxDdiTable* t, uint32_t index, const uint8_t* p) {
    switch (DxDdiRead<uint32_t>(p, 4)) {
        case DdiCmdCreateDevice: return CreateDevice(t, index, p);
        case DdiCmdDestroyDevice: return DestroyDevice(t, index);
        case DdiCmdEnumAdapter: {
            const uint32_t result = Dx9EnumAdapter(reinterpret_cast<const DdiEnumAdapterCmd*>(p));
            // DxDdiRun has already grown the table and taken ownership for this index. Enumerating
            // before any device exists would otherwise tie the table to the calling thread.
            Trim(t);
            return result;
        }
        case DdiCmdEnumDisplayMode: return Dx9EnumDisplayMode(reinterpret_cast<const DdiEnumDisplayModeCmd*>(p));
        default: return DdiUnknownCode;
    }
}

}  // namespace

uint32_t DxDdiRelease(Dx9Device* dev, const uint8_t* p, void (*releaseProgram)(Dx9Device*, uint32_t, uint32_t)) {
    // GrIdType numbers.
    constexpr uint32_t kIndexList = 4, kVertexList = 5, kPerfGraph = 7, kMaterial = 8, kPixelProgram = 9,
                       kVertexProgram = 10, kTexture = 11;
    // The payload follows the 8-byte header of size and code.
    const uint32_t type = DxDdiRead<uint32_t>(p, 8), id = DxDdiRead<uint32_t>(p, 12);
    const Dx9LaterOps& later = Dx9Later(dev);
    switch (type) {
        case kIndexList:
        case kVertexList: later.releaseBuffer(dev, type, id); break;
        case kPerfGraph: later.releasePerfGraph(dev, id); break;
        case kMaterial: later.releaseMaterial(dev, id); break;
        case kTexture: later.releaseTexture(dev, id); break;
        case kPixelProgram:
        case kVertexProgram:
            ED_ASSERT(releaseProgram);
            releaseProgram(dev, type, id);
            break;
        default: ED_ASSERT(false);
    }
    return DdiOk;
}

uint32_t DxDdiRun(DxDdiTable* t, uint32_t index, uint32_t byteCount, const void* block, DxDdiExecute execute) {
    const std::thread::id self = std::this_thread::get_id();
    if (t->owner == std::thread::id{}) t->owner = self;
    ED_ASSERT(t->owner == self);
    // New slots must start as null, which CreateDevice and Trim rely on: index 2 in an empty table
    // gives three slots, none of them a device.
    if (index + 1 > t->devices.Count()) t->devices.SetCount(index + 1, true);
    // The x87 precision step has nothing to do on x86-64: SSE arithmetic is per type.
    uint32_t result = DdiOk;
    const auto* p = static_cast<const uint8_t*>(block);
    uint32_t remaining = byteCount;
    while (remaining) {
        // Starts as the size in the header; only the back end's execute can replace it.
        uint32_t consumed = DxDdiRead<uint32_t>(p, 0);
        switch (DxDdiRead<uint32_t>(p, 4)) {
            case DdiCmdCreateDevice:
            case DdiCmdDestroyDevice:
            case DdiCmdEnumAdapter:
            case DdiCmdEnumDisplayMode: result = TableCommand(t, index, p); break;
            default: result = execute(t, index, p, remaining, &consumed); break;
        }
        // A command smaller than its header would never advance.
        ED_ASSERT(consumed >= sizeof(DdiCmdHeader));
        // The walk goes on after a failure, and each command overwrites the result, so the caller
        // sees only the last command's outcome.
        if (result == DdiDeviceLost || result == DdiDriverError) result = DdiOk;
        // Also ends the walk when a command claims more than is left, which would make the
        // unsigned remainder wrap. A 40-byte block of 16 and 24 leaves 24 after the first and
        // stops at the second.
        if (consumed >= remaining) break;
        p += consumed;
        remaining -= consumed;
    }
    return result;
}

// Trimming can leave the table shorter than an index used earlier, so an index past the end means
// no device.
Dx9Device* DxDdiDevice(const DxDdiTable* t, uint32_t index) {
    return index < t->devices.Count() ? t->devices[index] : nullptr;
}

void DxDdiRestart(DxDdiTable* t) {
    for (Dx9Device* dev : t->devices)
        if (dev) t->freeRecord(dev);
    t->devices.Truncate(0);
    t->owner = {};
}
