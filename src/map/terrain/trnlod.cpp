/*
 * Computes the tables that describe how a chunk square divides into nodes and right triangles, and
 * answers lookups on them. Build runs once, on the first TrnLod call, and its order matters:
 * BuildEdges matches triangles to squares by the node positions from BuildNodes and the vertices
 * and extents from BuildTriangles. Both trees are implicit in their numbering: node p has children
 * 4p + 1 to 4p + 4, triangle t has children 2t + 2 and 2t + 3. The scratch slots at the end are
 * separate, mutable state.
 */
#include "map/terrain/trnlod.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "base/containers/space.h"
#include "base/core/edassert.h"

namespace {
void BuildNodes(TrnLodTables* t) {
    // The root's neighbours are all 0, itself, and this is what makes the neighbours of its
    // descendants wrap around the chunk.
    t->nodes[0] = {0, 0, 32, TrnEdgeLeft | TrnEdgeRight | TrnEdgeTop | TrnEdgeBottom, {0, 0, 0, 0}, 0};
    static constexpr uint8_t kChildEdges[4] = {TrnEdgeLeft | TrnEdgeTop, TrnEdgeRight | TrnEdgeTop,
                                              TrnEdgeLeft | TrnEdgeBottom, TrnEdgeRight | TrnEdgeBottom};
    // A child's number is greater than its parent's, so each parent is complete before its
    // children read it.
    for (uint32_t p = 0; p < TrnSplitNodeCount; ++p) {
        const TrnLodNode& parent = t->nodes[p];
        const uint8_t s = parent.size / 2;
        for (uint32_t k = 0; k < 4; ++k) {
            TrnLodNode& n = t->nodes[4 * p + 1 + k];
            n.x = static_cast<uint8_t>(parent.x + (k % 2) * s);
            n.y = static_cast<uint8_t>(parent.y + (k / 2) * s);
            n.size = s;
            // A child touches a chunk edge only if its parent does and it lies on that side of the
            // parent.
            n.edges = parent.edges & kChildEdges[k];
            // A node of size s owns 4 * s * s bits, so four children exactly fill their parent's
            // range and share its bits. Below the root s is 16, and child 3 starts at 3 * 1024 =
            // 3072.
            n.triangleBits = static_cast<uint16_t>(parent.triangleBits + k * 4 * s * s);
            // A sibling inside the parent, else the matching child of the parent's neighbour.
            const bool east = k % 2, south = k / 2;
            // Bit 0 of k means east and bit 1 south. For node 1 (k = 0) the west neighbour is 4 *
            // 0 + 2 + 0 = 2, the top-right node, reached by wrapping.
            n.neighbours[TrnSideWest] = static_cast<uint16_t>(east ? 4 * p + k : 4 * parent.neighbours[TrnSideWest] + 2 + k);
            n.neighbours[TrnSideEast] = static_cast<uint16_t>(east ? 4 * parent.neighbours[TrnSideEast] + k : 4 * p + 2 + k);
            n.neighbours[TrnSideNorth] = static_cast<uint16_t>(south ? 4 * p + k - 1 : 4 * parent.neighbours[TrnSideNorth] + 3 + k);
            n.neighbours[TrnSideSouth] = static_cast<uint16_t>(south ? 4 * parent.neighbours[TrnSideSouth] + k - 1 : 4 * p + 3 + k);
        }
    }
}

struct Vert {
    int x, y;
};

// Splits the square's two halves ten times at the hypotenuse midpoint, numbering each vertex when
// it first appears, then derives extents and partners from the finished corners.
void BuildTriangles(TrnLodTables* t) {
    static constexpr Vert kFirst[5] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    std::map<std::pair<int, int>, uint16_t> numberOf;
    uint16_t next = 0;
    for (const Vert& v : kFirst) {
        t->vertexX[next] = static_cast<uint8_t>(v.x);
        t->vertexY[next] = static_cast<uint8_t>(v.y);
        numberOf[{v.x, v.y}] = next++;
    }
    // Neighbouring triangles share midpoints, so a position already known returns its existing
    // number.
    auto number = [&](int x, int y) {
        auto [it, added] = numberOf.try_emplace({x, y}, next);
        if (added) {
            t->vertexX[next] = static_cast<uint8_t>(x);
            t->vertexY[next] = static_cast<uint8_t>(y);
            ++next;
        }
        return it->second;
    };
    t->triangles[0] = {1, 2, 0, 0, 32, 0, 1, 0, 0, 0};
    t->triangles[1] = {3, 0, 2, 0, 32, 0, 1, 0, 0, 0};
    // Level by level in index order, so midpoints are numbered as the children appear.
    uint32_t first = 0, count = 2;
    // Each pass reads the triangles of level - 1 and writes those of level. The counts 2, 4, ...
    // 2048 add up to 4094.
    for (uint32_t level = 1; level <= 10; ++level) {
        for (uint32_t tri = first; tri < first + count; ++tri) {
            const TrnLodTriangle parent = t->triangles[tri];
            const int mx = (t->vertexX[parent.left] + t->vertexX[parent.right]) / 2;
            const int my = (t->vertexY[parent.left] + t->vertexY[parent.right]) / 2;
            const uint16_t m = number(mx, my);
            TrnLodTriangle& a = t->triangles[2 * tri + 2];
            TrnLodTriangle& b = t->triangles[2 * tri + 3];
            const uint8_t flags = level <= 1 ? 1 : 0;
            // Both branches keep the parent's winding; what alternates is which half gets the
            // lower index.
            if (level % 2) {
                a = {m, parent.right, parent.apex, 0, 0, static_cast<uint8_t>(level), flags, 0, 0, 0};
                b = {m, parent.apex, parent.left, 0, 0, static_cast<uint8_t>(level), flags, 0, 0, 0};
            } else {
                a = {m, parent.apex, parent.left, 0, 0, static_cast<uint8_t>(level), flags, 0, 0, 0};
                b = {m, parent.right, parent.apex, 0, 0, static_cast<uint8_t>(level), flags, 0, 0, 0};
            }
        }
        first += count;
        count *= 2;
    }
    // The splits must have reached each of the 33 x 33 grid points exactly once.
    ED_ASSERT_MSG(next == TrnVertexCount, "Invalid branch path\n");
    // Extents, and partners: the two triangles of a level whose hypotenuses coincide
    // once positions are taken modulo the square.
    std::map<std::tuple<uint32_t, int, int, int, int>, uint16_t> open;
    for (uint32_t tri = 0; tri < TrnTriangleCount; ++tri) {
        TrnLodTriangle& d = t->triangles[tri];
        const int xs[3] = {t->vertexX[d.apex], t->vertexX[d.left], t->vertexX[d.right]};
        const int ys[3] = {t->vertexY[d.apex], t->vertexY[d.left], t->vertexY[d.right]};
        const int w = std::max({xs[0], xs[1], xs[2]}) - std::min({xs[0], xs[1], xs[2]});
        const int h = std::max({ys[0], ys[1], ys[2]}) - std::min({ys[0], ys[1], ys[2]});
        d.extent = static_cast<uint8_t>(std::max(w, h));
        // Doubling avoids half cells, and 64 is twice the square's side. A hypotenuse on the left
        // edge gives (0, 32); one on the right gives (64, 32), which reduces to the same key.
        const int mx = (xs[1] + xs[2]) % 64, my = (ys[1] + ys[2]) % 64;  // doubled midpoint
        int dx = xs[2] - xs[1], dy = ys[2] - ys[1];
        // The two triangles may run their shared hypotenuse in opposite directions, so the
        // direction is normalised before comparing.
        if (dx < 0 || (dx == 0 && dy < 0)) dx = -dx, dy = -dy;
        const auto key = std::make_tuple(uint32_t{d.level}, mx, my, dx, dy);
        auto it = open.find(key);
        if (it == open.end()) {
            open.emplace(key, static_cast<uint16_t>(tri));
        } else {
            d.partner = it->second;
            t->triangles[it->second].partner = static_cast<uint16_t>(tri);
            open.erase(it);
        }
    }
    // An entry still open would be a triangle without a partner.
    ED_ASSERT_MSG(open.empty(), "No hypotenuse found\n");
    for (uint16_t v = 0; v < TrnVertexCount; ++v) t->vertexAt[t->vertexY[v]][t->vertexX[v]] = v;
}

// Which square edge each hypotenuse runs along, and which sub-node each half-square halves.
void BuildEdges(TrnLodTables* t) {
    std::map<std::tuple<int, int, int>, uint16_t> nodeAt;
    uint8_t found[TrnNodeCount] = {};
    for (uint16_t n = 0; n < TrnNodeCount; ++n) nodeAt[{t->nodes[n].x, t->nodes[n].y, t->nodes[n].size}] = n;
    for (uint32_t tri = 0; tri < TrnTriangleCount; ++tri) {
        TrnLodTriangle& d = t->triangles[tri];
        const int ax = t->vertexX[d.apex], ay = t->vertexY[d.apex];
        const int lx = t->vertexX[d.left], ly = t->vertexY[d.left];
        const int rx = t->vertexX[d.right], ry = t->vertexY[d.right];
        d.square = 0xFFFF;
        if (d.level % 2 == 0) {
            // An even-level triangle is half a square, so its bounding box is that square; at()
            // throws if no node matches.
            const uint16_t n = nodeAt.at({std::min({ax, lx, rx}), std::min({ay, ly, ry}), d.extent});
            d.square = n;
            ED_ASSERT(found[n] < 2);
            t->halves[n][found[n]++] = static_cast<uint16_t>(tri);
            continue;
        }
        if (lx == rx) {
            // The square lies on the apex's side: an apex to the right of a vertical hypotenuse
            // makes it that square's west edge.
            d.hypEdge = static_cast<uint8_t>(ax > lx ? TrnEdgeWest : TrnEdgeEast);
            d.onBorder = lx == 0 || lx == 32;
        } else {
            d.hypEdge = static_cast<uint8_t>(ay > ly ? TrnEdgeNorth : TrnEdgeSouth);
            d.onBorder = ly == 0 || ly == 32;
        }
    }
}

TrnLodTables* Build() {
    auto* t = new TrnLodTables{};
    BuildNodes(t);
    BuildTriangles(t);
    BuildEdges(t);
    // Reading order of the four children: top-left, top-right, bottom-left, bottom-right.
    for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) {
        t->leafFirst[n] = 0;
        for (uint32_t k = 0; k < 3; ++k) t->leafNext[4 * n + 1 + k] = static_cast<uint16_t>(4 * n + 2 + k);
        // Node 0 is nobody's child, so 0 can mark the end of the sibling chain.
        t->leafNext[4 * n + 4] = 0;
    }
    // Index 0 stays 0 from the value-initialisation; the others are truncated, so recip256[3] is
    // 85.
    for (uint32_t i = 1; i < 256; ++i) {
        t->recip256[i] = 256 / i;
        t->recip65536[i] = 65536 / i;
    }
    return t;
}

