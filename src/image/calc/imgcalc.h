// ImgCalc: how big a mip chain and each of its levels are. Level i of an image
// measures max(1, width >> i) by max(1, height >> i); block formats round every
// level up to whole 4 x 4 blocks. Pure arithmetic in 64 bits: safe on every thread.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// One more than the exponent of the power of two nearest to max(width, height),
// halfway cases rounding up (1 -> 1, 3 -> 3, 5 -> 3, 6 -> 4, 384 -> 10). Asserts
// non-zero sides.
uint32_t ImgCalcMipCount(const ImgSize* size);

// The mip count of `size` reduced to `maxLevels` when that is non-zero and smaller.
uint32_t ImgCalcLevelCount(const ImgSize* size, uint32_t maxLevels);

// The size of level `level` of an image whose level 0 is `size`.
ImgSize ImgCalcLevelSize(const ImgSize* size, uint32_t level);

// Bytes of one level: width and height rounded up to the block, times bits per
// pixel, divided by 8. Block sides must be powers of two (asserted).
uint64_t ImgCalcLevelBytes(ImgFormat format, const ImgSize* size, uint32_t level);
uint64_t ImgCalcLevelBytes(uint32_t bitsPerPixel, const ImgSize* blockSize, const ImgSize* size,
                           uint32_t level);

// Bytes from one row of pixels (or of 4 x 4 blocks) of the level to the next, packed.
uint64_t ImgCalcRowPitch(ImgFormat format, const ImgSize* size, uint32_t level);
