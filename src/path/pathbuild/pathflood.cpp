/*
 * Finds the ground reachable from the start positions and returns its outline as plane-0 segments.
 * Height samples become a grid of cells with two triangles each, flagged by slope, with cells
 * under portal lines and starts forced open and the outermost ring forced shut. For each start the
 * flood marks triangles as visited, the tracer turns the border between visited and unvisited ones
 * into closed loops, and Simplify thins them out. The stages talk through the flag word of the
 * grid entries, so their order matters: classify, protect, close the ring, fill, trace.
 */
#include "path/pathbuild/pathflood.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/diag/log.h"
#include "base/geom/grid.h"
#include "base/geom/math.h"
#include "base/time/rand.h"
#include "path/pathbuild/pathflood_internal.h"

using namespace pathflood;

namespace {
constexpr float kHalfPi = 1.5707964f;

struct Thresholds {
    float steep, blocked, step;
};

// The angles are radians, compared with the arc cosine in Classify: 30, 35 and 15 degrees for
// classes 0 and 1, and 40, 45 and 10 degrees for the others.
Thresholds ForClass(uint32_t slopeClass) {
    if (slopeClass <= 1) return {0.5235988f, 0.6108652f, 0.2617994f};
    return {0.6981317f, 0.7853982f, 0.1745329f};
}

struct P3 {
    float x, y, z;
};

// The cross product of the two edges at q gives the face normal, and its z share of the length is
// the cosine of the slope. The cap at 1 matters because the reciprocal root comes from a table and
// a slight excess would make acos return NaN. A rise of 60 over one 96-unit cell is about 32
// degrees: steep for class 0, unflagged for class 2.
Entry Classify(P3 p, P3 q, P3 r, const Thresholds& th, bool terrainFlag) {
    const float ax = p.x - q.x, ay = p.y - q.y, az = p.z - q.z;
    const float bx = r.x - q.x, by = r.y - q.y, bz = r.z - q.z;
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float len2 = nx * nx + ny * ny + nz * nz;
    // The angle between the face and level ground, whichever way the corners wind.
    const float c = len2 > 0 ? std::min(1.0f, std::fabs(nz) * FloatRsqrtTable(len2)) : 1.0f;
    Entry e{std::acos(c), 0};
    // With the flag set, the first corner's height alone exempts the triangle from both the height
    // and the slope test; the slope itself is still stored.
    if (terrainFlag && p.z >= 0) return e;
    if ((p.z > 40 && q.z > 40 && r.z > 40) || e.slope > th.blocked) e.flags = Blocked;
    else if (e.slope > th.steep) e.flags = Steep;
    return e;
}

// Marks the 5 by 5 block of cells around the given one, cut off at the grid's edge, so that
// Simplify knows where a chord needs the costlier check.
void Protect(Grid& g, uint32_t k, uint32_t r) {
    const uint32_t c0 = k >= 2 ? k - 2 : 0, c1 = std::min(g.cols - 1, k + 2);
    const uint32_t r0 = r >= 2 ? r - 2 : 0, r1 = std::min(g.rows - 1, r + 2);
    for (uint32_t j = r0; j <= r1; ++j)
        for (uint32_t i = c0; i <= c1; ++i)
            for (uint32_t t = 0; t < 2; ++t) g.At(i, j, t).flags |= NearProtected;
    // Assigned rather than or-ed: this wipes Blocked and Steep, so the flood can enter the cell
    // whatever its slope. It must therefore come after classification.
    for (uint32_t t = 0; t < 2; ++t) g.At(k, r, t).flags = Protected | NearProtected;
}

// Cell coordinates of a point clamped into the grid.
void CellOf(const Grid& g, float x, float y, float* fx, float* fy) {
    *fx = std::clamp((x - g.x0) / kCell, 0.0f, std::nextafter(float(g.cols), 0.0f));
    *fy = std::clamp((g.y1 - y) / kCell, 0.0f, std::nextafter(float(g.rows), 0.0f));
}

// Breadth-first flood over triangles. It does no bounds checks on neighbours: the blocked outer
// ring keeps it inside, and a start on that ring returns at once.
void Fill(Grid& g, uint32_t start, const Thresholds& th) {
    if (g.e[start].flags & Blocked) return;
    TArray<uint32_t> queue(256);
    queue.Add(start);
    for (uint32_t head = 0; head < queue.Count(); ++head) {
        const uint32_t t = queue[head];
        Entry& e = g.e[t];
        // A triangle can be queued by several neighbours before its turn comes, so it is tested
        // again here.
        if (e.flags & Visited) continue;
        e.flags |= Visited;
        const bool first = (t % 2) == 0;
        // Entries per row are even, so an even index is the upper-left triangle. It borders the
        // other half of its cell, the left cell's second half and the upper cell's second half.
        // With n = 20, entry 46 (row 2, column 3) has neighbours 47, 45 and 27.
        const uint32_t nb[3] = {first ? t + 1 : t - 1, first ? t - 1 : t + 1, first ? t - (g.n - 1) : t + (g.n - 1)};
        for (uint32_t o : nb) {
            const Entry& ne = g.e[o];
            if (ne.flags & (Blocked | Visited)) continue;
            // Steep ground is entered only from ground of nearly the same slope. With a 15 degree
            // step, a 32 degree triangle is reached from one of 20 degrees but not from level
            // ground.
            if ((ne.flags & Steep) && !(std::fabs(ne.slope - e.slope) < th.step)) continue;
            queue.Add(o);
        }
    }
}

// A directed boundary edge between two grid corners, with tri the visited triangle on its
// right-hand side. Kinds 0 to 3 are the top, bottom, left and right sides of a cell; 4 and 5 are
// its diagonal, going up and going down.
struct Edge {
    uint32_t i0, j0, i1, j1;
    uint32_t kind;
    uint32_t tri;
    bool live;
};

// Each corner coordinate gets 16 bits. The limit of 60000 samples per side keeps corners at 60002
// or less, so keys cannot collide.
uint64_t EdgeKey(uint32_t i0, uint32_t j0, uint32_t i1, uint32_t j1) {
    return uint64_t(i0) | uint64_t(j0) << 16 | uint64_t(i1) << 32 | uint64_t(j1) << 48;
}

struct Tracer {
    Grid& g;
    TArray<Edge> edges{256};
    std::unordered_map<uint64_t, uint32_t> byKey;
    uint32_t firstLive = 0;

