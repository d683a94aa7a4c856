// Stock geometry and solid colours: rectangles, boxes, discs, cylinders and meshes
// as geosets or one-part models in one vertex layout (position, normal, one
// texture set), and 4 x 4 solid-colour textures and materials for flat areas.
// Handles a builder makes for itself are closed before it returns; the one it
// returns is the caller's. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/time/handle.h"
#include "graphics/model/grmodelmat.h"
#include "image/format/imgfmt.h"

using HGrGeoset = Handle;
using HGrModel = Handle;
using HGrTexture = Handle;
using HGrTextureCube = Handle;

// Layout: position, normal, u, v (32 bytes), vertex format 0x105.
struct GrBuildVertex {
    Vec3 position;
    Vec3 normal;
    float u, v;
};
static_assert(sizeof(GrBuildVertex) == 32);
constexpr uint32_t GrBuildVertexFormat = 0x105;

// rect: x0, y0, x1, y1. Texture mode 1: 0..1 with v down; others -1..1.
HGrGeoset GrBuildRectGeoset(const float rect[4], uint32_t mode, float depth);
HGrModel GrBuildRectModel(const float rect[4], uint32_t mode, float depth, HGrMaterial material);
// Null (after the fatal check) when max is below min on an axis.
HGrGeoset GrBuildBoxGeoset(const Vec3* min, const Vec3* max);
HGrModel GrBuildDiscModel(const Vec3* centre, uint32_t segments, float radius, uint32_t mode, HGrMaterial material);
HGrModel GrBuildMeshModel(uint32_t vertexCount, const GrBuildVertex* vertices, uint32_t indexCount,
                          const uint16_t* indices, HGrMaterial material);
// centre x, y; heights: bottom, top.
HGrGeoset GrBuildCylinderGeoset(const float centre[2], const float heights[2], float radius, uint32_t count);
HGrGeoset GrBuildCylinderGeoset2(const float centre[2], const float heights[2], float radius, uint32_t count);
HGrModel GrBuildCylinderModel(const float centre[2], const float heights[2], float radius, uint32_t count,
                              HGrMaterial material);
// A closed polygonal column of `sides` (at least 3) between zRange[0] and zRange[1].
HGrGeoset GrBuildColumnGeoset(const float centre[2], const float zRange[2], float radius, uint32_t sides);
HGrModel GrBuildColumnModel(const float centre[2], const float zRange[2], float radius, uint32_t sides,
                            HGrMaterial material);

// One block: alpha 0 transparent "DXT1", 255 solid "DXT1", otherwise "DXT5".
ImgFormat GrBuildSolidBlock(const ArgbColor* colour, uint8_t block[16]);
HGrTexture GrBuildSolidTextureEx(const ArgbColor* colour, uint32_t textureFlags);
HGrTexture GrBuildSolidTexture(const ArgbColor* colour);
HGrTextureCube GrBuildSolidCubeTexture(const ArgbColor* colour, uint32_t textureFlags);
// Texture operation 0 for an opaque colour, 7 otherwise.
uint32_t GrBuildSolidTextureOp(const ArgbColor* colour);
HGrMaterial GrBuildSolidMaterial(const ArgbColor* colour, uint32_t materialFlags, uint32_t textureFlags);
HGrMaterial GrBuildSolidMaterialDefault(const ArgbColor* colour);
