/*
 * Projects the frustum's five corner points onto the x-y plane and finds which grid cells the
 * outline covers. Edges between an upward and a downward facing plane become outline lines, whose
 * normals point out of the footprint. Each row of cells then starts from the full x extent and is
 * narrowed by those lines before it is rounded outwards to whole columns.
 */
#include "graphics/cull/grcull.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "graphics/cull/grcull_internal.h"
#include "graphics/view/grview.h"

namespace {

// {plane A, plane B, point P, point Q, A's two points off the edge, B's two}.
struct Edge {
    uint8_t a, b, p, q, a1, a2, b1, b2;
};
// Rows 0 to 3 are the edges from point 0 to the other four; rows 4 to 7 are the edges of plane 4.
// A triangular side has one point off the edge, so its index is repeated.
constexpr Edge kEdges[8] = {
    {0, 1, 0, 1, 4, 4, 2, 2}, {1, 2, 0, 2, 1, 1, 3, 3}, {2, 3, 0, 3, 2, 2, 4, 4}, {3, 0, 0, 4, 3, 3, 1, 1},
    {0, 4, 1, 4, 0, 0, 3, 2}, {1, 4, 2, 1, 0, 0, 4, 4}, {2, 4, 3, 2, 0, 0, 1, 4}, {3, 4, 4, 3, 0, 0, 2, 1},
};

float Distance2(const Vec3& u, const Vec3& v) {
    const float dx = u.x - v.x, dy = u.y - v.y, dz = u.z - v.z;
    return dx * dx + dy * dy + dz * dz;
}

// A vertical plane projects to a segment: its edge bounds the footprint only when the
// plane's other points lie within the edge's extent.
bool WithinEdge(const Vec3& p, const Vec3& q, const Vec3& t1, const Vec3& t2) {
    const float l = Distance2(p, q);
    return Distance2(p, t1) <= l && Distance2(q, t1) <= l && Distance2(p, t2) <= l && Distance2(q, t2) <= l;
}

}  // namespace

// Adds at most one line a x + b y + c = 0 for the edge. An edge whose planes both face up or both
// face down lies inside the projected outline and is skipped. From (0, 0) to (3, 4), a and b start
// as -4 and 3 and scale to about -0.8 and 0.6.
void GrCullAddEdgeLine(uint32_t row, const Plane planes[5], const Vec3 points[5], GrCullLine lines[GrCullMaxLines],
                       uint32_t* count) {
    const Edge& e = kEdges[row];
    const Vec3& p = points[e.p];
    const Vec3& q = points[e.q];
    if (p.x == q.x && p.y == q.y) return;
    const Plane& pa = planes[e.a];
    const Plane& pb = planes[e.b];
    if ((pa.nz < 0 && pb.nz < 0) || (pa.nz > 0 && pb.nz > 0)) return;
    if (pa.nz == 0) {
        if (!WithinEdge(p, q, points[e.a1], points[e.a2])) return;
    } else if (pb.nz == 0) {
        if (!WithinEdge(p, q, points[e.b1], points[e.b2])) return;
    }
    float a = p.y - q.y, b = q.x - p.x;
    const float scale = FloatRsqrtTable(a * a + b * b);
    a *= scale;
    b *= scale;
    float c = -(a * p.x + b * p.y);
    // A line of constant y cannot limit x, and the row loop divides by a. The bounding rows
    // already limit y.
    if (a == 0) return;
    const float sx = pa.nx + pb.nx, sy = pa.ny + pb.ny, dx = q.x - p.x, dy = q.y - p.y;
    // Turns the line's normal to the same side as the two planes' summed normals. The row loop
    // relies on this, as the sign of a decides which end a line limits.
    if ((sx * dy - sy * dx > 0) != (a * dy - b * dx > 0)) {
        a = -a;
        b = -b;
        c = -c;
    }
    for (uint32_t i = 0; i < *count; ++i)
        if (lines[i].a == a && lines[i].b == b && lines[i].c == c) return;
    ED_ASSERT_MSG(*count < GrCullMaxLines, "too many silhouette lines");
    lines[(*count)++] = {a, b, c};
}

GrCullRect* GrCullGridRowsOf(const Plane planes[5], const Vec3 points[5], const float cellSize[2],
                             const int32_t rows[2], GrCullRowSpan* spans, GrCullRect* rect) {
    ED_ASSERT_MSG(cellSize[0] > 0 && cellSize[1] > 0, "cell size");
    ED_ASSERT_MSG(spans || (rows[0] == rows[1] && rect), "no spans for the row window");
    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (uint32_t i = 1; i < 5; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    const float ix = 1.0f / cellSize[0], iy = 1.0f / cellSize[1];
    // Rounds down at the start and up at the exclusive end: with cells 8 wide, x from -4 to 20
    // gives columns -1 to 3.
    const GrCullRect bounds{FloatToIntFloor(minX * ix), FloatToIntFloor(minY * iy), FloatToIntCeil(maxX * ix),
                            FloatToIntCeil(maxY * iy)};
    GrCullLine lines[GrCullMaxLines];
    uint32_t count = 0;
    for (uint32_t row = 0; row < 8; ++row) GrCullAddEdgeLine(row, planes, points, lines, &count);
    if (spans) {
        const int32_t first = rows[0], end = rows[1];
        int32_t r = first;
        for (const int32_t stop = std::min(bounds.firstRow, end); r < stop; ++r) spans[r - first] = {0, 0};
        // Taken after the leading rows are cleared, so it is the lower y of the first row handled
        // below, even when the window starts inside the footprint.
        float y0 = static_cast<float>(r) * cellSize[1];
        for (const int32_t stop = std::min(bounds.endRow, end); r < stop; ++r) {
            const float y1 = y0 + cellSize[1];
            float lo = minX, hi = maxX;
            for (uint32_t i = 0; i < count; ++i) {
                const GrCullLine& l = lines[i];
                ED_ASSERT(l.a != 0);
                // The strip's end at which the line lets the widest range through.
                const float w = l.b > 0 ? y0 : y1;
                // With a = 0.8, b = 0.6, c = -8 and a row from y 0 to 5, y0 gives x = 10 and y1
                // gives 6.25; 10 is kept.
                const float x = (-l.b * w - l.c) / l.a;
                if (l.a >= 0)
                    hi = std::min(hi, x);
                else
                    lo = std::max(lo, x);
            }
            ED_ASSERT_MSG(hi + 0.1f >= lo, "empty row inside the footprint");
            spans[r - first] = {FloatToIntFloor(lo * ix), FloatToIntCeil(hi * ix)};
            y0 = y1;
        }
        for (; r < end; ++r) spans[r - first] = {0, 0};
    }
    // The rectangle covers the whole footprint and is not clipped to the row window.
    if (!rect) return nullptr;
    *rect = bounds;
    return rect;
}

GrCullRect* GrCullGridRows(const float cellSize[2], const int32_t rows[2], GrCullRowSpan* spans, GrCullRect* rect) {
    const Plane* planes = nullptr;
    const Vec3* points = nullptr;
    GrViewGetFrustum(GrViewGetCurrent(), &planes, &points);
    return GrCullGridRowsOf(planes, points, cellSize, rows, spans, rect);
}
