// Bounding volumes: one record that is at once a sphere and an axis-aligned box
// with the same centre, for geosets, dynasets, cloth and model parts. Built from a
// box, points or spheres, and asked for overlap, picking and view culling. All
// zeros is the empty bound. Pure functions; square roots use the table routine.
#pragma once
#include <cstdint>

#include "base/geom/math.h"

// Layout: centre x, y, z, radius, half extents x, y, z (28 bytes).
struct GrBound {
    Vec3 centre;
    float radius;  // 0 marks an empty bound
    Vec3 half;
};
static_assert(sizeof(GrBound) == 28);

void GrBoundClear(GrBound* bound);
// A box that breaks the radius rule (a not-a-number corner) is fatal.
void GrBoundFromBox(GrBound* bound, const Vec3* min, const Vec3* max);
// count 0 clears the bound.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const float* first, uint32_t stride);
// For points read from files: false, with the bound cleared, where GrBoundFromPoints
// would end the process (or the result holds a not-a-number).
bool GrBoundTryFromPoints(GrBound* bound, uint32_t count, const float* first, uint32_t stride);
// spheres: {x, y, z, r} each; count 0 is fatal; a result that breaks the rule clears it.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float* spheres);
// Strict overlap on all three axes: touching faces do not overlap.
bool GrBoundOverlapsBox(const GrBound* bound, const Vec3* min, const Vec3* max);
bool GrBoundTouchesCone(const GrBound* bound, const Vec3* apex, const Vec3* axis, float slope);
// Along a unit direction to the sphere: 0 from inside, +infinity on a miss.
float GrBoundRayDistance(const GrBound* bound, const Vec3* origin, const Vec3* direction);
// planes: left, bottom, right, top, far (outside positive); occluders five planes
// each. Writes the draw-order depth only when visible.
bool GrBoundCullView(const GrBound* bound, const Plane planes[5], float farDistance, uint32_t occluderPlaneCount,
                     const Plane* occluderPlanes, float* depth);
