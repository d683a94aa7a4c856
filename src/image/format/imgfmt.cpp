/*
 * Answers questions about pixel formats from one constant row per format and converts single pixel
 * values between formats. Channel positions are not stored: the mask builder and the pixel
 * converter both derive them by stacking the widths blue, green, red, alpha upward from bit 0. The
 * reverse search runs the mask builder over the table in order, so table order decides ties.
 * Conversion widens the source channels to bytes, reconciles grey with colour, then narrows the
 * bytes into the target's widths.
 */
#include "image/format/imgfmt.h"

#include "base/core/edassert.h"
#include "image/prec/imgprec.h"

namespace {

// Rows are indexed directly by ImgFormat, so their order must follow the enum. Flags are sums of
// ImgFormatFlag bits: 0x0B2 is 0x080 + 0x020 + 0x010 + 0x002, multi-bit alpha, alpha, three
// colours and bit field.
struct FormatInfo {
    const char16_t* name;
    uint32_t flags;
    uint32_t bitsPerPixel;
    uint32_t alphaBits;
    uint32_t luminanceBits;
    ImgChannelWidths widths;  // blue, green, red, alpha
};

// "XRGB 8888" lists 8 alpha bits without an alpha channel; the count is descriptive.
constexpr FormatInfo kFormats[ImgFormatCount] = {
    {u"ARGB 8888", 0x0B2, 32, 8, 0, {8, 8, 8, 8}},
    {u"XRGB 8888", 0x012, 32, 8, 0, {8, 8, 8, 0}},
    {u"ARGB 4444", 0x0B2, 16, 4, 0, {4, 4, 4, 4}},
    {u"ARGB 1555", 0x072, 16, 1, 0, {5, 5, 5, 1}},
    {u"RGB 888", 0x012, 24, 0, 0, {8, 8, 8, 0}},
    {u"RGB 565", 0x012, 16, 0, 0, {5, 6, 5, 0}},
    {u"RGB 555", 0x012, 16, 0, 0, {5, 5, 5, 0}},
    {u"R 32F", 0x100, 32, 0, 0, {0, 0, 32, 0}},
    {u"AL 88", 0x1A4, 16, 8, 8, {0, 0, 8, 8}},
    {u"AL 44", 0x1A4, 8, 4, 4, {0, 0, 4, 4}},
    {u"AL 8", 0x1A4, 8, 8, 8, {0, 0, 8, 0}},
    {u"L 8", 0x104, 8, 0, 8, {0, 0, 8, 0}},
    {u"A 8", 0x0A2, 8, 8, 0, {0, 0, 0, 8}},
    {u"P 8", 0x078, 8, 1, 0, {0, 0, 0, 0}},
    {u"VU 88", 0x400, 16, 0, 0, {0, 0, 0, 0}},
    {u"DXT1", 0x071, 4, 1, 0, {0, 0, 0, 0}},
    {u"DXT2", 0x0B1, 8, 4, 0, {0, 0, 0, 0}},
    {u"DXT3", 0x0B1, 8, 4, 0, {0, 0, 0, 0}},
    {u"DXT4", 0x0B1, 8, 4, 0, {0, 0, 0, 0}},
    {u"DXT5", 0x0B1, 8, 4, 0, {0, 0, 0, 0}},
    {u"DXTA", 0x0A1, 4, 4, 0, {0, 0, 0, 0}},
    {u"DXTL", 0x011, 8, 0, 0, {0, 0, 0, 0}},
    {u"DXTN", 0x201, 8, 0, 0, {0, 0, 0, 0}},
};

const FormatInfo& Info(ImgFormat format) {
    ED_ASSERT(format < ImgFormatCount);
    return kFormats[format];
}

// Full width is handled apart because shifting a 32-bit value by 32 is undefined. Red of "RGB 565"
// has width 5 above 5 + 6 bits, giving 0x1F << 11 = 0xF800.
uint32_t Mask(uint32_t width, uint32_t shift) {
    return width == 0 ? 0 : ((width >= 32 ? ~0u : (1u << width) - 1) << shift);
}

// A channel of w bits widened to a byte; an absent channel reads as 255.
uint32_t Widen(uint32_t bits, uint32_t w) {
    switch (w) {
    // Missing alpha becomes opaque. Missing blue and green of a luminance source also read 255
    // until the converter overwrites them with red.
    case 0: return 255;
    case 1: return bits ? 255 : 0;
    case 4: return ImgWiden4(bits);
    case 5: return ImgWiden5(bits);
    case 6: return ImgWiden6(bits);
    case 8: return bits;
    default: ED_ASSERT(false);
    }
}

uint32_t Narrow(uint32_t x, uint32_t w) {
    switch (w) {
    case 0: return 0;
    // Keeps the top bit: 128 and above give 1, 127 and below give 0.
    case 1: return x >> 7;
    case 4: return ImgNarrow4(x);
    case 5: return ImgNarrow5(x);
    case 6: return ImgNarrow6(x);
    case 8: return x;
    default: ED_ASSERT(false);
    }
}

}  // namespace

