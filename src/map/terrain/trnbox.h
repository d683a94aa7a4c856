// Chunk boxes: one refinement state of a chunk's levels of detail (existing
// quadtree nodes, split triangles, a signature of the splits) and its leaf list
// kept in chains of 16-entry blocks from the chunk table's pool. A chunk holds
// two boxes so the next state can be built while the current one is drawn.
// Game thread only; the pool is shared by every chunk of a terrain.
#pragma once
#include <cstdint>

#include "map/terrain/trnchunk.h"

void TrnChunkBoxInit(TrnChunkBox* box, TrnChunkTable* pool);
// Returns the box's chain to the pool.
void TrnChunkBoxDestroy(TrnChunkBox* box);
// Every node and triangle bit set: a fully refined chunk (the leaf list is not rebuilt).
void TrnChunkBoxReset(TrnChunkBox* box);
// Back to the root alone (node bits cleared, leaf count 1, signature 0); the leaf
// list and the triangle bits stay until rebuilt.
void TrnChunkBoxClear(TrnChunkBox* box);
// Marks the four children of node n (0 <= n <= 340, n existing) and signs the split.
void TrnChunkBoxSplit(TrnChunkBox* box, uint32_t n);
bool TrnChunkBoxNodeExists(const TrnChunkBox* box, uint32_t n);
// The nearest existing node at or above n; the root when none is.
uint32_t TrnChunkBoxNearest(const TrnChunkBox* box, uint32_t n);
// Whether any of node n's four children exists (n <= 340).
bool TrnChunkBoxIsSplit(const TrnChunkBox* box, uint32_t n);
bool TrnChunkBoxTriangleSplit(const TrnChunkBox* box, uint32_t bit);
void TrnChunkBoxSetTriangleBit(TrnChunkBox* box, uint32_t bit);
// Whether triangle j of leaf node n's tree is split; never past the node's last
// triangle with children (2 s^2 - 2 of them for size s).
bool TrnChunkBoxTreeSplit(const TrnChunkBox* box, uint32_t n, uint32_t j);
// The drawn triangles of leaf node n's tree (active, no active child) in drawing
// order into out (room for 2 s^2); returns their count.
uint32_t TrnChunkBoxDrawnTriangles(const TrnChunkBox* box, uint32_t n, uint16_t* out);
// Takes the source's whole state; the source keeps its bits but loses its leaf list.
void TrnChunkBoxCopy(TrnChunkBox* box, TrnChunkBox* source);
// Moves only the leaf list.
void TrnChunkBoxTakeChain(TrnChunkBox* box, TrnChunkBox* source);
// Rebuilds the leaf list from the node bits in the shared leaf order.
void TrnChunkBoxBuildLeaves(TrnChunkBox* box);
// Leaf i of the list (i < entryCount).
uint32_t TrnChunkBoxLeaf(const TrnChunkBox* box, uint32_t i);

// A chain of ceil(k / 16) linked blocks (its head; 0 for k = 0).
uint16_t TrnChainAlloc(TrnChunkTable* pool, uint32_t k);
void TrnChainRelease(TrnChunkTable* pool, uint16_t head);
