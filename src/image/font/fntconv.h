// FontConvert: turns a band's coverage into page pixels through a colour ramp and
// the effect converter registered for (bytes per pixel, effect): plain, bold,
// inverted, outline, two shadows and a soft glow. The registry fills before main and
// is only read afterwards. Game thread (the pixels belong to the caller).
#pragma once
#include <cstdint>

#include "image/font/fntcolor.h"
#include "image/format/imgfmt.h"

struct FntConvKey {
    uint32_t bytesPerPixel;
    uint32_t effect;
};
// The generic equality of two pairs of u32.
inline bool SizeEquals(const FntConvKey& a, const FntConvKey& b) {
    return a.bytesPerPixel == b.bytesPerPixel && a.effect == b.effect;
}

// One level: writes size->width x size->height pixels; the coverage rows have
// `srcPitch` bytes, the destination rows `dstPitch` bytes.
using FntConvFn = void (*)(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch,
                           const ImgSize* size, const FntRamp* ramp);
// The converter registered for the pair, or null.
FntConvFn FntConvFind(uint32_t bytesPerPixel, uint32_t effect);

// pos: the band's place in the page; coverage rows are bandSize->width bytes long.
void FontConvert(void* const* pageLevels, const ImgSize* pos, uint32_t pageWidth, const uint8_t* const* coverage,
                 const ImgSize* bandSize, uint32_t levelCount, uint32_t effects, const FntRamp* ramp,
                 uint32_t bytesPerPixel);
