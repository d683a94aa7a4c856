// The environment component (map component 9): default settings and region
// settings placed on the map, blended every frame at the focus into the current
// settings, which drive the device fog and haze, post-processing, the models' wind,
// the lights, the sky, the cloud layers and the water. Tagged settings can be copied
// at run time (EnvFade); a fireworks show swaps in night settings. One per loaded
// map, owned by it; game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/geom/math.h"
#include "base/geom/grid_polygon.h"
#include "base/geom/partition.h"
#include "game/host/mapops.h"
#include "map/env/envcloud.h"
#include "map/env/envlight.h"
#include "map/env/envsettings.h"
#include "map/env/envsky.h"

struct EnvTag {
    uint32_t tag;
    uint32_t region;  // 0xFFFFFFFF: the default settings
    uint32_t flags;   // bit 0: a fade source only, left out of the blend
    THashLink<EnvTag> link;
};
constexpr uint32_t EnvTagDefault = 0xFFFFFFFFu;

struct EnvRegion {
    EnvSettings s;
    int32_t index = -1;
    PartitionEntry entry;
    EnvTag* tag = nullptr;
    TArray<Vec2> polygon{32};
};

constexpr float EnvDomeRadius = 33941.0f;

struct Environment {
    EnvCloudLayers clouds;
    void* show = nullptr;
    EnvLight lights;
    EnvSky sky;
    EnvSettings current{};
    uint32_t reflectionNeeded = 0;
    float fogScaleApplied = 0;
    Vec3 windDirection{1, 0, 0};
    EnvRegion defaults;
    TArray<EnvRegion*> regions;
    EnvSettings saved{};
    bool showRunning = false;  // night settings applied (with or without a show object)
    Partition partition;
    THash<EnvTag> tags;
    MapRect rect{};
    void* water = nullptr;

    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

Environment* EnvCreate(const MapRect& rect);
// The chunk's bytes and the dependency names (consecutive wide strings ended by an
// empty one, or null); null when the chunk is refused.
Environment* EnvImport(uint32_t size, const void* data, const char16_t* deps, const MapRect& rect, void* terrain,
                       void* water);
// Reads the chunk without activating (null when refused, logged at level 2).
Environment* EnvReadData(uint32_t size, const void* data, const char16_t* deps);
void EnvActivate(Environment* env, const MapRect& rect, void* terrain, void* water);
void EnvDestroy(Environment* env);

void EnvUpdate(Environment* env, void* water, float seconds, const Vec3& focus, const Vec3& direction);
void EnvRender(Environment* env, const Vec3& eye, TArray<void*>* models);
void EnvFade(Environment* env, uint32_t destination, uint32_t source, float seconds);
void EnvFireworksStart(Environment* env, const char16_t* const names[6], int32_t variant);
void EnvFireworksStop(Environment* env);

EnvLightGroup EnvGetLight(const Environment* env);
Vec3 EnvGetSunDirection(const Environment* env);
EnvColor EnvGetFogColor(const Environment* env);
float EnvGetWaterBase(const Environment* env);
uint32_t EnvGetWaterKind(const Environment* env);
float EnvGetDrawDistance(const Environment* env);
float EnvGetWindSway(const Environment* env);
uint32_t EnvIsReflectionNeeded(const Environment* env);
void EnvSetFogScale(float scale);
float EnvGetFogScale();
void EnvSelectLightZone(Environment* env, uint32_t selector);

// Whether a region applies at a point and with which weight.
bool EnvRegionWeight(const EnvRegion& region, Vec2 point, float* weight);
// Numbers the regions in array order and places them in the partition.
void EnvPlaceRegions(Environment* env);
// The tag record of a tag number, or null.
EnvTag* EnvFindTag(const Environment* env, uint32_t tag);
// Makes a tag record (the caller links it to its settings).
EnvTag* EnvAddTag(Environment* env, uint32_t tag, uint32_t region, uint32_t flags);
