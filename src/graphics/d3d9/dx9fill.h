// Filling the Direct3D 9 back end's buffers for one draw of a batch: a dynaset's
// geometry written by the engine into dynamic ranges, or a geoset's lists converted
// once into static ranges kept in the geoset caches (skinned on the CPU and depth
// sorted into dynamic ranges when the draw needs it). Game thread only.
#pragma once
#include <cstdint>

struct Dx9Device;
struct Dx9BufferAlloc;
struct DdiDrawPartCmd;

struct Dx9FillOut {
    bool pretransformed = false;
    uint32_t key = 0;  // the vertex code of the vertex range
    Dx9BufferAlloc* vertices = nullptr;
    Dx9BufferAlloc* indices = nullptr;
    uint32_t vertexCount = 0;
};

void Dx9FillDynaset(Dx9Device* dev, const DdiDrawPartCmd* draw, Dx9FillOut* out);
void Dx9FillGeoset(Dx9Device* dev, uint32_t materialFlags, const DdiDrawPartCmd* draw, Dx9FillOut* out);

// Sorts triangles (three indices each) by key, farthest first; equal keys by their
// indices ascending.
void Dx9SortTriangles(uint16_t* indices, const float* keys, uint32_t triangles);
// The key of each triangle from per-vertex distances by draw flag 0x20000 (nearest),
// 0x40000 (sum) or 0x80000 (farthest); indices past vertexCount read 0.
void Dx9TriangleKeys(const uint16_t* indices, uint32_t triangles, const float* distances, uint32_t vertexCount,
                     uint32_t drawFlags, float* keys);
// The largest matrix index over all vertices of a GrFvf list with one.
uint32_t Dx9HighestMatrixIndex(const uint8_t* vertices, uint32_t fvf, uint32_t count);
