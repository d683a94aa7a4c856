// The constant tables of a chunk's levels of detail: the quadtree of its nodes,
// the right-triangle tree of a 32 x 32 square with its vertex numbering, the
// triangle bit offsets, reciprocals and quad indices. Built once on first use
// (a function-local static), read-only afterwards; safe from any thread.
// The four process-wide scratch slots live here too (game thread only).
#pragma once
#include <cstdint>

#include "base/containers/array.h"

constexpr uint32_t TrnNodeCount = 1365;
constexpr uint32_t TrnSplitNodeCount = 341;
constexpr uint32_t TrnTriangleCount = 4094;
constexpr uint32_t TrnVertexCount = 33 * 33;

enum TrnSide : uint32_t { TrnSideWest = 0, TrnSideEast = 1, TrnSideNorth = 2, TrnSideSouth = 3 };
// Edge bits of a node: the chunk edges it touches.
constexpr uint8_t TrnEdgeLeft = 1, TrnEdgeRight = 2, TrnEdgeTop = 4, TrnEdgeBottom = 8;

struct TrnLodNode {
    uint8_t x, y;             // origin in cells inside the chunk
    uint8_t size;             // 32 .. 1
    uint8_t edges;            // TrnEdge* bits
    uint16_t neighbours[4];   // same-size node west, east, north, south, as if the chunk repeated
    uint16_t triangleBits;    // offset of the node's triangle bits in a box's 4096-bit area
};

struct TrnLodTriangle {
    uint16_t apex, left, right;  // vertex numbers; the hypotenuse runs left to right
    uint16_t partner;            // triangle across the hypotenuse, as if the square repeated
    uint8_t extent;              // larger side of the bounding box in cells
    uint8_t level;               // 0 .. 10
    uint8_t flags;               // 1 on levels 0 and 1
    // An odd-level triangle's hypotenuse lies on an edge of a square: that edge's
    // TrnEdgeType (its square lies on the triangle's side), 0 on even levels.
    uint8_t hypEdge;
    uint8_t onBorder;            // the hypotenuse lies on the tree square's edge: no partner inside
    uint16_t square;             // even levels: the sub-node (numbered as if the square were node 0) it halves
};

struct TrnLodTables {
    TrnLodNode nodes[TrnNodeCount];
    TrnLodTriangle triangles[TrnTriangleCount];
    uint8_t vertexX[TrnVertexCount], vertexY[TrnVertexCount];
    uint16_t vertexAt[33][33];   // [y][x] -> vertex number
    uint32_t recip256[256];      // 256 / i
    uint32_t recip65536[256];    // 65536 / i
    // Leaf order shared by the leaf lists and the triangle output: node n's first
    // child is 4n + 1 + leafFirst[n]; each child's successor is leafNext[child].
    uint8_t leafFirst[TrnSplitNodeCount];
    uint16_t leafNext[TrnNodeCount];
    // The edge-triangle table: the two triangles that halve sub-node P's square.
    uint16_t halves[TrnNodeCount][2];
};

const TrnLodTables& TrnLod();

// The cells (x, y inside the chunk) of the apex, left and right vertex of
// triangle tri of node's tree: the table's corners scaled to the node.
void TrnLodTriangleCells(uint32_t node, uint32_t tri, uint32_t cells[3][2]);

// An edge of a node square: bit 0x10 marks the vertical edges, 0x20 the horizontal.
enum TrnEdgeType : uint32_t { TrnEdgeWest = 17, TrnEdgeEast = 18, TrnEdgeNorth = 36, TrnEdgeSouth = 40 };
// 17 <-> 18, 36 <-> 40.
inline uint32_t TrnEdgeOpposite(uint32_t edgeType) { return edgeType & 0x10 ? edgeType ^ 3 : edgeType ^ 12; }
// The child of triangle t whose hypotenuse lies on edge type E of t's square; 0 when none does.
uint32_t TrnLodEdgeChild(uint32_t t, uint32_t edgeType);
// Sub-node numbers below a node: sub-node P of node n as a node of the chunk, and back.
uint32_t TrnLodSubNodeOf(uint32_t n, uint32_t p);
uint32_t TrnLodSubNodeIn(uint32_t n, uint32_t m);
// The same-size node across an edge and whether it lies in the neighbouring chunk
// (the node touches that chunk edge). Another edge type is fatal.
uint32_t TrnLodAcross(uint32_t node, uint32_t edgeType, bool* inNeighbour);
// The edge of a node that faces a chunk side: side 0 -> 18, 1 -> 17, 2 -> 40, 3 -> 36.
inline constexpr uint32_t TrnSideOppositeEdge[4] = {18, 17, 40, 36};

// The 16-bit triangle-list indices of 1024 quads: (4k, 4k+1, 4k+2), (4k+2, 4k+1, 4k+3).
const uint16_t* TrnQuadIndices(uint32_t* count);

// Four scratch slots of 16376 bytes from the shared scratch pool.
constexpr uint32_t TrnScratchBytes = 16376;
void* TrnScratchAlloc(uint32_t slot);
void* TrnScratchGet(uint32_t slot);
void TrnScratchFree(uint32_t slot);
