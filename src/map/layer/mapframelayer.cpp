/*
 * Passes the map's per-frame calls on to its shore and sound components through one table of
 * functions, which starts out as stubs that do nothing. Each forwarding call looks up the
 * component in the map first and returns when the slot is null, so an installed function gets a
 * non-null component. The view step gives the shore the water's level and the environment's light,
 * and the render step asks it for models.
 */
#include "map/layer/mapframelayer.h"

#include "map/data/maprecord.h"
#include "map/env/envmap.h"
#include "map/env/environment.h"
#include "map/host/mapops_internal.h"
#include "map/water/watermap.h"
#include "map/water/water.h"

namespace {

void FrlNoSoundUpdate(void*, const Vec3&) {}
void FrlNoSoundEnable(void*, bool, bool) {}
void FrlNoShoreView(void*, const Vec3&, float, float) {}
void FrlNoShoreLight(void*, const Vec3&, uint32_t, float, uint32_t, float) {}
uint32_t FrlNoShoreModels(void*, TArray<void*>*) { return 0; }

constexpr MapFrameLayerOps kFrlNeutral = {&FrlNoSoundUpdate, &FrlNoSoundEnable, &FrlNoShoreView, &FrlNoShoreLight,
                                          &FrlNoShoreModels};
MapFrameLayerOps g_frlOps = kFrlNeutral;

// Only r, g and b are read and the alpha is forced to opaque: r 255, g 128, b 0 gives 0xFFFF8000.
uint32_t FrlArgb(EnvColor c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

// Resets to the neutral table first, so nothing of an earlier installation survives a null
// argument.
void MapSetFrameLayerOps(const MapFrameLayerOps* ops) {
    g_frlOps = kFrlNeutral;
    if (!ops) return;
    MapTakeOp(&g_frlOps.soundUpdate, ops->soundUpdate, kFrlNeutral.soundUpdate);
    MapTakeOp(&g_frlOps.soundEnable, ops->soundEnable, kFrlNeutral.soundEnable);
    MapTakeOp(&g_frlOps.shoreUpdateView, ops->shoreUpdateView, kFrlNeutral.shoreUpdateView);
    MapTakeOp(&g_frlOps.shoreSetLight, ops->shoreSetLight, kFrlNeutral.shoreSetLight);
    MapTakeOp(&g_frlOps.shoreCollect, ops->shoreCollect, kFrlNeutral.shoreCollect);
}

const MapFrameLayerOps& MapFrameLayer() { return g_frlOps; }

void MapFrameLayersSound(Map* map, const Vec3& target) {
    if (void* sound = map->components[MapCompSound]) g_frlOps.soundUpdate(sound, target);
}

// A map without water passes level 0; without an environment the light call is skipped.
void MapFrameLayersView(Map* map, const Vec3& eye, float step) {
    void* shore = map->components[MapCompShore];
    if (!shore) return;
    const MapWater* water = WaterOfMap(map);
    g_frlOps.shoreUpdateView(shore, eye, step, water ? WaterGetLevel(water) : 0.0f);
    if (const Environment* env = EnvOfMap(map)) {
        const EnvLightGroup light = EnvGetLight(env);
        g_frlOps.shoreSetLight(shore, EnvGetSunDirection(env), FrlArgb(light.sun), light.sunIntensity,
                               FrlArgb(light.ambient), light.ambientIntensity);
    }
}

void MapFrameLayersRender(Map* map, TArray<void*>* models) {
    if (!(map->mapFlags & MapFlagWaterVisible)) return;
    if (void* shore = map->components[MapCompShore]) g_frlOps.shoreCollect(shore, models);
}

// Only the first switch follows the freeze: frozen passes (false, true), thawed (true, true).
void MapFrameLayersFreeze(Map* map, bool frozen) {
    if (void* sound = map->components[MapCompSound]) g_frlOps.soundEnable(sound, !frozen, true);
}
