/*
 * Checks the blitters that convert pixels directly between two formats, comparing their output
 * with worked values, with conversions through ARGB 8888 and with ImgFmtConvertPixel. Most tests
 * go through Convert, which finds a blitter in the registry by target and source format and runs
 * it on a single row; One and Word reduce that to one pixel value. The last test calls blitters
 * itself, because it needs several rows and its own row distances.
 */
#include "image/pixconv/imgpixconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/blt/imgblt.h"
#include "image/prec/imgprec.h"

namespace {

// Holds for formats of whole bytes per pixel only; the division would cut off anything smaller.
uint32_t BytesPerPixel(ImgFormat f) { return ImgFmtBitsPerPixel(f) / 8; }

// Converts `count` pixels in one row through the registry's direct blitter.
std::vector<uint8_t> Convert(ImgFormat target, ImgFormat source, const void* pixels, uint32_t count,
                             const ImgPalette* srcPalette = nullptr, const ImgPalLookup* lookup = nullptr) {
    // A missing blitter is recorded as a failure and leaves the output all zeros, so the caller
    // can go on without a null call.
    const ImgBlitter* b = ImgBltRegistryGet().Find({target, source, 0});
    EXPECT_NE(b, nullptr) << target << " <- " << source;
    std::vector<uint8_t> out(size_t{count} * BytesPerPixel(target));
    const ImgSize size{count, 1};
    if (b)
        b->Convert(out.data(), nullptr, lookup, static_cast<uint32_t>(out.size()), pixels, srcPalette,
                   count * BytesPerPixel(source), &size);
    return out;
}

// The position counts pixels of the given size, not bytes. Three-byte pixels leave the top byte of
// v at 0, and the result relies on a little-endian machine, as does One when it passes the address
// of a 32-bit value as a narrower pixel.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at, uint32_t size) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at * size, size);
    return v;
}

uint32_t One(ImgFormat target, ImgFormat source, uint32_t value) {
    return Word(Convert(target, source, &value, 1), 0, BytesPerPixel(target));
}

TEST(ImgPix, Rgb565SurvivesTheRoundTrip) {
    std::vector<uint16_t> all(65536);
    for (uint32_t v = 0; v < 65536; ++v) all[v] = static_cast<uint16_t>(v);
    const auto wide = Convert(ImgFormatArgb8888, ImgFormatRgb565, all.data(), 65536);
    const auto back = Convert(ImgFormatRgb565, ImgFormatArgb8888, wide.data(), 65536);
    ASSERT_EQ(back.size(), 65536u * 2);
    EXPECT_EQ(std::memcmp(back.data(), all.data(), back.size()), 0);
    // Likewise the 4- and 5-bit formats.
    for (ImgFormat f : {ImgFormatArgb4444, ImgFormatArgb1555}) {
        // Runs over all 65536 bit patterns, so 1555 is tested with its alpha bit both clear and
        // set; each must return unchanged after widening and narrowing.
        const auto w = Convert(ImgFormatArgb8888, f, all.data(), 65536);
        EXPECT_EQ(Convert(f, ImgFormatArgb8888, w.data(), 65536),
                  std::vector<uint8_t>(reinterpret_cast<uint8_t*>(all.data()),
                                       reinterpret_cast<uint8_t*>(all.data()) + 131072)) << f;
    }
}

TEST(ImgPix, WideningExamples) {
    struct Case {
        ImgFormat source;
        uint32_t value, argb;
    } cases[] = {
        {ImgFormatArgb4444, 0xF8C4, 0xFF88CC44},
        {ImgFormatRgb565, 0xFFFF, 0xFFFFFFFF},
        {ImgFormatRgb565, 0x0821, 0xFF080408},
        {ImgFormatXrgb8888, 0x12345678, 0xFF345678},
        {ImgFormatArgb1555, 0x8000, 0xFF000000},
        {ImgFormatRgb555, 0xFC00, 0xFFFF0000},  // bit 15 ignored
        {ImgFormatAl88, 0x8038, 0x80383838},
        {ImgFormatAl44, 0xA5, 0xAA555555},
        {ImgFormatAl8, 0x42, 0x42424242},
        {ImgFormatL8, 0x42, 0xFF424242},
        {ImgFormatA8, 0x7F, 0x7FFFFFFF},
        {ImgFormatVu88, 0x7F00, 0xFF80FFFF},
        {ImgFormatRgb888, 0x332211, 0xFF332211},
    };
    // Narrow fields are widened by repeating their top bits: 0x0821 has 1 in each field, which
    // gives 8 for the 5-bit red and blue and 4 for the 6-bit green. VU 88 holds signed bytes, so
    // the low byte 0 becomes red 0x80 and the high byte 0x7F becomes green 0xFF.
    for (const Case& c : cases)
        EXPECT_EQ(One(ImgFormatArgb8888, c.source, c.value), c.argb) << c.source << " " << std::hex << c.value;
}

