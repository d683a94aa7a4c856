// ImgFmt: the table of the 23 pixel formats every image, texture and glyph page is
// stored in, with its accessors, the reverse search from channel masks (for file
// readers) and the conversion of one pixel value between bit-field formats. Pure
// lookups over constant tables: safe on every thread. Also the shared image types
// (ImgFormat, ImgSize, ArgbColor, ImgPalette) the rest of the image library uses.
#pragma once
#include <cstdint>

using ImgFormat = uint32_t;
enum : ImgFormat {
    ImgFormatArgb8888 = 0,
    ImgFormatXrgb8888 = 1,
    ImgFormatArgb4444 = 2,
    ImgFormatArgb1555 = 3,
    ImgFormatRgb888 = 4,
    ImgFormatRgb565 = 5,
    ImgFormatRgb555 = 6,
    ImgFormatR32F = 7,
    ImgFormatAl88 = 8,
    ImgFormatAl44 = 9,
    ImgFormatAl8 = 10,
    ImgFormatL8 = 11,
    ImgFormatA8 = 12,
    ImgFormatP8 = 13,
    ImgFormatVu88 = 14,
    ImgFormatDxt1 = 15,
    ImgFormatDxt2 = 16,
    ImgFormatDxt3 = 17,
    ImgFormatDxt4 = 18,
    ImgFormatDxt5 = 19,
    ImgFormatDxtA = 20,
    ImgFormatDxtL = 21,
    ImgFormatDxtN = 22,
    ImgFormatCount = 23,
    ImgFormatNone = 23,  // what the mask search and the loaders give for no match
};

// ImgFormatFlags bits.
enum : uint32_t {
    ImgFormatFlagBlock = 0x001,       // 4 x 4 block-compressed
    ImgFormatFlagBitField = 0x002,    // layout described by the channel widths
    ImgFormatFlagLuminance = 0x004,
    ImgFormatFlagPalettized = 0x008,  // indices into a 256-entry ImgPalette
    ImgFormatFlagThreeColor = 0x010,
    ImgFormatFlagAlpha = 0x020,
    ImgFormatFlagOneBitAlpha = 0x040,
    ImgFormatFlagMultiBitAlpha = 0x080,
    ImgFormatFlagOneColor = 0x100,
    ImgFormatFlagDxtn = 0x200,
    ImgFormatFlagBump = 0x400,        // two signed bump channels
};

// Pixels of level 0 (or of any level, where a call says so).
struct ImgSize {
    uint32_t width;
    uint32_t height;
};

// An "ARGB 8888" pixel: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
using ArgbColor = uint32_t;

// The 256 colours a "P 8" image indexes.
struct ImgPalette {
    ArgbColor entries[256];
};
static_assert(sizeof(ImgPalette) == 1024);

// Channel widths in bits, blue, green, red (luminance), alpha.
struct ImgChannelWidths {
    uint8_t blue, green, red, alpha;
};

// Channel masks in the order blue, green, red, alpha.
struct ImgChannelMasks {
    uint32_t blue, green, red, alpha;
    bool operator==(const ImgChannelMasks&) const = default;
};

// Every accessor asserts format < ImgFormatCount.
uint32_t ImgFmtFlags(ImgFormat format);
uint32_t ImgFmtBitsPerPixel(ImgFormat format);  // per texel for block formats
uint32_t ImgFmtAlphaBits(ImgFormat format);
uint32_t ImgFmtLuminanceBits(ImgFormat format);
ImgChannelWidths ImgFmtChannelWidths(ImgFormat format);
// {4, 4} for block-compressed formats, {1, 1} for the rest.
ImgSize* ImgFmtBlockSize(ImgSize* out, ImgFormat format);
const char16_t* ImgFmtName(ImgFormat format);
ImgChannelMasks* ImgFmtChannelMasks(ImgChannelMasks* out, ImgFormat format);

// The first format (0..22) with flag 0x4 (luminance) or 0x2 (not) whose masks equal
// `masks`; ImgFormatNone when none does. Masks shared by two formats name the first
// ({0xFF, 0xFF00, 0xFF0000, 0} is "XRGB 8888"): callers tell 24-bit data by its bpp.
ImgFormat ImgFmtFromMasks(const ImgChannelMasks* masks, bool luminance);

// One pixel value (low bits of the word) from source to target format through
// ARGB 8888. Both formats must have flag 0x2 or 0x4 (asserted). Grey here is the
// plain average of red, green and blue, unlike the blitters' weighted luminance:
// the font code relies on this form.
uint32_t ImgFmtConvertPixel(ImgFormat target, ImgFormat source, uint32_t value);
