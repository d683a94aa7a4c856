// ImgUnpack: stretches one of the two alpha ramps packed into an 8-bit alpha channel
// (0..127 and 128..255) over the full range, in place on every level; colour stays.
// Serves "ARGB 8888" pixels and the interpolated alpha halves of "DXT5". The
// unpackers fill a registry before main that is only read afterwards; calls on
// different images may run on any threads.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "image/format/imgfmt.h"

// Variants: which half of the range is stretched.
enum : uint32_t {
    ImgUnpackUpper = 0,
    ImgUnpackLower = 1,
};

struct ImgUnpackKey {
    ImgFormat format;
    uint32_t variant;
    bool operator==(const ImgUnpackKey&) const = default;
};
// format << 1 for a non-zero variant, the format alone for variant 0.
uint32_t ImgUnpackKeyHash(const ImgUnpackKey& key);

class ImgUnpacker {
public:
    explicit ImgUnpacker(ImgUnpackKey key) : key_(key) {}
    ImgUnpacker(const ImgUnpacker&) = delete;
    ImgUnpacker& operator=(const ImgUnpacker&) = delete;
    virtual ~ImgUnpacker() = default;

    // One packed level of `size` pixels.
    virtual void Unpack(void* pixels, const ImgSize* size) const = 0;

    const ImgUnpackKey& RegKey() const { return key_; }
    THashLink<ImgUnpacker> link;

private:
    ImgUnpackKey key_;
};

// The unpacker of a pair, or null.
const ImgUnpacker* ImgUnpackFind(const ImgUnpackKey& key);

// The new value of one alpha: lower half 2a (255 from 128 on), upper half 2(a - 128)
// (0 below 128).
constexpr uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t variant) {
    if (variant != ImgUnpackUpper) return alpha < 128 ? 2 * alpha : 255;
    return alpha < 128 ? 0 : 2 * (alpha - 128);
}

// Levels 0 .. levelCount - 1 (packed), the level size halving, never below 1. A pair
// without an unpacker is fatal.
void ImgUnpack(void* const* levels, ImgFormat format, const ImgSize* size, uint32_t levelCount, uint32_t variant);
