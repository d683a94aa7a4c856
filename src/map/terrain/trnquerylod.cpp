// The altitude over the triangles the level-of-detail code currently draws.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/diag/log.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnquery.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Disc {
    float x, y, r;
};

struct ChunkFrame {
    const Terrain* t;
    uint32_t kx, ky;
    float left, top;  // world position of the chunk's top-left corner
};

// Only x and y are relative to the disc's centre; z stays the stored height. Rows run down the
// map, so y falls as cy grows: with top 3072, cy 2 lies at world y 2880.
Vec3 Vertex(const ChunkFrame& f, uint32_t cx, uint32_t cy, const Disc& d) {
    return {f.left + 96.0f * static_cast<float>(cx) - d.x, f.top - 96.0f * static_cast<float>(cy) - d.y,
            *TrnPagedAt(&f.t->layers.heights, f.kx * TrnChunkCells + cx, f.ky * TrnChunkCells + cy)};
}

// Whole cells of the chunk inside the cell rectangle, as the full-resolution query does.
bool CellsOfChunk(const ChunkFrame& f, const TrnCellRect& cells, const Disc& d, float* alt) {
    bool hit = false;
    // Clips the rectangle to this chunk: columns 40 up to 70 give 40..63 in chunk 1 and 64..69 in
    // chunk 2. An empty overlap runs no loop.
    const uint32_t i0 = std::max(cells.x0, f.kx * 32), i1 = std::min(cells.x1, f.kx * 32 + 32);
    const uint32_t j0 = std::max(cells.y0, f.ky * 32), j1 = std::min(cells.y1, f.ky * 32 + 32);
    for (uint32_t j = j0; j < j1; ++j)
        for (uint32_t i = i0; i < i1; ++i) {
            const uint32_t cx = i - f.kx * 32, cy = j - f.ky * 32;
            const Vec3 tl = Vertex(f, cx, cy, d), tr = Vertex(f, cx + 1, cy, d);
            const Vec3 bl = Vertex(f, cx, cy + 1, d), br = Vertex(f, cx + 1, cy + 1, d);
            const Vec3 a[3] = {tl, tr, bl}, b[3] = {tr, br, bl};
            // The right side of |= runs even after a hit, so each triangle can still lower the
            // altitude.
            hit |= TrnTriangleDisc(a, d.r, TrnDiscAltitude, alt, nullptr);
            hit |= TrnTriangleDisc(b, d.r, TrnDiscAltitude, alt, nullptr);
        }
    return hit;
}

// 2: wholly inside the disc, 1: touching, 0: apart.
int NodeAgainstDisc(const ChunkFrame& f, const TrnLodNode& n, const Disc& d) {
    const float x0 = f.left + 96.0f * n.x - d.x, x1 = x0 + 96.0f * n.size;
    const float y1 = f.top - 96.0f * n.y - d.y, y0 = y1 - 96.0f * n.size;
    const float r2 = d.r * d.r;
    int inside = 0;
    for (float x : {x0, x1})
        for (float y : {y0, y1}) inside += x * x + y * y < r2;
    // The disc is convex, so four corners inside put the whole node inside.
    if (inside == 4) return 2;
    if (inside) return 1;
    // With no corner inside, the disc may still lie within the node or cross one side. Its
    // bounding square is tested, so a node near the square's corner may count as touching; that
    // costs triangle tests but adds no hit, since TrnTriangleDisc decides.
    return (x0 < d.r && x1 > -d.r && y0 < d.r && y1 > -d.r) ? 1 : 0;
}

