// Blending between pixel formats: both pixels widened to "ARGB 8888", blended by
// the table, the result narrowed into the target by the converters' rules.
#include "image/blend/imgblend.h"

#include "image/blend/imgblend_internal.h"
#include "image/pixconv/imgpixel.h"
#include "image/prec/imgprec.h"

using namespace imgblend;
using imgpix::A;
using imgpix::B;
using imgpix::G;
using imgpix::R;

ArgbColor ImgBlendPixel(ArgbColor s, ArgbColor d, uint32_t flags) {
    const uint32_t sa = A(s), da = A(d);
    const uint32_t alpha = flags & ImgBltPreserveAlpha ? da : (sa > da ? sa : da);
    if (flags & ImgBltPreserveRgb) return alpha << 24 | (d & 0xFFFFFF);
    const uint32_t k = kLevel[sa];
    const uint32_t* ts = g_imgAlpha.blend[k];
    const uint32_t* td = g_imgAlpha.blend[15 - k];
    return alpha << 24 | (ts[R(s)] + td[R(d)]) << 16 | (ts[G(s)] + td[G(d)]) << 8 | (ts[B(s)] + td[B(d)]);
}

namespace {

template <class Src, class Dst, class Op>
void Map(const Args& a, Op op) {
    for (uint32_t y = 0; y < a.size.height; ++y) {
        const Src* s = reinterpret_cast<const Src*>(static_cast<const uint8_t*>(a.src) + size_t{y} * a.srcPitch);
        Dst* d = reinterpret_cast<Dst*>(static_cast<uint8_t*>(a.dst) + size_t{y} * a.dstPitch);
        for (uint32_t x = 0; x < a.size.width; ++x) d[x] = op(s[x], d[x]);
    }
}

// A format over itself; "ARGB 8888" stands for "XRGB 8888" too, whose top bytes
// then act as alpha.
template <ImgFormat F>
void BlendSame(const Args& a) {
    using P = ImgPixel<F>;
    using T = typename P::Type;
    Map<T, T>(a, [](T s, T d) {
        return P::Narrow(ImgBlendPixel(P::Widen(s, nullptr), P::Widen(d, nullptr), ImgBltBlend), nullptr);
    });
}

// "ARGB 8888" over a target widened through its palette and narrowed through its lookup.
template <ImgFormat F>
void BlendFromArgb(const Args& a) {
    using P = ImgPixel<F>;
    using T = typename P::Type;
    const ImgPalette* palette = a.dstPalette;
    const ImgPalLookup* lookup = a.lookup;
    Map<uint32_t, T>(a, [palette, lookup](uint32_t s, T d) {
        return P::Narrow(ImgBlendPixel(s, P::Widen(d, palette), ImgBltBlend), lookup);
    });
}

// An entry of alpha 128 or more covers the target entry; the colour then maps
// through the target's lookup.
void BlendP8(const Args& a) {
    const ImgPalette* src = a.srcPalette;
    const ImgPalette* dst = a.dstPalette;
    const ImgPalLookup* lookup = a.lookup;
    Map<uint8_t, uint8_t>(a, [=](uint8_t si, uint8_t di) {
        const ArgbColor s = src->entries[si];
        return ImgPixel<ImgFormatP8>::Narrow(A(s) >= 128 ? s : dst->entries[di], lookup);
    });
}

// Formats without alpha: an opaque source simply replaces the target.
template <uint32_t Bytes>
void Copy(const Args& a) {
    ImgPixCopyRows(a.dst, a.dstPitch, a.src, a.srcPitch, size_t{a.size.width} * Bytes, a.size.height);
}

}  // namespace

void ImgBlendRegisterBlitters(ImgBltRegistry& registry) {
    constexpr ImgFormat kArgb = ImgFormatArgb8888;
    constexpr uint32_t kBlend = ImgBltBlend;
    static BlendBlitter blitters[] = {
        // Each format over itself.
        {kArgb, kArgb, kBlend, BlendSame<kArgb>},
        {ImgFormatXrgb8888, ImgFormatXrgb8888, kBlend, BlendSame<kArgb>},
        {ImgFormatArgb4444, ImgFormatArgb4444, kBlend, BlendSame<ImgFormatArgb4444>},
        {ImgFormatArgb1555, ImgFormatArgb1555, kBlend, BlendSame<ImgFormatArgb1555>},
        {ImgFormatAl88, ImgFormatAl88, kBlend, BlendSame<ImgFormatAl88>},
        {ImgFormatAl44, ImgFormatAl44, kBlend, BlendSame<ImgFormatAl44>},
        {ImgFormatAl8, ImgFormatAl8, kBlend, BlendSame<ImgFormatAl8>},
        {ImgFormatA8, ImgFormatA8, kBlend, BlendSame<ImgFormatA8>},
        {ImgFormatP8, ImgFormatP8, kBlend, BlendP8},
        {ImgFormatRgb888, ImgFormatRgb888, kBlend, Copy<3>},
        {ImgFormatRgb565, ImgFormatRgb565, kBlend, Copy<2>},
        {ImgFormatRgb555, ImgFormatRgb555, kBlend, Copy<2>},
        {ImgFormatVu88, ImgFormatVu88, kBlend, Copy<2>},
        {ImgFormatL8, ImgFormatL8, kBlend, Copy<1>},
        // "ARGB 8888" over each pixel format; "XRGB 8888" is blended as stored.
        {ImgFormatXrgb8888, kArgb, kBlend, BlendFromArgb<kArgb>},
        {ImgFormatArgb4444, kArgb, kBlend, BlendFromArgb<ImgFormatArgb4444>},
        {ImgFormatArgb1555, kArgb, kBlend, BlendFromArgb<ImgFormatArgb1555>},
        {ImgFormatRgb888, kArgb, kBlend, BlendFromArgb<ImgFormatRgb888>},
        {ImgFormatRgb565, kArgb, kBlend, BlendFromArgb<ImgFormatRgb565>},
        {ImgFormatRgb555, kArgb, kBlend, BlendFromArgb<ImgFormatRgb555>},
        {ImgFormatAl88, kArgb, kBlend, BlendFromArgb<ImgFormatAl88>},
        {ImgFormatAl44, kArgb, kBlend, BlendFromArgb<ImgFormatAl44>},
        {ImgFormatAl8, kArgb, kBlend, BlendFromArgb<ImgFormatAl8>},
        {ImgFormatL8, kArgb, kBlend, BlendFromArgb<ImgFormatL8>},
        {ImgFormatA8, kArgb, kBlend, BlendFromArgb<ImgFormatA8>},
        {ImgFormatP8, kArgb, kBlend, BlendFromArgb<ImgFormatP8>},
    };
    static_assert(sizeof blitters / sizeof blitters[0] == 26);
    for (BlendBlitter& b : blitters) registry.Add(&b);
    RegisterBlockBlitters(registry);
}
