// Which triangles of a chunk's leaves are drawn, so that neighbouring areas of
// different resolution share every vertex along their borders. Each leaf starts as
// the two halves of its square; its edges are refined where the node across is
// split; every split also splits the triangle across its hypotenuse, and a split
// that puts a vertex on a leaf's border forces the leaf across to take it: at once
// inside the chunk (the forced list), through an edge chain and an edge item when
// the leaf lies in the neighbouring chunk. Game thread only; no allocation per
// node or triangle (edge chains draw on the chunk table's pool).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/terrain/trnupdate.h"

struct TrnChunk;

// Rebuilds the triangle bits and edge chains of a chunk whose selection is made
// (in-decimate, fatal otherwise). Built neighbours whose facing chain lost entries
// join the decimate list; forced splits for neighbours join the edge-item list.
// The chunk leaves fresh and in-decimate cleared.
void TrnDecimate(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, TArray<TrnChunkPair>* decimate,
                 TArray<TrnEdgeItem>* edgeItems);
// After a chunk's decimation: the neighbours' chains facing it are queued again.
void TrnGatherEdgeItems(TrnChunk* c, TArray<TrnEdgeItem>* edgeItems);
// Forces the neighbour on side s to take c's chain on that side (clears c's
// pending-forced bit s); a missing, unbuilt or never decimated neighbour takes nothing.
void TrnApplyEdgeChain(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, TrnChunk* neighbour, uint32_t side,
                       TArray<TrnEdgeItem>* edgeItems);

// Whether the same-size node across edge type E of node m is split (in this chunk
// or the neighbour's current box); nothing past the terrain's edge is.
bool TrnEdgeNeighbourSplit(const TrnChunk* c, uint32_t chunksX, uint32_t chunksY, uint32_t m, uint32_t edgeType);
// Makes the leaf holding node a carry triangles as small as a along its edge E,
// then runs out the splits that this forces elsewhere in the chunk.
void TrnForceSplit(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, uint32_t a, uint32_t edgeType,
                   TArray<TrnEdgeItem>* edgeItems);

struct TrnChunkTable;
// The three decimate stages of the terrain update without a budget: every listed
// chunk decimated and its edge items gathered, the edge items applied as the list
// grows, then an index list for every changed chunk (which must have none pending).
// The three lists are emptied; returns the number of decimations run.
uint32_t TrnDecimateRunOut(TrnChunkTable* table, TArray<TrnChunkPair>* decimate, TArray<TrnEdgeItem>* edgeItems,
                       TArray<TrnChunkPair>* changed);
