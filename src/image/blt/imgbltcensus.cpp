// The census of registered blitters: 154 keys (86 with flags 0, 44 with 1, 1 with 2,
// 14 with 3, 8 with 4, 1 with 5), each with the module that serves it.
#include <array>

#include "image/blt/imgblt.h"

namespace {

using M = ImgBltModule;
constexpr uint32_t kCount = 154;

constexpr bool IsBlock(ImgFormat f) { return f >= ImgFormatDxt1; }

constexpr std::array<ImgBltCensusEntry, kCount> Build() {
    std::array<ImgBltCensusEntry, kCount> out{};
    uint32_t n = 0;
    auto add = [&](ImgFormat target, ImgFormat source, uint32_t flags, M module) {
        out[n++] = {{target, source, flags}, module};
    };

    // Flags 0: every format into itself; the block copies belong to the encoders.
    for (ImgFormat f = 0; f < ImgFormatCount; ++f) add(f, f, 0, IsBlock(f) ? M::BlockEncode : M::Pixel);
    // Every other format into "ARGB 8888".
    for (ImgFormat f = 1; f < ImgFormatCount; ++f)
        add(ImgFormatArgb8888, f, 0, IsBlock(f) ? M::BlockDecode : M::Pixel);
    // "ARGB 8888" into every other format but "R 32F".
    for (ImgFormat f = 1; f < ImgFormatCount; ++f)
        if (f != ImgFormatR32F) add(f, ImgFormatArgb8888, 0, IsBlock(f) ? M::BlockEncode : M::Pixel);
    // The direct pairs.
    add(ImgFormatRgb888, ImgFormatP8, 0, M::Pixel);
    add(ImgFormatArgb4444, ImgFormatA8, 0, M::Pixel);
    add(ImgFormatRgb565, ImgFormatL8, 0, M::Pixel);
    add(ImgFormatRgb565, ImgFormatDxt1, 0, M::BlockDecode);
    add(ImgFormatL8, ImgFormatDxt1, 0, M::BlockDecode);
    add(ImgFormatA8, ImgFormatDxt1, 0, M::BlockDecode);
    add(ImgFormatArgb1555, ImgFormatDxt1, 0, M::BlockDecode);
    add(ImgFormatArgb4444, ImgFormatDxt2, 0, M::BlockDecode);
    add(ImgFormatArgb4444, ImgFormatDxt3, 0, M::BlockDecode);
    add(ImgFormatArgb4444, ImgFormatDxt4, 0, M::BlockDecode);
    add(ImgFormatArgb4444, ImgFormatDxt5, 0, M::BlockDecode);
    add(ImgFormatRgb565, ImgFormatDxtL, 0, M::BlockDecode);
    add(ImgFormatArgb4444, ImgFormatDxtA, 0, M::BlockDecode);
    add(ImgFormatDxt5, ImgFormatDxt1, 0, M::BlockEncode);
    add(ImgFormatDxt3, ImgFormatDxt1, 0, M::BlockEncode);
    add(ImgFormatDxt1, ImgFormatDxt3, 0, M::BlockEncode);
    add(ImgFormatDxt3, ImgFormatDxt5, 0, M::BlockEncode);
    add(ImgFormatDxt1, ImgFormatDxtL, 0, M::BlockEncode);
    add(ImgFormatDxt5, ImgFormatDxtA, 0, M::BlockEncode);
    add(ImgFormatDxt5, ImgFormatArgb4444, 0, M::BlockEncode);

    // Flags 1, blending: every format into itself but "R 32F" and "DXTN".
    for (ImgFormat f = 0; f < ImgFormatCount; ++f)
        if (f != ImgFormatR32F && f != ImgFormatDxtN) add(f, f, ImgBltBlend, M::Blend);
    // "ARGB 8888" into every other format but "R 32F", "VU 88" and "DXTN".
    for (ImgFormat f = 1; f < ImgFormatCount; ++f)
        if (f != ImgFormatR32F && f != ImgFormatVu88 && f != ImgFormatDxtN)
            add(f, ImgFormatArgb8888, ImgBltBlend, M::Blend);
    add(ImgFormatDxt3, ImgFormatDxt2, ImgBltBlend, M::Blend);
    add(ImgFormatDxt1, ImgFormatDxt2, ImgBltBlend, M::Blend);
    add(ImgFormatDxt1, ImgFormatDxt3, ImgBltBlend, M::Blend);
    add(ImgFormatDxt5, ImgFormatArgb4444, ImgBltBlend, M::Blend);

    // Flags 2, preserve alpha.
    add(ImgFormatDxt1, ImgFormatArgb8888, ImgBltPreserveAlpha, M::BlockEncode);

    // Flags 3, blending with alpha preserved.
    constexpr uint32_t kBlendKeepAlpha = ImgBltBlend | ImgBltPreserveAlpha;
    for (ImgFormat f = ImgFormatDxt1; f <= ImgFormatDxt5; ++f) add(f, f, kBlendKeepAlpha, M::Blend);
    for (ImgFormat f = ImgFormatDxt1; f <= ImgFormatDxtL; ++f) add(f, ImgFormatArgb8888, kBlendKeepAlpha, M::Blend);
    add(ImgFormatDxt3, ImgFormatDxt2, kBlendKeepAlpha, M::Blend);
    add(ImgFormatDxt1, ImgFormatDxt5, kBlendKeepAlpha, M::Blend);

    // Flags 4, preserve rgb.
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt3, ImgFormatDxt5}) add(f, f, ImgBltPreserveRgb, M::BlockEncode);
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt3, ImgFormatDxt5})
        add(f, ImgFormatArgb8888, ImgBltPreserveRgb, M::BlockEncode);
    add(ImgFormatDxt3, ImgFormatDxtA, ImgBltPreserveRgb, M::BlockEncode);
    add(ImgFormatDxt5, ImgFormatDxtA, ImgBltPreserveRgb, M::BlockEncode);

    // Flags 5, blending with rgb preserved.
    add(ImgFormatDxt5, ImgFormatDxt5, ImgBltBlend | ImgBltPreserveRgb, M::Blend);

    if (n != kCount) throw "census size";  // fails the constant evaluation
    return out;
}

constexpr std::array<ImgBltCensusEntry, kCount> kCensus = Build();

}  // namespace

const ImgBltCensusEntry* ImgBltCensus(uint32_t* count) {
    *count = kCount;
    return kCensus.data();
}