    void Add(uint32_t kind, uint32_t k, uint32_t j, uint32_t tri) {
        static const uint32_t kFrom[6][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 1}, {1, 0}};
        static const uint32_t kTo[6][2] = {{1, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 1}};
        Edge e{k + kFrom[kind][0], j + kFrom[kind][1], k + kTo[kind][0], j + kTo[kind][1], kind, tri, true};
        byKey.emplace(EdgeKey(e.i0, e.j0, e.i1, e.j1), edges.Count());
        edges.Add(e);
    }

    // Makes an edge wherever a visited triangle meets an unvisited one, first for the upper-left
    // halves, then for the others. This order decides where a loop starts, and so which vertex
    // Simplify keeps fixed.
    void MakeEdges() {
        const uint32_t n = g.n;
        for (uint32_t j = 1; j + 1 < g.rows; ++j)
            for (uint32_t k = 1; k + 1 < g.cols; ++k) {
                const uint32_t t = j * n + 2 * k;
                if (!(g.e[t].flags & Visited)) continue;
                if (!(g.e[t + 1].flags & Visited)) Add(5, k, j, t);
                if (!(g.e[t - 1].flags & Visited)) Add(2, k, j, t);
                if (!(g.e[t - (n - 1)].flags & Visited)) Add(0, k, j, t);
            }
        for (uint32_t j = 1; j + 1 < g.rows; ++j)
            for (uint32_t k = 1; k + 1 < g.cols; ++k) {
                const uint32_t t = j * n + 2 * k + 1;
                if (!(g.e[t].flags & Visited)) continue;
                if (!(g.e[t + 1].flags & Visited)) Add(3, k, j, t);
                if (!(g.e[t - 1].flags & Visited)) Add(4, k, j, t);
                if (!(g.e[t + (n - 1)].flags & Visited)) Add(1, k, j, t);
            }
    }

    // The entry stays in the array, since byKey holds positions in it; dropping the key keeps the
    // edge from being walked twice.
    void Remove(uint32_t index) {
        edges[index].live = false;
        byKey.erase(EdgeKey(edges[index].i0, edges[index].j0, edges[index].i1, edges[index].j1));
    }

