// What the agent views ask of the current map: its rectangle, the ground under a
// point, the visibility grids of the visible-cell pass and the water level. The map
// installs the table; until then, and for members it leaves null, the neutral map
// holds: a square of 98304 units around the origin, flat ground at altitude 0 with
// the normal straight up (0, 0, -1), every cell visible and water at 0. Game thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"

using HMapOverlay = Handle;
using HGrTexture = Handle;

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
    // MapIntersectTerrain: limits the distance to the terrain hit along a unit
    // direction (neutral: the flat ground at altitude 0).
    void (*intersectTerrain)(const Vec3& origin, const Vec3& direction, float* distance) = nullptr;
    // MapQueryTerrainLine: samples {x, y, height} from one point to another, at least
    // one on success (neutral: the two ends, at height 0).
    bool (*terrainLine)(const Vec2& from, const Vec2& to, TArray<Vec3>* samples) = nullptr;
    // Map overlays (neutral: none is made, so the calls below never meet one). A
    // circular overlay of count textures, each with its layer value.
    HMapOverlay (*overlayCreate)(uint32_t count, const HGrTexture* textures, const uint32_t* layers, float radius) = nullptr;
    void (*overlaySetVertex)(HMapOverlay overlay, uint32_t index, const float values[3]) = nullptr;
    void (*overlayUpdate)(HMapOverlay overlay, const PathPosition& at, const float facing[2]) = nullptr;
    void (*overlaySetColor)(HMapOverlay overlay, uint32_t argb) = nullptr;
};

// Null restores the neutral map. The table must outlive its use.
void AvSetMapOps(const AvMapOps* ops);
const AvMapOps& AvMap();
