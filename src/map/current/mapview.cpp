/*
 * Updates the current map for a camera, collects its models for drawing and keeps the view
 * options. MapUpdateView runs before MapRender, which uses the view counter and the water flag
 * that the update left in the map. MapRenderFrame does both for a single picture and then updates
 * again with the former camera. The options live outside the map, so they outlast a change of map
 * until MapResetOptions.
 */
#include <cmath>
#include <limits>

#include "base/core/edassert.h"
#include "map/current/map_internal.h"
#include "map/env/environment.h"
#include "map/env/envmap.h"
#include "map/host/mapengine.h"
#include "map/layer/mapframelayer.h"
#include "map/layer/maplayer.h"
#include "map/overlay/mapoverlay.h"
#include "map/terrain/mapterrain.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trntex.h"
#include "map/vis/mapvis.h"
#include "map/vis/mapvisdebug.h"
#include "map/water/watermap.h"
#include "map/zones/znlevels.h"
#include "map/zones/znrow.h"

namespace {

constexpr float kListenerReach = 360.0f;

struct Options {
    uint32_t renderMode = 0;
    uint32_t reflection = 2;
    uint32_t highDetail = 0;
    MapDetailState detail = {1.0f, 1, 1.0f};
};
Options g_options;

bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The ground cover's lighting program reads the sun and ambient light as constants;
// unset, they are zero and the cover draws fully transparent.
void MapViewSetLightConstants(const Environment* env) {
    if (!env) return;
    const EnvLightGroup light = EnvGetLight(env);
    const Vec3 sun = EnvGetSunDirection(env);
    const float direction[3] = {sun.x, sun.y, sun.z};
    TrnSetLightConstants(EnvColorArgb(light.sun), light.sunIntensity, EnvColorArgb(light.ambient),
                         light.ambientIntensity, direction, nullptr);
}

}  // namespace

uint32_t MapGetOption(uint32_t option) {
    ED_ASSERT(option <= MapOptTerrainDetail);
    if (option == MapOptRenderMode) return g_options.renderMode;
    if (option == MapOptReflection) return g_options.reflection;
    // The terrain's preference is the one in force.
    return static_cast<uint32_t>(TrnPrefsGet(2));
}

void MapSetOption(uint32_t option, uint32_t value) {
    switch (option) {
    case MapOptRenderMode: g_options.renderMode = value; return;
    case MapOptReflection:
        ED_ASSERT_MSG(value <= 3, "MapSetOption: reflection detail above 3");
        g_options.reflection = value;
        // The value is kept here for MapGetOption and also given to the terrain preferences.
        TrnPrefsSet(1, static_cast<int32_t>(value));
        return;
    case MapOptTerrainDetail:
        ED_ASSERT_MSG(value <= 4, "MapSetOption: terrain detail above 4");
        TrnPrefsSet(2, static_cast<int32_t>(value));
        // The current terrain redoes its chunks at the new detail at once.
        MapTerrainApplyPrefs(MapGetCurrent());
        return;
    case MapOptHighDetail: {
        // Other nonzero values count as 1, and setting the same state twice stops at the next
        // line. The engine calls below take steps of +1 and -1, so a repeated switch would
        // unbalance them.
        const uint32_t on = value ? 1 : 0;
        if (on == g_options.highDetail) return;
        g_options.highDetail = on;
        g_options.detail = on ? MapDetailState{1.8f, 2, 10.0f} : MapDetailState{1.0f, 1, 1.0f};
        MapTerrainSetHighDetail(on != 0);
        ZnSetDetailLevel(on ? 2 : 1);
        MapEngine().forceFullDetail(on ? 1 : -1);
        MapEngine().suspendImpostors(on ? 1 : -1);
        return;
    }
    default: return;
    }
}

MapDetailState MapGetDetailState() { return g_options.detail; }

void MapResetOptions() {
    // High detail is switched off through MapSetOption first, which takes back the engine's steps
    // and the terrain and zone levels. Clearing the struct alone would leave those raised.
    if (g_options.highDetail) MapSetOption(MapOptHighDetail, 0);
    g_options = Options{};
    TrnPrefsReset();
}

