/*
 * Follows a ground segment across the terrain chunk by chunk and, inside a chunk, triangle by
 * triangle, gathering 3D points where it meets triangle edges. TrnQueryLine drives a GridRay over
 * the grid and starts a fresh Walk at the ray's position for each chunk it gets. WalkChunk finds
 * the undivided triangle under that position with Locate, intersects its edges, steps past the
 * exit and locates again. The points collect in the shared g_profile, which TrnQueryLine empties
 * first and finally copies to the output without near-duplicates.
 */
#include "map/terrain/trnline.h"

#include <algorithm>
#include <cmath>

#include "base/diag/log.h"
#include "base/geom/grid.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnquery.h"

namespace {
// Shared by all calls, so one query must finish before the next starts.
TArray<Vec3> g_profile{21};

// Limit on the triangles followed in one chunk; a longer walk is logged and cut off, keeping the
// points found so far.
constexpr uint32_t kMaxSteps = 1000;

// p is the current ground position and d the whole rest of the segment, so p + d stays the
// segment's end and may lie far outside this chunk.
struct Walk {
    const Terrain* t;
    const TrnChunk* c;
    uint32_t kx, ky;
    float x0, y0, x1, y1;  // the chunk's world rectangle, y1 its top
    Vec2 p, d;
    uint32_t node = 0, tri = 0;

    // Cell rows count downward while world y grows upward, hence the subtraction from y1. cx and
    // cy may be 32: in chunk column 1, cx = 32 reads sample 64, which the next chunk shares.
    Vec3 At(uint32_t cx, uint32_t cy) const {
        return {x0 + 96.0f * static_cast<float>(cx), y1 - 96.0f * static_cast<float>(cy),
                *TrnPagedAt(&t->layers.heights, kx * TrnChunkCells + cx, ky * TrnChunkCells + cy)};
    }
    // v receives apex, left and right in that order, so the edge from v[1] to v[2] is the
    // hypotenuse.
    void Triangle(uint32_t n, uint32_t j, Vec3 v[3]) const {
        uint32_t cells[3][2];
        TrnLodTriangleCells(n, j, cells);
        for (uint32_t k = 0; k < 3; ++k) v[k] = At(cells[k][0], cells[k][1]);
    }
    bool Split(uint32_t n, uint32_t j) const { return TrnChunkBoxTreeSplit(c->box, n, j); }
    bool Locate(uint32_t* outNode, uint32_t* outTri) const;
};

// The point is inside when the three cross products do not have opposite signs, which accepts
// either winding. Values within 0.001 of zero count for neither side, so points on an edge are
// accepted.
bool InTriangle(const Vec3 v[3], float x, float y) {
    int pos = 0, neg = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3 a = v[k], b = v[(k + 1) % 3];
        const float c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        pos += c > 1e-3f, neg += c < -1e-3f;
    }
    return pos == 0 || neg == 0;
}

// Descends the box's quadtree to an unsplit node, then that node's triangle tree to an undivided
// triangle. The outputs are written only on success.
bool Walk::Locate(uint32_t* outNode, uint32_t* outTri) const {
    const TrnLodTables& lod = TrnLod();
    const float px = std::clamp(p.x - x0, 0.0f, 3072.0f), py = std::clamp(y1 - p.y, 0.0f, 3072.0f);
    uint32_t found = UINT32_MAX;
    if (!TrnChunkBoxIsSplit(c->box, 0)) {
        found = 0;
    } else {
        uint16_t stack[64];
        uint32_t top = 0;
        // A pop followed by four pushes adds three entries per level, so the stack peaks at 4 + 4
        // * 3 = 16 entries.
        for (uint16_t k = 1; k <= 4; ++k) stack[top++] = k;
        while (top && found == UINT32_MAX) {
            const uint32_t n = stack[--top];
            const TrnLodNode& node = lod.nodes[n];
            const float ox = px - 96.0f * node.x, oy = py - 96.0f * node.y, m = 96.0f * node.size;
            // Both limits are inclusive, so a point on a shared border fits several nodes; the one
            // popped first, with the highest child number, wins.
            if (ox < 0 || ox > m || oy < 0 || oy > m) continue;
            if (n >= TrnSplitNodeCount || !TrnChunkBoxIsSplit(c->box, n)) found = n;
            else
                for (uint32_t k = 1; k <= 4; ++k) stack[top++] = static_cast<uint16_t>(4 * n + k);
        }
    }
    if (found == UINT32_MAX) return false;
    // The clamped point is used from here on, so a position outside the chunk is looked up on the
    // chunk's edge.
    const float wx = x0 + px, wy = y1 - py;
    uint16_t stack[64];
    uint32_t top = 0;
    stack[top++] = 0;
    stack[top++] = 1;
    while (top) {
        const uint32_t j = stack[--top];
        Vec3 v[3];
        Triangle(found, j, v);
        if (!InTriangle(v, wx, wy)) continue;
        if (!Split(found, j)) {
            *outNode = found;
            *outTri = j;
            return true;
        }
        // A divided triangle is replaced by its halves; 2j + 2 lands on top and is tried first.
        stack[top++] = static_cast<uint16_t>(2 * j + 3);
        stack[top++] = static_cast<uint16_t>(2 * j + 2);
    }
    return false;
}

