// ImgPixel: one pixel of a non-block format widened to "ARGB 8888" and narrowed
// back, by the engine's single set of channel rules (the converters, the block
// decoders and the blenders all use these). ImgPixel<F>::Type is the stored pixel;
// the palette is read only by "P 8" widening, the lookup only by "P 8" narrowing.
// Pure inline functions over the constant channel tables: any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/format/imgfmt.h"
#include "image/palette/imgpal.h"
#include "image/prec/imgprec.h"

// "RGB 888" pixels are three bytes blue, green, red.
struct ImgRgb888 {
    uint8_t b, g, r;
};
static_assert(sizeof(ImgRgb888) == 3);

namespace imgpix {
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t A(uint32_t c) { return c >> 24; }
constexpr uint32_t R(uint32_t c) { return c >> 16 & 0xFF; }
constexpr uint32_t G(uint32_t c) { return c >> 8 & 0xFF; }
constexpr uint32_t B(uint32_t c) { return c & 0xFF; }
}  // namespace imgpix

// The weighted grey of an "ARGB 8888" colour; white gives 255 and grey v gives v.
inline uint32_t ImgPixLuminance(uint32_t argb) {
    return ((argb >> 16 & 0xFF) * 14443 + (argb >> 8 & 0xFF) * 46649 + (argb & 0xFF) * 4701) >> 16;
}

inline uint32_t ImgPixTo565(uint32_t c) {
    using namespace imgpix;
    return (ImgNarrow5(R(c)) << 11) + (ImgNarrow6(G(c)) << 5) + ImgNarrow5(B(c));
}

template <ImgFormat F>
struct ImgPixel;

template <>
struct ImgPixel<ImgFormatArgb8888> {
    using Type = uint32_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return v; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) { return c; }
};

// The spare top byte is replaced on the way in and carries the alpha on the way out.
template <>
struct ImgPixel<ImgFormatXrgb8888> {
    using Type = uint32_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return v | 0xFF000000u; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) { return c; }
};

template <>
struct ImgPixel<ImgFormatArgb4444> {
    using Type = uint16_t;
    static uint32_t Widen(Type v, const ImgPalette*) {
        return imgpix::Argb(ImgWiden4(v >> 12), ImgWiden4(v >> 8), ImgWiden4(v >> 4), ImgWiden4(v));
    }
    static Type Narrow(uint32_t c, const ImgPalLookup*) {
        using namespace imgpix;
        return static_cast<Type>((ImgNarrow4(A(c)) << 12) + (ImgNarrow4(R(c)) << 8) + (ImgNarrow4(G(c)) << 4) +
                                 ImgNarrow4(B(c)));
    }
};

template <>
struct ImgPixel<ImgFormatArgb1555> {
    using Type = uint16_t;
    static uint32_t Widen(Type v, const ImgPalette*) {
        return imgpix::Argb(v & 0x8000 ? 255 : 0, ImgWiden5(v >> 10), ImgWiden5(v >> 5), ImgWiden5(v));
    }
    static Type Narrow(uint32_t c, const ImgPalLookup*) {
        using namespace imgpix;
        return static_cast<Type>(((A(c) >> 7) << 15) + (ImgNarrow5(R(c)) << 10) + (ImgNarrow5(G(c)) << 5) +
                                 ImgNarrow5(B(c)));
    }
};

template <>
struct ImgPixel<ImgFormatRgb888> {
    using Type = ImgRgb888;
    static uint32_t Widen(Type p, const ImgPalette*) { return imgpix::Argb(255, p.r, p.g, p.b); }
    static Type Narrow(uint32_t c, const ImgPalLookup*) {
        using namespace imgpix;
        return {static_cast<uint8_t>(B(c)), static_cast<uint8_t>(G(c)), static_cast<uint8_t>(R(c))};
    }
};

template <>
struct ImgPixel<ImgFormatRgb565> {
    using Type = uint16_t;
    static uint32_t Widen(Type v, const ImgPalette*) {
        return imgpix::Argb(255, ImgWiden5(v >> 11), ImgWiden6(v >> 5), ImgWiden5(v));
    }
    static Type Narrow(uint32_t c, const ImgPalLookup*) { return static_cast<Type>(ImgPixTo565(c)); }
};

template <>
struct ImgPixel<ImgFormatRgb555> {
    using Type = uint16_t;
    static uint32_t Widen(Type v, const ImgPalette*) {
        return imgpix::Argb(255, ImgWiden5(v >> 10), ImgWiden5(v >> 5), ImgWiden5(v));
    }
    static Type Narrow(uint32_t c, const ImgPalLookup*) {
        using namespace imgpix;
        return static_cast<Type>((ImgNarrow5(R(c)) << 10) + (ImgNarrow5(G(c)) << 5) + ImgNarrow5(B(c)));
    }
};

template <>
struct ImgPixel<ImgFormatAl88> {
    using Type = uint16_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return uint32_t{v} >> 8 << 24 | (v & 0xFFu) * 0x010101u; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) {
        return static_cast<Type>((imgpix::A(c) << 8) + ImgPixLuminance(c));
    }
};

template <>
struct ImgPixel<ImgFormatAl44> {
    using Type = uint8_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return ImgWiden4(v >> 4) << 24 | ImgWiden4(v) * 0x010101u; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) {
        return static_cast<Type>((ImgNarrow4(imgpix::A(c)) << 4) + ImgNarrow4(ImgPixLuminance(c)));
    }
};

template <>
struct ImgPixel<ImgFormatAl8> {
    using Type = uint8_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return v * 0x01010101u; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) { return static_cast<Type>(ImgPixLuminance(c)); }
};

template <>
struct ImgPixel<ImgFormatL8> {
    using Type = uint8_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return 0xFF000000u | v * 0x010101u; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) { return static_cast<Type>(ImgPixLuminance(c)); }
};

template <>
struct ImgPixel<ImgFormatA8> {
    using Type = uint8_t;
    static uint32_t Widen(Type v, const ImgPalette*) { return uint32_t{v} << 24 | 0xFFFFFFu; }
    static Type Narrow(uint32_t c, const ImgPalLookup*) { return static_cast<Type>(imgpix::A(c)); }
};

// A colour with alpha of 128 or more takes the lookup entry of its 565 colour, any
// other the transparent entry.
template <>
struct ImgPixel<ImgFormatP8> {
    using Type = uint8_t;
    static uint32_t Widen(Type v, const ImgPalette* palette) { return palette->entries[v]; }
    static Type Narrow(uint32_t c, const ImgPalLookup* lookup) {
        return lookup->index[imgpix::A(c) >= 128 ? ImgPixTo565(c) : ImgPalLookupTransparent];
    }
};

// Rows of `rowBytes` bytes moved from source to target: one move when both pitches
// equal the row length, one per row otherwise. Pixel and block copies alike.
void ImgPixCopyRows(void* dst, uint32_t dstPitch, const void* src, uint32_t srcPitch, size_t rowBytes,
                    uint32_t rows);