void* g_scratch[4];
}  // namespace

const TrnLodTables& TrnLod() {
    static const TrnLodTables* tables = Build();
    return *tables;
}

// The returned number wraps, so inNeighbour tells which chunk it belongs to. Node 1 across its
// west edge gives node 2 and true.
uint32_t TrnLodAcross(uint32_t node, uint32_t edgeType, bool* inNeighbour) {
    ED_ASSERT(node < TrnNodeCount);
    uint32_t side = 0, edge = 0;
    switch (edgeType) {
    case TrnEdgeWest: side = TrnSideWest, edge = TrnEdgeLeft; break;
    case TrnEdgeEast: side = TrnSideEast, edge = TrnEdgeRight; break;
    case TrnEdgeNorth: side = TrnSideNorth, edge = TrnEdgeTop; break;
    case TrnEdgeSouth: side = TrnSideSouth, edge = TrnEdgeBottom; break;
    default: EdAssert("Unknown edge type.", ED_FILE, __LINE__);
    }
    const TrnLodNode& n = TrnLod().nodes[node];
    *inNeighbour = (n.edges & edge) != 0;
    return n.neighbours[side];
}

// Triangle 0 is never a child, which frees 0 to mean none; the first test also returns it for the
// last level. For t = 0, west gives 2, north gives 3, and east and south give 0.
uint32_t TrnLodEdgeChild(uint32_t t, uint32_t edgeType) {
    const TrnLodTables& lod = TrnLod();
    if (2 * t + 3 >= TrnTriangleCount) return 0;
    if (lod.triangles[2 * t + 2].hypEdge == edgeType) return 2 * t + 2;
    if (lod.triangles[2 * t + 3].hypEdge == edgeType) return 2 * t + 3;
    return 0;
}

