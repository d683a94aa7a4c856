/*
 * Answers path, sight, ray, altitude and surface queries by handing the current map's components
 * to the MapLayer operations. A loaded outside path component takes over move direction, path
 * finding and altitude; otherwise the path, prop and terrain components work together. Plane 0 is
 * the terrain, and the path component translates between other planes and a prop with its
 * sub-plane. Most components are passed on without a null test here.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/current/map_internal.h"
#include "map/layer/maplayer.h"

namespace {

constexpr float kRayLimit = 25000.0f;
constexpr uint32_t kDistancePoints = 20;

float Dist2(float ax, float ay, float bx, float by) { return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)); }

void* Comp(Map* map, uint32_t id) { return map->components[id]; }

bool PeLoaded(Map* map) {
    void* pe = Comp(map, MapCompOutsidePath);
    return pe && MapLayer().peIsLoaded(pe);
}

}  // namespace

float MapPathDistance(const PathPosition& a, const PathPosition& b, float limit, bool straightOnly) {
    Map* map = MapCurrentChecked();
    // Ordered so that the answer does not depend on which end is asked first.
    const bool aFirst = a.plane != b.plane ? a.plane > b.plane : a.y >= b.y;
    const PathPosition& start = aFirst ? a : b;
    const PathPosition& end = aFirst ? b : a;
    const float straight = Dist2(start.x, start.y, end.x, end.y);
    float length;
    // Points within 1 unit on one plane need no route. straightOnly skips the route at any
    // distance and ignores planes.
    if ((start.plane == end.plane && straight <= 1.0f) || straightOnly) {
        length = straight;
    } else {
        PathPosition points[kDistancePoints];
        const uint32_t n =
            MapLayer().pathFindRoute(Comp(map, MapCompPath), start, end, limit + 500.0f, kDistancePoints, points);
        // No route reads as limit + 1, the value to which a long route is capped below. With limit
        // 100 both give 101, so a result above the limit means too far or unreachable.
        if (!n) return limit + 1.0f;
        // The sum runs from the start to the first route point, along the legs and on to the end.
        // If the route already contains an end point, that piece adds 0.
        length = Dist2(start.x, start.y, points[0].x, points[0].y);
        for (uint32_t i = 1; i < n; ++i) length += Dist2(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        length += Dist2(points[n - 1].x, points[n - 1].y, end.x, end.y);
    }
    return std::min(length, limit + 1.0f);
}

void MapPathDirection(const PathPosition& start, float dx, float dy, uint32_t flags, uint32_t capacity,
                      uint32_t* count, PathPosition* out) {
    ED_ASSERT(capacity > 0 && count && out);
    Map* map = MapCurrentChecked();
    if (PeLoaded(map)) {
        *count = MapLayer().peMoveDirection(Comp(map, MapCompOutsidePath), start, dx, dy, flags, capacity, out);
    } else {
        // The outside path takes the vector as given, while the path component wants a unit
        // direction and a distance: (3, 4) becomes (0.6, 0.8) over 5.5.
        const float length = std::sqrt(dx * dx + dy * dy);
        // A zero vector cannot be normalised, so the answer is the start point alone.
        if (length == 0.0f) {
            out[0] = start;
            *count = 1;
        } else {
            *count = MapLayer().pathMoveDirection(Comp(map, MapCompPath), start, dx / length, dy / length,
                                                  length + 0.5f, flags, capacity, out);
        }
    }
    ED_ASSERT(*count <= capacity);
}

void MapPathFind(const PathPosition& from, const PathPosition& to, float limit, uint32_t capacity, uint32_t* count,
                 PathPosition* out) {
    ED_ASSERT(count && out);
    Map* map = MapCurrentChecked();
    *count = 0;
    // The code below reads and writes the last point found, so it needs room for at least one.
    if (!capacity) return;
    const MapLayerOps& layer = MapLayer();
    if (PeLoaded(map)) {
        *count = layer.peFindPath(Comp(map, MapCompOutsidePath), from, to, 0, capacity, out);
        return;
    }
    void* path = Comp(map, MapCompPath);
    const float straight = Dist2(from.x, from.y, to.x, to.y);
    uint32_t n = 0;
    // The straight walk is tried before the costlier search. It asks for half a unit more than the
    // distance, so an unhindered walk meets the length test below. Equal points skip the division
    // and leave n at 0, which leads to the route search.
    if (straight > 0.0f)
        n = layer.pathMoveDirection(path, from, (to.x - from.x) / straight, (to.y - from.y) / straight,
                                    straight + 0.5f, 1, capacity, out);
    // The walk counts only if it got as far as the target, ended on the target's plane and the
    // target is reachable. A walk of 10 units stopped at 7 falls through to the route search.
    if (n && Dist2(from.x, from.y, out[n - 1].x, out[n - 1].y) >= straight && out[n - 1].plane == to.plane &&
        layer.pathIsReachable(path, map->params, to)) {
        // The walk may have gone past the target, so its last point is replaced by the exact one.
        out[n - 1] = to;
        // Points just before the end with the target's x and y are folded into it. With three
        // points and the second on the target, the second takes the target's plane and the count
        // becomes 2.
        while (n >= 2 && out[n - 2].x == to.x && out[n - 2].y == to.y) {
            out[n - 2].plane = to.plane;
            --n;
        }
        *count = n;
        return;
    }
    *count = layer.pathFindRoute(path, from, to, limit, capacity, out);
}

bool MapPathIsReachable(const PathPosition& p) {
    Map* map = MapCurrentChecked();
    return MapLayer().pathIsReachable(Comp(map, MapCompPath), map->params, p);
}

bool MapPathIsOnMap(const PathPosition& p) { return MapLayer().pathIsOnMap(Comp(MapCurrentChecked(), MapCompPath), p); }
bool MapPathIsInSync() { return MapLayer().pathIsInSync(Comp(MapCurrentChecked(), MapCompPath)); }

bool MapQuerySight(const Vec3& from, const Vec3& to, uint32_t flags, float* t, void* extra) {
    ED_ASSERT(t);
    Map* map = MapCurrentChecked();
    // A line without length reports no hit and leaves t unwritten.
    if (from.x == to.x && from.y == to.y && from.z == to.z) return false;
    bool hit = MapLayer().sightQuery(Comp(map, MapCompSight), from, to, flags, t, extra);
    // Flag 0x10 adds the terrain, and the nearer hit wins. Both parameters are fractions of the
    // line, so a sight hit at 0.6 and terrain at 0.4 give 0.4.
    if (flags & 0x10) {
        float terrainT = 1.0f;
        const Vec3 direction{to.x - from.x, to.y - from.y, to.z - from.z};
        if (MapLayer().terrainSegment(Comp(map, MapCompTerrain), from, direction, &terrainT) &&
            (!hit || terrainT < *t)) {
            *t = terrainT;
            hit = true;
        }
    }
    return hit;
}

bool MapRayIntersect(const Vec3& start, const Vec3& direction, Vec3* point, uint32_t* plane) {
    ED_ASSERT(point && plane);
    Map* map = MapCurrentChecked();
    const MapLayerOps& layer = MapLayer();
    // t counts in lengths of direction, so the limit equals world units only for a unit vector.
    float t = kRayLimit;
    bool hit = false;
    // The sub-plane comes back one too high and is lowered for the path component: 3 becomes 2,
    // and 0 wraps to all ones.
    uint32_t prop = 0, subPlus1 = 0;
    if (layer.propRay(Comp(map, MapCompProps), start, direction, &t, &prop, &subPlus1)) {
        *plane = layer.pathPlaneOfProp(Comp(map, MapCompPath), prop, subPlus1 - 1);
        hit = true;
    }
    // The terrain test receives the t left by the prop test, and its hit replaces the prop's
    // plane. The two tests must keep this order.
    if (layer.terrainSegment(Comp(map, MapCompTerrain), start, direction, &t)) {
        *plane = 0;
        hit = true;
    }
    if (!hit) {
        *point = {0, 0, 0};
        *plane = 0;
        return false;
    }
    *point = {start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z};
    return true;
}

bool MapIntersectTerrain(const Vec3& start, const Vec3& end, float* t) {
    ED_ASSERT(t);
    const Vec3 direction{end.x - start.x, end.y - start.y, end.z - start.z};
    return MapLayer().terrainSegment(Comp(MapCurrentChecked(), MapCompTerrain), start, direction, t);
}

// t is read before it is written: the caller sets it to the farthest parameter of interest, and a
// hit shortens it.
bool MapIntersectProps(const Vec3& start, const Vec3& end, float* t, uint32_t* prop) {
    ED_ASSERT(t && prop);
    Map* map = MapCurrentChecked();
    const MapLayerOps& layer = MapLayer();
    void* props = Comp(map, MapCompProps);
    *prop = 0;
    bool hit = false;
    const uint32_t count = props ? layer.propCount(props) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The bounds test works on a copy, so a prop whose box is hit but whose exact test misses
        // leaves the caller's t alone.
        float bounds = *t;
        if (!layer.propHitBounds(props, i, start, end, &bounds)) continue;
        // The exact test shortens the caller's parameter, so a later hit is a nearer one.
        if (layer.propHitExact(props, i, start, end, t)) {
            *prop = i;
            hit = true;
        }
    }
    return hit;
}

void MapSetPropPathing(const uint8_t key[8], uint32_t subPlane, bool enable) {
    ED_ASSERT(key);
    Map* map = MapCurrentChecked();
    const MapLayerOps& layer = MapLayer();
    const int32_t prop = layer.propFindByKey(Comp(map, MapCompProps), key);
    // An unknown key is ignored.
    if (prop < 0) return;
    const uint32_t plane = layer.pathPlaneOfProp(Comp(map, MapCompPath), uint32_t(prop), subPlane);
    // Plane 0 is left out, so the ground cannot be switched here.
    if (plane) layer.pathSetPlaneEnabled(Comp(map, MapCompPath), plane, enable);
}

void MapSightSetProp(const uint8_t key[8], uint32_t value) {
    ED_ASSERT(key);
    MapLayer().sightSetProp(Comp(MapCurrentChecked(), MapCompSight), key, value);
}

Vec3 MapGetTerrainNormal(const PathPosition& p, float radius) {
    Map* map = MapCurrentChecked();
    // Off the terrain the normal is fixed at straight up, which is negative z.
    if (p.plane != 0) return {0, 0, -1};
    return MapLayer().terrainNormal(Comp(map, MapCompTerrain), p.x, p.y, radius);
}

void* MapGetTerrainLightTexture(uint32_t column, uint32_t row) {
    Map* map = MapCurrentChecked();
    return MapLayer().terrainLightTexture(Comp(map, MapCompTerrain), column, row);
}

void MapTogglePathDebug(uint32_t colour) {
    Map* map = MapCurrentChecked();
    void* path = Comp(map, MapCompPath);
    const MapLayerOps& layer = MapLayer();
    // It shows when the render pass would draw a model.
    TArray<void*> shown;
    layer.pathRenderDebug(path, &shown);
    // The toggle keeps no state of its own: an empty list passes true and turns the display on.
    layer.pathShowDebug(path, shown.Empty(), colour);
}

bool MapQueryAltitude(const PathPosition& p, float* altitude, float radius, Vec3* normal) {
    ED_ASSERT(altitude && radius >= 0.0f);
    Map* map = MapCurrentChecked();
    const MapLayerOps& layer = MapLayer();
    // This branch uses neither the radius nor the map's rectangle, and its normal is fixed.
    if (PeLoaded(map)) {
        if (normal) *normal = {0, 0, -1};
        if (layer.peAltitude(Comp(map, MapCompOutsidePath), p, altitude)) return true;
        *altitude = 0;
        return false;
    }
    const MapRect& r = map->params.rect;
    float x = p.x, y = p.y;
    if (x < r.minX || y < r.minY || x > r.maxX || y > r.maxY) {
        LogPrintfA(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", double(x),
                   double(y), p.plane, double(r.minX), double(r.minY), double(r.maxX), double(r.maxY));
        // Points outside are pulled in by a margin of up to 1: with x from 0 to 6144, -10 becomes
        // 1. On a map 1.5 wide the bounds would be 1 and 0.5, so the upper one is raised to 1,
        // because std::clamp needs them in order.
        const float mx = std::min(r.maxX - r.minX, 1.0f), my = std::min(r.maxY - r.minY, 1.0f);
        x = std::clamp(x, r.minX + mx, std::max(r.minX + mx, r.maxX - mx));
        y = std::clamp(y, r.minY + my, std::max(r.minY + my, r.maxY - my));
    }
    bool ok = layer.terrainAltitude(Comp(map, MapCompTerrain), x, y, radius, altitude, normal);
    // On a raised plane a failed terrain query does not end the work; the prop is then compared
    // against 0.
    if (!ok) *altitude = 0;
    if (p.plane == 0) return ok;
    if (normal) *normal = {0, 0, -1};
    uint32_t prop = 0, sub = 0;
    float propAltitude = 0;
    // If the prop lookup fails, the result is false but altitude keeps the terrain's value.
    // Otherwise the smaller value wins: terrain at -50 and a prop at -120 give -120, the higher
    // surface.
    if (!layer.pathGetProp(Comp(map, MapCompPath), p.plane, &prop, &sub) ||
        !layer.propAltitude(Comp(map, MapCompProps), prop, sub, {x, y, *altitude}, radius, &propAltitude))
        return false;
    *altitude = std::min(*altitude, propAltitude);
    return true;
}

float MapQueryAltitudeAt(const PathPosition& p, float radius) {
    float altitude = 0;
    // The success flag is dropped, so a failed query cannot be told from an altitude of 0.
    MapQueryAltitude(p, &altitude, radius, nullptr);
    return altitude;
}

float MapGetAltitude(float x, float y, float radius) {
    Map* map = MapCurrentChecked();
    float altitude = 0;
    // This asks the terrain alone, without the clamping and prop surfaces of MapQueryAltitude.
    const bool ok = MapLayer().terrainAltitude(Comp(map, MapCompTerrain), x, y, radius, &altitude, nullptr);
    ED_ASSERT_MSG(ok, "MapGetAltitude: terrain query failed");
    return altitude;
}

uint32_t MapGetSurfaceType(const PathPosition& p) {
    Map* map = MapCurrentChecked();
    const MapLayerOps& layer = MapLayer();
    // The plane is read as signed, so 0 and values with the top bit set go to the terrain.
    if (int32_t(p.plane) > 0) {
        uint32_t prop = 0, sub = 0, flags = 0;
        if (!layer.pathGetProp(Comp(map, MapCompPath), p.plane, &prop, &sub) ||
            !layer.propClassFlags(Comp(map, MapCompProps), prop, &flags))
            return 0;
        // The first matching flag decides: 0x110 gives 28, not 40.
        if (flags & 0x100) return 28;
        if (flags & 0x10) return 40;
        if (flags & 0x80) return 12;
        return 0;
    }
    uint32_t flags = 0;
    if (!layer.terrainCellFlags(Comp(map, MapCompTerrain), p.x, p.y, &flags)) return 0;
    // Only bits 2 to 5 count: 0x4B gives 8, while 0x43 has none of them and gives 4.
    return (flags & 0x3C) ? (flags & 0x3C) : 4;
}

Vec2 MapTerrainBasicQuery(uint32_t kind) {
    ED_ASSERT(kind < 2);
    if (kind == 0) return {3072.0f, 3072.0f};
    if (kind == 1) return {96.0f, 96.0f};
    // All bits set is a NaN, so another kind yields values that compare unequal even to
    // themselves.
    return {std::bit_cast<float>(~0u), std::bit_cast<float>(~0u)};
}

const MapMissionPoint* MapGetMissionItem(uint32_t array, uint32_t index) {
    ED_ASSERT(array < 3);
    const TArray<MapMissionPoint>& points = MapCurrentChecked()->mission.points[array];
    // The pointer leads into the map's own array and is good only while that map lives. An index
    // past the end gives null.
    return index < points.Count() ? points.Data() + index : nullptr;
}

uint32_t MapGetMissionCount(uint32_t array) {
    ED_ASSERT(array < 3);
    return MapCurrentChecked()->mission.points[array].Count();
}

void MapGetMissionVectors(Vec3* eye, Vec3* target) {
    ED_ASSERT(eye && target);
    const Map* map = MapCurrentChecked();
    *eye = map->mission.eye;
    *target = map->mission.target;
}
