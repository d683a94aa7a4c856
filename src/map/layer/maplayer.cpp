/*
 * Holds the table of operations through which the map reaches its terrain, path map, props, sight
 * and outside path library. Until something is installed, the stubs here answer as an empty flat
 * map would. Installing fills the one global table member by member, taking the stub wherever the
 * given member is null, so callers can call through MapLayer() without testing members for null.
 */
#include "map/layer/maplayer.h"

#include "map/host/mapops_internal.h"

namespace {

// Reports success rather than "no ground", so a caller gets a usable altitude even without
// terrain.
bool TerrainAltitude(void*, float, float, float, float* altitude, Vec3* normal) {
    *altitude = 0;
    // The normal is an optional output. Up is negative z in this map, hence -1.
    if (normal) *normal = {0, 0, -1};
    return true;
}
// True means that a cell exists; its flags are simply empty.
bool TerrainCellFlags(void*, float, float, uint32_t* flags) {
    *flags = 0;
    return true;
}
bool NoSegment(void*, const Vec3&, const Vec3&, float*) { return false; }
Vec3 Up(void*, float, float, float) { return {0, 0, -1}; }
void NoPlaneSwitch(void*, uint32_t, bool) {}
uint32_t NoProps(void*) { return 0; }
// Props are found by index, so "none" has to be -1; 0 could be a real prop.
int32_t NoKey(void*, const uint8_t*) { return -1; }
bool NoHit(void*, uint32_t, const Vec3&, const Vec3&, float*) { return false; }
void NoSightProp(void*, const uint8_t*, uint32_t) {}
// The route is the destination alone, as one waypoint. The limit is ignored, so a distant goal is
// returned as well.
uint32_t StraightRoute(void*, const PathPosition&, const PathPosition& to, float, uint32_t capacity,
                       PathPosition* out) {
    // With no room in the output nothing may be written, and the count returned must be 0.
    if (!capacity) return 0;
    out[0] = to;
    return 1;
}
// Walks the full distance in a straight line, with no obstacle or edge to stop it. The direction
// is not normalised here, so its length scales the step.
uint32_t StraightWalk(void*, const PathPosition& start, float ux, float uy, float distance, uint32_t,
                      uint32_t capacity, PathPosition* out) {
    if (!capacity) return 0;
    // From (100, 50) with direction (0.6, 0.8) and distance 10 the end is (106, 58). The plane is
    // carried over from the start, and the last member is set to 0.
    out[0] = {start.x + ux * distance, start.y + uy * distance, start.plane, 0};
    return 1;
}
bool Reachable(void*, const MapParams&, const PathPosition&) { return true; }
bool OnMap(void*, const PathPosition&) { return true; }
bool InSync(void*) { return true; }
bool NoProp(void*, uint32_t, uint32_t*, uint32_t*) { return false; }
uint32_t NoPlane(void*, uint32_t, uint32_t) { return 0; }
bool NoPropAltitude(void*, uint32_t, uint32_t, const Vec3&, float, float*) { return false; }
bool NoPropRay(void*, const Vec3&, const Vec3&, float*, uint32_t*, uint32_t*) { return false; }
bool NoClassFlags(void*, uint32_t, uint32_t*) { return false; }
// False means that nothing was hit, so the line of sight is open; *t is left as the caller set it.
bool ClearSight(void*, const Vec3&, const Vec3&, uint32_t, float*, void*) { return false; }
// The outside library reports itself as not loaded, and its other stubs agree with that: no
// altitude and zero path points.
bool PeNotLoaded(void*) { return false; }
bool PeNoAltitude(void*, const PathPosition&, float*) { return false; }
uint32_t PeNoPath(void*, const PathPosition&, const PathPosition&, uint32_t, uint32_t, PathPosition*) { return 0; }
uint32_t PeNoWalk(void*, const PathPosition&, float, float, uint32_t, uint32_t, PathPosition*) { return 0; }
void NoPropView(void*, const Vec3&, const Vec3&) {}
void NoPropRender(void*, uint32_t, float, uint32_t, TArray<void*>*, TArray<void*>*) {}
void* NoLightTexture(void*, uint32_t, uint32_t) { return nullptr; }
bool NoPathDebug(void*, bool, uint32_t) { return false; }
void NoPathDebugModel(void*, TArray<void*>*) {}

// Filled by position, so the order must match the members of MapLayerOps exactly. The compiler
// catches a swap only when the signatures differ: pathIsInSync and peIsLoaded share one, and
// exchanging their stubs would turn "in sync" into false and "loaded" into true. NoHit stands
// twice, for the bounds test and for the exact test.
constexpr MapLayerOps kNeutral = {&TerrainAltitude, &TerrainCellFlags, &NoSegment,     &Up,
                                  &StraightRoute,   &StraightWalk,     &Reachable,     &OnMap,
                                  &InSync,          &NoProp,           &NoPlane,       &NoPlaneSwitch,
                                  &NoPropAltitude,  &NoPropRay,        &NoClassFlags,  &NoProps,
                                  &NoKey,           &NoHit,            &NoHit,         &ClearSight,
                                  &NoSightProp,     &PeNotLoaded,      &PeNoAltitude,  &PeNoPath,
                                  &PeNoWalk,        &NoPropView,       &NoPropRender,  &NoLightTexture,
                                  &NoPathDebug,     &NoPathDebugModel};

MapLayerOps g_ops = kNeutral;

}  // namespace

