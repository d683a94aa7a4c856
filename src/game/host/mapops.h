// What the game state asks of the current map (paths and altitudes), as a table
// the map subsystem installs when it lands. Until then, and for members it leaves
// null, the neutral map holds: everything reachable, straight routes, nothing
// blocks a sweep, ground at altitude 0, no map loaded, path data current.
// Installed on the game thread before use.
#pragma once
#include <cstdint>
#include <limits>

// A point on the path map. x and y both +infinity mean no position.
struct PathPosition {
    float x, y;
    uint32_t plane;
    uint32_t word;
};

inline constexpr PathPosition PathPositionNone() {
    return {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};
}
inline bool PathPositionIsSet(const PathPosition& p) {
    return !(p.x == std::numeric_limits<float>::infinity() &&
             p.y == std::numeric_limits<float>::infinity());
}

// A map's rectangle; inside means min <= coordinate < max.
struct MapRect {
    float minX, minY, maxX, maxY;
};

// The outcome of sweeping a disc along a velocity.
struct MapSweep {
    float seconds;      // until blocked, never negative; +infinity when nothing blocks
    PathPosition stop;  // where the disc stops
    float clearance;    // clearance reported at the stop
};

struct GameMapOps {
    // MapPathIsReachable: on the walkable surface and not blocked by an obstacle.
    bool (*pathIsReachable)(const PathPosition& p);
    // MapPathQuery: sweeps a disc from start along a velocity (units per second),
    // looking only at the surface within span (world units).
    void (*pathQuery)(float radius, const PathPosition& start, float vx, float vy,
                      const MapRect& span, MapSweep* out);
    // MapPathDirection: the path positions met walking from a position along a unit
    // direction for a distance; at most maxPoints, returns how many.
    uint32_t (*pathDirection)(const PathPosition& from, float dx, float dy, float distance,
                              uint32_t maxPoints, PathPosition* out);
    // MapPathDistance: the path distance, which may stop counting once above limit.
    float (*pathDistance)(const PathPosition& a, const PathPosition& b, float limit);
    // MapPathFind: a route of at most maxPoints within range; 0 when there is none.
    uint32_t (*pathFind)(const PathPosition& a, const PathPosition& b, float range,
                         uint32_t maxPoints, PathPosition* out);
    // MapGetAltitude and MapQueryAltitudeAt: the ground under a point.
    float (*altitude)(float x, float y, float radius);
    float (*altitudeAt)(const PathPosition& p, float radius);
    // MapIsLoaded: a current map exists (neutral: none).
    bool (*isLoaded)();
    // MapPathDataOutOfDate: the current map's path data are older than the server's.
    bool (*pathDataOutOfDate)();
    // MapPathIsOnMap: the position lies on a path trapezoid.
    bool (*pathIsOnMap)(const PathPosition& p);
    // The current map's rectangle (neutral: unbounded).
    MapRect (*bounds)();
    // MapEnvFade: the current map's environment fades from a to b (neutral: nothing).
    void (*envFade)(uint32_t envA, uint32_t envB, float seconds);
    // The environment override: six archive files as file-id names and a flag;
    // null names remove it (neutral: nothing).
    void (*envOverride)(const char16_t (*names)[3], uint32_t flag);
};

// Inside the rectangle: min <= coordinate < max, both finite.
inline bool MapRectContains(const MapRect& r, float x, float y) {
    return x >= r.minX && x < r.maxX && y >= r.minY && y < r.maxY;
}

// Members left null keep the neutral map; null restores it whole. The table must
// outlive its use.
void GameSetMapOps(const GameMapOps* ops);
// The table in force, every member set.
const GameMapOps& GameMap();
