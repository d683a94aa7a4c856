// The chunk table: one slot per chunk holding the TrnChunk record the level-of-
// detail code has taken up, released records kept on a recycled list (with their
// node blocks) for reuse, and the chain pool that the chunk boxes draw from.
// Game thread only; records live until the table is destroyed.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/time/handle.h"

// One block of the chain pool: the next block's number and 16 entries.
#pragma pack(push, 1)
struct TrnChainBlock {
    uint16_t next;
    uint16_t entries[16];
};
#pragma pack(pop)
static_assert(sizeof(TrnChainBlock) == 34);

struct TrnChunkTable;

constexpr uint32_t TrnSplitMaskBytes = 172;
constexpr uint32_t TrnBoxBitsBytes = 684;  // byte 0, node bits, then 512 bytes of triangle bits

// One refinement state of a chunk: which quadtree nodes exist, which triangles
// are split, a running signature of the splits, and the leaf list in drawing
// order (four entries here, the rest in a chain from the table's pool).
struct TrnChunkBox {
    uint32_t leafCount;
    TrnChunkTable* pool;
    uint16_t first[4];
    uint16_t chainHead;
    uint16_t chainCursor;
    uint16_t entryCount;
    uint16_t entriesFilled;
    uint8_t* splitMask;       // the bits: byte 0, then node n at bit n - 1 of byte 1 on
    uint32_t signature;
    uint8_t* triangleBits;    // splitMask + 172
    uint8_t bitsStore[TrnBoxBitsBytes];
};

// Edge chains: node numbers of a neighbouring chunk that must be split to match
// this chunk's border, newest first, drawn from the table's pool 32 nodes a block.
struct TrnEdgeNode {
    uint32_t value;
    TrnEdgeNode* next;
};
struct TrnEdgeBlock {
    TrnEdgeBlock* link;
    TrnEdgeNode nodes[32];
};
struct TrnEdgeChain {
    uint32_t count;
    TrnEdgeNode* first;
};
// A split forced onto a node of the chunk being decimated: {node, edge type}.
struct TrnForcedSplit {
    uint32_t node, edge;
};

constexpr uint32_t TrnNodeBlockBytes = 1023;  // 341 u16 topmost vertices, 341 error bytes

struct TrnChunk {
    uint32_t x, y;
    float originX, originY;
    TrnChunk* neighbours[4];  // west, east, north, south
    float distance;
    float corners[4];         // top-left, top-right, bottom-left, bottom-right
    uint8_t* nodeErrors;      // inside nodeBlock
    uint32_t indexCount, vertexBound;
    uint16_t* indices;
    uint8_t* nodeBlock;
    float highest, lowest;
    TrnChunkBox boxes[2];
    TrnChunkBox* box;
    uint32_t flags;
    int32_t targetLevel, level;
    uint32_t triangleCount;
    TrnEdgeChain edgeChains[4];
    uint8_t pendingChains, pendingForced;
    Handle geoset, pendingGeoset, material, pendingMaterial, model, lightTexture, gridModel;
    TLink<TrnChunk> recycledLink;
};

constexpr uint32_t TrnChunkFlagCleared = 0x100;
constexpr uint32_t TrnChunkFlagBuilt = 0x10;
constexpr uint32_t TrnChunkFlagHiDetail = 0x2000;
constexpr uint32_t TrnChunkFlagGeosetHi = 0x8000;
constexpr uint32_t TrnChunkFlagMaterialHi = 0x10000;
constexpr uint32_t TrnChunkFlagsReset = 0xA00;

struct TrnChunkTable {
    TArray<TrnChainBlock> chain{64};
    uint32_t chainState = 0x10000;
    uint16_t chainFree = 0;
    TrnChunk** chunks = nullptr;
    uint32_t chunksX = 0, chunksY = 0;
    TList<TrnChunk> recycled{&TrnChunk::recycledLink};
    TrnEdgeBlock* edgeBlocks = nullptr;
    TrnEdgeNode* edgeFree = nullptr;
    TArray<TrnForcedSplit> forced{32};
};

void TrnChunkTableInit(TrnChunkTable* table, uint32_t chunksX, uint32_t chunksY);
// Destroys every record in the slots and on the recycled list, then the arrays.
void TrnChunkTableFree(TrnChunkTable* table);

uint32_t TrnChunkIndex(const TrnChunkTable* table, uint32_t x, uint32_t y);
// The record in the slot, else a recycled one, else a new one; reset in both latter cases.
TrnChunk* TrnChunkAcquire(TrnChunkTable* table, uint32_t x, uint32_t y);
TrnChunk* TrnChunkGet(const TrnChunkTable* table, uint32_t x, uint32_t y);
void TrnChunkRelease(TrnChunkTable* table, uint32_t x, uint32_t y);

void TrnEdgeChainPush(TrnChunkTable* table, TrnEdgeChain* chain, uint32_t value);
// Returns the chain's nodes to the pool and empties it.
void TrnEdgeChainRelease(TrnChunkTable* table, TrnEdgeChain* chain);

void TrnChunkSetOrigin(TrnChunk* c, uint32_t x, uint32_t y, const float rect[4]);
void TrnChunkSetCorners(TrnChunk* c, const float heights[4]);
// Handle setters keep a duplicate; the caller keeps its own handle.
void TrnChunkSetGeometry(TrnChunk* c, Handle geoset);
void TrnChunkSetMaterial(TrnChunk* c, Handle material);
void TrnChunkSetLightTexture(TrnChunk* c, Handle texture);
