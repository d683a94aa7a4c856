#include "image/adjust/imgadjust.h"

#include <algorithm>
#include <utility>

#include "base/core/edassert.h"
#include "image/dxt/imgdxt.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/pixconv/imgpixel.h"
#include "image/registry/imgregistry.h"

namespace {

uint32_t FormatHash(const ImgFormat& format) { return HashUInt32(&format); }
using AdjustRegistry = ImgRegistry<ImgAdjuster, ImgFormat, FormatHash>;

size_t PixelCount(const ImgSize* size) { return size_t{size->width} * size->height; }

// Pixel formats whose colour widens and narrows by the shared channel rules.
template <ImgFormat F>
class AdjustPixels final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        using Px = ImgPixel<F>;
        auto* p = static_cast<typename Px::Type*>(pixels);
        for (size_t i = 0, n = PixelCount(size); i < n; ++i)
            p[i] = Px::Narrow(ImgAdjustArgb(Px::Widen(p[i], nullptr), matrix), nullptr);
    }
};

// One grey value through the matrix, folded back to grey by the weighted sum.
uint32_t AdjustGrey(uint32_t grey, const ImgFixedMatrix& matrix) {
    return ImgPixLuminance(ImgAdjustArgb(grey * 0x010101u, matrix));
}

class AdjustAl88 final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        auto* p = static_cast<uint16_t*>(pixels);
        for (size_t i = 0, n = PixelCount(size); i < n; ++i)
            p[i] = static_cast<uint16_t>((p[i] & 0xFF00u) | AdjustGrey(p[i] & 0xFFu, matrix));
    }
};

class AdjustAl44 final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        auto* p = static_cast<uint8_t*>(pixels);
        for (size_t i = 0, n = PixelCount(size); i < n; ++i)
            p[i] = static_cast<uint8_t>((p[i] & 0xF0u) | ImgNarrow4(AdjustGrey(ImgWiden4(p[i]), matrix)));
    }
};

// "AL 8" and "L 8": the one byte (for "AL 8" grey and alpha at once).
class AdjustL8 final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        auto* p = static_cast<uint8_t*>(pixels);
        for (size_t i = 0, n = PixelCount(size); i < n; ++i) p[i] = static_cast<uint8_t>(AdjustGrey(p[i], matrix));
    }
};

uint32_t Adjust565(uint32_t c, const ImgFixedMatrix& matrix) {
    using Px = ImgPixel<ImgFormatRgb565>;
    return Px::Narrow(ImgAdjustArgb(Px::Widen(static_cast<uint16_t>(c), nullptr), matrix), nullptr);
}

// New end points for a colour half. A four-colour block keeps c0 > c1 (swapping
// means every index toggles 0<->1, 2<->3; equal ends mean every texel is c0); a
// three-colour block keeps c0 <= c1 with indices 0 and 1 exchanged on a swap. The
// colour halves of "DXT2".."DXT5" decode by the same order rule (c0 <= c1 repeats
// the midpoint as entry 3), so they keep their mode the same way: forcing them to
// four colours would move their midpoint texels.
void AdjustColourHalf(uint8_t* half, const ImgFixedMatrix& matrix) {
    const uint32_t c0 = ImgDxtLoad16(half), c1 = ImgDxtLoad16(half + 2);
    uint32_t e0 = Adjust565(c0, matrix), e1 = Adjust565(c1, matrix);
    uint32_t indices = ImgDxtLoad32(half + 4);
    if (c0 <= c1) {
        if (e0 >= e1) {
            std::swap(e0, e1);
            indices ^= ~(indices >> 1) & 0x55555555u;
        }
    } else {
        if (e0 < e1) {
            std::swap(e0, e1);
            indices ^= 0x55555555u;
        }
        if (e0 == e1) indices = 0;
    }
    ImgDxtStore32(half, e0 | e1 << 16);
    ImgDxtStore32(half + 4, indices);
}

size_t BlockCount(const ImgSize* size) {
    return size_t{(size->width + 3) / 4} * ((size->height + 3) / 4);
}

class AdjustDxt1 final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        auto* block = static_cast<uint8_t*>(pixels);
        for (size_t b = 0, n = BlockCount(size); b < n; ++b, block += 8) AdjustColourHalf(block, matrix);
    }
};

class AdjustDxt2to5 final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        auto* block = static_cast<uint8_t*>(pixels);
        for (size_t b = 0, n = BlockCount(size); b < n; ++b, block += 16)
            AdjustColourHalf(block + 8, matrix);
    }
};