struct Crossing {
    bool counts = false;
    float t0 = 0, t1 = 0, s0 = 0, s1 = 0;
};

// Solves p + t d = e + s r on the ground, t running along the segment and s along the edge. With p
// = (0, 0), d = (100, 0), e = (50, -50) and r = (0, 100), k is -10000 and both s and t come out as
// 0.5. Both ranges include their ends, so a segment through a corner counts for both edges there.
Crossing EdgeCrossing(Vec2 p, Vec2 d, const Vec3& e, const Vec3& r) {
    Crossing c;
    const float k = r.x * d.y - r.y * d.x;
    const float ex = e.x - p.x, ey = e.y - p.y;
    if (k != 0.0f) {
        const float s = (d.x * ey - d.y * ex) / k, t = (r.x * ey - r.y * ex) / k;
        c.counts = s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
        c.t0 = c.t1 = t, c.s0 = c.s1 = s;
        return c;
    }
    // Parallel: only a segment running along the edge's own line counts.
    const bool alongX = r.x != 0.0f;
    if (!alongX && r.y == 0.0f) return c;
    const float u = alongX ? ex / r.x : ey / r.y;  // p = e + u r on the line?
    if (std::fabs(alongX ? (e.y + u * r.y - p.y) : (e.x + u * r.x - p.x)) > 0.0001f) return c;
    const float dd = d.x * d.x + d.y * d.y;
    if (dd == 0.0f) return c;
    // Parameters of the edge's ends along the segment, and of the segment's ends along the edge.
    float ta = (ex * d.x + ey * d.y) / dd, tb = ((ex + r.x) * d.x + (ey + r.y) * d.y) / dd;
    float sa = 0.0f, sb = 1.0f;
    // s must be swapped along with t to stay paired. An edge from x = 96 to 0 under a segment from
    // 48 to 144 gives ta = 0.5, tb = -0.5; after the swap the overlap is t = 0 to 0.5, with s =
    // 0.5 to 0.
    if (ta > tb) std::swap(ta, tb), std::swap(sa, sb);
    const float lo = std::max(ta, 0.0f), hi = std::min(tb, 1.0f);
    if (lo > hi) return c;
    auto sAt = [&](float t) { return tb == ta ? sa : sa + (sb - sa) * (t - ta) / (tb - ta); };
    c = {true, lo, hi, std::clamp(sAt(lo), 0.0f, 1.0f), std::clamp(sAt(hi), 0.0f, 1.0f)};
    return c;
}

