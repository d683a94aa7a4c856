/*
 * Checks the pixel format descriptions and the two operations based on them: finding a format from
 * its channel masks, and converting one pixel between formats. A handwritten table, indexed by
 * format number, holds the expected values. The table test compares each description with it, and
 * the lookup test sends the masks of eligible formats back through the search. Formats without
 * usable channel masks must be refused by the conversion.
 */
#include "image/format/imgfmt.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fatal.h"

namespace {

// Widths and masks are listed blue, green, red, alpha, and masks are packed in that order from bit
// 0. For RGB 565 the widths 5, 6, 5 give 0x1F, 0x7E0 and 0xF800. Luminance sits in the red
// channel. Two rows differ from this rule: AL 8 uses the same 8 bits for luminance and alpha, and
// VU 88 has masks but no widths.
struct Row {
    const char16_t* name;
    uint32_t flags, bpp, alphaBits;
    ImgChannelWidths widths;
    ImgChannelMasks masks;
};

// The format table as written out by hand, with the masks its widths give.
const Row kRows[ImgFormatCount] = {
    {u"ARGB 8888", 0x0B2, 32, 8, {8, 8, 8, 8}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {u"XRGB 8888", 0x012, 32, 8, {8, 8, 8, 0}, {0xFF, 0xFF00, 0xFF0000, 0}},
    {u"ARGB 4444", 0x0B2, 16, 4, {4, 4, 4, 4}, {0xF, 0xF0, 0xF00, 0xF000}},
    {u"ARGB 1555", 0x072, 16, 1, {5, 5, 5, 1}, {0x1F, 0x3E0, 0x7C00, 0x8000}},
    {u"RGB 888", 0x012, 24, 0, {8, 8, 8, 0}, {0xFF, 0xFF00, 0xFF0000, 0}},
    {u"RGB 565", 0x012, 16, 0, {5, 6, 5, 0}, {0x1F, 0x7E0, 0xF800, 0}},
    {u"RGB 555", 0x012, 16, 0, {5, 5, 5, 0}, {0x1F, 0x3E0, 0x7C00, 0}},
    {u"R 32F", 0x100, 32, 0, {0, 0, 32, 0}, {0, 0, 0, 0}},
    {u"AL 88", 0x1A4, 16, 8, {0, 0, 8, 8}, {0, 0, 0xFF, 0xFF00}},
    {u"AL 44", 0x1A4, 8, 4, {0, 0, 4, 4}, {0, 0, 0xF, 0xF0}},
    {u"AL 8", 0x1A4, 8, 8, {0, 0, 8, 0}, {0, 0, 0xFF, 0xFF}},
    {u"L 8", 0x104, 8, 0, {0, 0, 8, 0}, {0, 0, 0xFF, 0}},
    {u"A 8", 0x0A2, 8, 8, {0, 0, 0, 8}, {0, 0, 0, 0xFF}},
    {u"P 8", 0x078, 8, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"VU 88", 0x400, 16, 0, {0, 0, 0, 0}, {0, 0xFF00, 0xFF, 0}},
    {u"DXT1", 0x071, 4, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT2", 0x0B1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT3", 0x0B1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT4", 0x0B1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT5", 0x0B1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXTA", 0x0A1, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXTL", 0x011, 8, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXTN", 0x201, 8, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

TEST(ImgFmt, TableOfAllFormats) {
    for (ImgFormat f = 0; f < ImgFormatCount; ++f) {
        const Row& row = kRows[f];
        SCOPED_TRACE(f);
        // Wrapping both names in strings compares their text, not their addresses.
        EXPECT_EQ(std::u16string(ImgFmtName(f)), std::u16string(row.name));
        EXPECT_EQ(ImgFmtFlags(f), row.flags);
        EXPECT_EQ(ImgFmtBitsPerPixel(f), row.bpp);
        EXPECT_EQ(ImgFmtAlphaBits(f), row.alphaBits);
        const ImgChannelWidths w = ImgFmtChannelWidths(f);
        EXPECT_EQ(w.blue, row.widths.blue);
        EXPECT_EQ(w.green, row.widths.green);
        EXPECT_EQ(w.red, row.widths.red);
        EXPECT_EQ(w.alpha, row.widths.alpha);
        ImgChannelMasks masks;
        EXPECT_EQ(*ImgFmtChannelMasks(&masks, f), row.masks);
        ImgSize block;
        ImgFmtBlockSize(&block, f);
        // Relies on the block-compressed formats coming last in the numbering, starting with DXT1.
        const uint32_t side = f >= ImgFormatDxt1 ? 4 : 1;
        EXPECT_EQ(block.width, side);
        EXPECT_EQ(block.height, side);
    }
}

TEST(ImgFmt, FromMasksTakesTheFirstMatchOfItsKind) {
    const ImgChannelMasks rgb{0xFF, 0xFF00, 0xFF0000, 0};
    // RGB 888 has the same masks, but XRGB 8888 comes earlier and wins. The second argument
    // restricts the search to luminance formats when true and to the others when false.
    EXPECT_EQ(ImgFmtFromMasks(&rgb, false), ImgFormatXrgb8888);
    EXPECT_EQ(ImgFmtFromMasks(&rgb, true), ImgFormatNone);
    const ImgChannelMasks l8{0, 0, 0xFF, 0};
    EXPECT_EQ(ImgFmtFromMasks(&l8, true), ImgFormatL8);
    EXPECT_EQ(ImgFmtFromMasks(&l8, false), ImgFormatNone);
    const ImgChannelMasks al8{0, 0, 0xFF, 0xFF};
    EXPECT_EQ(ImgFmtFromMasks(&al8, true), ImgFormatAl8);
    const ImgChannelMasks vu{0, 0xFF00, 0xFF, 0};
    EXPECT_EQ(ImgFmtFromMasks(&vu, false), ImgFormatNone);  // VU 88 never takes part
    // P 8 and the DXT formats have all-zero masks too, so zero masks must not match them.
    const ImgChannelMasks zero{0, 0, 0, 0};
    EXPECT_EQ(ImgFmtFromMasks(&zero, false), ImgFormatNone);
    // Every bit-field or luminance format is found by its own masks (bar the shared ones).
    for (ImgFormat f = 0; f < ImgFormatCount; ++f) {
        const uint32_t flags = ImgFmtFlags(f);
        // RGB 888 is left out because its masks lead to XRGB 8888.
        if (!(flags & (ImgFormatFlagBitField | ImgFormatFlagLuminance)) || f == ImgFormatRgb888) continue;
        ImgChannelMasks masks;
        EXPECT_EQ(ImgFmtFromMasks(ImgFmtChannelMasks(&masks, f), flags & ImgFormatFlagLuminance), f);
    }
}

TEST(ImgFmt, ConvertPixel) {
    // Channels the source lacks are filled with ones, so A 8 of 0x7F becomes 0x7FFFFFFF. Narrow
    // channels widen by repeating their bits: 0xA5 in AL 44 gives alpha 0xAA and luminance 0x55.
    // Luminance is the mean of the colours: (0x30 + 0x60 + 0x90) / 3 = 0x60. Narrowing keeps the
    // top bits, so alpha 0x7F becomes 0 in one bit.
    struct Case {
        ImgFormat target, source;
        uint32_t value, expected;
    } cases[] = {
        {ImgFormatRgb565, ImgFormatArgb8888, 0xFF00FF00, 0x07E0},
        {ImgFormatL8, ImgFormatArgb8888, 0xFF00FF00, 0x55},  // the plain average
        {ImgFormatArgb8888, ImgFormatA8, 0x7F, 0x7FFFFFFF},
        {ImgFormatArgb8888, ImgFormatAl44, 0xA5, 0xAA555555},
        {ImgFormatArgb1555, ImgFormatArgb8888, 0x7FFFFFFF, 0x7FFF},
        {ImgFormatArgb1555, ImgFormatArgb8888, 0x80000000, 0x8000},
        {ImgFormatArgb8888, ImgFormatAl8, 0x40, 0x40404040},
        {ImgFormatAl8, ImgFormatArgb8888, 0x10306090, 0x60},  // luminance only
        {ImgFormatAl88, ImgFormatArgb8888, 0x80FF0000, 0x8055},
        {ImgFormatArgb8888, ImgFormatRgb565, 0x0821, 0xFF080408},
        {ImgFormatArgb4444, ImgFormatRgb565, 0xFFFF, 0xFFFF},
        {ImgFormatXrgb8888, ImgFormatArgb8888, 0x12345678, 0x345678},
        {ImgFormatArgb8888, ImgFormatXrgb8888, 0x12345678, 0xFF345678},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgFmtConvertPixel(c.target, c.source, c.value), c.expected)
            << c.target << " <- " << c.source << " " << std::hex << c.value;
}

TEST(ImgFmt, MisuseIsFatal) {
    EXPECT_FATAL(ImgFmtFlags(ImgFormatNone), "");
    // R 32F, P 8 and DXT1 have no channel masks in the table above, and conversion must stop
    // whether such a format is the source or the target.
    EXPECT_FATAL(ImgFmtConvertPixel(ImgFormatArgb8888, ImgFormatR32F, 0), "");
    EXPECT_FATAL(ImgFmtConvertPixel(ImgFormatP8, ImgFormatArgb8888, 0), "");
    EXPECT_FATAL(ImgFmtConvertPixel(ImgFormatArgb8888, ImgFormatDxt1, 0), "");
}

}  // namespace
