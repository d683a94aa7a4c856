// The block writers' shared traversal; only the blockenc folder includes this.
#pragma once
#include <cstdint>

#include "image/blt/imgblt.h"
#include "image/dxt/imgdxt.h"
#include "image/dxt/imgdxtlevel.h"

namespace imgblockenc {

struct Args {
    void* dst;
    uint32_t dstPitch;
    const void* src;
    uint32_t srcPitch;
    ImgSize size;
};
using Routine = void (*)(const Args& a);

class EncodeBlitter final : public ImgBlitter {
public:
    EncodeBlitter(ImgFormat target, ImgFormat source, uint32_t flags, Routine routine)
        : ImgBlitter({target, source, flags}), routine_(routine) {}
    void Convert(void* dst, const ImgPalette*, const ImgPalLookup*, uint32_t dstPitch, const void* src,
                 const ImgPalette*, uint32_t srcPitch, const ImgSize* size) const override {
        routine_({dst, dstPitch, src, srcPitch, *size});
    }

private:
    Routine routine_;
};

// Calls op(target block, source block) for every block pair of the level.
template <uint32_t DstBytes, uint32_t SrcBytes, class Op>
void EachBlockPair(const Args& a, Op op) {
    ImgDxtEachBlockPair<DstBytes, SrcBytes>(a.dst, a.dstPitch, a.src, a.srcPitch, a.size, op);
}

// Calls op(target block, x, y) for every block of the level, x and y its first pixel.
template <uint32_t DstBytes, class Op>
void EachTargetBlock(const Args& a, Op op) {
    for (uint32_t y = 0; y < a.size.height; y += 4) {
        uint8_t* dst = static_cast<uint8_t*>(a.dst) + size_t{y / 4} * a.dstPitch;
        for (uint32_t x = 0; x < a.size.width; x += 4, dst += DstBytes) op(dst, x, y);
    }
}

// The 16 pixels of the block at (x, y) from a pixel source: take(p, pixel) merges
// each pixel inside the level; a pixel outside repeats the last one taken.
template <class T, class Widen, class Take>
void Gather(const Args& a, uint32_t x, uint32_t y, ArgbColor pixels[16], Widen widen, Take take) {
    ArgbColor last = 0;
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t px = x + p % 4, py = y + p / 4;
        if (px < a.size.width && py < a.size.height) {
            const T* row = reinterpret_cast<const T*>(static_cast<const uint8_t*>(a.src) + size_t{py} * a.srcPitch);
            last = take(p, widen(row[px]));
        }
        pixels[p] = last;
    }
}

// Re-packers and masked writes (imgblockenc_repack.cpp).
void Dxt3FromDxt1(const Args& a);
void Dxt5FromDxt1(const Args& a);
void Dxt1FromDxt3(const Args& a);
void Dxt3FromDxt5(const Args& a);
void Dxt1FromDxtL(const Args& a);
void Dxt5FromDxtA(const Args& a);
void Dxt1KeepAlphaFromArgb(const Args& a);
void Dxt1KeepRgbFromArgb(const Args& a);
void Dxt3KeepRgbFromArgb(const Args& a);
void Dxt5KeepRgbFromArgb(const Args& a);
void Dxt3KeepRgbFromDxtA(const Args& a);
void Dxt5KeepRgbFromDxtA(const Args& a);
void AlphaHalfKeepRgb(const Args& a);
void Dxt1KeepRgbFromDxt1(const Args& a);

}  // namespace imgblockenc