float PlaneZ(const Vec3 v[3], float x, float y) {
    const Vec3 a{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z}, b{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
    const Vec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    // A triangle without area on the ground has no unique height, so the first corner's is used.
    if (n.z == 0.0f) return v[0].z;
    return v[0].z - (n.x * (x - v[0].x) + n.y * (y - v[0].y)) / n.z;
}

void WalkChunk(Walk& w) {
    if (!w.Locate(&w.node, &w.tri)) {
        LogPrintfA(2, "TrnQueryLine: no triangle under the line in chunk %u, %u", w.kx, w.ky);
        return;
    }
    // A rest shorter than about 3.16 units (squared length below 10) is not followed.
    for (uint32_t step = 0; w.d.x * w.d.x + w.d.y * w.d.y >= 10.0f; ++step) {
        if (step == kMaxSteps) {
            LogPrintfA(2, "TrnQueryLine: walk too long in chunk %u, %u", w.kx, w.ky);
            return;
        }
        Vec3 v[3];
        w.Triangle(w.node, w.tri, v);
        Crossing first, last;
        int firstEdge = -1, lastEdge = -1;
        for (int k = 0; k < 3; ++k) {
            const Vec3 e = v[k], b = v[(k + 1) % 3];
            const Crossing c = EdgeCrossing(w.p, w.d, e, {b.x - e.x, b.y - e.y, b.z - e.z});
            if (!c.counts) continue;
            // From a position inside the triangle, normally one edge counts and is both first and
            // last; from its border the entry edge can count too.
            if (firstEdge < 0 || c.t0 < first.t0) first = c, firstEdge = k;
            if (lastEdge < 0 || c.t1 > last.t1) last = c, lastEdge = k;
        }
        // No edge is met, so the segment ends inside this triangle and its end point closes the
        // profile.
        if (firstEdge < 0) {
            const float ex = w.p.x + w.d.x, ey = w.p.y + w.d.y;
            g_profile.Add({ex, ey, PlaneZ(v, ex, ey)});
            w.d = {0.0f, 0.0f};
            return;
        }
        const Vec3 a = v[firstEdge], ab = v[(firstEdge + 1) % 3];
        g_profile.Add({a.x + first.s0 * (ab.x - a.x), a.y + first.s0 * (ab.y - a.y), a.z + first.s0 * (ab.z - a.z)});
        const Vec3 b = v[lastEdge], bb = v[(lastEdge + 1) % 3];
        w.p = {b.x + last.s1 * (bb.x - b.x), b.y + last.s1 * (bb.y - b.y)};
        // Only the part behind the exit remains: d = (200, 0) with t1 = 0.25 leaves (150, 0).
        w.d = {w.d.x * (1.0f - last.t1), w.d.y * (1.0f - last.t1)};
        // One unit on, into the next triangle.
        const float len2 = w.d.x * w.d.x + w.d.y * w.d.y;
        // k stands for 1 / length. Without this step p would stay on the shared edge, where Locate
        // could return the same triangle again.
        if (len2 > 1.0f) {
            const float k = FloatRsqrtTable(len2);
            w.p = {w.p.x + w.d.x * k, w.p.y + w.d.y * k};
            w.d = {w.d.x - w.d.x * k, w.d.y - w.d.y * k};
        }
        // The next chunk gets its own Walk from the ray, so nothing is handed over here.
        if (w.p.x < w.x0 || w.p.x > w.x1 || w.p.y < w.y0 || w.p.y > w.y1) return;
        uint32_t node = 0, tri = 0;
        const bool found = w.Locate(&node, &tri);
        // Finding the same triangle or none means no progress; clearing d then ends the loop.
        if (found && last.t1 >= 0.0f && (node != w.node || tri != w.tri)) {
            w.node = node, w.tri = tri;
        } else {
            w.p = {w.p.x + w.d.x, w.p.y + w.d.y};
            w.d = {0.0f, 0.0f};
        }
    }
}
}  // namespace

bool TrnQueryLine(const Terrain* t, Vec2 start, Vec2 end, TArray<Vec3>* out) {
    bool touched = false;
    GridRay ray;
    GridRayInit(&ray, {t->rect[0], t->rect[1], t->rect[2], t->rect[3]}, t->chunksX, t->chunksY);
    const bool finite = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y);
    if (finite && GridRayStartSegment(&ray, start, end)) {
        touched = true;
        g_profile.Truncate(0);
        float z = 0.0f;
        TrnQueryAltitudeLod(t, {ray.pos.x, ray.pos.y, 0.0f}, &z);
        g_profile.Add({ray.pos.x, ray.pos.y, z});
        do {
            if (ray.column >= t->chunksX || ray.row >= t->chunksY) break;
            const TrnChunk* c = TrnChunkGet(&t->chunks, ray.column, ray.row);
            // In a do-while, continue still evaluates the condition, so the ray moves on past an
            // absent chunk.
            if (!c) continue;
            const float x0 = t->rect[0] + TrnChunkSize * static_cast<float>(ray.column);
            const float y1 = t->rect[3] - TrnChunkSize * static_cast<float>(ray.row);
            Walk w{t, c, ray.column, ray.row, x0, y1 - TrnChunkSize, x0 + TrnChunkSize, y1, ray.pos,
                   {ray.dir.x * ray.remaining, ray.dir.y * ray.remaining}};
            WalkChunk(w);
        } while (GridRayNextCell(&ray));
        const uint32_t n = g_profile.Count();
        // A point is dropped when its successor lies within 0.1 on all three axes, so the last of
        // a cluster survives: x = 0, 0.05, 96 becomes 0.05, 96. The final point is kept, and a
        // profile of two points or fewer is copied whole.
        for (uint32_t i = 0; i < n; ++i) {
            const Vec3& a = g_profile[i];
            if (n > 2 && i + 1 < n) {
                const Vec3& b = g_profile[i + 1];
                if (!(std::fabs(a.x - b.x) > 0.1f || std::fabs(a.y - b.y) > 0.1f || std::fabs(a.z - b.z) > 0.1f)) continue;
            }
            out->Add(a);
        }
    }
    // The count includes points the caller already had in out, and the fallback can apply even
    // when the function returns true.
    if (out->Count() < 2) {
        out->Truncate(0);
        out->Add({start.x, start.y, 0.0f});
        out->Add({end.x, end.y, 0.0f});
    }
    return touched;
}

void TrnQueryLineRelease() { g_profile.SetCapacity(0, 0); }