    // Traces every loop; false on a broken boundary (logged).
    bool Trace(TArray<LoopVertex>* loops) {
        const int32_t n = int32_t(g.n);
        // Six triangles meet at a corner. Row by edge kind, this lists their offsets around the
        // edge's end, from its own triangle through the visited side to the one across the edge.
        const int32_t off[6][6] = {{0, 1, 2, 3 - n, 2 - n, 1 - n},  {0, -1, -2, n - 3, n - 2, n - 1},
                                   {0, 1 - n, -n, -n - 1, -2, -1},  {0, n - 1, n, n + 1, 2, 1},
                                   {0, 1, 2 - n, 1 - n, -n, -1},    {0, -1, n - 2, n - 1, n, 1}};
        // Kind of the following edge when the first unvisited triangle is number c, read at c - 1;
        // kStep gives its direction. For kind 0 with the cell's other half unvisited, c is 1, so
        // the diagonal of kind 5 follows with step (-1, 1).
        static const uint32_t kNext[6][5] = {{5, 3, 0, 4, 2}, {4, 2, 1, 5, 3}, {0, 4, 2, 1, 5},
                                             {1, 5, 3, 0, 4}, {3, 0, 4, 2, 1}, {2, 1, 5, 3, 0}};
        static const int32_t kStep[6][5][2] = {{{-1, 1}, {0, 1}, {1, 0}, {1, -1}, {0, -1}},
                                               {{1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}},
                                               {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}},
                                               {{-1, 0}, {-1, 1}, {0, 1}, {1, 0}, {1, -1}},
                                               {{0, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, 0}},
                                               {{0, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 0}}};
        TArray<LoopVertex> loop(256), simple(256);
        const int64_t total = int64_t(g.e.Count());
        for (;;) {
            while (firstLive < edges.Count() && !edges[firstLive].live) ++firstLive;
            if (firstLive == edges.Count()) return true;
            const Edge start = edges[firstLive];
            Remove(firstLive);
            Edge cur = start;
            loop.Truncate(0);
            const auto vertex = [&](uint32_t i, uint32_t j, uint32_t tri) {
                loop.Add(LoopVertex{g.x0 + kCell * float(i), g.y1 - kCell * float(j), g.e[tri].flags});
            };
            vertex(start.i0, start.j0, start.tri);
            for (;;) {
                vertex(cur.i1, cur.j1, cur.tri);
                // Stopping at the first unvisited triangle keeps the walk on its own patch of
                // ground, so it does not cross over to another that touches it just at this
                // corner.
                int c = 1;
                for (; c <= 5; ++c) {
                    const int64_t t = int64_t(cur.tri) + off[cur.kind][c];
                    if (t < 0 || t >= total) continue;
                    if (!(g.e[uint32_t(t)].flags & Visited)) break;
                }
                if (c > 5) {
                    LogPrintfA(2, "PathFloodTrace: No adjacent edge");
                    return false;
                }
                const int64_t i1 = int64_t(cur.i1) + kStep[cur.kind][c - 1][0];
                const int64_t j1 = int64_t(cur.j1) + kStep[cur.kind][c - 1][1];
                if (i1 < 0 || j1 < 0) {
                    LogPrintfA(2, "PathFloodTrace: an edge is missing from the table");
                    return false;
                }
                // The loop is closed when the next edge would be the start edge again. Position
                // alone is not enough, because a loop can pass the same corner twice. This has to
                // precede the lookup, as the start edge's key is already gone.
                if (cur.i1 == start.i0 && cur.j1 == start.j0 && uint32_t(i1) == start.i1 &&
                    uint32_t(j1) == start.j1)
                    break;
                const auto found = byKey.find(EdgeKey(cur.i1, cur.j1, uint32_t(i1), uint32_t(j1)));
                if (found == byKey.end()) {
                    LogPrintfA(2, "PathFloodTrace: an edge is missing from the table");
                    return false;
                }
                if (edges[found->second].kind != kNext[cur.kind][c - 1]) {
                    LogPrintfA(2, "PathFloodTrace: an edge is missing from the table");
                    return false;
                }
                cur = edges[found->second];
                Remove(found->second);
            }
            if (!Simplify(g, loop, &simple)) return false;
            if (simple.Empty()) continue;
            for (const LoopVertex& v : simple) loops->Add(v);
            // A separator between loops; 0x40 is none of the grid's flags, so no real vertex
            // carries it.
            loops->Add(LoopVertex{0, 0, 0x40});
        }
    }
};
}  // namespace

