// Grid culling over a given frustum, and its silhouette lines, for the tests.
#pragma once
#include "base/geom/math.h"
#include "graphics/cull/grcull.h"

// A line a x + b y + c = 0 of the ground plane, (a, b) of unit length; the visible
// side is a x + b y + c <= 0.
struct GrCullLine {
    float a, b, c;
};
constexpr uint32_t GrCullMaxLines = 5;

// Planes: four sides around the frustum, then the far plane (normals outward); points:
// the eye, then the far corners, side plane k holding corners k and k + 1 (0 being 4).
void GrCullAddEdgeLine(uint32_t row, const Plane planes[5], const Vec3 points[5], GrCullLine lines[GrCullMaxLines],
                       uint32_t* count);
GrCullRect* GrCullGridRowsOf(const Plane planes[5], const Vec3 points[5], const float cellSize[2],
                             const int32_t rows[2], GrCullRowSpan* spans, GrCullRect* rect);
