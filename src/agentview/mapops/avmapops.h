// What the agent views ask of the current map: its rectangle, the ground under a
// point, the visibility grids of the visible-cell pass and the water level. The map
// installs the table; until then, and for members it leaves null, the neutral map
// holds: a square of 98304 units around the origin, flat ground at altitude 0 with
// the normal straight up (0, 0, -1), every cell visible and water at 0. Game thread.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "game/host/mapops.h"

struct AvMapOps {
    // MapGetRect: false when no map is current.
    bool (*rect)(MapRect* out);
    // MapQueryAltitude: the ground at a position within a radius; false when none.
    bool (*altitude)(const PathPosition& at, float radius, float* altitude, Vec3* normal);
    // MapVisGetBits: the visibility grid of a layer (0 or 1) at a level, in the
    // partition's grid layout; null when the map has none.
    const uint32_t* (*visBits)(uint32_t layer, uint32_t level);
    // MapGetWaterLevel.
    float (*waterLevel)();
};

// Null restores the neutral map. The table must outlive its use.
void AvSetMapOps(const AvMapOps* ops);
const AvMapOps& AvMap();
