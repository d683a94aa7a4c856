// The path map: where agents can walk. Each walkable surface is a plane of
// trapezoids with a search structure (a DAG of point and segment tests) that finds
// the trapezoid holding a point; planes meet through portals. Plane 0 is the
// ground, the others belong to props. Read from the Bloated path chunk, which comes
// from servers and the archive: every reference is checked when it is read.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/containers/idcache.h"
#include "game/host/mapops.h"
#include "map/progress/msprogress.h"
#include "path/pathmap/pathobstacle.h"

enum PathNodeKind : uint32_t { PathNodeSegment = 0, PathNodePoint = 1, PathNodeLeaf = 2 };

struct PathTrapezoid;

struct PathNodeHead {
    uint32_t kind;
    uint32_t id;  // 1-based over all planes
};

struct PathSegmentNode {
    PathNodeHead head;
    float ax, ay, dx, dy;
    PathNodeHead* left;
    PathNodeHead* right;
};

struct PathPointNode {
    PathNodeHead head;
    float x, y;
    PathNodeHead* above;
    PathNodeHead* below;
};

struct PathLeafNode {
    PathNodeHead head;
    PathTrapezoid* trapezoid;
};

inline constexpr uint16_t kPathNoPortal = 0xFFFF;

struct PathTrapezoid {
    uint32_t id;
    PathTrapezoid* upperLeft;
    PathTrapezoid* upperRight;
    PathTrapezoid* lowerLeft;
    PathTrapezoid* lowerRight;
    uint16_t leftPortal, rightPortal;
    float xUpperLeft, xUpperRight, yUpper;
    float xLowerLeft, xLowerRight, yLower;
};

struct PathPortal {
    uint16_t plane;
    uint16_t target;
    uint8_t flags;  // 4: never crossed
    PathPortal* partner;
    uint32_t trapezoidCount;
    PathTrapezoid** trapezoids;
};

struct PathPlane {
    uint32_t prop = 0xFFFFFFFF;
    uint32_t subPlane = 0xFFFFFFFF;
    TArray<float> seeds;  // x, y pairs
    TArray<PathTrapezoid> trapezoids;
    TArray<PathLeafNode> leaves;
    TArray<PathSegmentNode> segments;
    TArray<PathPointNode> points;
    TArray<PathTrapezoid*> list;
    TArray<PathPortal> portals;
    PathNodeHead* root = nullptr;
};

struct PathPropEntry {
    uint32_t key;  // (prop << 16) | sub-plane
    uint32_t plane;
    THashLink<PathPropEntry> link;
    bool operator==(uint32_t k) const { return key == k; }
};

struct PathMapData {
    uint32_t guid[4] = {};
    TArray<PathPlane> planes;
    PathObstacleGrid obstacles;
    THash<PathPropEntry> planeByProp;
    TArray<PathPropEntry> propEntries;
    TArray<float> starts;  // x, y pairs; PathCreate only
    uint32_t trapezoidTotal = 0;
    uint32_t stale = 0;
};

struct PathRouteScratch;  // the route search's pool, queue and lists (pathroute.cpp)

struct PathComponent {
    PathMapData* data = nullptr;
    TArray<uint32_t> planeWords;  // bit 0: disabled
    TArray<void*> nodeOfTrapezoid;  // the route search's nodes, by trapezoid id
    IdCache visited;
    TArray<PathNodeHead*> walk{64};
    PathRouteScratch* route = nullptr;
    void* debugModel = nullptr;
};

inline constexpr uint32_t kPathMagic = 0xEEFE704C;
inline constexpr uint32_t kPathVersion = 12;

PathComponent* PathCreate(const uint32_t guid[4], uint32_t count, const float* starts);
// Null on any format fault (logged at level 2 with the step); nothing partial survives.
PathComponent* PathImport(const uint32_t guid[4], uint32_t size, const void* data, MsProgress* progress);
// False (logged) when a trapezoid lies far outside the map's rectangle; the map's
// import then refuses the chunk.
bool PathFitsRect(const PathComponent* path, const MapRect& rect);
void PathDestroy(PathComponent* path);

// 0 when no plane of the prop has that sub-plane number.
uint32_t PathGetPlane(const PathComponent* path, uint32_t prop, uint32_t subPlane);
// False, outputs 0xFFFFFFFF, after two messages when the plane does not exist.
bool PathGetProp(const PathComponent* path, uint32_t plane, uint32_t* prop, uint32_t* subPlane);
void PathDisablePlane(PathComponent* path, uint32_t plane);
void PathEnablePlane(PathComponent* path, uint32_t plane);
bool PathIsInSync(const PathComponent* path);
bool PathIsOnMap(PathComponent* path, const PathPosition& pos);
bool PathIsReachable(PathComponent* path, const MapRect& rect, const PathPosition& pos);
float PathQueryObstacle(const PathComponent* path, const MapRect& rect, float sx, float sy, float dx, float dy,
                        float radius, const MapRect& clip, float* hitX, float* hitY, float* hitRadius);
