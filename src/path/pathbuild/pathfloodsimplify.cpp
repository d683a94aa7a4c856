// Loop simplification of the terrain flood: long chords that stay close to the
// loop and never cut a protected cell, then squared-off corners.
#include <cmath>

#include "base/diag/log.h"
#include "base/geom/grid.h"
#include "base/geom/math.h"
#include "path/pathbuild/pathflood_internal.h"

namespace pathflood {
namespace {
constexpr float kMaxDist2 = 18496.0f;  // 136 units
// Limit on the summed distances of the vertices one chord skips: three at 110 units pass the
// single limit of 136 but total 330 and fail.
constexpr float kMaxSum = 300.0f;
constexpr uint32_t kMaxFailures = 7;

bool Same(const LoopVertex& a, const LoopVertex& b) { return a.x == b.x && a.y == b.y; }

bool CutsProtected(Grid& g, const LoopVertex& q, const LoopVertex& s) {
    // Chords run along cell edges and corners, where the walker takes the cell on
    // one side only: every cell touching the chord's midpoint is tested too, so a
    // chord cannot run along a protected cell's edge either.
    const float mx = ((q.x + s.x) * 0.5f - g.x0) / kCell, my = (g.y1 - (q.y + s.y) * 0.5f) / kCell;
    // A midpoint lying exactly on a cell edge tests both sides: mx = 4 looks at columns 4 and 3.
    for (const float cx : {mx, std::floor(mx) == mx ? mx - 1 : mx})
        for (const float cy : {my, std::floor(my) == my ? my - 1 : my})
            if (cx >= 0 && cy >= 0 && cx < float(g.cols) && cy < float(g.rows) &&
                g.CellProtected(uint32_t(cx), uint32_t(cy)))
                return true;
    GridRay ray;
    const WorldRect rect{g.x0, g.y1 - kCell * float(g.rows), g.x0 + kCell * float(g.cols), g.y1};
    GridRayInit(&ray, rect, g.cols, g.rows);
    if (!GridRayStartSegment(&ray, Vec2{q.x, q.y}, Vec2{s.x, s.y})) return false;
    for (uint32_t guard = 0; guard <= g.cols + g.rows + 4; ++guard) {
        if (ray.column < g.cols && ray.row < g.rows && g.CellProtected(ray.column, ray.row)) return true;
        if (!GridRayNextCell(&ray)) break;
    }
    return false;
}

// Tells whether the straight line from w[q] to w[s] may replace the vertices between them. When
// both ends are the same point, the zero reciprocal turns the test into plain distances from that
// point.
bool ChordFits(Grid& g, const TArray<LoopVertex>& w, uint32_t q, uint32_t s) {
    const LoopVertex &a = w[q], &b = w[s];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    const float inv = len2 > 0 ? FloatRecipTable(len2) : 0.0f;
    float sum = 0;
    for (uint32_t i = q + 1; i < s; ++i) {
        const LoopVertex& p = w[i];
        const float px = p.x - a.x, py = p.y - a.y;
        // Walkable ground lies to the right of the walk, so a skipped vertex must be on the chord
        // or to its left; the chord can then trim ground but not take in more.
        if (dx * py - dy * px < 0) return false;
        float t = (px * dx + py * dy) * inv;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const float ex = px - t * dx, ey = py - t * dy;
        const float d2 = ex * ex + ey * ey;
        if (d2 > kMaxDist2) return false;
        sum += std::sqrt(d2);
        if (sum > kMaxSum) return false;
        if ((p.flags & NearProtected) && CutsProtected(g, a, b)) return false;
    }
    return true;
}

void Round(LoopVertex* v) {
    v->x = FloatRoundFast(v->x);
    v->y = FloatRoundFast(v->y);
}
}  // namespace

bool Simplify(Grid& g, const TArray<LoopVertex>& w, TArray<LoopVertex>* out) {
    out->Truncate(0);
    const uint32_t m = w.Count();
    if (m <= 2) return true;
    out->Add(w[0]);
    for (uint32_t q = 0;;) {
        // Falling back to the next vertex guarantees progress. A failed chord does not end the
        // search, since a longer one may fit again; seven failures in a row do.
        uint32_t best = q + 1, failures = 0;
        for (uint32_t s = q + 2; s < m; ++s) {
            if (ChordFits(g, w, q, s)) {
                best = s;
                failures = 0;
            } else if (++failures == kMaxFailures) {
                break;
            }
        }
        const LoopVertex& e = w[best];
        // A small loop can shrink to its own start. A lone triangle with 96-unit legs, away from
        // protected cells, has distances of about 135.8 and 96, total 231.8, so the closing chord
        // fits and nothing is added.
        if (!Same(e, *out->Last())) {
            const uint32_t c = out->Count();
            if (c >= 2) {
                const LoopVertex &a = (*out)[c - 2], &b = (*out)[c - 1];
                // A vertex in line with the last two replaces the latter, merging both pieces. If
                // the path doubles back this can leave two equal neighbours, hence the check
                // below.
                if ((b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x) == 0) (*out)[c - 1] = e;
                else out->Add(e);
            } else {
                out->Add(e);
            }
            const uint32_t c2 = out->Count();
            if (c2 >= 2 && Same((*out)[c2 - 1], (*out)[c2 - 2])) {
                LogPrintfA(2, "PathFloodSimplify: two equal consecutive vertices at (%g, %g)", double(e.x),
                           double(e.y));
                return false;
            }
        }
        q = best;
        if (q == m - 1) break;
    }
    // The closing vertex is counted, so three entries are a line there and back without area.
    if (out->Count() <= 3) {
        out->Truncate(0);
        return true;
    }
    // Squares off sharp corners in place. The first and last entries stay put, which keeps the
    // loop closed.
    for (uint32_t i = 1; i + 1 < out->Count(); ++i) {
        LoopVertex& q = (*out)[i];
        const LoopVertex &prev = (*out)[i - 1], &next = (*out)[i + 1];
        const float ax = prev.x - q.x, ay = prev.y - q.y, bx = next.x - q.x, by = next.y - q.y;
        const float ab = ax * bx + ay * by;
        if (!(ab > 0)) continue;
        const float a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
        const float cos2 = ab * ab / (a2 * b2);
        // Accepts angles under 30 degrees, or up to 45 when one side is at most 136 units long.
        if (!(cos2 > 0.75f || (cos2 > 0.49999997f && (a2 <= kMaxDist2 || b2 <= kMaxDist2)))) continue;
        // The corner moves to the foot of the perpendicular from the shorter side's far end onto
        // the longer side. With q at (0, 0), prev (480, 0) and next (192, 96), cos2 is 0.8 and q
        // becomes (192, 0).
        if (b2 < a2) {
            q.x += ax * ab / a2;
            q.y += ay * ab / a2;
        } else {
            q.x += bx * ab / b2;
            q.y += by * ab / b2;
        }
        Round(&q);
    }
    // Moving and rounding can make neighbours coincide, and PathFloodTerrain fails on a
    // zero-length segment, so repeats are squeezed out here.
    uint32_t kept = 1;
    for (uint32_t i = 1; i < out->Count(); ++i)
        if (!Same((*out)[i], (*out)[kept - 1])) (*out)[kept++] = (*out)[i];
    out->Truncate(kept);
    if (out->Count() < 4) out->Truncate(0);
    return true;
}

}  // namespace pathflood
