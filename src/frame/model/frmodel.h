// Drawing models of the frame engine: a textured quad from a material, a quad from a
// pixel rectangle of a texture file, a nine-part scalable image and a stippled outline,
// each a one-part model the caller owns; and the cache of textures opened by file name
// that these builders share. Rectangles are {x0, y0, x1, y1} in frame units, either
// order of each pair. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrModel = Handle;
using HGrMaterial = Handle;

inline constexpr uint32_t FrModelVertexFormat = 257;  // position + one texture pair
inline constexpr uint32_t FrModelLayer = 6;

// One vertex as the builders write it: x, y, z = 0, u, v.
struct FrModelVertex {
    float x, y, z, u, v;
};

HGrModel FrModelQuad(const float rect[4], const float uvOrigin[2], const float uvEnd[2], HGrMaterial material);
HGrModel FrModelTextureRect(const float rect[4], const char16_t* file, const uint32_t size[2],
                            const uint32_t srcPos[2], const uint32_t srcSize[2], uint32_t texOp, uint32_t texFlags);
HGrModel FrModelNineGrid(const float rect[4], const float borders[4], const char16_t* file, const uint32_t size[2],
                         uint32_t texOp, uint32_t texFlags);
// Gives a nine-grid model that only its caller holds, unchanged since it was made, the
// geometry of another; false, with nothing changed, when its texture material differs.
bool FrModelNineGridRefill(HGrModel model, const float rect[4], const float borders[4], const char16_t* file,
                           const uint32_t size[2], uint32_t texOp, uint32_t texFlags);
HGrModel FrModelOutline(const float rect[4], const uint32_t* colour, uint32_t stipple);
// A new material on the cached texture of the file (opened on first use).
HGrMaterial FrModelTextureMaterial(const char16_t* file, uint32_t texOp, uint32_t texFlags);

// The geometry the builders use, for callers that only need the numbers.
void FrModelQuadVertices(const float rect[4], const float uvOrigin[2], const float uvEnd[2], FrModelVertex out[4]);
void FrModelTextureRectVertices(const float rect[4], const uint32_t size[2], const uint32_t srcPos[2],
                                const uint32_t srcSize[2], FrModelVertex out[4]);
void FrModelNineGridVertices(const float rect[4], const float borders[4], const uint32_t size[2],
                             FrModelVertex out[16]);
extern const uint16_t FrModelQuadTriangles[6];
extern const uint16_t FrModelTextureRectTriangles[6];
extern const uint16_t FrModelNineGridTriangles[54];

// Releases every cached texture; later requests open the files again.
void FrFlushTextureCache();
uint32_t FrTextureCacheCount();
// Changes with every flush: a model built under one value would be built alike again.
uint32_t FrTextureCacheEpoch();
