// The overlay queries: the drawn terrain triangles under a circle or a
// quadrilateral, gathered into position-only geosets.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/diag/log.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trngeo.h"
#include "map/terrain/trnlod.h"

namespace {
// 16383 / 3 is 5461 whole triangles, so the limit is a multiple of three and no triangle is cut
// between two geosets.
constexpr uint32_t kMaxGeosetVertices = 16383 / 3 * 3;

// Scratch shared by the queries, three vertices to a triangle. Query empties it before gathering,
// so the last result stays here until then or until TrnQueryGeoRelease.
TArray<Vec3> g_vertices{21};

// A circle uses m and r, a quadrilateral only q. SquareTouches is the coarse test for quadtree
// nodes, TriangleTouches the finer one for triangles.
struct Shape {
    bool circle;
    Vec2 m;
    float r;
    Vec2 q[4];

    bool SquareTouches(float x0, float y0, float x1, float y1) const;
    bool TriangleTouches(const Vec3 v[3]) const;
};

float CrossEdge(Vec2 e, Vec2 w) { return e.x * w.y - e.y * w.x; }

// Inside is strictly right of each edge, so the corners must run clockwise with y up. For (0,0),
// (0,1), (1,1), (1,0) and the point (0.5,0.5) the first edge gives 0 x 0.5 - 1 x 0.5 = -0.5. A
// point on an edge is out.
bool PointInQuad(const Vec2 q[4], Vec2 p) {
    for (uint32_t k = 0; k < 4; ++k) {
        const Vec2 a = q[k], b = q[(k + 1) % 4];
        if (!(CrossEdge({b.x - a.x, b.y - a.y}, {p.x - a.x, p.y - a.y}) < 0.0f)) return false;
    }
    return true;
}

// Takes either winding: it asks only that no two edges disagree in sign, and a point on an edge
// gives zero, which agrees with both.
bool PointInTriangle(const Vec3 v[3], Vec2 p) {
    int pos = 0, neg = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3 a = v[k], b = v[(k + 1) % 3];
        const float c = CrossEdge({b.x - a.x, b.y - a.y}, {p.x - a.x, p.y - a.y});
        pos += c > 0.0f, neg += c < 0.0f;
    }
    return pos == 0 || neg == 0;
}

// Segment a..b clipped against the square by slabs; true when something is left.
bool SegmentInSquare(Vec2 a, Vec2 b, float x0, float y0, float x1, float y1) {
    // t0..t1 is the part still inside. From (0,0) to (10,0) against x 4 to 6 and y -1 to 1, x
    // leaves 0.4 to 0.6 and y, without extent, only checks that 0 is within. Touching counts.
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.y - a.y}, s[2] = {a.x, a.y}, lo[2] = {x0, y0}, hi[2] = {x1, y1};
    for (uint32_t k = 0; k < 2; ++k) {
        if (d[k] == 0.0f) {
            if (s[k] < lo[k] || s[k] > hi[k]) return false;
            continue;
        }
        float e0 = (lo[k] - s[k]) / d[k], e1 = (hi[k] - s[k]) / d[k];
        if (e0 > e1) std::swap(e0, e1);
        t0 = std::max(t0, e0), t1 = std::min(t1, e1);
        if (t0 > t1) return false;
    }
    return true;
}

// p is the edge's start seen from the centre, d its whole vector. An edge wholly inside has its
// crossings beyond its ends, hence the early test. With p (-10,0), d (20,0) and r 5 the roots are
// 0.25 and 0.75.
bool EdgeCrossesCircle(Vec2 p, Vec2 d, float r) {
    const float r2 = r * r;
    if (p.x * p.x + p.y * p.y <= r2 && (p.x + d.x) * (p.x + d.x) + (p.y + d.y) * (p.y + d.y) <= r2) return true;
    const float a = d.x * d.x + d.y * d.y, b = 2.0f * (p.x * d.x + p.y * d.y), k = p.x * p.x + p.y * p.y - r2;
    const float disc = b * b - 4.0f * a * k;
    if (disc < 0.0f) return false;
    const float s = std::sqrt(disc);
    if (a == 0.0f) {
        const float den = (b > 0.0f ? -s : s) - b;
        if (den == 0.0f) return false;
        const float t = 2.0f * k / den;
        return t >= 0.0f && t <= 1.0f;
    }
    const float ta = (-b - s) / (2.0f * a), tb = (s - b) / (2.0f * a);
    return (ta >= 0.0f && ta <= 1.0f) || (tb >= 0.0f && tb <= 1.0f);
}

bool Shape::SquareTouches(float x0, float y0, float x1, float y1) const {
    // A circle is tested by its bounding square, so nodes near that square's corners pass too.
    // WalkLod tests their triangles again, WalkFull takes the cells as they are.
    if (circle) return x0 < m.x + r && x1 > m.x - r && y0 < m.y + r && y1 > m.y - r;
    for (uint32_t k = 0; k < 4; ++k)
        if (SegmentInSquare(q[k], q[(k + 1) % 4], x0, y0, x1, y1)) return true;
    // No edge meets the square, so it is wholly inside or wholly outside, and one corner tells
    // which.
    return PointInQuad(q, {x1, y1});
}