// Works in two passes: the quadtree walk settles nodes wholly inside the disc and gathers the
// touching leaves, then each leaf's triangle tree is tested.
bool WalkChunk(const ChunkFrame& f, const TrnChunk* c, const Disc& d, float* alt) {
    const TrnLodTables& lod = TrnLod();
    const TrnChunkBox* box = c->box;
    bool hit = false;
    uint16_t stack[64], leaves[1024];
    uint32_t top = 0, leafCount = 0;
    if (TrnChunkBoxIsSplit(box, 0)) {
        for (uint16_t k = 4; k >= 1; --k) stack[top++] = k;
    } else {
        leaves[leafCount++] = 0;
    }
    while (top) {
        const uint32_t n = stack[--top];
        const TrnLodNode& node = lod.nodes[n];
        const int touch = NodeAgainstDisc(f, node, d);
        if (touch == 2) {
            hit = true;
            if (node.size == 1) {
                for (uint32_t k = 0; k < 4; ++k) *alt = std::min(*alt, Vertex(f, node.x + k % 2, node.y + k / 2, d).z);
            } else {
                // The node's highest vertex, as the geometry update recorded it.
                const uint16_t v = reinterpret_cast<const uint16_t*>(c->nodeBlock)[n];
                if (v < TrnVertexCount) *alt = std::min(*alt, Vertex(f, lod.vertexX[v], lod.vertexY[v], d).z);
            }
            continue;
        }
        if (touch == 0) continue;
        if (n < TrnSplitNodeCount && TrnChunkBoxIsSplit(box, n)) {
            // Children are pushed last first: node 2 pushes 12, 11, 10, 9 and takes 9 next.
            for (uint32_t k = 4; k >= 1; --k) stack[top++] = static_cast<uint16_t>(4 * n + k);
        } else {
            leaves[leafCount++] = static_cast<uint16_t>(n);
        }
    }
    for (uint32_t l = 0; l < leafCount; ++l) {
        uint16_t tris[64];
        uint32_t tt = 0;
        // A leaf starts as triangles 0 and 1; triangle j splits into 2j + 2 and 2j + 3, so 0 gives
        // 2 and 3, and 1 gives 4 and 5.
        tris[tt++] = 1;
        tris[tt++] = 0;
        while (tt) {
            const uint32_t j = tris[--tt];
            uint32_t cells[3][2];
            TrnLodTriangleCells(leaves[l], j, cells);
            Vec3 v[3];
            for (uint32_t k = 0; k < 3; ++k) v[k] = Vertex(f, cells[k][0], cells[k][1], d);
            const bool split = TrnChunkBoxTreeSplit(box, leaves[l], j);
            if (split) {
                float unused = kInf;
                // A split triangle is not drawn itself: without flags the test only tells whether
                // its halves are worth a visit, and neither the altitude nor hit changes.
                if (TrnTriangleDisc(v, d.r, 0, &unused, nullptr)) {
                    tris[tt++] = static_cast<uint16_t>(2 * j + 3);
                    tris[tt++] = static_cast<uint16_t>(2 * j + 2);
                }
            } else {
                hit |= TrnTriangleDisc(v, d.r, TrnDiscAltitude, alt, nullptr);
            }
        }
    }
    return hit;
}
}  // namespace

bool TrnQueryAltitudeLod(const Terrain* t, const Circle& point, float* altitude) {
    const float r = point.radius >= 1.0f ? point.radius : 1.0f;
    const float x0 = t->rect[0], y0 = t->rect[1], x1 = t->rect[2], y1 = t->rect[3];
    const float lx = std::max(point.x - r, x0), hx = std::min(point.x + r, x1);
    const float ly = std::max(point.y - r, y0), hy = std::min(point.y + r, y1);
    *altitude = 0.0f;
    // A NaN coordinate fails these comparisons too, so it leaves here before the conversions to
    // cells.
    if (!(lx < hx && hy > ly)) return false;
    // Rows count from the top edge, so the first row comes from hy. With 96-unit cells, x from 150
    // to 250 past the left edge covers columns 1 and 2; the upper bounds are exclusive.
    const TrnCellRect cells{FloatToUIntFloor((lx - x0) / TrnCellSize), FloatToUIntFloor((y1 - hy) / TrnCellSize),
                            std::min(FloatToUIntCeil((hx - x0) / TrnCellSize), t->width),
                            std::min(FloatToUIntCeil((y1 - ly) / TrnCellSize), t->height)};
    const Disc d{point.x, point.y, r};
    float alt = kInf;
    bool hit = false;
    for (uint32_t ky = cells.y0 / 32; ky < (cells.y1 + 31) / 32; ++ky) {
        for (uint32_t kx = cells.x0 / 32; kx < (cells.x1 + 31) / 32; ++kx) {
            const ChunkFrame f{t, kx, ky, x0 + TrnChunkSize * static_cast<float>(kx), y1 - TrnChunkSize * static_cast<float>(ky)};
            const TrnChunk* c = TrnChunkGet(&t->chunks, kx, ky);
            hit |= c ? WalkChunk(f, c, d, &alt) : CellsOfChunk(f, cells, d, &alt);
        }
    }
    // With the flag, ground below z 0 (a positive z) is reported as the 0 stored above. An
    // altitude nothing has lowered is still infinite and passes too, so this must come before the
    // test of hit.
    if (alt > 0.0f && (t->flags & TrnFlagFlatGround)) return true;
    if (!hit) return false;
    *altitude = alt;
    return true;
}
