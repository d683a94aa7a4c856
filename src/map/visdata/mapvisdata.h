// The vis-data component: precomputed horizon heights per terrain chunk for the
// visibility grids, read from its chunk ("VISD", version 0) and applied to one chunk's
// 256 (min, max) height pairs at a time. Records are run-length coded; every offset,
// run and end of data is bounded (a bad record is logged and left alone). Game thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/host/mapops.h"

struct MapVisData {
    uint32_t across, down;
    float margin;
    TArray<uint8_t> data;
};

constexpr uint32_t MapVisSamples = 256;
constexpr uint32_t MapVisNone = 0xFFFFFFFFu;

// Null for a short or foreign chunk, or a rectangle of more than 65536 chunks a side.
MapVisData* MapVisDataRead(const MapRect& rect, uint32_t size, const void* data);
// heights: 256 (min, max) pairs; a decoded sample lowers the min to its height.
void MapVisDataApply(const MapVisData* vis, uint32_t x, uint32_t y, float heights[2 * MapVisSamples]);
void MapVisDataDestroy(MapVisData* vis);