bool Shape::TriangleTouches(const Vec3 v[3]) const {
    if (circle) {
        for (uint32_t k = 0; k < 3; ++k) {
            const float dx = v[k].x - m.x, dy = v[k].y - m.y;
            if (dx * dx + dy * dy < r * r) return true;
        }
        // Needed for a circle so small that it lies within the triangle and reaches no edge.
        if (PointInTriangle(v, m)) return true;
        for (uint32_t k = 0; k < 3; ++k) {
            const Vec3 a = v[k], b = v[(k + 1) % 3];
            if (EdgeCrossesCircle({a.x - m.x, a.y - m.y}, {b.x - a.x, b.y - a.y}, r)) return true;
        }
        return false;
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const Vec2 a = q[k], u{q[(k + 1) % 4].x - a.x, q[(k + 1) % 4].y - a.y};
        for (uint32_t e = 0; e < 3; ++e) {
            const Vec3 b = v[e], c = v[(e + 1) % 3];
            if (SegmentsIntersect2d(a, u, {b.x, b.y}, {c.x - b.x, c.y - b.y})) return true;
        }
    }
    // Without crossing edges one shape holds the other or they are apart, so one point of each
    // settles it.
    return PointInTriangle(v, q[0]) || PointInQuad(q, {v[0].x, v[0].y});
}

// One chunk's grid in world units. Cell corners count right and down from the top left, so y falls
// as cy grows.
struct ChunkFrame {
    const Terrain* t;
    uint32_t kx, ky;
    float left, top;
    Vec3 At(uint32_t cx, uint32_t cy) const {
        return {left + 96.0f * static_cast<float>(cx), top - 96.0f * static_cast<float>(cy),
                *TrnPagedAt(&t->layers.heights, kx * TrnChunkCells + cx, ky * TrnChunkCells + cy)};
    }
    // A node at (2, 1) of size 4 covers x from left + 192 to left + 576 and y from top - 480 to
    // top - 96.
    bool NodeTouches(const Shape& s, const TrnLodNode& n) const {
        const float x0 = left + 96.0f * n.x, y1 = top - 96.0f * n.y;
        return s.SquareTouches(x0, y1 - 96.0f * n.size, x0 + 96.0f * n.size, y1);
    }
};

void Append(const Vec3 v[3]) {
    for (uint32_t k = 0; k < 3; ++k) g_vertices.Add(v[k]);
}

// Visits the quadtree below the root; split(n) says whether to descend.
template <class Split, class Leaf>
void Descend(const ChunkFrame& f, const Shape& s, Split split, Leaf leaf) {
    const TrnLodTables& lod = TrnLod();
    if (!split(0u)) {
        leaf(0u);
        return;
    }
    uint16_t stack[64];
    uint32_t top = 0;
    // Node n has the children 4n + 1 to 4n + 4, so 1 leads to 5 through 8. Pushing them backwards
    // visits them in rising order, and each level adds at most three entries to the stack.
    for (uint16_t k = 4; k >= 1; --k) stack[top++] = k;
    while (top) {
        const uint32_t n = stack[--top];
        if (!f.NodeTouches(s, lod.nodes[n])) continue;
        if (n < TrnSplitNodeCount && split(n)) {
            for (uint32_t k = 4; k >= 1; --k) stack[top++] = static_cast<uint16_t>(4 * n + k);
        } else {
            leaf(n);
        }
    }
}

// For a place without a chunk object: full detail, two triangles for each cell whose square
// touches the shape. They are not tested singly, so one of a pair may lie outside it.
void WalkFull(const ChunkFrame& f, const Shape& s) {
    const TrnLodTables& lod = TrnLod();
    Descend(f, s, [&](uint32_t n) { return lod.nodes[n].size >= 2; },
            [&](uint32_t n) {
                const TrnLodNode& node = lod.nodes[n];
                const Vec3 tl = f.At(node.x, node.y), tr = f.At(node.x + 1, node.y);
                const Vec3 bl = f.At(node.x, node.y + 1), br = f.At(node.x + 1, node.y + 1);
                const Vec3 a[3] = {tl, tr, bl}, b[3] = {br, tr, bl};
                Append(a);
                Append(b);
            });
}

// Follows the chunk's own splits, so the triangles match its level of detail. Each leaf starts
// with triangles 0 and 1, and j splits into 2j + 2 and 2j + 3: 0 into 2 and 3, 1 into 4 and 5.
void WalkLod(const ChunkFrame& f, const TrnChunkBox* box, const Shape& s) {
    Descend(f, s, [&](uint32_t n) { return TrnChunkBoxIsSplit(box, n); },
            [&](uint32_t n) {
                uint16_t stack[64];
                uint32_t top = 0;
                stack[top++] = 1;
                stack[top++] = 0;
                while (top) {
                    const uint32_t j = stack[--top];
                    uint32_t cells[3][2];
                    TrnLodTriangleCells(n, j, cells);
                    Vec3 v[3];
                    for (uint32_t k = 0; k < 3; ++k) v[k] = f.At(cells[k][0], cells[k][1]);
                    // A miss drops the whole subtree below this triangle.
                    if (!s.TriangleTouches(v)) continue;
                    const bool split = TrnChunkBoxTreeSplit(box, n, j);
                    if (!split) {
                        Append(v);
                    } else {
                        stack[top++] = static_cast<uint16_t>(2 * j + 3);
                        stack[top++] = static_cast<uint16_t>(2 * j + 2);
                    }
                }
            });
}