uint32_t ImgFmtFlags(ImgFormat format) { return Info(format).flags; }
uint32_t ImgFmtBitsPerPixel(ImgFormat format) { return Info(format).bitsPerPixel; }
uint32_t ImgFmtAlphaBits(ImgFormat format) { return Info(format).alphaBits; }
uint32_t ImgFmtLuminanceBits(ImgFormat format) { return Info(format).luminanceBits; }
ImgChannelWidths ImgFmtChannelWidths(ImgFormat format) { return Info(format).widths; }
const char16_t* ImgFmtName(ImgFormat format) { return Info(format).name; }

ImgSize* ImgFmtBlockSize(ImgSize* out, ImgFormat format) {
    const uint32_t side = (Info(format).flags & ImgFormatFlagBlock) ? 4 : 1;
    *out = {side, side};
    return out;
}

ImgChannelMasks* ImgFmtChannelMasks(ImgChannelMasks* out, ImgFormat format) {
    const FormatInfo& info = Info(format);
    // These three cannot come from stacked widths: "AL 8" uses the same byte for luminance and
    // alpha, "VU 88" has zero widths, and the 32-bit float channel is reported without masks.
    if (format == ImgFormatAl8) {
        *out = {0, 0, 0xFF, 0xFF};
    } else if (format == ImgFormatVu88) {
        *out = {0, 0xFF00, 0xFF, 0};
    } else if (format == ImgFormatR32F) {
        *out = {0, 0, 0, 0};
    } else {
        const ImgChannelWidths& w = info.widths;
        out->blue = Mask(w.blue, 0);
        out->green = Mask(w.green, w.blue);
        out->red = Mask(w.red, w.blue + w.green);
        out->alpha = Mask(w.alpha, w.blue + w.green + w.red);
    }
    return out;
}

ImgFormat ImgFmtFromMasks(const ImgChannelMasks* masks, bool luminance) {
    const uint32_t want = luminance ? ImgFormatFlagLuminance : ImgFormatFlagBitField;
    for (ImgFormat f = 0; f < ImgFormatCount; ++f) {
        // The flag test comes first, so formats with all-zero masks are never candidates and an
        // all-zero request ends in ImgFormatNone.
        if (!(kFormats[f].flags & want)) continue;
        ImgChannelMasks candidate;
        if (*ImgFmtChannelMasks(&candidate, f) == *masks) return f;
    }
    return ImgFormatNone;
}

uint32_t ImgFmtConvertPixel(ImgFormat target, ImgFormat source, uint32_t value) {
    const FormatInfo& src = Info(source);
    const FormatInfo& dst = Info(target);
    constexpr uint32_t kUsable = ImgFormatFlagBitField | ImgFormatFlagLuminance;
    // Formats passing this test have channels of at most 8 bits, which keeps the shifts below
    // defined and the widths within the cases of Widen and Narrow.
    ED_ASSERT((src.flags & kUsable) && (dst.flags & kUsable));

    // Decode into bytes blue, green, red, alpha.
    const uint8_t srcWidths[4] = {src.widths.blue, src.widths.green, src.widths.red, src.widths.alpha};
    uint32_t bytes[4];
    uint32_t shift = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t w = srcWidths[c];
        bytes[c] = Widen(w ? (value >> shift) & ((1u << w) - 1) : 0, w);
        shift += w;
    }
    // The table gives "AL 8" no alpha width, so the loop left 255 here; its one byte serves as
    // alpha too.
    if (source == ImgFormatAl8) bytes[3] = bytes[2];

    const bool srcLum = src.flags & ImgFormatFlagLuminance;
    const bool dstLum = dst.flags & ImgFormatFlagLuminance;
    if (srcLum && !dstLum) {
        // A luminance source carries its grey in the red slot.
        bytes[0] = bytes[1] = bytes[2];
    } else if (dstLum && !srcLum) {
        // Integer division truncates: 10, 20 and 31 give 61 / 3 = 20.
        bytes[0] = bytes[1] = bytes[2] = (bytes[0] + bytes[1] + bytes[2]) / 3;
    }

    const uint8_t dstWidths[4] = {dst.widths.blue, dst.widths.green, dst.widths.red, dst.widths.alpha};
    uint32_t result = 0;
    shift = 0;
    for (int c = 0; c < 4; ++c) {
        result |= Narrow(bytes[c], dstWidths[c]) << shift;
        shift += dstWidths[c];
    }
    return result;
}
