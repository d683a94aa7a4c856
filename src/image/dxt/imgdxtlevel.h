// ImgDxtLevel: what the block converters share about levels of 4 x 4 blocks: the
// block size of a format, the little-endian fields of half-blocks, and the walk over
// the block pairs of two levels of one pixel size. Header-only pure helpers: any thread.
#pragma once
#include <cstdint>
#include <cstring>

#include "image/format/imgfmt.h"

// 8 bytes for "DXT1" and "DXTA", 16 for the other block formats.
constexpr uint32_t ImgDxtBlockBytes(ImgFormat format) {
    return format == ImgFormatDxt1 || format == ImgFormatDxtA ? 8 : 16;
}

inline uint32_t ImgDxtLoad16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t ImgDxtLoad32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t ImgDxtLoad64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void ImgDxtStore32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void ImgDxtStore64(void* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Calls op(target block, source block) for every block of a size.width x size.height
// pixel level, a row of blocks while its first pixel row is inside.
template <uint32_t DstBytes, uint32_t SrcBytes, class Op>
void ImgDxtEachBlockPair(void* dst, uint32_t dstPitch, const void* src, uint32_t srcPitch, const ImgSize& size,
                         Op op) {
    for (uint32_t y = 0; y < size.height; y += 4) {
        uint8_t* d = static_cast<uint8_t*>(dst) + size_t{y / 4} * dstPitch;
        const uint8_t* s = static_cast<const uint8_t*>(src) + size_t{y / 4} * srcPitch;
        for (uint32_t x = 0; x < size.width; x += 4, d += DstBytes, s += SrcBytes) op(d, s);
    }
}
