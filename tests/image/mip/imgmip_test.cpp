#include "image/mip/imgmip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dxt/imgdxt.h"
#include "image/support/imgtestlevels.h"

namespace {

template <class T, size_t N>
TestLevels Image(ImgFormat f, ImgSize size, uint32_t levels, const T (&level0)[N]) {
    TestLevels img(f, size, levels);
    EXPECT_EQ(img.data[0].size(), sizeof(level0));
    std::memcpy(img.data[0].data(), level0, sizeof(level0));
    return img;
}

template <class T>
T At(const TestLevels& img, uint32_t level, uint32_t i) {
    T v;
    std::memcpy(&v, img.data[level].data() + i * sizeof(T), sizeof(T));
    return v;
}

void Build(TestLevels& img, uint32_t first, uint32_t count) {
    ImgMipBuild(img.Levels(), img.format, &img.size, nullptr, first, count);
}

TEST(ImgMip, ArgbWeightedByAlpha) {
    struct Case {
        uint32_t texels[4];
        uint32_t expect;
    };
    const Case cases[] = {
        // Two opaque texels: their truncated average, alpha 510 / 4.
        {{0xFF102030u, 0xFF203041u, 0x00FFFFFFu, 0x00FFFFFFu}, 0x7F182838u},
        // Equal alphas of 0: the rounded average, no division.
        {{0x00000001u, 0x00000002u, 0x00000002u, 0x00000002u}, 0x00000002u},
        // Equal alphas: rounded average, alpha copied.
        {{0x80000000u, 0x80000001u, 0x80000001u, 0x80000000u}, 0x80000001u},
        // Unequal alphas weight the colour: (255 * 255 + 0 * 1 * 3) / 258 = 252.
        {{0xFF0000FFu, 0x01000000u, 0x01000000u, 0x01000000u}, 0x400000FCu},
    };
    for (const Case& c : cases) {
        TestLevels img = Image(ImgFormatArgb8888, {2, 2}, 2, c.texels);
        Build(img, 1, 2);
        EXPECT_EQ(At<uint32_t>(img, 1, 0), c.expect) << std::hex << c.texels[0];
    }
    // "XRGB 8888" filters its top byte as alpha.
    TestLevels x = Image(ImgFormatXrgb8888, {2, 2}, 2, cases[0].texels);
    Build(x, 1, 2);
    EXPECT_EQ(At<uint32_t>(x, 1, 0), 0x7F182838u);
}

TEST(ImgMip, OneBitAlpha) {
    struct Case {
        uint16_t texels[4];
        uint16_t expect;
    };
    const Case cases[] = {
        {{0x8000 | 10u << 10, 0x0000 | 31u, 0x0000 | 31u, 0x0000 | 31u}, 10u << 10},  // one opaque: bit clear
        {{0x8000 | 10u, 0x8000 | 13u, 0x0000 | 31u, 0x0000 | 31u}, 0x8000 | 11u},    // two: truncated average
        {{0x8000 | 1u, 0x8000 | 2u, 0x8000 | 2u, 0x8000 | 2u}, 0x8000 | 2u},         // all opaque: rounded
    };
    for (const Case& c : cases) {
        TestLevels img = Image(ImgFormatArgb1555, {2, 2}, 2, c.texels);
        Build(img, 1, 2);
        EXPECT_EQ(At<uint16_t>(img, 1, 0), c.expect) << std::hex << c.texels[0];
    }
    // The pair operations copy the opaque texel.
    const uint16_t pair[2] = {0x0000 | 7u, 0x8000 | 21u};
    TestLevels img = Image(ImgFormatArgb1555, {2, 1}, 2, pair);
    Build(img, 1, 2);
    EXPECT_EQ(At<uint16_t>(img, 1, 0), 0x8000 | 21u);
}

TEST(ImgMip, PlainFieldsAndSpareBits) {
    const uint16_t rgb555[4] = {0x8000 | 1u << 10, 0x8000 | 2u << 10, 2u << 10, 2u << 10};
    TestLevels a = Image(ImgFormatRgb555, {2, 2}, 2, rgb555);
    Build(a, 1, 2);
    EXPECT_EQ(At<uint16_t>(a, 1, 0), 2u << 10);  // rounded (7 + 2) / 4, bit 15 clear
    const uint16_t rgb565[4] = {63u << 5, 62u << 5, 62u << 5, 63u << 5};
    TestLevels b = Image(ImgFormatRgb565, {2, 2}, 2, rgb565);
    Build(b, 1, 2);
    EXPECT_EQ(At<uint16_t>(b, 1, 0), 63u << 5);  // (250 + 2) / 4 = 63
    const uint8_t al44[4] = {0xF0, 0x10, 0x1F, 0x1F};  // grey weighted by alpha nibbles
    TestLevels c = Image(ImgFormatAl44, {2, 2}, 2, al44);
    Build(c, 1, 2);
    EXPECT_EQ(At<uint8_t>(c, 1, 0), 0x41);  // alpha 18 / 4 = 4, grey 30 / 18 = 1
}

// 4 x 1 halves its width twice; 1 x 4 its height.
TEST(ImgMip, SingleRowsAndColumnsUseThePairOperations) {
    const uint8_t row[4] = {10, 20, 30, 41};
    TestLevels r = Image(ImgFormatL8, {4, 1}, 3, row);
    Build(r, 1, 3);
    EXPECT_EQ(At<uint8_t>(r, 1, 0), 15);
    EXPECT_EQ(At<uint8_t>(r, 1, 1), 36);
    EXPECT_EQ(At<uint8_t>(r, 2, 0), 26);
    TestLevels c = Image(ImgFormatA8, {1, 4}, 3, row);
    Build(c, 1, 3);
    EXPECT_EQ(At<uint8_t>(c, 1, 1), 36);
    EXPECT_EQ(At<uint8_t>(c, 2, 0), 26);
}

TEST(ImgMip, FirstAndCountChooseTheLevels) {
    TestLevels img(ImgFormatArgb8888, {8, 8}, 4, 3);
    const TestLevels start = img;
    Build(img, 4, 4);
    EXPECT_EQ(img.data, start.data);
    Build(img, 3, 4);
    EXPECT_EQ(img.data[2], start.data[2]);
    EXPECT_NE(img.data[3], start.data[3]);
    EXPECT_EQ(img.data[1], start.data[1]);
}

uint32_t Red(uint32_t c) { return c >> 16 & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

// A 4 x 8 "DXT5" level: red block over blue block; the 2 x 4 level's top half is red
// and its lower half comes from the second block row.
TEST(ImgMip, Dxt5LowerHalfFromTheSecondBlockRow) {
    TestLevels img(ImgFormatDxt5, {4, 8}, 2, 4);
    ArgbColor red[16], blue[16];
    for (int i = 0; i < 16; ++i) {
        red[i] = 0xFFFF0000u;
        blue[i] = 0xFF0000FFu;
    }
    uint32_t words;
    ImgDxtEncodeBlock(img.data[0].data(), &words, red, DxtAlphaInterpolated, DxtModePlain);
    ImgDxtEncodeBlock(img.data[0].data() + 16, &words, blue, DxtAlphaInterpolated, DxtModePlain);
    Build(img, 1, 2);
    const auto out = img.Decode(1);
    ASSERT_EQ(out.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Red(out[i]), 255u) << i;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(Blue(out[i]), 255u) << i;
    for (uint32_t c : out) EXPECT_EQ(c >> 24, 255u);
}

// Every block format builds a whole chain down to 1 x 1; solid blocks stay solid.
TEST(ImgMip, BlockChainsKeepSolidColours) {
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt2, ImgFormatDxt3, ImgFormatDxt4, ImgFormatDxt5, ImgFormatDxtA,
                        ImgFormatDxtL}) {
        const ImgSize size{16, 4};
        TestLevels img(f, size, 5, 5);
        // Level 0 from a solid "ARGB 8888" picture through the encoders.
        std::vector<uint32_t> solid(64, 0xFF4080C0u);
        void* dst[1] = {img.data[0].data()};
        const void* src[1] = {solid.data()};
        ImgBltImage(dst, nullptr, f, nullptr, src, nullptr, ImgFormatArgb8888, nullptr, &size, 1, 0, nullptr);
        Build(img, 1, 5);
        const uint32_t top = img.Decode(0)[0];
        for (uint32_t i = 1; i < 5; ++i)
            for (uint32_t c : img.Decode(i)) EXPECT_EQ(c, top) << "format " << f << " level " << i;
    }
}

