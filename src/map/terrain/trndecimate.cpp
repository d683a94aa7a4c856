#include "map/terrain/trndecimate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/core/edassert.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"

namespace {
using Grid = bool[33][33];  // [y][x] over the chunk's vertices

void Activate(TrnChunkBox* box, uint32_t node, uint32_t tri) {
    TrnChunkBoxSetTriangleBit(box, TrnLod().nodes[node].triangleBits + tri);
}

void MarkUsed(const TrnChunkBox* box, Grid used) {
    uint16_t tris[2048];
    for (uint32_t l = 0; l < box->entryCount; ++l) {
        const uint32_t n = TrnChunkBoxLeaf(box, l);
        const uint32_t count = TrnChunkBoxDrawnTriangles(box, n, tris);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t cells[3][2];
            TrnLodTriangleCells(n, tris[i], cells);
            for (const auto& cell : cells) used[cell[1]][cell[0]] = true;
        }
    }
}

// The vertex at position i along side s (west, east, north, south) of a chunk.
bool& BorderAt(Grid g, uint32_t s, uint32_t i) {
    switch (s) {
    case TrnSideWest: return g[i][0];
    case TrnSideEast: return g[i][32];
    case TrnSideNorth: return g[0][i];
    default: return g[32][i];
    }
}

bool Usable(const TrnChunk* n) { return n && (n->flags & TrnChunkFlagBuilt); }

// Whether a used vertex lies strictly inside an edge (edges run straight or at 45 degrees).
bool EdgeCrossesUsed(const uint32_t a[2], const uint32_t b[2], const Grid used) {
    const int dx = int(b[0]) - int(a[0]), dy = int(b[1]) - int(a[1]);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const int sx = dx ? dx / std::abs(dx) : 0, sy = dy ? dy / std::abs(dy) : 0;
    for (int k = 1; k < steps; ++k)
        if (used[int(a[1]) + k * sy][int(a[0]) + k * sx]) return true;
    return false;
}

// One pass over the drawn triangles; returns whether any was split. A split's new
// vertex counts at once, so one pass carries a split on as far as it reaches.
bool SplitCrossed(TrnChunkBox* box, Grid used) {
    const TrnLodTables& lod = TrnLod();
    uint16_t tris[2048];
    bool any = false;
    for (uint32_t l = 0; l < box->entryCount; ++l) {
        const uint32_t n = TrnChunkBoxLeaf(box, l);
        const uint32_t withChildren = 2u * lod.nodes[n].size * lod.nodes[n].size - 2;
        const uint32_t count = TrnChunkBoxDrawnTriangles(box, n, tris);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t t = tris[i];
            if (t >= withChildren) continue;  // half cells hold no vertex inside their edges
            uint32_t cells[3][2];
            TrnLodTriangleCells(n, t, cells);
            if (EdgeCrossesUsed(cells[0], cells[1], used) || EdgeCrossesUsed(cells[1], cells[2], used) ||
                EdgeCrossesUsed(cells[2], cells[0], used)) {
                Activate(box, n, 2 * t + 2);
                Activate(box, n, 2 * t + 3);
                TrnLodTriangleCells(n, 2 * t + 2, cells);
                used[cells[0][1]][cells[0][0]] = true;  // the children's apex: the hypotenuse midpoint
                any = true;
            }
        }
    }
    return any;
}
}  // namespace

void TrnDecimate(TrnChunk* c, TArray<TrnChunkPair>* decimate) {
    ED_ASSERT_MSG(c->flags & TrnChunkFlagInDecimate, "Decimating a chunk not selected\n");
    TrnChunkBox* box = &c->boxes[0];
    TrnChunkBoxBuildLeaves(box);
    // The facing borders of built neighbours, as this chunk's vertices.
    Grid fixed = {};
    for (uint32_t s = 0; s < 4; ++s) {
        const TrnChunk* n = c->neighbours[s];
        if (!Usable(n)) continue;
        Grid theirs = {};
        MarkUsed(n->box, theirs);
        for (uint32_t i = 0; i <= 32; ++i) BorderAt(fixed, s, i) = BorderAt(theirs, s ^ 1, i);
    }
    // What the neighbours use along the shared borders, before this chunk changes.
    Grid before;
    memcpy(before, fixed, sizeof before);
    Grid used;
    memcpy(used, fixed, sizeof used);
    if (!(c->flags & TrnChunkFlagNear)) {
        memset(box->triangleBits, 0, TrnBoxBitsBytes - TrnSplitMaskBytes);
        for (uint32_t l = 0; l < box->entryCount; ++l) {
            Activate(box, TrnChunkBoxLeaf(box, l), 0);
            Activate(box, TrnChunkBoxLeaf(box, l), 1);
        }
        MarkUsed(box, used);
        while (SplitCrossed(box, used)) {
        }
    } else {
        MarkUsed(box, used);
    }
    c->box = box;
    c->flags &= ~(TrnChunkFlagFresh | TrnChunkFlagInDecimate);
    TrnChunkBoxDestroy(&c->boxes[1]);  // only its leaf list goes back to the pool
    // Every fixed vertex lies on a drawn edge, so it is a vertex of this chunk now.
    Grid& ours = used;
    for (uint32_t s = 0; s < 4; ++s) {
        TrnChunk* n = c->neighbours[s];
        if (!Usable(n) || (n->flags & TrnChunkFlagInDecimate)) continue;
        for (uint32_t i = 0; i <= 32; ++i) {
            if (BorderAt(ours, s, i) && !BorderAt(before, s, i)) {
                n->flags |= TrnChunkFlagInDecimate;
                decimate->Add({n->x, n->y});
                break;
            }
        }
    }
}
