/*
 * Connects the water to the map's component registry, the environment's host table and the map's
 * two drawing passes. Waters made through the registry row are recorded in one process-wide set,
 * and the environment callbacks and drawing passes touch a component only if it is in that set.
 * The reflection pass draws the mirrored scene into the water's target; the append pass adds the
 * sky and the disc to the caller's model list.
 */
#include "map/water/watermap.h"

#include <unordered_set>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "graphics/device/grdev.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/mapregistry.h"
#include "map/env/envhost.h"
#include "map/env/envmap.h"
#include "map/env/environment.h"
#include "map/terrain/mapterrain.h"
#include "map/water/water.h"

namespace {

std::unordered_set<const void*>& WaterOurs() {
    static std::unordered_set<const void*> made;
    return made;
}

void WaterHold(Map* map, MapWater* water) {
    if (void* old = map->components[MapCompWater]) {
        // Erasing drops the record and tells the kinds apart: a recorded water goes to
        // WaterDestroy, another block to MemFree. The water passed in must not be the one already
        // held, or it would be stored after being freed.
        if (WaterOurs().erase(old)) WaterDestroy(static_cast<MapWater*>(old));
        else MemFree(old);
    }
    map->components[MapCompWater] = water;
    if (water) WaterOurs().insert(water);
}

void WaterRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { WaterHold(map, WaterCreate()); }
void WaterRowDestroy(uint32_t, Map* map) { WaterHold(map, nullptr); }
bool WaterRowImport(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
                    MsProgress*, Map* map) {
    WaterHold(map, WaterImport(size, data, deps));
    return true;
}
const MapComponentRow kWaterRow{&WaterRowCreate, &WaterRowDestroy, &WaterRowImport, nullptr, nullptr, nullptr};

// The environment hands the water over as an opaque pointer; only ours are touched.
MapWater* WtrMapOurs(void* water) { return WaterOurs().count(water) ? static_cast<MapWater*>(water) : nullptr; }
void WtrMapSetColor(void* water, const char16_t* name) {
    if (MapWater* w = WtrMapOurs(water)) WaterSetColorTexture(w, name);
}
void WtrMapSetBump(void* water, const char16_t* name) {
    if (MapWater* w = WtrMapOurs(water)) WaterSetBumpTexture(w, name);
}
uint32_t WtrMapUpdate(void* water, const Vec3& focus, float seconds, const Vec3& sun, EnvColor specular,
                const EnvWaterParams& params) {
    MapWater* w = WtrMapOurs(water);
    return w && WaterUpdate(w, focus, seconds, sun, specular, params) ? 1 : 0;
}

// The environment's table is shared: only its water members change.
EnvHostOps g_wtrMapEnvOps;
void WtrMapSetEnvMembers(bool on) {
    // Starts from the table now in force, so members set by others survive.
    g_wtrMapEnvOps = EnvHost();
    g_wtrMapEnvOps.waterSetColorTexture = on ? &WtrMapSetColor : nullptr;
    g_wtrMapEnvOps.waterSetBumpTexture = on ? &WtrMapSetBump : nullptr;
    g_wtrMapEnvOps.waterUpdate = on ? &WtrMapUpdate : nullptr;
    EnvSetHostOps(&g_wtrMapEnvOps);
}

// The view from `eye` towards `target`, its origin moved under the eye in x and y.
void WtrMapLoadCentredView(const Vec3& eye, const Vec3& target) {
    // Eye (5000, 3000, -400) with target (5100, 3000, -300) becomes (0, 0, -400) and (100, 0,
    // -300): the direction is the same, but the disc, built around 0, 0, lands under the eye.
    const Vec3 up{0, 0, -1}, localEye{0, 0, eye.z}, localTarget{target.x - eye.x, target.y - eye.y, target.z};
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &localEye, &localTarget, &up);
}

}  // namespace

void WaterInstallRows() {
    MapRegistrySetRow(MapCompWater, &kWaterRow);
    WtrMapSetEnvMembers(true);
}

void WaterRemoveRows() {
    MapRegistrySetRow(MapCompWater, nullptr);
    WtrMapSetEnvMembers(false);
}

MapWater* WaterOfMap(const Map* map) {
    void* c = map ? map->components[MapCompWater] : nullptr;
    return c ? WtrMapOurs(c) : nullptr;
}

void WaterMapRenderReflection(Map* map, uint32_t count, void* const* models) {
    ED_ASSERT(map);
    MapWater* water = WaterOfMap(map);
    Environment* env = EnvOfMap(map);
    if (!water || !env || !(map->mapFlags & MapFlagWaterVisible) || !EnvIsReflectionNeeded(env)) return;
    // The map's list is scratch space here, emptied again at the end; leftovers would be drawn
    // into the reflection.
    ED_ASSERT_MSG(map->models.Empty(), "MapRenderShadowPass: model list not empty");
    const uint32_t flags = env->current.water.flags;
    const uint32_t detail = MapGetOption(MapOptReflection);
    const float w = water->surface;
    // Mirrored about the surface: with w at -100, an eye at z -500 (400 above) moves to 300 (400
    // below).
    const Vec3 eye{map->lastEye.x, map->lastEye.y, 2 * w - map->lastEye.z},
        target{map->lastTarget.x, map->lastTarget.y, 2 * w - map->lastTarget.z}, up{0, 0, -1};
    GrTransPush(GrTransView);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &eye, &target, &up);
    // The caller's models join at detail 3 regardless of flags, at 2 only with flag bit 0, and
    // never at 0 or 1.
    if (detail > 1 && count > 0 && ((flags & 1u) || detail == 3))
        for (uint32_t i = 0; i < count; ++i) map->models.Add(models[i]);
    MapTerrainRenderReflection(map, detail, flags, &map->models);
    // These models need the mirrored map view, so they capture it before the sky's view replaces
    // it.
    for (void* m : map->models) GrModelCaptureView(static_cast<HGrModel>(m));
    // The sky is drawn around the mirrored eye.
    WtrMapLoadCentredView(eye, target);
    // Marks where the environment's models begin, so the ones captured above keep their view.
    const uint32_t first = map->models.Count();
    EnvRender(env, eye, &map->models);
    for (uint32_t i = first; i < map->models.Count(); ++i) GrModelCaptureView(static_cast<HGrModel>(map->models[i]));
    WaterRenderReflection(water, map->models.Count(), map->models.Data());
    map->models.Truncate(0);
    GrTransPop(GrTransView, 1);
}

void WaterMapAppend(Map* map, TArray<void*>* models) {
    ED_ASSERT(map && models);
    GrTransPush(GrTransView);
    WtrMapLoadCentredView(map->lastEye, map->lastTarget);
    // Entries the caller already had are left out of the capture below.
    const uint32_t first = models->Count();
    EnvMapRender(map, map->lastEye, models);
    MapWater* water = WaterOfMap(map);
    if (water && (map->mapFlags & MapFlagWaterVisible)) {
        water->origin = {map->lastEye.x, map->lastEye.y};
        water->eye = map->lastEye;
        // Must run while the centred view is current and after origin and eye are set, since the
        // stage transforms belong to this view.
        WaterApplyView(water);
        WaterAppendModel(water, models);
    }
    // Views are captured on a live device only (drawing needs one anyway).
    if (GrDevExists() && GrDevCount() != 0)
        for (uint32_t i = first; i < models->Count(); ++i) GrModelCaptureView(static_cast<HGrModel>((*models)[i]));
    GrTransPop(GrTransView, 1);
}
