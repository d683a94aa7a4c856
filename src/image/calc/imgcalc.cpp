/*
 * Works out level counts, sizes, bytes and row pitches from the size of level 0 alone, with the
 * format entering only through its block size and bits per pixel.
 */
#include "image/calc/imgcalc.h"

#include <bit>

#include "base/core/edassert.h"

uint32_t ImgCalcMipCount(const ImgSize* size) {
    ED_ASSERT(size->width != 0 && size->height != 0);
    const uint32_t m = size->width > size->height ? size->width : size->height;
    const uint32_t k = 31 - static_cast<uint32_t>(std::countl_zero(m));
    uint32_t count = k + 1;
    // The bit below the leading one decides the rounding: 6 is 110 in binary, so k is 2, bit 1 is
    // set and the count goes from 3 to 4, while 5 is 101 and stays at 3.
    if (!std::has_single_bit(m) && k > 0 && (m >> (k - 1) & 1)) ++count;
    return count;
}

uint32_t ImgCalcLevelCount(const ImgSize* size, uint32_t maxLevels) {
    uint32_t count = ImgCalcMipCount(size);
    if (maxLevels != 0 && maxLevels < count) count = maxLevels;
    ED_ASSERT(count != 0);
    return count;
}

ImgSize ImgCalcLevelSize(const ImgSize* size, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels take 0 and end as 1 by 1.
    const uint32_t w = level < 32 ? size->width >> level : 0;
    const uint32_t h = level < 32 ? size->height >> level : 0;
    return {w ? w : 1, h ? h : 1};
}

uint64_t ImgCalcLevelBytes(uint32_t bitsPerPixel, const ImgSize* blockSize, const ImgSize* size,
                           uint32_t level) {
    ED_ASSERT(std::has_single_bit(blockSize->width) && std::has_single_bit(blockSize->height));
    const ImgSize s = ImgCalcLevelSize(size, level);
    const uint64_t bw = blockSize->width, bh = blockSize->height;
    // Widened before the addition so rounding up cannot wrap; 5 pixels with a 4-wide block give 8.
    const uint64_t w = (uint64_t{s.width} + bw - 1) & ~(bw - 1);
    const uint64_t h = (uint64_t{s.height} + bh - 1) & ~(bh - 1);
    return w * h * bitsPerPixel / 8;
}

uint64_t ImgCalcLevelBytes(ImgFormat format, const ImgSize* size, uint32_t level) {
    ImgSize block;
    return ImgCalcLevelBytes(ImgFmtBitsPerPixel(format), ImgFmtBlockSize(&block, format), size, level);
}

uint64_t ImgCalcRowPitch(ImgFormat format, const ImgSize* size, uint32_t level) {
    ImgSize block;
    ImgFmtBlockSize(&block, format);
    const uint64_t bw = block.width;
    const uint64_t w = (uint64_t{ImgCalcLevelSize(size, level).width} + bw - 1) & ~(bw - 1);
    return w * block.height * ImgFmtBitsPerPixel(format) / 8;
}
