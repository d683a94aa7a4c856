// What the agent views ask of the current map: its rectangle, the ground under a
// point, the visibility grids of the visible-cell pass, the water level, the light
// and sun, the surface kind and the ground overlays. The map installs the table;
// until then, and for members it leaves null, the neutral map holds: a square of
// 98304 units around the origin, flat ground at altitude 0 with the normal straight
// up (0, 0, -1), surface 4, every cell visible, water at 0 of kind 0, a sun 60 degrees high in
// a grey light, and no overlays (creating one gives null). Game thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"

using HMapOverlay = Handle;
using HGrTexture = Handle;

// MapGetEnvParams kind 0: the light the shadows darken by.
struct AvMapLight {
    uint8_t first[4];  // blue, green, red, alpha
    float offset;
    uint8_t second[4];  // blue, green, red, alpha
    float intensity;
    uint32_t unread;  // the record's last word, which the views do not read
};
static_assert(sizeof(AvMapLight) == 20);
// MapGetEnvParams kind 1, as far as the views read it: values[4] is the sun's
// elevation in radians.
struct AvMapEnvBlock {
    float values[5];
};
constexpr uint32_t AvMapEnvLight = 0, AvMapEnvBlockKind = 1;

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
    // MapGetEnvParams: out is an AvMapLight (kind 0) or an AvMapEnvBlock (kind 1);
    // false when the map has none.
    bool (*envParams)(uint32_t kind, void* out) = nullptr;
    // MapGetSurfaceType: a multiple of 4.
    uint32_t (*surfaceType)(const PathPosition& at) = nullptr;
    // MapGetTerrainNormal: (0, 0, -1) on prop planes.
    Vec3 (*terrainNormal)(const PathPosition& at) = nullptr;
    // MapIntersectTerrain: limits the distance to the terrain hit along a unit
    // direction (neutral: the flat ground at altitude 0).
    void (*intersectTerrain)(const Vec3& origin, const Vec3& direction, float* distance) = nullptr;
    // MapQueryTerrainLine: samples {x, y, height} from one point to another, at least
    // one on success (neutral: the two ends, at height 0).
    bool (*terrainLine)(const Vec2& from, const Vec2& to, TArray<Vec3>* samples) = nullptr;
    // Ground overlays (neutral: none is made, so the other calls never meet one):
    // MapOverlayCreate (a disc of count textures, each with its layer value),
    // MapOverlayCreateRect, their setters, MapOverlayUpdate (placed at {x, y, plane}
    // facing a direction) and the close that removes one. Colours are 0xAARRGGBB.
    HMapOverlay (*overlayCreate)(uint32_t count, const HGrTexture* textures, float radius,
                                 const uint32_t* layers) = nullptr;
    HMapOverlay (*overlayCreateRect)(const float rect[4], uint32_t count, const HGrTexture* textures,
                                     const uint32_t* layers) = nullptr;
    void (*overlaySetRadius)(HMapOverlay overlay, float radius) = nullptr;
    void (*overlaySetRect)(HMapOverlay overlay, const float rect[4]) = nullptr;
    void (*overlaySetColor)(HMapOverlay overlay, uint32_t argb) = nullptr;
    void (*overlaySetVertex)(HMapOverlay overlay, uint32_t index, const float values[3]) = nullptr;
    void (*overlayAttach)(HMapOverlay overlay, uint32_t stage, HGrTexture texture) = nullptr;
    void (*overlayUpdate)(HMapOverlay overlay, const PathPosition& at, const Vec2& facing) = nullptr;
    void (*overlayClose)(HMapOverlay overlay) = nullptr;
    // MapGetWaterKind: 0..3, choosing the splash and ripple of a character entering it.
    uint32_t (*waterKind)() = nullptr;
};

// Null restores the neutral map. The table must outlive its use.
void AvSetMapOps(const AvMapOps* ops);
const AvMapOps& AvMap();
// The neutral map's members, for tables that answer as it does while no map is loaded.
const AvMapOps& AvNeutralMapOps();
