/*
 * Passes the map's view, render and preference calls on to its terrain, once that terrain is
 * ready. Most calls fetch it through Ready and do nothing, or give a plain fallback, when it
 * returns null. The cube lookup uses the current map's cube map instead, and the texture
 * conversion needs no map at all.
 */
#include "map/terrain/mapterrain.h"

#include "graphics/build/grbuild.h"
#include "map/cubemap/cubemap.h"
#include "map/current/map.h"
#include "map/env/envmap.h"
#include "map/data/maprecord.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trnline.h"
#include "map/terrain/trnupdate.h"

namespace {

// A terrain counts only in state 0; a null map, an empty component slot and any other state give
// null alike.
Terrain* Ready(Map* map) {
    auto* t = map ? static_cast<Terrain*>(map->components[MapCompTerrain]) : nullptr;
    return t && t->state == 0 ? t : nullptr;
}

}  // namespace

void MapTerrainUpdateView(Map* map, const Vec3& eye, const Vec3& target, bool runNow) {
    Terrain* t = Ready(map);
    if (!t) return;
    const float e[3] = {eye.x, eye.y, eye.z}, g[3] = {target.x, target.y, target.z};
    TrnUpdateView(t, e, g, runNow);
}

void MapTerrainRender(Map* map, TArray<void*>* models) {
    if (Terrain* t = Ready(map)) TrnRender(t, 0, models);
}

bool MapTerrainRenderReflection(Map* map, uint32_t detail, uint32_t waterFlags, TArray<void*>* models) {
    Terrain* t = Ready(map);
    if (!t) return false;
    // Detail 3 draws whatever the water flags say, 1 and 2 need the flag, and 0 never draws.
    if (!(detail == 3 || (detail > 0 && (waterFlags & MapWaterReflectsTerrain)))) return false;
    TrnRender(t, 1, models);
    return true;
}

Handle MapTerrainCubeAt(float x, float y, float z) {
    if (CubeMap* cubes = CubeMapOfMap(MapGetCurrent())) {
        const CubeMapSample* nearest = CubeMapFindNearest(cubes, {x, y, z});
        Handle texture = nearest && nearest->texture ? nearest->texture : CubeMapFallback(cubes);
        if (texture) return HandleDuplicate(texture);
    }
    // Reached without a cube map, or when neither the nearest sample nor the fallback has a
    // texture.
    const ArgbColor grey = 0xFF808080;
    return GrBuildSolidCubeTexture(&grey, 0);
}

void MapTerrainSetHighDetail(bool on) {
    TrnSetLodScale(Ready(MapGetCurrent()), on ? 10.0f : 1.0f);
    // Takes no terrain, so it is set even while none is ready.
    TrnSetRadiusMultiplier(on ? 2 : 1);
}

void MapTerrainApplyPrefs(Map* map) {
    if (Terrain* t = Ready(map)) TrnPrefsApply(t);
}

void MapTerrainFreeze(Map* map, bool frozen) {
    Terrain* t = Ready(map);
    if (!t) return;
    TrnSetUpdateBudget(t, frozen ? 1 : 0);
    if (!frozen) TrnEnableUpdates(t, true);
}

bool MapBloatTerrainTexture(uint32_t size, const void* data, TArray<uint8_t>* out) {
    out->Truncate(0);
    if (!data || TrnTileIsFinal(data, size)) return true;
    // Drops whatever a failed write left, since a non-empty result stands for a finished tile
    // file.
    if (!TrnTileFileWrite(data, size, out)) out->Truncate(0);
    return true;
}

bool MapTerrainQueryLine(Map* map, Vec2 start, Vec2 end, TArray<Vec3>* out) {
    if (Terrain* t = Ready(map)) return TrnQueryLine(t, start, end, out);
    // The points are added after whatever the caller's array already holds.
    out->Add({start.x, start.y, 0.0f});
    out->Add({end.x, end.y, 0.0f});
    return true;
}
