// Vertex formats: one 32-bit code says which elements a vertex holds, packed in bit
// order; conversion between formats copies, zeroes, drops or (by per-vertex
// matrices) transforms elements. Frequent conversions have fixed-offset fast paths
// that give the generic path's bytes. Texture sets count up to the highest set
// bit, sets below it present whether or not their bits are set. Pure functions on
// caller memory, no allocation; the fast-path registry is read-only after start.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "graphics/xform/grmatrix.h"

using GrFvf = uint32_t;

enum GrFvfBit : uint32_t {
    GrFvfPosition = 0x0001,     // 3 floats
    GrFvfMatrixIndex = 0x0002,  // u32 naming the matrix, low byte read
    GrFvfNormal = 0x0004,       // 3 floats
    GrFvfDiffuse = 0x0008,      // ArgbColor
    GrFvfTangent = 0x0010,      // 3 floats
    GrFvfBinormal = 0x0020,     // 3 floats
    GrFvfPackedFrame = 0x0040,  // normal, tangent, binormal as three packed words
    GrFvfTex0 = 0x0100,         // texture set n is 0x100 << n: 2 floats
    GrFvfTexMask = 0xFF00,
};

uint32_t GrFvfTexSetCount(GrFvf fvf);
uint32_t GrFvfGetSize(GrFvf fvf);
// The elements that take part in layout: bits 16-31 and 0x80 cleared, texture sets
// filled up to the highest.
GrFvf GrFvfLayout(GrFvf fvf);

// Converts count vertices into dst from vertex dstStart on. matrices must hold every
// index the source names (matrix 0 without one); null when nothing transforms. A
// source with the matrix index into a destination without it is always skinned.
void ConvertFvf(void* dst, uint32_t dstStart, GrFvf dstFvf, const void* src, GrFvf srcFvf, uint32_t count,
                const GrMatrix* matrices, uint32_t transform);
void DdiConvertFvf(void* dst, GrFvf dstFvf, const void* src, GrFvf srcFvf, uint32_t count, const GrMatrix* matrices);
// One float per vertex: planes[index] (4 floats each, the index word's low byte) at
// its position, planes[0] for every vertex when the format has no matrix index.
void GrFvfPlaneDistances(float* out, const void* vertices, GrFvf fvf, uint32_t count, const float* planes);
// Position, an optional normal, texSets sets and the matrix index for more than one matrix.
void GrFvfMake(uint32_t withNormal, uint32_t texSets, uint32_t matrixCount, GrFvf* outFvf, uint32_t* outSize);
// Transforms texture set `set` of count vertices from vertex start on.
void GrFvfTransformTexCoords(void* vertices, uint32_t start, GrFvf fvf, uint32_t set, uint32_t count,
                             const GrMatrix* m);
// Each component v of -1..1 as floor((f - 1) x 256) of f = v x 0.49999952 + 1.5:
// (x << 16) | (y << 8) | z.
uint32_t GrFvfPackVector(const Vec3& v);
