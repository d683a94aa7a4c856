// Neighbourhood of a triangle list for mesh reduction: per edge of every triangle the
// triangle across it (by vertex index and by welded position) and the groups of
// vertices that share a welded position. One thread at a time.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct MeshAdjacency {
    TArray<int32_t> neighbourByIndex;     // 3 per triangle, -1 for none
    TArray<int32_t> neighbourByPosition;  // the same over welded positions
    TArray<uint16_t> coincidentGroups;    // {n >= 2, n vertex indices} ...
};

// stride >= 12, vertexCount >= 1, indexCount a non-zero multiple of 3, every index
// below vertexCount. Returns 1 when a welded edge occurs twice in one direction.
int32_t MeshBuildAdjacency(uint32_t stride, uint32_t vertexCount, const float* positions, uint32_t indexCount,
                           const uint16_t* indices, float tolerance, MeshAdjacency* out);
