#include "base/geom/grid_polygon.h"

#include <cmath>

#include "base/core/edassert.h"

namespace {

// One edge's share of the winding number. The cross value is truncated toward
// zero (as a float, so large coordinates cannot overflow an integer), which puts
// points within a unit of the edge's line on the line.
int EdgeWinding(Vec2 p, Vec2 a, Vec2 b) {
    const float k = std::trunc((p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x));
    if (a.y <= p.y && p.y < b.y) return k > 0.0f ? 1 : 0;   // upward, lower end included
    if (b.y <= p.y && p.y < a.y) return k < 0.0f ? -1 : 0;  // downward
    return 0;
}

}  // namespace

int PolygonWinding(Vec2 point, const Vec2* vertices, uint32_t edgeCount) {
    ED_ASSERT(vertices || edgeCount == 0);
    int winding = 0;
    for (uint32_t i = 0; i < edgeCount; ++i) winding += EdgeWinding(point, vertices[i], vertices[i + 1]);
    return winding;
}

bool PointInPolygon(Vec2 point, const TArray<Vec2>& polygon) {
    const uint32_t n = polygon.Count();
    ED_ASSERT_MSG(n > 0, "PointInPolygon: empty polygon");
    // The closing edge back to the first vertex is walked in place rather than
    // copying the polygon to append it.
    const Vec2* v = polygon.AtConst(0);
    int winding = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) winding += EdgeWinding(point, v[i], v[i + 1]);
    winding += EdgeWinding(point, v[n - 1], v[0]);
    return winding != 0;
}

void PointSetBounds(const Vec2* points, uint32_t count, Vec2* centre, float* radiusSq) {
    ED_ASSERT_MSG(count > 0 && points, "PointSetBounds: empty set");
    float sx = 0.0f, sy = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
    }
    const Vec2 c{sx / static_cast<float>(count), sy / static_cast<float>(count)};
    float best = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float dx = points[i].x - c.x, dy = points[i].y - c.y;
        const float d = dx * dx + dy * dy;
        if (d > best) best = d;
    }
    *centre = c;
    *radiusSq = best;
}
