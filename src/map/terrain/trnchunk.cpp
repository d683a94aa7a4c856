/*
 * Runs the life cycle of chunk records: a grid slot takes a recycled record or a new one, and a
 * release clears the record and links it for reuse instead of freeing it. The node block stays
 * with its record through that cycle, while handles, indices and edge nodes are given up at
 * release. Edge nodes come from a free list that the whole table shares, so the records must go
 * before the blocks they return nodes to.
 */
#include "map/terrain/trnchunk.h"

#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/trnbox.h"

namespace {
// The zeroing stops short of recycledLink, whose list state must survive, and nodeBlock is carried
// across by hand or the block would be lost. The error bytes start after 341 two-byte vertices, at
// byte 682 of 1023.
void ChunkReset(TrnChunkTable* table, TrnChunk* c) {
    uint8_t* const nodeBlock = c->nodeBlock;
    memset(static_cast<void*>(c), 0, reinterpret_cast<uint8_t*>(&c->recycledLink) - reinterpret_cast<uint8_t*>(c));
    c->nodeBlock = nodeBlock;
    c->nodeErrors = nodeBlock + 341 * 2;
    TrnChunkBoxInit(&c->boxes[0], table);
    TrnChunkBoxInit(&c->boxes[1], table);
    c->box = &c->boxes[0];
    c->flags = TrnChunkFlagsReset;
    c->targetLevel = -1;
    c->level = -1;
}

// Setting the cleared flag lets TrnChunkAcquire take the record again and makes the handle setters
// assert on it until then.
void ChunkClear(TrnChunkTable* table, TrnChunk* c) {
    for (Handle* h : {&c->geoset, &c->pendingGeoset, &c->material, &c->pendingMaterial, &c->model,
                      &c->lightTexture, &c->gridModel}) {
        HandleCloseSafe(*h);
        *h = nullptr;
    }
    MemFree(c->indices);
    c->indices = nullptr;
    c->indexCount = 0;
    c->vertexBound = 0;
    TrnChunkBoxDestroy(&c->boxes[0]);
    TrnChunkBoxDestroy(&c->boxes[1]);
    // A recycled record is zeroed on reuse, so its edge chains go back to the pool now.
    for (TrnEdgeChain& chain : c->edgeChains) TrnEdgeChainRelease(table, &chain);
    c->pendingChains = c->pendingForced = 0;
    c->flags |= TrnChunkFlagCleared;
}

// A recycled record comes through ChunkClear a second time here. Unlinking it is also what lets
// the recycled loop in TrnChunkTableFree reach its end.
void ChunkDestroy(TrnChunkTable* table, TrnChunk* c) {
    ChunkClear(table, c);
    ED_ASSERT(c->nodeBlock);
    MemFree(c->nodeBlock);
    c->recycledLink.Unlink();
    c->~TrnChunk();
    MemFree(c);
}
}  // namespace

void TrnChunkTableInit(TrnChunkTable* table, uint32_t chunksX, uint32_t chunksY) {
    table->chain.SetCount(1, true);  // block 0 stands for no block
    table->chainState = 0x10000;
    table->chainFree = 0;
    table->chunksX = chunksX;
    table->chunksY = chunksY;
    // The zero fill matters: a null slot means no record.
    table->chunks = static_cast<TrnChunk**>(MemAlloc(chunksX * chunksY * sizeof(TrnChunk*), MemFlagZeroFill, ED_FILE, __LINE__));
}

void TrnChunkTableFree(TrnChunkTable* table) {
    if (table->chunks) {
        for (uint32_t i = 0; i < table->chunksX * table->chunksY; ++i)
            if (table->chunks[i]) ChunkDestroy(table, table->chunks[i]);
    }
    while (TrnChunk* c = table->recycled.First()) ChunkDestroy(table, c);
    MemFree(table->chunks);
    table->chunks = nullptr;
    table->chain.SetCapacity(0, 0);
    // Destroying the records put their edge nodes back on the free list, so the blocks holding
    // those nodes can go only now.
    while (TrnEdgeBlock* b = table->edgeBlocks) {
        table->edgeBlocks = b->link;
        MemFree(b);
    }
    table->edgeFree = nullptr;
    table->forced.SetCapacity(0, 0);
}

