/*
 * Turns the triangles that each leaf of a chunk's box draws into vertex numbers, gathered in one
 * static buffer and then copied at their exact size into the chunk for its model.
 */
#include "map/terrain/trnindexlist.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"

namespace {
constexpr uint32_t kMaxIndices = 6144;   // 2048 half-cell triangles
constexpr uint32_t kHiDetailIndices = 4096;

}  // namespace

void TrnBuildIndexList(TrnChunk* c) {
    ED_ASSERT_MSG(c->flags & TrnChunkFlagInChanged, "Index list for an unchanged chunk\n");
    ED_ASSERT_MSG(!c->indices, "Index list already pending\n");
    c->flags &= ~TrnChunkFlagInChanged;
    if (c->flags & TrnChunkFlagHiDetail) {
        c->indexCount = kHiDetailIndices;
        return;
    }
    const TrnLodTables& lod = TrnLod();
    const TrnChunkBox* box = &c->boxes[0];
    // Shared between calls, so the function must not run on two threads or call itself.
    static uint16_t indices[kMaxIndices];
    uint32_t count = 0, highest = 0;
    for (uint32_t l = 0; l < box->entryCount; ++l) {
        const uint32_t n = TrnChunkBoxLeaf(box, l);
        uint16_t tris[2048];
        const uint32_t drawn = TrnChunkBoxDrawnTriangles(box, n, tris);
        for (uint32_t i = 0; i < drawn; ++i) {
            const uint32_t t = tris[i];
            ED_ASSERT_MSG(count + 3 <= kMaxIndices, "Index list overflow\n");
            uint32_t cells[3][2];
            TrnLodTriangleCells(n, t, cells);
            for (const auto& cell : cells) {
                const uint16_t v = lod.vertexAt[cell[1]][cell[0]];
                indices[count++] = v;
                if (v > highest) highest = v;
            }
        }
    }
    c->indexCount = count;
    // One past the highest vertex used, which limits how much of the vertex grid the list refers
    // to: a highest number of 40 gives 41.
    c->vertexBound = count ? highest + 1 : 0;
    // Without triangles no list is left pending.
    if (!count) return;
    c->indices = static_cast<uint16_t*>(MEM_ALLOC(count * sizeof(uint16_t), 0));
    memcpy(c->indices, indices, count * sizeof(uint16_t));
}
