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

bool Active(const TrnChunkBox* box, uint32_t node, uint32_t tri) {
    return TrnChunkBoxTriangleSplit(box, TrnLod().nodes[node].triangleBits + tri);
}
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
    static uint16_t indices[kMaxIndices];
    uint32_t count = 0, highest = 0;
    for (uint32_t l = 0; l < box->entryCount; ++l) {
        const uint32_t n = TrnChunkBoxLeaf(box, l);
        const uint32_t size = lod.nodes[n].size;
        const uint32_t withChildren = 2 * size * size - 2;
        // A tree is at most 10 levels deep; each level leaves one pending sibling.
        uint16_t stack[24];
        uint32_t top = 0;
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            const uint32_t t = stack[--top];
            if (t < withChildren && (Active(box, n, 2 * t + 2) || Active(box, n, 2 * t + 3) || !Active(box, n, t))) {
                stack[top++] = static_cast<uint16_t>(2 * t + 3);
                stack[top++] = static_cast<uint16_t>(2 * t + 2);
                continue;
            }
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
    c->vertexBound = count ? highest + 1 : 0;
    if (!count) return;
    c->indices = static_cast<uint16_t*>(MEM_ALLOC(count * sizeof(uint16_t), 0));
    memcpy(c->indices, indices, count * sizeof(uint16_t));
}
