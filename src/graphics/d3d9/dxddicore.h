// What both back ends' entries share: a table of device records per back end, the
// rule that one thread makes every call (until the table empties), the walk over a
// command block, and the commands that manage the table (CreateDevice, DestroyDevice,
// EnumAdapter, EnumDisplayMode). Each back end executes the other commands itself.
// Game thread only.
#pragma once
#include <cstdint>
#include <thread>

#include "base/containers/array.h"

struct Dx9Device;

struct DxDdiTable {
    // A new record of the back end's kind, and its release.
    DxDdiTable(Dx9Device* (*make)(), void (*free)(Dx9Device*)) : makeRecord(make), freeRecord(free) {}
    Dx9Device* (*makeRecord)();
    void (*freeRecord)(Dx9Device* dev);
    TArray<Dx9Device*> devices{8};
    std::thread::id owner;
};

// One command at `cmd` for the device index, `remaining` bytes left in the block from
// it; *consumed may be set to a size other than the header's. A DdiResult.
using DxDdiExecute = uint32_t (*)(DxDdiTable* table, uint32_t index, const uint8_t* cmd, uint32_t remaining,
                                  uint32_t* consumed);

// The whole block, the table's own commands included; results 2 and 3 become 0 (the
// device recovers by itself).
uint32_t DxDdiRun(DxDdiTable* table, uint32_t index, uint32_t byteCount, const void* block, DxDdiExecute execute);
// ReleaseResource (payload +8 type, +12 id): geoset lists, graphs, materials and
// textures go to the device's later modules, types 9 and 10 to `releaseProgram` where
// the back end has one; any other type is fatal.
uint32_t DxDdiRelease(Dx9Device* dev, const uint8_t* cmd, void (*releaseProgram)(Dx9Device*, uint32_t, uint32_t));
Dx9Device* DxDdiDevice(const DxDdiTable* table, uint32_t index);
// For tests: frees every record without device teardown and forgets the owner.
void DxDdiRestart(DxDdiTable* table);

template <class T>
T DxDdiRead(const uint8_t* p, uint32_t offset) {
    T value;
    __builtin_memcpy(&value, p + offset, sizeof value);
    return value;
}
