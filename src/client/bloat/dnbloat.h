// Expanding received files: recognises a downloaded file's type from its first bytes
// and hands textures, maps, models and terrain textures to the subsystem that builds
// their expanded form. Those subsystems register their expanders here when they land;
// until then such a file is stored as received (logged once per type). Thread-safe:
// registration is meant for start-up; expansion runs on the caller's thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

enum DnBloatType : uint32_t {
    DnBloatNone = 0,            // anything else, also data under 4 bytes
    DnBloatTexture = 1,         // "ATEX" outside a chunk file
    DnBloatServerMap = 2,       // chunk file of type 1: never meant for the client
    DnBloatMapData = 3,         // chunk file of type 3: expanded on the game thread
    DnBloatModel = 4,           // chunk file of type 2
    DnBloatModel5 = 5,          // chunk file of type 5
    DnBloatTerrainTexture = 6,  // "ATTX" outside a chunk file
    DnBloatChunk8 = 7,          // chunk file of type 8
    DnBloatBadChunk = 8,        // chunk file of type 4, 6 or 7: not expected from a server
};
constexpr uint32_t DnBloatTypeCount = 9;

// Kind bits of the received-file store.
constexpr uint32_t DnKindGameThread = 1u << 0;
constexpr uint32_t DnKindDeferrable = 1u << 1;

// An expander: fills `expanded` (or writes into the archive itself, as maps do) and
// returns false on failure. With a context slot it may start asynchronous work and
// leave a nonzero context there; it is then called again until it clears it.
using DnBloatExpander = bool (*)(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>* expanded,
                                 void** context);
// Types 1, 3, 4, 5 and 6 take expanders; null removes one.
void DnBloatRegister(uint32_t type, DnBloatExpander expander);

uint32_t DnBloatGetType(uint32_t size, const void* data);
// DnKindGameThread | DnKindDeferrable for map data, else 0.
uint32_t DnBloatKind(uint32_t size, const void* data);

// Clears *failed, then expands. A server map or an unexpected chunk file is refused
// (logged, *failed set). While *context stays nonzero the expansion is still running.
// An expanded buffer that does not begin with the source is logged and kept.
void DnBloatFile(uint32_t fileId, uint32_t size, const void* data, bool* failed, TArray<uint8_t>* expanded,
                 void** context);