bool PathFloodTerrain(const PathFloodInput& in, TArray<PathBuildSegment>* out) {
    if (in.portalLinePoints % 2) {
        LogPrintfA(2, "PathFloodTerrain: odd number of portal-line points (%u)", in.portalLinePoints);
        return false;
    }
    if (in.width < 2 || in.height < 2 || in.width > 60000 || in.height > 60000) {
        LogPrintfA(2, "PathFloodTerrain: %ux%u height samples cannot be flooded", in.width, in.height);
        return false;
    }
    const Thresholds th = ForClass(in.slopeClass);
    Grid g;
    // One extra cell on either side makes room for the blocked ring. With 5 samples per row there
    // are 7 columns: 0 and 6 are the ring, 1 to 4 lie between samples, and 5 repeats column 4.
    g.cols = in.width + 2;
    g.rows = in.height + 2;
    g.n = 2 * g.cols;
    g.x0 = in.minX - kCell;
    g.y1 = in.maxY + kCell;
    g.e.SetCount(g.n * g.rows, true);
    const uint32_t w = in.width;
    for (uint32_t j = 1; j < in.height; ++j)
        for (uint32_t k = 1; k < w; ++k) {
            const float* row0 = in.heights + (j - 1) * w;
            const float* row1 = in.heights + j * w;
            const float cx = g.x0 + kCell * float(k), cy = g.y1 - kCell * float(j);
            const P3 tl{cx, cy, row0[k - 1]}, tr{cx + kCell, cy, row0[k]};
            const P3 bl{cx, cy - kCell, row1[k - 1]}, br{cx + kCell, cy - kCell, row1[k]};
            g.At(k, j, 0) = Classify(tl, tr, bl, th, in.terrainFlag);
            g.At(k, j, 1) = Classify(tr, br, bl, th, in.terrainFlag);
        }
    // The column is copied before the row, so that the row copy also fills the corner cell where
    // both meet.
    for (uint32_t j = 1; j < in.height; ++j)
        for (uint32_t t = 0; t < 2; ++t) g.At(w, j, t) = g.At(w - 1, j, t);
    for (uint32_t k = 1; k <= w; ++k)
        for (uint32_t t = 0; t < 2; ++t) g.At(k, in.height, t) = g.At(k, in.height - 1, t);

    GridRay ray;
    const WorldRect rect{g.x0, g.y1 - kCell * float(g.rows), g.x0 + kCell * float(g.cols), g.y1};
    GridRayInit(&ray, rect, g.cols, g.rows);
    for (uint32_t i = 0; i + 1 < in.portalLinePoints; i += 2) {
        const Vec2 a{in.portalLines[2 * i], in.portalLines[2 * i + 1]};
        const Vec2 b{in.portalLines[2 * i + 2], in.portalLines[2 * i + 3]};
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
        if (!GridRayStartSegment(&ray, a, b)) continue;
        // A straight line crosses no more cells than this bound, so the count stops just a walk
        // that fails to end by itself.
        for (uint32_t guard = 0; guard <= g.cols + g.rows + 4; ++guard) {
            if (ray.column < g.cols && ray.row < g.rows) Protect(g, ray.column, ray.row);
            if (!GridRayNextCell(&ray)) break;
        }
    }
    for (uint32_t i = 0; i < in.startCount; ++i) {
        float fx, fy;
        CellOf(g, in.starts[2 * i], in.starts[2 * i + 1], &fx, &fy);
        Protect(g, uint32_t(fx), uint32_t(fy));
    }
    // Runs after the protecting passes, which may have opened cells on the ring; Fill and the
    // tracer depend on it being blocked.
    for (uint32_t j = 0; j < g.rows; ++j)
        for (uint32_t k = 0; k < g.cols; ++k) {
            if (j != 0 && j != g.rows - 1 && k != 0 && k != g.cols - 1) continue;
            for (uint32_t t = 0; t < 2; ++t) g.At(k, j, t) = Entry{kHalfPi, Blocked};
        }

    const uint32_t first = out->Count();
    TArray<LoopVertex> loops(256);
    for (uint32_t i = 0; i < in.startCount; ++i) {
        float fx, fy;
        CellOf(g, in.starts[2 * i], in.starts[2 * i + 1], &fx, &fy);
        const uint32_t col = uint32_t(fx), row = uint32_t(fy);
        // The diagonal runs from top right to bottom left, where the two fractions add up to 1;
        // beyond it lies the second triangle.
        const uint32_t tri = (fx - float(col)) + (fy - float(row)) > 1.0f ? 1 : 0;
        Fill(g, row * g.n + 2 * col + tri, th);
        // Visited marks stay from one start to the next, so the edges are collected anew from
        // everything flooded so far.
        Tracer tracer{g, TArray<Edge>(256), {}, 0};
        tracer.MakeEdges();
        loops.Truncate(0);
        if (!tracer.Trace(&loops)) return false;
        for (uint32_t v = 0; v + 1 < loops.Count(); ++v) {
            const LoopVertex &a = loops[v], &b = loops[v + 1];
            if ((a.flags & 0x40) || (b.flags & 0x40)) continue;
            if (a.x == b.x && a.y == b.y) {
                LogPrintfA(2, "PathFloodTerrain: zero-length boundary segment at (%g, %g)", double(a.x), double(a.y));
                return false;
            }
            out->Add(PathBuildOrient(a.x, a.y, b.x, b.y, 0, kPathBuildNoPortal));
        }
    }
    // The seeded shuffle over the whole list: g mod n with n the full count.
    PathBuildSegment* s = out->Data();
    const uint32_t n = out->Count();
    (void)first;
    LcgGen gen;
    LcgSeed(&gen, 0);
    // The fixed seed gives the same order for the same input. An empty list skips the loop, and
    // with it the division by n.
    for (uint32_t p = n; p-- > 0;) std::swap(s[p], s[LcgNext(&gen) % n]);
    return true;
}
