// The mip-level render mode: textures whose block-compressed levels below the top are
// tinted by level (1 red, 2 green, deeper blue), built per texture index and kept with
// the geometry record, and the complexity colour of the flat render mode. Game thread
// only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "model/load/mdldata.h"

using HGrTexture = Handle;

// Tints the levels below the top of a DXT1, DXT3 or DXT5 image in place; answers the
// number of levels kept (the top and those recoloured), 0 for another format.
uint32_t ModelMipRecolour(ImgFormat format, const ImgSize& size, uint32_t levelCount, ImgImage* levels);
// The tinted texture of a texture index (a borrowed handle, built on first use; the
// white texture for other formats, failed loads and sizes not powers of two).
HGrTexture ModelMipViewTexture(const ModelGeomData* geom, uint32_t index);
// ARGB, from white through green and yellow to red as the part count n grows.
uint32_t ModelComplexityColour(uint32_t n);
