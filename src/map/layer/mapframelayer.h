// The map layers a layer above builds and the map's per-frame calls reach: the shore
// (view update, light, its models in the render) and the map sounds (update with the
// view's target, the freeze and thaw switches). One table that layer installs; members
// left null do nothing, so without it a map has no surf and no ambient sound. Each
// receives the component the map holds. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"

struct Map;

struct MapFrameLayerOps {
    void (*soundUpdate)(void* sound, const Vec3& listener);
    void (*soundEnable)(void* sound, bool exclusiveOn, bool blendedOn);
    void (*shoreUpdateView)(void* shore, const Vec3& eye, float step, float waterLevel);
    // Colours as 0xAARRGGBB.
    void (*shoreSetLight)(void* shore, const Vec3& sunDirection, uint32_t diffuse, float diffuseIntensity,
                          uint32_t ambient, float ambientIntensity);
    uint32_t (*shoreCollect)(void* shore, TArray<void*>* models);
};

// Null restores the neutral table; the table must outlive its use.
void MapSetFrameLayerOps(const MapFrameLayerOps* ops);
const MapFrameLayerOps& MapFrameLayer();

// The map core's calls: the sounds at the start of the view update, the shore after
// the terrain's view step (with the water's level and the environment's light), the
// shore's models in the render when the water is in view, and the freeze switches.
void MapFrameLayersSound(Map* map, const Vec3& target);
void MapFrameLayersView(Map* map, const Vec3& eye, float step);
void MapFrameLayersRender(Map* map, TArray<void*>* models);
void MapFrameLayersFreeze(Map* map, bool frozen);
