/*
 * Adapts the current map's functions to the tables through which the game layer calls them. The
 * path and altitude wrappers check for a loaded map first and otherwise give a fixed answer, so
 * they can be called before a map exists. Installing publishes one constant table of map queries,
 * patches four members into a copy of the shared scene table and registers the expander,
 * environment, water and fireworks hooks. Removing withdraws the same set.
 */
#include "map/game/mapgame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/bloat/dnbloat.h"
#include "game/host/mapops.h"
#include "game/host/sceneops.h"
#include "map/current/map.h"
#include "map/env/envgame.h"
#include "map/env/envmap.h"
#include "map/fireworks/fireworks.h"
#include "map/water/watermap.h"

namespace {

// Without a current map each member answers as the neutral map does.
bool Reachable(const PathPosition& p) { return !MapIsLoaded() || MapPathIsReachable(p); }

// Returns the number of points written to out. The zero check comes first because the fallback
// writes out[0]. Without a map, going from (10, 20) along (1, 0) for 5 gives the single point (15,
// 20) on the same plane.
uint32_t Direction(const PathPosition& from, float dx, float dy, float distance, uint32_t maxPoints,
                   PathPosition* out) {
    if (!maxPoints) return 0;
    if (!MapIsLoaded()) {
        out[0] = {from.x + dx * distance, from.y + dy * distance, from.plane, 0};
        return 1;
    }
    uint32_t count = 0;
    MapPathDirection(from, dx * distance, dy * distance, 0, maxPoints, &count, out);
    return count;
}

float Distance(const PathPosition& a, const PathPosition& b, float limit) {
    // The fallback is the straight-line distance and disregards the limit.
    if (!MapIsLoaded()) return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    return MapPathDistance(a, b, limit, false);
}

uint32_t Find(const PathPosition& a, const PathPosition& b, float range, uint32_t maxPoints, PathPosition* out) {
    if (!maxPoints) return 0;
    if (!MapIsLoaded()) {
        // With no map there is nothing to walk around, so the path is just the destination,
        // whatever the range.
        out[0] = b;
        return 1;
    }
    uint32_t count = 0;
    MapPathFind(a, b, range, maxPoints, &count, out);
    return count;
}

float AltitudeAt(const PathPosition& p, float radius) {
    // A negative radius is treated as zero.
    return MapIsLoaded() ? MapQueryAltitudeAt(p, std::max(radius, 0.0f)) : 0.0f;
}
float Altitude(float x, float y, float radius) { return AltitudeAt({x, y, 0, 0}, radius); }
bool IsLoaded() { return MapIsLoaded(); }
bool OutOfDate() { return MapIsLoaded() && !MapPathIsInSync(); }
bool OnMap(const PathPosition& p) { return !MapIsLoaded() || MapPathIsOnMap(p); }
MapRect Bounds() {
    if (MapIsLoaded()) return MapGetRect();
    // Infinite bounds contain every finite point, in keeping with OnMap, which accepts all
    // positions when no map is loaded.
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {-inf, -inf, inf, inf};
}

void Freeze() {
    if (MapIsLoaded()) MapFreezeUpdates();
}
// Unlike Freeze, this is passed on even when no map is loaded.
void Thaw() { MapThawUpdates(); }
uint32_t Id() { return MapIsLoaded() ? MapGetId() : 0; }

// Entries are matched by position, so their order must follow GameMapOps; the second member is
// left null.
constexpr GameMapOps kMapOps = {&Reachable, nullptr, &Direction, &Distance, &Find,   &Altitude, &AltitudeAt,
                                &IsLoaded,  &OutOfDate, &OnMap,  &Bounds,   &EnvGameFade, &EnvGameOverride};

// The scene table is shared with other subsystems: only its map members change.
GameSceneOps g_scene;
void SetSceneMembers(bool on) {
    g_scene = GameScene();
    g_scene.freezeUpdates = on ? &Freeze : nullptr;
    g_scene.thawUpdates = on ? &Thaw : nullptr;
    g_scene.mapId = on ? &Id : nullptr;
    g_scene.envFade = on ? &EnvGameFade : nullptr;
    GameSetSceneOps(&g_scene);
}

}  // namespace

// The output goes to the archive, so the expanded array and context are left untouched; the result
// reports how that went.
bool MapBloatExpander(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>*, void**) {
    return MapBloatToArchive(fileId, size, data, nullptr, nullptr, 0);
}

void MapInstallGameOps() {
    GameSetMapOps(&kMapOps);
    SetSceneMembers(true);
    DnBloatRegister(DnBloatMapData, &MapBloatExpander);
    EnvInstallRows();
    WaterInstallRows();
    FwInstallEnvMembers();
}

void MapRemoveGameOps() {
    GameSetMapOps(nullptr);
    SetSceneMembers(false);
    DnBloatRegister(DnBloatMapData, nullptr);
    EnvRemoveRows();
    WaterRemoveRows();
    FwRemoveEnvMembers();
}