class AdjustDxtl final : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(void* pixels, const ImgSize* size, const ImgFixedMatrix& matrix) const override {
        auto* block = static_cast<uint8_t*>(pixels);
        for (size_t b = 0, n = BlockCount(size); b < n; ++b, block += 16) {
            ArgbColor texels[16];
            ImgDxtDecodeBlock(texels, block, DxtAlphaInterpolated, DxtModeBrightness);
            for (ArgbColor& t : texels) t = ImgAdjustArgb(t, matrix);
            uint32_t words;
            ImgDxtEncodeBlock(block, &words, texels, DxtAlphaInterpolated, DxtModeBrightness);
        }
    }
};

const AdjustRegistry& Registry() {
    static const AdjustRegistry* const registry = [] {
        static AdjustRegistry r;
        // "XRGB 8888" shares the 32-bit routine: its top byte is copied, not made opaque.
        static AdjustPixels<ImgFormatArgb8888> argb8888(ImgFormatArgb8888), xrgb8888(ImgFormatXrgb8888);
        static AdjustPixels<ImgFormatArgb4444> argb4444(ImgFormatArgb4444);
        static AdjustPixels<ImgFormatArgb1555> argb1555(ImgFormatArgb1555);
        static AdjustPixels<ImgFormatRgb888> rgb888(ImgFormatRgb888);
        static AdjustPixels<ImgFormatRgb565> rgb565(ImgFormatRgb565);
        static AdjustPixels<ImgFormatRgb555> rgb555(ImgFormatRgb555);
        static AdjustAl88 al88(ImgFormatAl88);
        static AdjustAl44 al44(ImgFormatAl44);
        static AdjustL8 al8(ImgFormatAl8), l8(ImgFormatL8);
        static AdjustDxt1 dxt1(ImgFormatDxt1);
        static AdjustDxt2to5 dxt2(ImgFormatDxt2), dxt3(ImgFormatDxt3), dxt4(ImgFormatDxt4), dxt5(ImgFormatDxt5);
        static AdjustDxtl dxtl(ImgFormatDxtL);
        ImgAdjuster* all[] = {&argb8888, &xrgb8888, &argb4444, &argb1555, &rgb888, &rgb565, &rgb555, &al88,
                              &al44, &al8, &l8, &dxt1, &dxt2, &dxt3, &dxt4, &dxt5, &dxtl};
        for (ImgAdjuster* a : all) r.Add(a);
        return &r;
    }();
    return *registry;
}

struct RegistryAtStart {
    RegistryAtStart() { Registry(); }
} g_registryAtStart;

// Truncation toward zero; values beyond the 32-bit range saturate and NaN is 0
// rather than being undefined.
int32_t ToFixed(float v) {
    const double scaled = static_cast<double>(v) * 65536.0;
    if (!(scaled == scaled)) return 0;
    return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

}  // namespace

ImgFixedMatrix ImgAdjustFixed(const ColorMatrix* matrix) {
    ImgFixedMatrix fixed;
    for (int i = 0; i < 12; ++i) fixed.m[i] = ToFixed(matrix->m[i]);
    return fixed;
}

uint32_t ImgAdjustArgb(uint32_t argb, const ImgFixedMatrix& fixed) {
    const int64_t in[3] = {argb & 0xFF, argb >> 8 & 0xFF, argb >> 16 & 0xFF};
    uint32_t out = argb & 0xFF000000u;
    for (int r = 0; r < 3; ++r) {
        const int32_t* row = fixed.m + r * 4;
        // 64-bit sums: the result equals the 32-bit form wherever that does not overflow.
        const int64_t v = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3];
        out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFFFF) >> 16) << (8 * r);
    }
    return out;
}

const ImgAdjuster* ImgAdjustFind(ImgFormat format) { return Registry().Find(format); }

void ImgAdjustColor(void* const* levels, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                    const ColorMatrix* matrix) {
    const uint32_t flags = ImgFmtFlags(format);
    ED_ASSERT(flags & (ImgFormatFlagThreeColor | ImgFormatFlagOneColor));
    ED_ASSERT(!(flags & ImgFormatFlagPalettized));
    ED_ASSERT(levelCount != 0);
    ED_ASSERT(matrix != nullptr);
    const ImgAdjuster* adjuster = ImgAdjustFind(format);
    ED_ASSERT(adjuster != nullptr);
    const ImgFixedMatrix fixed = ImgAdjustFixed(matrix);
    ImgSize s = *size;
    for (uint32_t level = 0; level < levelCount; ++level) {
        adjuster->Adjust(levels[level], &s, fixed);
        s = {std::max(1u, s.width / 2), std::max(1u, s.height / 2)};
    }
}
