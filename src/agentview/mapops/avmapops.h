// What the agent views ask of the current map: its rectangle, the ground under a
// point, the visibility grids of the visible-cell pass, the water level, the light
// and sun, the surface kind and the ground overlays. The map installs the table;
// until then, and for members it leaves null, the neutral map holds: a square of
// 98304 units around the origin, flat ground at altitude 0 with the normal straight
// up (0, 0, -1), surface 4, every cell visible, water at 0, a sun 60 degrees high in
// a grey light, and no overlays (creating one gives null). Game thread.
#pragma once
#include <cstdint>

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
    bool (*envParams)(uint32_t kind, void* out);
    // MapGetSurfaceType: a multiple of 4.
    uint32_t (*surfaceType)(const PathPosition& at);
    // MapGetTerrainNormal: (0, 0, -1) on prop planes.
    Vec3 (*terrainNormal)(const PathPosition& at);
    // Ground overlays: MapOverlayCreate (circular), MapOverlayCreateRect, their
    // setters, MapOverlayUpdate (placed at {x, y, plane} facing a direction) and the
    // close that removes one. Colours are bytes blue, green, red, alpha.
    HMapOverlay (*overlayCreate)(uint32_t count, const HGrTexture* textures, float radius, uint32_t layer);
    HMapOverlay (*overlayCreateRect)(const float rect[4], uint32_t count, const HGrTexture* textures,
                                     uint32_t layer);
    void (*overlaySetRadius)(HMapOverlay overlay, float radius);
    void (*overlaySetRect)(HMapOverlay overlay, const float rect[4]);
    void (*overlaySetColor)(HMapOverlay overlay, const uint8_t colour[4]);
    void (*overlayAttach)(HMapOverlay overlay, uint32_t stage, HGrTexture texture);
    void (*overlayUpdate)(HMapOverlay overlay, const PathPosition& at, const Vec2& facing);
    void (*overlayClose)(HMapOverlay overlay);
};

// Null restores the neutral map. The table must outlive its use.
void AvSetMapOps(const AvMapOps* ops);
const AvMapOps& AvMap();
