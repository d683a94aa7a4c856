// The records the path build reads and passes between its stages: source points of
// polylines (from the collision component and the props), oriented build segments,
// portal sources and seeds. Plain values; the build owns its arrays.
#pragma once
#include <cstdint>

// One point of a source polyline (24 bytes, as the props and collision bloats make it).
struct PathSourcePoint {
    float x, y, z;
    uint32_t plane;  // plane in the low 16 bits; the whole word tells one run from the next
    uint32_t flags;
    uint16_t portalId;
    uint16_t portalTarget;
};
static_assert(sizeof(PathSourcePoint) == 24);

enum PathSourceFlag : uint32_t {
    PathSourceSeed = 1u << 0,
    PathSourceEnd = 1u << 1,
    PathSourcePortal = 1u << 2,
    PathSourceOpenRight = 1u << 3,  // of the direction of travel
    PathSourceOpenLeft = 1u << 4,
};

inline constexpr uint16_t kPathBuildNoPortal = 0xFFFF;

// Upper endpoint: the larger y, on equal y the larger x; d = lower - upper.
struct PathBuildSegment {
    double ux, uy, lx, ly, dx, dy;
    uint16_t plane;
    uint16_t portal;  // index among the plane's portal sources
};

// sides: bit 0 open towards the smaller-x side of the stored segment (side 0),
// bit 1 towards the larger-x side (side 1); 4 never crossed.
struct PathPortalSource {
    uint16_t plane, target, id;
    uint8_t sides;
    float unused0, unused1;
};

struct PathSeed {
    double x, y;
    uint16_t plane;
};

// Orients a segment between two points (upper endpoint first).
PathBuildSegment PathBuildOrient(double x0, double y0, double x1, double y1, uint16_t plane, uint16_t portal,
                                 bool* reversed = nullptr);