TEST(ImgPix, NarrowingExamples) {
    struct Case {
        ImgFormat target;
        uint32_t argb, value;
    } cases[] = {
        {ImgFormatRgb565, 0xFF808080, 0x8410},
        {ImgFormatArgb1555, 0x7F000000, 0x0000},
        {ImgFormatArgb1555, 0x80000000, 0x8000},
        {ImgFormatAl88, 0x80FF0000, 0x8038},
        {ImgFormatL8, 0xFFFFFFFF, 255},
        {ImgFormatL8, 0xFFFF0000, 56},
        {ImgFormatL8, 0xFF00FF00, 181},
        {ImgFormatL8, 0xFF0000FF, 18},
        {ImgFormatAl8, 0x00808080, 128},
        {ImgFormatAl44, 0x80FFFFFF, 0x8F},
        {ImgFormatA8, 0x12345678, 0x12},
        {ImgFormatXrgb8888, 0x12345678, 0x12345678},  // the alpha byte rides in the spare byte
        {ImgFormatVu88, 0xFF00FF00, 0x7F80},
        {ImgFormatArgb4444, 0x80808080, 0x8888},
        {ImgFormatRgb555, 0xFFFFFFFF, 0x7FFF},
        {ImgFormatRgb888, 0x00332211, 0x332211},
    };
    // The greys of pure red, green and blue, 56 + 181 + 18, add up to 255, the grey of white.
    // One-bit alpha is set from 0x80 upward, so 0x7F gives a clear bit, and VU 88 turns red 0 back
    // into the signed byte 0x80.
    for (const Case& c : cases)
        EXPECT_EQ(One(c.target, ImgFormatArgb8888, c.argb), c.value) << c.target << " " << std::hex << c.argb;
}

// Where the pixel-value conversion of the format table uses the same rules (formats
// without luminance), the blitters agree with it on every value.
TEST(ImgPix, AgreesWithConvertPixelOnBitFieldFormats) {
    for (ImgFormat f : {ImgFormatArgb4444, ImgFormatArgb1555, ImgFormatRgb565, ImgFormatRgb555, ImgFormatA8}) {
        const uint32_t count = f == ImgFormatA8 ? 256 : 65536;
        for (uint32_t v = 0; v < count; ++v) {
            const uint32_t argb = One(ImgFormatArgb8888, f, v);
            ASSERT_EQ(argb, ImgFmtConvertPixel(ImgFormatArgb8888, f, v)) << f << " " << v;
            // Multiplying by a large odd number spreads v over all 32 bits, and different v give
            // different results, so the narrowing is tried with varied alpha and colour bytes.
            const uint32_t mixed = v * 2654435761u;
            ASSERT_EQ(One(f, ImgFormatArgb8888, mixed), ImgFmtConvertPixel(f, ImgFormatArgb8888, mixed)) << f;
        }
    }
}

// The weighted grey of the blitters and the plain average of ImgFmtConvertPixel differ.
TEST(ImgPix, GreyIsWeightedUnlikeConvertPixel) {
    EXPECT_EQ(One(ImgFormatL8, ImgFormatArgb8888, 0xFF00FF00), 181u);
    // The plain average of one full channel out of three is 255 / 3 = 85, or 0x55, against 181
    // from the weighted blitter.
    EXPECT_EQ(ImgFmtConvertPixel(ImgFormatL8, ImgFormatArgb8888, 0xFF00FF00), 0x55u);
}

