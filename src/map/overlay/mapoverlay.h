// Map overlays: textured decals laid on the current map's ground (selection rings,
// shadows, area markers), a disc or a rotated rectangle at a path position, following
// the terrain or a prop's collision surface. Each texture layer can pulse its
// opacity, pulse its scale and spin. Callers hold them through HMapOverlay handles
// (type "HMapOverlay", key 'ovrl'); closing the handle releases the overlay. The
// operations that make an overlay need a current map. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"
#include "map/overlay/mapoverlaylist.h"

struct Map;
using HMapOverlay = Handle;
constexpr uint32_t MapOverlayAccess = HandleKey("ovrl");  // 0x6F76726C

// Relative to the overlay's position: {minX, minY, maxX, maxY}.
struct MapOverlayRect {
    float minX, minY, maxX, maxY;
};
struct MapOverlayVertex {
    uint32_t layer;
    uint32_t param;  // 0..6
    float value;
};

// The ground under an overlay on a prop's path plane: the prop's collision surface
// around `at` within the radius, built with the geometry hash (neutral: no prop
// geometry, so such an overlay draws nothing).
struct MapOverlayOps {
    void (*propGeoset)(const PathPosition& p, float radius, Handle* geoset, uint32_t* hash, bool* changed);
};
// Null restores the neutral table; the table must outlive its use.
void MapOverlaySetOps(const MapOverlayOps* ops);

HMapOverlay MapOverlayCreate(uint32_t count, const Handle* textures, float radius, const uint32_t* layerFlags);
HMapOverlay MapOverlayCreateRect(const MapOverlayRect& rect, uint32_t count, const Handle* textures,
                                 const uint32_t* layerFlags);
Handle MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layer);
// colour: 0xAARRGGBB.
void MapOverlaySetColor(HMapOverlay overlay, uint32_t color);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
void MapOverlaySetVertex(HMapOverlay overlay, uint32_t count, const MapOverlayVertex* records);
void MapOverlayUpdate(HMapOverlay overlay, const PathPosition& position, float sa, float ca);
void MapOverlaySetScale(HMapOverlay overlay, float s);
void MapOverlaySetRadius(HMapOverlay overlay, float r);
void MapOverlaySetRect(HMapOverlay overlay, const MapOverlayRect& rect);
uint32_t MapOverlayAttach(HMapOverlay overlay, uint32_t layer, Handle texture);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
void MapOverlayRenderAll(MapOverlayList* list, Map* map, float step, TArray<void*>* models);
void MapOverlayMarkViewChanged(Map* map);

// The overlay behind a handle (tests and the map's own code).
CMapOverlay* MapOverlayGet(HMapOverlay overlay);
// Whether the layers' pulse parameters agree (what MapOverlaySetVertex asserts).
bool MapOverlayLayersValid(const MapOverlayLayer* layers, uint32_t count);
// The rectangle's four corners in the drawing order for a rotation and position.
void MapOverlayCorners(const float rect[4], float sa, float ca, float px, float py, Vec2 out[4]);
// The pulsed alpha of a layer at list time t, and its scale multiplier.
uint8_t MapOverlayPulsedAlpha(const MapOverlayLayer& layer, double t, uint8_t alpha);
float MapOverlayPulsedScale(const MapOverlayLayer& layer, double t);
