/*
 * Finds the surface normal at a point, either from the corner heights of one cell or as a weighted
 * mean over the vertices in a circle. World y runs up while rows run down from the top edge, hence
 * the subtractions from rect[3]. Heights grow downwards, so normals have a negative z. The
 * averaged query falls back to the point query whenever it has no usable vertices.
 */
#include "map/terrain/trngeo.h"

#include <algorithm>
#include <cmath>

#include "map/terrain/terrain.h"

namespace {
float H(const Terrain* t, uint32_t i, uint32_t j) { return *TrnPagedAt(&t->layers.heights, i, j); }

Vec3 Scaled(Vec3 n) {
    const float k = FloatRsqrtTable(n.x * n.x + n.y * n.y + n.z * n.z);
    return {n.x * k, n.y * k, n.z * k};
}

// Left and top edges belong to the terrain, right and bottom ones don't, which matches cells
// counted from the top left; NaN fails.
bool Inside(const Terrain* t, Vec2 p) {
    return p.x >= t->rect[0] && p.x < t->rect[2] && p.y > t->rect[1] && p.y <= t->rect[3];
}
}  // namespace

bool TrnQueryNormal(const Terrain* t, Vec2 p, Vec3* normal) {
    *normal = {0.0f, 0.0f, -1.0f};
    // The cell grid is exact to the unit; a point off the terrain has no cell.
    if (!Inside(t, p)) return false;
    const float left = t->rect[0], top = t->rect[3];
    const uint32_t i = std::min(FloatToUIntFloor((p.x - left) / TrnCellSize), t->width - 1);
    const uint32_t j = std::min(FloatToUIntFloor((top - p.y) / TrnCellSize), t->height - 1);
    const float fx = p.x - (left + static_cast<float>(i) * TrnCellSize);
    const float fy = (top - static_cast<float>(j) * TrnCellSize) - p.y;
    const float tl = H(t, i, j), tr = H(t, i + 1, j), bl = H(t, i, j + 1), br = H(t, i + 1, j + 1);
    const Vec3 n = fx > fy ? Vec3{(br - bl) * 96.0f, (tr - br) * 96.0f, -9216.0f}
                           : Vec3{(tr - tl) * 96.0f, (tl - bl) * 96.0f, -9216.0f};
    *normal = Scaled(n);
    return true;
}

bool TrnQueryNormalAverage(const Terrain* t, Vec2 p, float r, Vec3* normal) {
    if (!(r >= 96.0f)) return TrnQueryNormal(t, p, normal);
    const float x0 = std::max(p.x - r, t->rect[0]), x1 = std::min(p.x + r, t->rect[2]);
    const float y0 = std::max(p.y - r, t->rect[1]), y1 = std::min(p.y + r, t->rect[3]);
    // A square without area (off the terrain, or NaN) has no vertices to average.
    if (!(x0 < x1 && y0 < y1)) return TrnQueryNormal(t, p, normal);
    uint32_t c0 = FloatToUIntFloor((x0 - t->rect[0]) / TrnCellSize);
    uint32_t c1 = FloatToUIntCeil((x1 - t->rect[0]) / TrnCellSize);
    uint32_t r0 = FloatToUIntFloor((t->rect[3] - y1) / TrnCellSize);
    uint32_t r1 = FloatToUIntCeil((t->rect[3] - y0) / TrnCellSize);
    // Every vertex used needs its four neighbours.
    c0 = std::max(c0, 1u), r0 = std::max(r0, 1u);
    c1 = std::min(c1, t->width), r1 = std::min(r1, t->height);
    if (c0 >= c1 || r0 >= r1) return TrnQueryNormal(t, p, normal);
    Vec3 sum{0.0f, 0.0f, 0.0f};
    const float r2 = r * r;
    for (uint32_t j = r0; j < r1; ++j) {
        for (uint32_t i = c0; i < c1; ++i) {
            const float dx = t->rect[0] + 96.0f * static_cast<float>(i) - p.x;
            const float dy = p.y - (t->rect[3] - 96.0f * static_cast<float>(j));
            // The weight falls from 1 at the centre to 0 on the circle: with r = 192, a vertex 96
            // away counts 0.75.
            const float u = 1.0f - (dx * dx + dy * dy) / r2;
            if (u < 0.0f) continue;
            // Central differences over two cells, 192 units, with 192 * 192 = 36864 as z: a height
            // difference of 192 along x makes x and z equal in size, a 45 degree slope.
            const Vec3 n = Scaled({192.0f * (H(t, i + 1, j) - H(t, i - 1, j)), 192.0f * (H(t, i, j - 1) - H(t, i, j + 1)), -36864.0f});
            sum = {sum.x + u * n.x, sum.y + u * n.y, sum.z + u * n.z};
        }
    }
    // Catches a circle that holds no usable vertex, where sum stays zero, and a NaN sum.
    if (!(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z > 0.0f)) return TrnQueryNormal(t, p, normal);
    *normal = Scaled(sum);
    return true;
}
