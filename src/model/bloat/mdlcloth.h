// Cloth expansion: from a shipped cloth mesh (locked vertices first) to the record the
// simulation reads: edge springs with rest lengths (and bend springs on request), a
// coarser simulation mesh with the weights that carry the vertices it dropped, and the
// check that every coarse edge hangs from a locked vertex. One thread at a time.
#pragma once
#include <cstdint>
#include <vector>

struct MeshAdjacency;

struct MdlClothSprings {
    std::vector<uint16_t> pairs;  // {smaller, larger} per spring
    std::vector<float> lengths;
};

// Springs along every edge (and, with an adjacency, across every pair of triangles
// sharing an edge by index) that have a free vertex. False when a rest length is not
// above 0.001 or not finite.
bool MdlClothEdgeSprings(const uint8_t* vertices, uint32_t stride, uint32_t indexCount, const uint16_t* indices,
                         uint32_t lockedCount, const MeshAdjacency* bend, MdlClothSprings* out);
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount);
// Appends the rebuilt form of `count` source records that fill exactly `size` bytes;
// false (after logging) when a record does not fit or breaks the mesh invariants.
bool MdlDecompCloth(uint32_t count, const uint8_t* records, uint32_t size, std::vector<uint8_t>* out);