void TrnEdgeChainPush(TrnChunkTable* table, TrnEdgeChain* chain, uint32_t value) {
    if (!table->edgeFree) {
        auto* b = static_cast<TrnEdgeBlock*>(MemAlloc(sizeof(TrnEdgeBlock), 0, ED_FILE, __LINE__));
        b->link = table->edgeBlocks;
        table->edgeBlocks = b;
        for (uint32_t i = 0; i < 32; ++i) b->nodes[i].next = i + 1 < 32 ? &b->nodes[i + 1] : nullptr;
        table->edgeFree = b->nodes;
    }
    TrnEdgeNode* node = table->edgeFree;
    table->edgeFree = node->next;
    node->value = value;
    node->next = chain->first;
    chain->first = node;
    ++chain->count;
}

void TrnEdgeChainRelease(TrnChunkTable* table, TrnEdgeChain* chain) {
    while (TrnEdgeNode* node = chain->first) {
        chain->first = node->next;
        node->next = table->edgeFree;
        table->edgeFree = node;
    }
    chain->count = 0;
}

uint32_t TrnChunkIndex(const TrnChunkTable* table, uint32_t x, uint32_t y) {
    ED_ASSERT(x < table->chunksX && y < table->chunksY);
    // Rows run along x: with 4 chunks across, chunk (1, 2) is slot 2 * 4 + 1 = 9.
    return y * table->chunksX + x;
}

TrnChunk* TrnChunkGet(const TrnChunkTable* table, uint32_t x, uint32_t y) {
    return table->chunks[TrnChunkIndex(table, x, y)];
}

TrnChunk* TrnChunkAcquire(TrnChunkTable* table, uint32_t x, uint32_t y) {
    TrnChunk*& slot = table->chunks[TrnChunkIndex(table, x, y)];
    if (slot) return slot;
    TrnChunk* c = table->recycled.First();
    if (c) {
        ED_ASSERT(c->flags & TrnChunkFlagCleared);
        c->recycledLink.Unlink();
    } else {
        c = new (MemAlloc(sizeof(TrnChunk), MemFlagZeroFill, ED_FILE, __LINE__)) TrnChunk{};
        // ChunkReset derives nodeErrors from this block, so it must exist before the reset.
        c->nodeBlock = static_cast<uint8_t*>(MemAlloc(TrnNodeBlockBytes, MemFlagZeroFill, ED_FILE, __LINE__));
    }
    ChunkReset(table, c);
    slot = c;
    return c;
}

void TrnChunkRelease(TrnChunkTable* table, uint32_t x, uint32_t y) {
    TrnChunk*& slot = table->chunks[TrnChunkIndex(table, x, y)];
    ED_ASSERT(slot);
    ChunkClear(table, slot);
    table->recycled.Link(slot, ListLinkAfter, nullptr);
    slot = nullptr;
}

// A chunk is 32 cells of 96 units, 3072 in all, and rows count down from the top edge: chunk (2,
// 1) starts at rect[0] + 6144 and rect[3] - 3072.
void TrnChunkSetOrigin(TrnChunk* c, uint32_t x, uint32_t y, const float rect[4]) {
    c->x = x;
    c->y = y;
    c->originX = rect[0] + static_cast<float>(x) * 3072.0f;
    c->originY = rect[3] - static_cast<float>(y) * 3072.0f;
}

void TrnChunkSetCorners(TrnChunk* c, const float heights[4]) { memcpy(c->corners, heights, sizeof c->corners); }

namespace {
void Replace(Handle* slot, Handle h) {
    HandleCloseSafe(*slot);
    *slot = h ? HandleDuplicate(h) : nullptr;
}
}  // namespace

void TrnChunkSetGeometry(TrnChunk* c, Handle geoset) {
    ED_ASSERT(!(c->flags & TrnChunkFlagCleared));
    Replace(&c->pendingGeoset, geoset);
    // Records the detail in force when the pending geoset was set, so it can still be told after
    // the HiDetail flag changes.
    c->flags = (c->flags & ~TrnChunkFlagGeosetHi) | ((c->flags & TrnChunkFlagHiDetail) ? TrnChunkFlagGeosetHi : 0);
}

void TrnChunkSetMaterial(TrnChunk* c, Handle material) {
    ED_ASSERT(!(c->flags & TrnChunkFlagCleared));
    Replace(&c->pendingMaterial, material);
    c->flags = (c->flags & ~TrnChunkFlagMaterialHi) | ((c->flags & TrnChunkFlagHiDetail) ? TrnChunkFlagMaterialHi : 0);
}

void TrnChunkSetLightTexture(TrnChunk* c, Handle texture) {
    ED_ASSERT(!(c->flags & TrnChunkFlagCleared));
    Replace(&c->lightTexture, texture);
}
