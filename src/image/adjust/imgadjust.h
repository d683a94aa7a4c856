// ImgAdjust: recolours every level of an image in place, in its stored format, by
// one ColorMatrix in 16.16 fixed point. DXT1 to DXT5 change only their colour end
// points (no re-encoding); "DXTL" blocks are decoded, adjusted and encoded again.
// The adjusters fill a registry before main that is only read afterwards; calls on
// different images may run on any threads.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "image/adjust/imgcolormatrix.h"
#include "image/format/imgfmt.h"

// The matrix as 16.16 fixed point, each entry truncated toward zero.
struct ImgFixedMatrix {
    int32_t m[12];
};
ImgFixedMatrix ImgAdjustFixed(const ColorMatrix* matrix);
// One "ARGB 8888" colour transformed; the alpha byte is kept.
uint32_t ImgAdjustArgb(uint32_t argb, const ImgFixedMatrix& fixed);

class ImgAdjuster {
public:
    explicit ImgAdjuster(ImgFormat format) : format_(format) {}
    ImgAdjuster(const ImgAdjuster&) = delete;
    ImgAdjuster& operator=(const ImgAdjuster&) = delete;
    virtual ~ImgAdjuster() = default;

    // One packed level of `size` pixels.
    virtual void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const = 0;

    const ImgFormat& RegKey() const { return format_; }
    THashLink<ImgAdjuster> link;

private:
    ImgFormat format_;
};

// The adjuster of a format, or null.
const ImgAdjuster* ImgAdjustFind(ImgFormat format);

// Adjusts levels 0 .. levelCount - 1 (packed; the size halves, never below 1). Fatal:
// a format without colour or palettised, levelCount 0, a null matrix, a format
// without an adjuster ("R 32F", "A 8", "VU 88", "DXTA", "DXTN").
void ImgAdjustColor(void* const* levels, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                    const ColorMatrix* matrix);
