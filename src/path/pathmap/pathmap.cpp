/*
 * Creates and destroys the path component and answers questions about its planes, positions and
 * obstacles. The component owns its PathMapData. Position queries go through PathLocateProject,
 * which writes the walk stack and the visited set, so they take a non-const component and cannot
 * overlap on one component. Obstacle queries read the grid in the data.
 */
#include "path/pathmap/pathmap.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/current/map.h"
#include "path/pathmap/pathdebug.h"
#include "path/pathmap/pathlocate.h"
#include "path/pathmap/pathwalk.h"

// Makes a component without planes, so position lookups on it find nothing. guid and starts are
// copied; starts holds count x, y pairs, so 3 starts are 6 floats. The caller frees the result
// with PathDestroy.
PathComponent* PathCreate(const uint32_t guid[4], uint32_t count, const float* starts) {
    ED_ASSERT(starts || count == 0);
    auto* d = new PathMapData;
    std::memcpy(d->guid, guid, sizeof d->guid);
    d->planeByProp.HashSetup(&PathPropEntry::link, 16);
    d->starts.SetCount(count * 2, false);
    if (count) std::memcpy(d->starts.Data(), starts, count * 2 * sizeof(float));
    auto* path = new PathComponent;
    path->data = d;
    IdCacheInit(&path->visited, 512);
    return path;
}

void PathDestroy(PathComponent* path) {
    ED_ASSERT(path);
    PathRouteScratchFree(path);
    PathShowDebug(path, false, nullptr);
    // The hash entries live in propEntries, which is declared after planeByProp and so destroyed
    // before it; unlinking first keeps the table from holding dead entries.
    if (path->data) path->data->planeByProp.UnlinkAll();
    delete path->data;
    delete path;
}

uint32_t PathGetPlane(const PathComponent* path, uint32_t prop, uint32_t subPlane) {
    // Prop 3 with sub-plane 2 gives 0x30002. Both numbers must fit 16 bits, or different pairs
    // share a key.
    const uint32_t key = prop << 16 | subPlane;
    const PathPropEntry* e = path->data->planeByProp.Find(key, key);
    return e ? e->plane : 0;
}

bool PathGetProp(const PathComponent* path, uint32_t plane, uint32_t* prop, uint32_t* subPlane) {
    ED_ASSERT(prop && subPlane);
    const PathMapData* d = path->data;
    if (plane >= d->planes.Count()) {
        LogPrintfA(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", plane, d->guid[0], d->guid[1], d->guid[2],
                   d->guid[3]);
        // Out of a loaded map (tools, tests) there is no current map id to name.
        LogPrintfA(1, "PathGetProp: mission=%d map=%d", MapIsLoaded() ? MapGetId() : 0, plane);
        *prop = *subPlane = 0xFFFFFFFF;
        return false;
    }
    *prop = d->planes[plane].prop;
    *subPlane = d->planes[plane].subPlane;
    return true;
}

namespace {
bool PlaneWord(PathComponent* path, uint32_t plane, const char* op) {
    if (plane < path->planeWords.Count()) return true;
    LogPrintfA(2, "%s: plane %u of %u", op, plane, path->planeWords.Count());
    return false;
}
}  // namespace

void PathDisablePlane(PathComponent* path, uint32_t plane) {
    if (PlaneWord(path, plane, "PathDisablePlane")) path->planeWords[plane] |= 1;
}

void PathEnablePlane(PathComponent* path, uint32_t plane) {
    if (PlaneWord(path, plane, "PathEnablePlane")) path->planeWords[plane] &= ~1u;
}

bool PathIsInSync(const PathComponent* path) { return path->data->stale == 0; }

bool PathIsOnMap(PathComponent* path, const PathPosition& pos) {
    PathPosition out;
    return PathLocateProject(path, pos, &out) != nullptr;
}

bool PathIsReachable(PathComponent* path, const MapRect& rect, const PathPosition& pos) {
    PathPosition out;
    if (!PathLocateProject(path, pos, &out)) return false;
    // The tolerant search moves a position it finds outside, so a changed coordinate means the
    // point itself is off the trapezoids: 10 units past an edge PathIsOnMap still says yes, and
    // this says no.
    if (out.x != pos.x || out.y != pos.y) return false;
    return !PathObstacleContains(path->data->obstacles, rect, pos.x, pos.y);
}

float PathQueryObstacle(const PathComponent* path, const MapRect& rect, float sx, float sy, float dx, float dy,
                        float radius, const MapRect& clip, float* hitX, float* hitY, float* hitRadius) {
    ED_ASSERT(hitX && hitY && hitRadius);
    return PathObstacleSweep(path->data->obstacles, rect, sx, sy, dx, dy, radius, clip, hitX, hitY, hitRadius);
}
