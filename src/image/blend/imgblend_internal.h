// The blenders' shared blitter class and level table; only the blend folder includes this.
#pragma once
#include <array>
#include <cstdint>

#include "image/blt/imgblt.h"

namespace imgblend {

struct Args {
    void* dst;
    const ImgPalette* dstPalette;
    const ImgPalLookup* lookup;
    uint32_t dstPitch;
    const void* src;
    const ImgPalette* srcPalette;
    uint32_t srcPitch;
    ImgSize size;
};
using Routine = void (*)(const Args& a);

class BlendBlitter final : public ImgBlitter {
public:
    BlendBlitter(ImgFormat target, ImgFormat source, uint32_t flags, Routine routine)
        : ImgBlitter({target, source, flags}), routine_(routine) {}
    void Convert(void* dst, const ImgPalette* dstPalette, const ImgPalLookup* dstLookup, uint32_t dstPitch,
                 const void* src, const ImgPalette* srcPalette, uint32_t srcPitch,
                 const ImgSize* size) const override {
        routine_({dst, dstPalette, dstLookup, dstPitch, src, srcPalette, srcPitch, *size});
    }

private:
    Routine routine_;
};

// The 4-bit blend level of an alpha byte: (a * 15 + 128) / 255.
inline constexpr std::array<uint8_t, 256> kLevel = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t a = 0; a < 256; ++a) t[a] = static_cast<uint8_t>((a * 15 + 128) / 255);
    return t;
}();

// Block routines (imgblend_block.cpp), registered by imgblend.cpp.
void RegisterBlockBlitters(ImgBltRegistry& registry);

}  // namespace imgblend
