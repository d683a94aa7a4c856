// ImgBlockEnc: the 32 blitters that write block formats without blending: encoders
// from "ARGB 8888" (and "DXT5" from "ARGB 4444"), the copies of each block format,
// re-packers between block formats that reuse half-blocks where the layouts allow,
// and the masked writes that change only colour (flag 2) or only alpha (flag 4).
// Pure functions of their arguments (any threads, disjoint targets).
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

class ImgBltRegistry;

// Adds the 32 blitters; the registry calls it once while it fills itself.
void ImgBlockEncRegisterBlitters(ImgBltRegistry& registry);

// Copies the blocks of a width x height pixel level of 8- or 16-byte blocks.
void ImgBlockCopy(void* dst, uint32_t dstPitch, const void* src, uint32_t srcPitch, const ImgSize* size,
                  uint32_t blockBytes);