// "DXT1" with one transparent texel of four keeps it opaque; two of four transparent
// stay opaque, three go transparent.
TEST(ImgMip, Dxt1OneBitAlpha) {
    ArgbColor pixels[16];
    for (int i = 0; i < 16; ++i) pixels[i] = (i % 4 < 2 && i / 4 < 2 ? (i == 0 ? 0xFF00FF00u : 0x00000000u) : 0xFF00FF00u);
    TestLevels img(ImgFormatDxt1, {4, 4}, 2, 6);
    uint32_t words;
    ImgDxtEncodeBlock(img.data[0].data(), &words, pixels, DxtAlphaOneBit, DxtModePlain);
    Build(img, 1, 2);
    const auto out = img.Decode(1);
    EXPECT_EQ(out[0] >> 24, 0u);  // one opaque of four
    EXPECT_EQ(out[1], 0xFF00FF00u);
    EXPECT_EQ(out[2], 0xFF00FF00u);
}

TEST(ImgMip, PreconditionsAreFatal) {
    for (ImgFormat f : {ImgFormatR32F, ImgFormatP8, ImgFormatVu88, ImgFormatDxtN}) EXPECT_EQ(ImgMipFind(f), nullptr);
    TestLevels img(ImgFormatArgb8888, {4, 4}, 3);
    EXPECT_DEATH(Build(img, 0, 3), "");
    EXPECT_DEATH(Build(img, 4, 3), "");
    TestLevels r32(ImgFormatR32F, {4, 4}, 2);
    EXPECT_DEATH(Build(r32, 1, 2), "");
    TestLevels odd(ImgFormatArgb8888, {3, 2}, 2);
    EXPECT_DEATH(Build(odd, 1, 2), "");
}

}  // namespace
