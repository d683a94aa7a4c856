/*
 * Connects the path functions to the map layer's table of operations. Small wrappers turn the
 * layer's untyped pointer into a path component and supply a fixed answer when it is null.
 * Installing puts them into a copy of the current table and hands that back; removing puts neutral
 * entries in the same places and leaves the rest of the table as it was.
 */
#include "path/pathmap/pathlayer.h"

#include "map/layer/maplayer.h"
#include "path/pathmap/pathdebug.h"
#include "path/pathmap/pathmap.h"
#include "path/pathmap/pathwalk.h"

namespace {

// A map whose path component failed to load has none: nothing is walkable then.
PathComponent* Of(void* path) { return static_cast<PathComponent*>(path); }

uint32_t FindRoute(void* path, const PathPosition& from, const PathPosition& to, float limit, uint32_t capacity,
                   PathPosition* out) {
    return path ? PathFindRoute(Of(path), from, to, limit, capacity, out) : 0;
}
uint32_t MoveDirection(void* path, const PathPosition& start, float ux, float uy, float distance, uint32_t flags,
                       uint32_t capacity, PathPosition* out) {
    // Only the lowest flag bit is passed on, so flags of 3 arrive as 1.
    return path ? PathMoveDirection(Of(path), start, ux, uy, distance, flags & 1, capacity, out) : 0;
}
bool IsReachable(void* path, const MapParams& params, const PathPosition& p) {
    return path && PathIsReachable(Of(path), params.rect, p);
}
bool IsOnMap(void* path, const PathPosition& p) { return path && PathIsOnMap(Of(path), p); }
// Unlike the other queries this answers true without a component, as there is nothing to be out of
// step.
bool IsInSync(void* path) { return !path || PathIsInSync(Of(path)); }
bool GetProp(void* path, uint32_t plane, uint32_t* prop, uint32_t* subPlane) {
    return path && PathGetProp(Of(path), plane, prop, subPlane);
}
uint32_t PlaneOfProp(void* path, uint32_t prop, uint32_t subPlane) {
    return path ? PathGetPlane(Of(path), prop, subPlane) : 0;
}
void SetPlaneEnabled(void* path, uint32_t plane, bool enable) {
    if (!path) return;
    if (enable) PathEnablePlane(Of(path), plane);
    else PathDisablePlane(Of(path), plane);
}
bool ShowDebug(void* path, bool on, uint32_t colour) {
    if (!path) return false;
    PathShowDebug(Of(path), on, &colour);
    // Reports whether a debug model exists after the call, not whether showing was asked for.
    return Of(path)->debugModel != nullptr;
}
void RenderDebug(void* path, TArray<void*>* models) {
    if (path) PathRenderDebug(Of(path), models);
}

// Static, because its address is handed to MapSetLayerOps.
MapLayerOps g_ops;

void Install(bool on) {
    // The copy must be taken before the table is reset below, or the entries of other modules
    // would be lost.
    g_ops = MapLayer();
    MapLayerOps neutral{};
    if (!on) {
        MapSetLayerOps(nullptr);
        neutral = MapLayer();
    }
    g_ops.pathFindRoute = on ? &FindRoute : neutral.pathFindRoute;
    g_ops.pathMoveDirection = on ? &MoveDirection : neutral.pathMoveDirection;
    g_ops.pathIsReachable = on ? &IsReachable : neutral.pathIsReachable;
    g_ops.pathIsOnMap = on ? &IsOnMap : neutral.pathIsOnMap;
    g_ops.pathIsInSync = on ? &IsInSync : neutral.pathIsInSync;
    g_ops.pathGetProp = on ? &GetProp : neutral.pathGetProp;
    g_ops.pathPlaneOfProp = on ? &PlaneOfProp : neutral.pathPlaneOfProp;
    g_ops.pathSetPlaneEnabled = on ? &SetPlaneEnabled : neutral.pathSetPlaneEnabled;
    g_ops.pathShowDebug = on ? &ShowDebug : neutral.pathShowDebug;
    g_ops.pathRenderDebug = on ? &RenderDebug : neutral.pathRenderDebug;
    MapSetLayerOps(&g_ops);
}

}  // namespace

void PathInstallLayerOps() { Install(true); }
void PathRemoveLayerOps() { Install(false); }