// Climbs from p to 0 and replays the same child choices below n. For n = 3 and p = 6 the path is
// 0, 1, 6, which becomes 3, 13, 54. The result must still be a node of the chunk, hence the
// assert.
uint32_t TrnLodSubNodeOf(uint32_t n, uint32_t p) {
    if (p == 0) return n;
    const uint32_t above = TrnLodSubNodeOf(n, (p - 1) / 4);
    ED_ASSERT(above < TrnSplitNodeCount);
    return 4 * above + 1 + (p - 1) % 4;
}

// The inverse: from n = 3, node 54 gives 6 again. m must be n or lie below it; otherwise the climb
// passes n and the assert fires before m - 1 can wrap at 0.
uint32_t TrnLodSubNodeIn(uint32_t n, uint32_t m) {
    if (m == n) return 0;
    ED_ASSERT(m > n);
    return 4 * TrnLodSubNodeIn(n, (m - 1) / 4) + 1 + (m - 1) % 4;
}

void TrnLodTriangleCells(uint32_t node, uint32_t tri, uint32_t cells[3][2]) {
    const TrnLodTables& lod = TrnLod();
    const TrnLodNode& n = lod.nodes[node];
    const TrnLodTriangle& t = lod.triangles[tri];
    const uint16_t ids[3] = {t.apex, t.left, t.right};
    for (uint32_t k = 0; k < 3; ++k) {
        // In a node of size 8 at x = 16, vertex x = 20 maps to 16 + 20 * 8 / 32 = 21. The division
        // truncates, so the result is exact only for vertices at multiples of 32 / size.
        cells[k][0] = n.x + lod.vertexX[ids[k]] * n.size / 32u;
        cells[k][1] = n.y + lod.vertexY[ids[k]] * n.size / 32u;
    }
}