TEST(ImgPix, DirectPairsEqualTwoPasses) {
    ImgPalette palette;
    // The multiplier varies the alpha byte as well as the colours, so the entries are not all
    // opaque.
    for (uint32_t i = 0; i < 256; ++i) palette.entries[i] = i * 0x9E3779B9u;
    std::vector<uint8_t> bytes(256);
    for (uint32_t i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    struct Pair {
        ImgFormat target, source;
    } pairs[] = {{ImgFormatRgb888, ImgFormatP8}, {ImgFormatArgb4444, ImgFormatA8}, {ImgFormatRgb565, ImgFormatL8}};
    for (const Pair& p : pairs) {
        // The expected result takes the long way, first to ARGB 8888 and from there to the target;
        // the direct blitter must match it byte for byte.
        const auto wide = Convert(ImgFormatArgb8888, p.source, bytes.data(), 256, &palette);
        EXPECT_EQ(Convert(p.target, p.source, bytes.data(), 256, &palette),
                  Convert(p.target, ImgFormatArgb8888, wide.data(), 256))
            << p.target << " <- " << p.source;
    }
}

TEST(ImgPix, PaletteTargetsUseTheLookup) {
    auto lookup = std::make_unique<ImgPalLookup>();
    for (uint32_t i = 0; i < 65536; ++i) lookup->index[i] = static_cast<uint8_t>(i * 7 + 1);
    lookup->index[ImgPalLookupTransparent] = 0xEE;
    // Alpha below 0x80 selects the transparent slot whatever the colour, so the first two give
    // 0xEE. The last pixel is reduced to red 1, green 16, blue 2, and 1 << 11 | 16 << 5 | 2 is the
    // code 0x0A02.
    const uint32_t pixels[] = {0x7FFFFFFF, 0x7F000000, 0x80FFFFFF, 0xFF084010};
    const auto out = Convert(ImgFormatP8, ImgFormatArgb8888, pixels, 4, nullptr, lookup.get());
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEE, 0xEE, static_cast<uint8_t>(0xFFFF * 7 + 1),
                                         static_cast<uint8_t>(0x0A02 * 7 + 1)}));
    ImgPalette palette{};
    palette.entries[5] = 0x11223344;
    const uint8_t index = 5;
    // The palette entry arrives whole, its alpha of 0x11 included.
    EXPECT_EQ(Word(Convert(ImgFormatArgb8888, ImgFormatP8, &index, 1, &palette), 0, 4), 0x11223344u);
}

TEST(ImgPix, R32FClampsOutOfRangeValues) {
    const float values[] = {0.0f, 1.0f, 0.5f, -3.0f, 2.5f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()};
    const auto out = Convert(ImgFormatArgb8888, ImgFormatR32F, values, 8);
    // 0.5 * 255 is 127.5 and is cut to 127, not rounded up. Values outside 0 to 1 go to the nearer
    // end, and a NaN becomes 0.
    const uint32_t greys[] = {0, 255, 127, 0, 255, 255, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Word(out, i, 4), 0xFF000000u | greys[i] * 0x010101u) << values[i];
}

TEST(ImgPix, CopiesKeepEveryBitAndTheGapsBetweenRows) {
    const ImgBlitter* copy = ImgBltRegistryGet().Find({ImgFormatRgb555, ImgFormatRgb555, 0});
    ASSERT_NE(copy, nullptr);
    // Some of these have bit 15 set, which RGB 555 does not use; a copy between equal formats must
    // still keep it.
    const uint16_t src[6] = {0x8001, 0xFFFF, 0x1234, 0x8000, 0x0F0F, 0xF0F0};
    uint16_t dst[12];
    std::fill(std::begin(dst), std::end(dst), 0xAAAA);
    const ImgSize size{3, 2};
    // Rows are 12 bytes apart in the target but only 6 bytes long, so the three pixels behind each
    // row must keep their 0xAAAA filling.
    copy->Convert(dst, nullptr, nullptr, 12, src, nullptr, 6, &size);  // target rows 6 pixels apart
    EXPECT_EQ(std::vector<uint16_t>(dst, dst + 12),
              (std::vector<uint16_t>{0x8001, 0xFFFF, 0x1234, 0xAAAA, 0xAAAA, 0xAAAA, 0x8000, 0x0F0F, 0xF0F0,
                                     0xAAAA, 0xAAAA, 0xAAAA}));
    // Packed rows: one move for the whole rectangle; a zero size converts nothing.
    uint16_t packed[6] = {};
    copy->Convert(packed, nullptr, nullptr, 6, src, nullptr, 6, &size);
    EXPECT_EQ(std::memcmp(packed, src, sizeof src), 0);
    const ImgSize empty{0, 2};
    copy->Convert(dst, nullptr, nullptr, 0, src, nullptr, 0, &empty);
    const ImgBlitter* rgb = ImgBltRegistryGet().Find({ImgFormatRgb888, ImgFormatRgb888, 0});
    const uint8_t three[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t out[9] = {};
    const ImgSize row{3, 1};
    rgb->Convert(out, nullptr, nullptr, 9, three, nullptr, 9, &row);
    EXPECT_EQ(std::memcmp(out, three, 9), 0);
}

}  // namespace
