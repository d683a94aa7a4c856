// Mesh reduction: coarser index lists over the same vertices by repeated half-edge
// collapses, ordered by an area-weighted quadric error with a texture term. No vertex
// is moved or changed; surviving triangles keep their input order and winding.
// Positions are the first three floats of each vertex (format size apart). One
// thread at a time; nothing survives a call.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "model/reduce/meshadj.h"

// Collapses while the cheapest edge costs less than maxError.
void MeshReduceByError(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, float maxError, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out);
// At most (indexCount / 3 - target) / 2 collapse steps; target at most the triangle count.
void MeshReduceByCount(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, uint32_t target, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out);

// The flags the reduction gives the edge joining a and b (2 border, 4 seam; 0 when
// there is no such edge), for inspection.
uint32_t MeshReduceEdgeFlags(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                             const uint16_t* indices, const MeshAdjacency* adjacency, uint16_t a, uint16_t b);