// Starts from the whole neutral table, so a null argument simply uninstalls and no function of an
// earlier table lingers.
void MapSetLayerOps(const MapLayerOps* ops) {
    g_ops = kNeutral;
    if (!ops) return;
    // Each member needs its own line here. One added to the struct without a line would keep its
    // neutral stub whatever the installed table holds.
    MapTakeOp(&g_ops.terrainAltitude, ops->terrainAltitude, kNeutral.terrainAltitude);
    MapTakeOp(&g_ops.terrainCellFlags, ops->terrainCellFlags, kNeutral.terrainCellFlags);
    MapTakeOp(&g_ops.terrainSegment, ops->terrainSegment, kNeutral.terrainSegment);
    MapTakeOp(&g_ops.terrainNormal, ops->terrainNormal, kNeutral.terrainNormal);
    MapTakeOp(&g_ops.pathFindRoute, ops->pathFindRoute, kNeutral.pathFindRoute);
    MapTakeOp(&g_ops.pathMoveDirection, ops->pathMoveDirection, kNeutral.pathMoveDirection);
    MapTakeOp(&g_ops.pathIsReachable, ops->pathIsReachable, kNeutral.pathIsReachable);
    MapTakeOp(&g_ops.pathIsOnMap, ops->pathIsOnMap, kNeutral.pathIsOnMap);
    MapTakeOp(&g_ops.pathIsInSync, ops->pathIsInSync, kNeutral.pathIsInSync);
    MapTakeOp(&g_ops.pathGetProp, ops->pathGetProp, kNeutral.pathGetProp);
    MapTakeOp(&g_ops.pathPlaneOfProp, ops->pathPlaneOfProp, kNeutral.pathPlaneOfProp);
    MapTakeOp(&g_ops.pathSetPlaneEnabled, ops->pathSetPlaneEnabled, kNeutral.pathSetPlaneEnabled);
    MapTakeOp(&g_ops.propAltitude, ops->propAltitude, kNeutral.propAltitude);
    MapTakeOp(&g_ops.propRay, ops->propRay, kNeutral.propRay);
    MapTakeOp(&g_ops.propClassFlags, ops->propClassFlags, kNeutral.propClassFlags);
    MapTakeOp(&g_ops.propCount, ops->propCount, kNeutral.propCount);
    MapTakeOp(&g_ops.propFindByKey, ops->propFindByKey, kNeutral.propFindByKey);
    MapTakeOp(&g_ops.propHitBounds, ops->propHitBounds, kNeutral.propHitBounds);
    MapTakeOp(&g_ops.propHitExact, ops->propHitExact, kNeutral.propHitExact);
    MapTakeOp(&g_ops.sightQuery, ops->sightQuery, kNeutral.sightQuery);
    MapTakeOp(&g_ops.sightSetProp, ops->sightSetProp, kNeutral.sightSetProp);
    MapTakeOp(&g_ops.peIsLoaded, ops->peIsLoaded, kNeutral.peIsLoaded);
    MapTakeOp(&g_ops.peAltitude, ops->peAltitude, kNeutral.peAltitude);
    MapTakeOp(&g_ops.peFindPath, ops->peFindPath, kNeutral.peFindPath);
    MapTakeOp(&g_ops.peMoveDirection, ops->peMoveDirection, kNeutral.peMoveDirection);
    MapTakeOp(&g_ops.propUpdateView, ops->propUpdateView, kNeutral.propUpdateView);
    MapTakeOp(&g_ops.propRender, ops->propRender, kNeutral.propRender);
    MapTakeOp(&g_ops.terrainLightTexture, ops->terrainLightTexture, kNeutral.terrainLightTexture);
    MapTakeOp(&g_ops.pathShowDebug, ops->pathShowDebug, kNeutral.pathShowDebug);
    MapTakeOp(&g_ops.pathRenderDebug, ops->pathRenderDebug, kNeutral.pathRenderDebug);
}

const MapLayerOps& MapLayer() { return g_ops; }