uint32_t MapUpdateView(const Vec3& eye, const Vec3& target, float step, const Vec3& up, Vec3* direction) {
    ED_ASSERT(direction);
    Map* map = MapCurrentChecked();
    ++map->viewCounter;
    MapFrameLayersSound(map, target);
    const Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    // When eye and target coincide, the direction becomes zero instead of a division by zero.
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    *direction = length > 0 ? Vec3{d.x / length, d.y / length, d.z / length} : Vec3{0, 0, 0};
    EnvMapUpdateView(map, target, step, *direction);
    // The still water's z; a map without an environment has no water to see.
    const Environment* env = EnvOfMap(map);
    const float water = env ? -EnvGetWaterBase(env) : std::numeric_limits<float>::infinity();
    // Taken before this update sets the flag at its end, so it tells whether an earlier update has
    // run.
    const bool ranBefore = map->viewFlags & MapViewRan;
    const MapVisResult vis = MapVisUpdate(eye.x, eye.y, eye.z, water);
    if (vis.waterVisible && env) map->mapFlags |= MapFlagWaterVisible;
    else map->mapFlags &= ~MapFlagWaterVisible;
    // The first update, or the first after MapRenderFrame clears the flag, fills the visible set.
    if (!(map->viewFlags & MapViewRan)) MapVisFillVisible();
    // The restore runs once per map, as its flag is not cleared here.
    if (!(map->viewFlags & MapViewRestored)) {
        MapEngine().devRestore();
        map->viewFlags |= MapViewRestored;
    }
    Vec3 listener = eye;
    if (!map->frozen && length > kListenerReach)
        listener = {target.x - kListenerReach * direction->x, target.y - kListenerReach * direction->y,
                    target.z - kListenerReach * direction->z};
    MapSound().setListener(listener, *direction);
    MapSound().update();
    // The last argument is false only when the visibility was rebuilt after an earlier update; a
    // first update passes true even with a rebuild.
    MapTerrainUpdateView(map, eye, target, !(ranBefore && vis.rebuilt));
    ZnRowUpdateView(map, eye, target);
    // This follows EnvMapUpdateView, so the constants come from the environment as updated for
    // this view.
    MapViewSetLightConstants(env);
    MapLayer().propUpdateView(map->components[MapCompProps], eye, target);
    MapFrameLayersView(map, eye, step);
    // The comparison is exact, so the smallest camera movement marks the overlays. The stored
    // camera is also what MapRenderFrame saves and restores.
    if (!Same(eye, map->lastEye) || !Same(target, map->lastTarget) || !Same(up, map->lastUp)) {
        map->overlaysViewChanged = 1;
        map->lastEye = eye, map->lastTarget = target, map->lastUp = up;
    }
    map->viewFlags |= MapViewRan;
    if (g_options.renderMode == 1) return MapVisDebugUpdate() ? 1 : 0;
    return 1;
}

void MapRenderShadowPass(uint32_t count, void* const* models, float) {
    Map* map = MapCurrentChecked();
    // MapRenderFrame collects its models in this list and empties it after drawing, so leftovers
    // mean a frame did not finish.
    ED_ASSERT_MSG(map->models.Empty(), "MapRenderShadowPass: model list not empty");
    WaterMapRenderReflection(map, count, models);
}

void MapRender(TArray<void*>* models, TArray<void*>* extra, const MapRenderArgs& args) {
    ED_ASSERT(models);
    ED_ASSERT_MSG(!args.waterFlag || args.color, "MapRender: water flag without a colour output");
    Map* map = MapCurrentChecked();
    // The calls append to one list, so their order is the order of the models: overlays first,
    // water after the solid parts.
    if (map->mapFlags & MapFlagDrawOverlays) MapOverlayRenderAll(&map->overlays, map, args.step, models);
    MapTerrainRender(map, models);
    ZnRowRender(map, args.step, map->viewCounter, models);
    MapLayer().propRender(map->components[MapCompProps], 0, args.step, map->viewCounter, models, extra);
    MapLayer().pathRenderDebug(map->components[MapCompPath], models);
    MapFrameLayersRender(map, models);
    if (g_options.renderMode == 1) MapVisDebugAppend(models);
    // The flag reflects the last MapUpdateView, not a test made here.
    if (args.waterFlag) *args.waterFlag = (map->mapFlags & MapFlagWaterVisible) ? 1 : 0;
    WaterMapAppend(map, models);
    if (g_options.renderMode == 1) MapVisDebugRender(models);
}

void MapRenderPlaced(float step, TArray<void*>* models) {
    ED_ASSERT(models);
    Map* map = MapCurrentChecked();
    ZnRowRender(map, step, map->viewCounter, models);
    MapLayer().propRender(map->components[MapCompProps], 0, step, map->viewCounter, models, nullptr);
}

void MapRenderFrame(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Map* map = MapCurrentChecked();
    // With the flag cleared, the update below acts as a first one: it refills the visible set and
    // gives the terrain true.
    map->viewFlags &= ~MapViewRan;
    // The update overwrites the stored camera, so it is copied out beforehand.
    const Vec3 savedEye = map->lastEye, savedTarget = map->lastTarget, savedUp = map->lastUp;
    ED_ASSERT_MSG(map->models.Empty(), "MapRenderFrame: model list not empty");
    Vec3 direction;
    MapUpdateView(eye, target, 0, up, &direction);
    // Each of these two suspensions is undone by a matching -1 after MapRender; a return in
    // between would leave it in force.
    MapEngine().suspendImpostors(1);
    MapEngine().suspendTextureWait(1);
    MapRenderShadowPass(0, nullptr, 0);
    MapEngine().viewChanged(eye, direction);
    // Saved after the update, so putting the flags back brings overlays back without losing the
    // new water state.
    const uint32_t flags = map->mapFlags;
    map->mapFlags &= ~MapFlagDrawOverlays;
    uint32_t water = 0, color = 0;
    MapRender(&map->models, nullptr, {0, &water, &color});
    map->mapFlags = flags;
    MapEngine().suspendImpostors(-1);
    MapEngine().suspendTextureWait(-1);
    MapEngine().postProcRender(map->models.Count(), map->models.Data(), water != 0, color);
    map->models.Truncate(0);
    // Cleared again so that the return to the saved camera also refills the visible set. Its step
    // of 0 passes no time.
    map->viewFlags &= ~MapViewRan;
    MapUpdateView(savedEye, savedTarget, 0, savedUp, &direction);
}

void MapFreezeUpdates() {
    Map* map = MapCurrentChecked();
    map->frozen = 1;
    MapTerrainFreeze(map, true);
    MapFrameLayersFreeze(map, true);
}

void MapThawUpdates() {
    // Unlike freezing, thawing accepts that no map is current, so it may follow an unload.
    if (Map* map = MapGetCurrent()) {
        map->frozen = 0;
        MapTerrainFreeze(map, false);
        MapFrameLayersFreeze(map, false);
    }
}
