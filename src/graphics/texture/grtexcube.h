// Cube textures: made from six faces of pixels, or opened from a DDS cube file that
// is read later, a little each frame, while the back ends see a 4 x 4 stand-in.
// Handles are "HGrTextureCube" with the texture key; the object and data interface
// are grtex.h's. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/texture/grtex.h"
#include "image/mem/imgmem.h"

using HGrTextureCube = Handle;

// `faces` holds six images of at least `levelCount` levels each.
HGrTextureCube GrTextureCubeCreate(ImgImage* const* faces, ImgFormat format, const ImgSize* size,
                                   uint32_t levelCount, uint32_t flags);
HGrTextureCube GrTextureCubeOpen(const char16_t* name, uint32_t flags);
// Once per frame, from the present step.
void GrTextureCubePump();

// The size rule of cube faces: a message with '%S' for the name, or null.
const char* GrTextureCubeSizeProblem(const ImgSize* size);

struct GrTextureCubeState {
    ImgSize size;
    uint32_t levelCount;
    ImgFormat format;
    ImgImage* const* faces;
    uint32_t ready;
};
GrTextureCubeState GrTextureCubeInspect(HGrTextureCube cube);

// Back-end callback: one level of one face converted into the destination.
void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* dst, uint32_t dstFormat, uint32_t dstPitch,
                       uint32_t level);