const uint16_t* TrnQuadIndices(uint32_t* count) {
    // Built on the first call and shared by later ones, so callers must not free it. The highest
    // index is 4095, which fits 16 bits.
    static const uint16_t* indices = [] {
        auto* q = new uint16_t[1024 * 6];
        for (uint16_t k = 0; k < 1024; ++k) {
            const uint16_t b = static_cast<uint16_t>(4 * k);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
            memcpy(q + 6 * k, quad, sizeof quad);
        }
        return q;
    }();
    *count = 1024 * 6;
    return indices;
}

// A non-null pointer marks a slot as taken, so each slot must be freed before it is allocated
// again.
void* TrnScratchAlloc(uint32_t slot) {
    ED_ASSERT(slot <= 3 && !g_scratch[slot]);
    g_scratch[slot] = SpaceAlloc(TrnScratchBytes, false);
    return g_scratch[slot];
}

void* TrnScratchGet(uint32_t slot) {
    ED_ASSERT(slot <= 3 && g_scratch[slot]);
    return g_scratch[slot];
}

void TrnScratchFree(uint32_t slot) {
    ED_ASSERT(slot <= 3 && g_scratch[slot]);
    SpaceFree(g_scratch[slot]);
    // Clearing the pointer makes the slot available again and lets the asserts catch a later Get
    // or second Free.
    g_scratch[slot] = nullptr;
}
