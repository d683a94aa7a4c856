#include "base/geom/grid.h"

#include <cmath>
#include <limits>

#include "base/core/edassert.h"

namespace {

// Crossing of the line through the ray with one edge: counts when the lines are
// not parallel, the crossing lies on the edge (ends included) and within
// 0..limit along the direction. NaN anywhere fails every comparison.
bool CrossEdge(const GridRay& ray, const GridRayEdge& edge, float limit, float* edgeParam, float* dist) {
    float s, t;
    if (!LineIntersect2d(edge.start, edge.vec, ray.pos, ray.dir, &s, &t)) return false;
    if (!(s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= limit)) return false;
    *edgeParam = s;
    *dist = t;
    return true;
}

void SetCellEdges(GridRay* ray) {
    const float x0 = ray->rect.x0 + static_cast<float>(ray->column) * ray->w;
    const float x1 = ray->rect.x0 + static_cast<float>(ray->column + 1) * ray->w;
    const float y1 = ray->rect.y1 - static_cast<float>(ray->row) * ray->h;
    const float y0 = y1 - ray->h;
    ray->edges[GridRayTop] = {{x0, y1}, {ray->w, 0.0f}};
    ray->edges[GridRayBottom] = {{x1, y0}, {-ray->w, 0.0f}};
    ray->edges[GridRayLeft] = {{x0, y0}, {0.0f, ray->h}};
    ray->edges[GridRayRight] = {{x1, y1}, {0.0f, -ray->h}};
}

bool InRange(const GridRay& ray) {
    if (ray.clip)
        return ray.column >= ray.clipCol0 && ray.column < ray.clipCol1 && ray.row >= ray.clipRow0 &&
               ray.row < ray.clipRow1;
    return ray.column < ray.nx && ray.row < ray.ny;
}

float ClampTo(float v, float lo, float hi) {
    // NaN lands on lo, so a broken clip rectangle clips everything away instead of
    // reaching the float conversion checks.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// Finds the first cell: moves a point outside the rectangle to where the ray
// enters it, then picks the cell holding the point.
bool LocateFirstCell(GridRay* ray) {
    ED_ASSERT_MSG(ray->nx > 0, "GridRayInit");
    const WorldRect& r = ray->rect;
    // A point that does not move starts on whatever border it lies: on the far border
    // it belongs to the last cell, as below.
    const bool still = ray->dir.x == 0.0f && ray->dir.y == 0.0f;
    const bool inside = still ? ray->pos.x >= r.x0 && ray->pos.y >= r.y0 && ray->pos.x <= r.x1 && ray->pos.y <= r.y1
                              : ray->pos.x >= r.x0 && ray->pos.y >= r.y0 && ray->pos.x < r.x1 && ray->pos.y < r.y1;
    if (!inside) {
        if (still) return false;
        const float W = r.x1 - r.x0, H = r.y1 - r.y0;
        // Whole-rectangle sides in the order top, bottom, right, left.
        const GridRayEdge sides[4] = {
            {{r.x0, r.y1}, {W, 0.0f}},
            {{r.x1, r.y0}, {-W, 0.0f}},
            {{r.x1, r.y1}, {0.0f, -H}},
            {{r.x0, r.y0}, {0.0f, H}},
        };
        float best = ray->remaining, s, t;
        bool found = false;
        for (const GridRayEdge& side : sides) {
            if (CrossEdge(*ray, side, best, &s, &t)) {
                best = t;
                found = true;
            }
        }
        if (!found) return false;
        ray->pos = {ray->pos.x + ray->dir.x * best, ray->pos.y + ray->dir.y * best};
        ray->remaining -= best;
    }
    ray->pos.x = ClampTo(ray->pos.x, r.x0, r.x1);
    ray->pos.y = ClampTo(ray->pos.y, r.y0, r.y1);
    uint32_t column = FloatToUIntFloor((ray->pos.x - r.x0) / ray->w);
    uint32_t row = FloatToUIntFloor((r.y1 - ray->pos.y) / ray->h);
    // A point on the far border belongs to the last cell.
    ray->column = column < ray->nx - 1 ? column : ray->nx - 1;
    ray->row = row < ray->ny - 1 ? row : ray->ny - 1;
    if (ray->clip && !InRange(*ray)) return false;
    SetCellEdges(ray);
    return true;
}

}  // namespace

void GridRayInit(GridRay* ray, const WorldRect& rect, uint32_t nx, uint32_t ny) {
    ED_ASSERT(ray);
    ED_ASSERT(nx > 0 && ny > 0);
    ED_ASSERT(rect.x0 < rect.x1 && rect.y0 < rect.y1);
    *ray = GridRay{};
    ray->nx = nx;
    ray->ny = ny;
    ray->rect = rect;
    ray->w = (rect.x1 - rect.x0) / static_cast<float>(nx);
    ray->h = (rect.y1 - rect.y0) / static_cast<float>(ny);
}

bool GridRayStart(GridRay* ray, Vec2 point, Vec2 dir, float length) {
    ray->pos = point;
    ray->dir = dir;
    ray->remaining = length;
    return LocateFirstCell(ray);
}

bool GridRayStartSegment(GridRay* ray, Vec2 from, Vec2 to) {
    const Vec2 d{to.x - from.x, to.y - from.y};
    if (d.x == 0.0f && d.y == 0.0f) return GridRayStart(ray, from, {0.0f, 0.0f}, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    return GridRayStart(ray, from, {d.x / length, d.y / length}, length);
}

bool GridRayStartClipped(GridRay* ray, Vec2 point, Vec2 dir, const WorldRect& clip) {
    const WorldRect& r = ray->rect;
    ray->pos = point;
    ray->dir = dir;
    ray->remaining = std::numeric_limits<float>::infinity();
    ray->clip = true;
    // Each side is clamped into the grid, so a clip rectangle far outside gives an
    // empty range rather than an out-of-range conversion.
    ray->clipCol0 = FloatToUIntFloor((ClampTo(clip.x0, r.x0, r.x1) - r.x0) / ray->w);
    ray->clipRow0 = FloatToUIntFloor((r.y1 - ClampTo(clip.y1, r.y0, r.y1)) / ray->h);
    ray->clipCol1 = FloatToUIntCeil((ClampTo(clip.x1, r.x0, r.x1) - r.x0) / ray->w);
    ray->clipRow1 = FloatToUIntCeil((r.y1 - ClampTo(clip.y0, r.y0, r.y1)) / ray->h);
    return LocateFirstCell(ray);
}

bool GridRayNextCell(GridRay* ray) {
    float s = 0.0f, t = 0.0f;
    int side = -1;
    // The vertical step goes first, so a line through a cell corner visits the
    // cell above or below before the diagonal one and never skips a cell.
    if (ray->dir.y > 0.0f && CrossEdge(*ray, ray->edges[GridRayTop], ray->remaining, &s, &t))
        side = GridRayTop;
    else if (ray->dir.y < 0.0f && CrossEdge(*ray, ray->edges[GridRayBottom], ray->remaining, &s, &t))
        side = GridRayBottom;
    if (side < 0) {
        if (ray->dir.x > 0.0f && CrossEdge(*ray, ray->edges[GridRayRight], ray->remaining, &s, &t))
            side = GridRayRight;
        else if (ray->dir.x < 0.0f && CrossEdge(*ray, ray->edges[GridRayLeft], ray->remaining, &s, &t))
            side = GridRayLeft;
    }
    if (side < 0) return false;

    // The new point lies exactly on the crossed edge, so a corner crossing is
    // found again at distance 0 by the side step that follows.
    const GridRayEdge& crossed = ray->edges[side];
    ray->pos = {crossed.start.x + crossed.vec.x * s, crossed.start.y + crossed.vec.y * s};
    ray->remaining -= t;
    float sx = 0.0f, sy = 0.0f;
    switch (side) {
        case GridRayTop: ray->row -= 1; sy = ray->h; break;
        case GridRayBottom: ray->row += 1; sy = -ray->h; break;
        case GridRayRight: ray->column += 1; sx = ray->w; break;
        default: ray->column -= 1; sx = -ray->w; break;
    }
    for (GridRayEdge& e : ray->edges) {
        e.start.x += sx;
        e.start.y += sy;
    }
    return InRange(*ray);
}

void GridRayCellRect(const GridRay* ray, WorldRect* out) {
    out->x0 = ray->edges[GridRayLeft].start.x;
    out->y0 = ray->edges[GridRayLeft].start.y;
    out->x1 = ray->edges[GridRayRight].start.x;
    out->y1 = ray->edges[GridRayRight].start.y;
}
