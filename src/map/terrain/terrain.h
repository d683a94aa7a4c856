// The terrain of a map: a height field of 96-unit cells in 32 x 32-cell chunks
// with its per-cell layers, chunk table, task queues, texturing and update records.
// TrnCreate makes a flat terrain for a map rectangle, TrnImport reads the Bloated
// data chunk, TrnDataBloat turns the Stripped chunk into the Bloated one,
// TrnDestroy frees a terrain. Game thread only; the map owns the terrain.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/host/mapops.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trntasks.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trnupdate.h"

struct MsProgress;

constexpr uint32_t TrnMagic = 0x87821134;
constexpr uint32_t TrnVersion = 17;
constexpr uint32_t TrnMaxCells = 16777216;

constexpr uint32_t TrnFlagFlatGround = 0x01;
constexpr uint32_t TrnFlagShiny = 0x08;
constexpr uint32_t TrnFlagVariant = 0x20;

struct Terrain {
    uint32_t state = 0;
    uint32_t width = 0, height = 0;
    uint32_t chunksX = 0, chunksY = 0;
    uint32_t flags = 0;
    float rect[4] = {};  // x0, y0, x1, y1
    TrnLayers layers;
    uint32_t debugGrid = 0;
    TrnChunkTable chunks;
    TrnTaskQueues tasks;
    TrnTex tex;
    TrnUpdate update;
};

Terrain* TrnCreate(const MapRect& rect, uint32_t flags);
void TrnDestroy(Terrain* t);
// Names: wide strings one after the other, each ended by 0, the list by an empty one.
Terrain* TrnImport(const MapRect& rect, uint32_t flags, uint32_t size, const void* data, const char16_t* names,
                   MsProgress* progress);
bool TrnDataBloat(const MapRect& rect, uint32_t size, const void* data, MsProgress* progress, TArray<uint8_t>* out);

// Makes the record with width x height cells: every part constructed, all layers
// zero. Shared by create and import.
Terrain* TrnAllocate(const MapRect& rect, uint32_t flags, uint32_t width, uint32_t height);
