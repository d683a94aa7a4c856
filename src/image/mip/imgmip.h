// ImgMip: fills the lower mip levels of an image from the level above each, in the
// image's own format, by a 2:1 box filter that treats alpha specially (weighted,
// one-bit or plain by format). Block formats decode the covering source blocks and
// encode each destination block again. The builders fill a registry before main
// that is only read afterwards; calls on different images may run on any threads.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "image/format/imgfmt.h"

class ImgMipBuilder {
public:
    explicit ImgMipBuilder(ImgFormat format) : format_(format) {}
    ImgMipBuilder(const ImgMipBuilder&) = delete;
    ImgMipBuilder& operator=(const ImgMipBuilder&) = delete;
    virtual ~ImgMipBuilder() = default;

    // Each writes the destination level of `dstSize` from the source level above it.
    // Pitches are bytes per row (per row of blocks for block formats), 0 for packed.
    virtual void Halve2x2(void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src,
                          uint32_t srcPitch) const = 0;
    // Only the width halves; the height is 1.
    virtual void HalveWidth(void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src,
                            uint32_t srcPitch) const = 0;
    // Only the height halves; the width is 1.
    virtual void HalveHeight(void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src,
                             uint32_t srcPitch) const = 0;

    const ImgFormat& RegKey() const { return format_; }
    THashLink<ImgMipBuilder> link;

private:
    ImgFormat format_;
};

// The builder of a format, or null ("R 32F", "P 8", "VU 88", "DXTN" have none).
const ImgMipBuilder* ImgMipFind(ImgFormat format);

// Fills levels first .. count - 1 of the level table from level first - 1 on; size
// is level 0's, pitches null for packed levels. Fatal: a palettised format or one
// without a builder, first 0 or beyond count, an odd source side other than 1.
void ImgMipBuild(void* const* levels, ImgFormat format, const ImgSize* size, const uint32_t* pitches,
                 uint32_t first, uint32_t count);