// Leaves the overlay empty but usable, so it also serves as the first step of a rebuild. The
// change is reported even if there was nothing to close.
void Nothing(TrnOverlay* o, uint32_t* changed) {
    o->content = 0;
    for (uint32_t i = 0; i < o->geosets.Count(); ++i) HandleCloseSafe(o->geosets[i]);
    o->geosets.Truncate(0);
    *changed = 1;
}

void Query(const Terrain* t, const Shape& s, float bx0, float by0, float bx1, float by1, TrnOverlay* o,
           uint32_t* changed) {
    const float x0 = std::max(bx0, t->rect[0]), x1 = std::min(bx1, t->rect[2]);
    const float y0 = std::max(by0, t->rect[1]), y1 = std::min(by1, t->rect[3]);
    if (!(x0 < x1 && y0 < y1)) return Nothing(o, changed);
    const TrnChunkRect& view = t->update.view;
    // Rows count down from the top edge rect[3], so y1 gives the first one. Bounds at 1.5 and 2.2
    // chunks give columns 1 and 2, the end being exclusive.
    const uint32_t c0 = std::max(FloatToUIntFloor((x0 - t->rect[0]) / TrnChunkSize), view.x0);
    const uint32_t c1 = std::min(FloatToUIntCeil((x1 - t->rect[0]) / TrnChunkSize), std::min(view.x1, t->chunksX));
    const uint32_t r0 = std::max(FloatToUIntFloor((t->rect[3] - y1) / TrnChunkSize), view.y0);
    const uint32_t r1 = std::min(FloatToUIntCeil((t->rect[3] - y0) / TrnChunkSize), std::min(view.y1, t->chunksY));
    g_vertices.Truncate(0);
    for (uint32_t ky = r0; ky < r1; ++ky)
        for (uint32_t kx = c0; kx < c1; ++kx) {
            const ChunkFrame f{t, kx, ky, t->rect[0] + TrnChunkSize * static_cast<float>(kx),
                               t->rect[3] - TrnChunkSize * static_cast<float>(ky)};
            if (const TrnChunk* c = TrnChunkGet(&t->chunks, kx, ky)) WalkLod(f, c->box, s);
            else WalkFull(f, s);
        }
    const uint32_t n = g_vertices.Count();
    if (n == 0) return Nothing(o, changed);
    const uint32_t word = HashInit(g_vertices.Data(), n * sizeof(Vec3)) ^ n;
    // The geoset count is checked too, because content 0 also marks an empty overlay.
    if (word == o->content && o->geosets.Count()) {
        *changed = 0;
        return;
    }
    Nothing(o, changed);
    o->content = word;
    // A geoset holds at most 16383 indices: a large shape spills into further geosets.
    std::vector<uint16_t> indices(kMaxGeosetVertices + 1);
    // Triangles share no vertices here, so one list of 0, 1, 2 and so on serves each geoset.
    for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i);
    // 20001 vertices make one geoset of 16383 and one of 3618.
    for (uint32_t first = 0; first < n; first += kMaxGeosetVertices) {
        const uint32_t count = std::min(n - first, kMaxGeosetVertices);
        o->geosets.Add(GrGeosetCreate(count, 0x1, &g_vertices[first], count, indices.data(), 0));
    }
}
}  // namespace

void TrnQueryGeoCircle(const Terrain* t, Vec2 centre, float radius, TrnOverlay* o, uint32_t* changed) {
    // Written negated so that a NaN radius also empties the overlay.
    if (!(radius > 0.0f)) return Nothing(o, changed);
    Shape s{true, centre, radius, {}};
    Query(t, s, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, o, changed);
}

void TrnQueryGeoQuad(const Terrain* t, const Vec2 corners[4], TrnOverlay* o, uint32_t* changed) {
    Shape s{false, {}, 0.0f, {corners[0], corners[1], corners[2], corners[3]}};
    float bx0 = corners[0].x, bx1 = bx0, by0 = corners[0].y, by1 = by0;
    for (uint32_t k = 1; k < 4; ++k) {
        bx0 = std::min(bx0, corners[k].x), bx1 = std::max(bx1, corners[k].x);
        by0 = std::min(by0, corners[k].y), by1 = std::max(by1, corners[k].y);
    }
    Query(t, s, bx0, by0, bx1, by1, o, changed);
}

void TrnQueryGeoRelease() { g_vertices.SetCapacity(0, 0); }

void TrnOverlayClose(TrnOverlay* overlay) {
    uint32_t changed = 0;
    Nothing(overlay, &changed);
}
