/*
 * Checks the recolouring of image levels by a colour matrix, for plain pixel formats and for
 * block-compressed ones. A typical test starts from the identity, adds builder calls, runs Adjust
 * over a filled TestLevels in place and compares the stored bytes or the decoded texels with a
 * copy taken before. The block tests write their own end points and index words first, because the
 * order of the two end points decides how a block is read. Two matrix checks skip the images and
 * send a single colour through ImgAdjustFixed and ImgAdjustArgb.
 */
#include "image/adjust/imgadjust.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/dxt/imgdxtlevel.h"
#include "image/support/imgtestlevels.h"

namespace {

ColorMatrix Identity() {
    ColorMatrix m;
    ColorMatrixIdentity(&m);
    return m;
}

void Adjust(TestLevels& img, uint32_t levels, const ColorMatrix& m) {
    ImgAdjustColor(img.Levels(), img.format, &img.size, levels, &m);
}

// The identity keeps every stored pixel; "RGB 555" loses only its spare bit 15. The
// block formats keep their decoded texels.
TEST(ImgAdjust, IdentityChangesNothing) {
    const ImgFormat pixelFormats[] = {ImgFormatArgb8888, ImgFormatXrgb8888, ImgFormatArgb4444, ImgFormatArgb1555,
                                      ImgFormatRgb888,   ImgFormatRgb565,   ImgFormatAl88,     ImgFormatAl44,
                                      ImgFormatAl8,      ImgFormatL8};
    for (ImgFormat f : pixelFormats) {
        // Five levels take 16 x 4 down to 1 x 1, so the height reaches 1 before the width does.
        TestLevels img(f, {16, 4}, 5, 30 + f);
        const TestLevels start = img;
        Adjust(img, 5, Identity());
        EXPECT_EQ(img.data, start.data) << "format " << f;
    }
    TestLevels rgb555(ImgFormatRgb555, {8, 8}, 1, 3);
    const TestLevels start555 = rgb555;
    Adjust(rgb555, 1, Identity());
    for (size_t i = 0; i < rgb555.data[0].size(); i += 2) {
        EXPECT_EQ(rgb555.data[0][i], start555.data[0][i]);
        // The pixels are stored low byte first, so bit 15 is the top bit of the odd byte, and the
        // mask 0x7F expects it cleared.
        EXPECT_EQ(rgb555.data[0][i + 1], start555.data[0][i + 1] & 0x7F);
    }
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt2, ImgFormatDxt3, ImgFormatDxt4, ImgFormatDxt5}) {
        // The last levels are smaller than a 4 x 4 block and yet are stored as whole blocks.
        TestLevels img(f, {16, 8}, 5, 50 + f);
        const TestLevels start = img;
        Adjust(img, 5, Identity());
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(img.Decode(i), start.Decode(i)) << "format " << f << " level " << i;
    }
}

TEST(ImgAdjust, BrightnessAndContrastExtremes) {
    struct Case {
        float brightness, contrast;
        uint32_t expect;
    };
    // Contrast 0 removes the source colour and leaves the middle grey 0x80; brightness 1 and -1
    // push any colour past the ends of the range, where it must clamp to 255 or 0 and not wrap.
    const Case cases[] = {{1.0f, 1.0f, 0x00FFFFFFu}, {0.0f, 0.0f, 0x00808080u}, {-1.0f, 1.0f, 0}};
    for (const Case& c : cases) {
        TestLevels img(ImgFormatArgb8888, {4, 1}, 3, 2);
        const TestLevels start = img;
        ColorMatrix m = Identity();
        ColorMatrixBrightnessContrast(&m, c.brightness, c.contrast);
        Adjust(img, 3, m);
        for (uint32_t i = 0; i < 3; ++i) {
            for (size_t p = 0; p < img.data[i].size(); p += 4) {
                uint32_t v, before;
                std::memcpy(&v, &img.data[i][p], 4);
                std::memcpy(&before, &start.data[i][p], 4);
                // The alpha byte is expected from the source pixel, since the matrix acts on
                // colour only.
                EXPECT_EQ(v, (before & 0xFF000000u) | c.expect);
            }
        }
    }
}

TEST(ImgAdjust, MatrixBuildersApplyInCallOrder) {
    ColorMatrix m = Identity();
    ColorMatrixScale(&m, 0.5f, 1.0f, 2.0f);
    ColorMatrixBrightnessContrast(&m, 0.25f, 1.0f);  // then +64
    EXPECT_FLOAT_EQ(m.At(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(m.At(2, 2), 2.0f);
    // Brightness goes into the offset column in units of 256, so 0.25 becomes 64.
    EXPECT_FLOAT_EQ(m.At(1, 3), 64.0f);
    ColorMatrix hue = Identity();
    ColorMatrixHueSaturation(&hue, 0.0f, 1.0f, 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(hue.At(r, k), r == k ? 1.0f : 0.0f, 1e-5f);
    // Saturation 0 leaves every channel the grey component: equal outputs.
    ColorMatrix grey = Identity();
    ColorMatrixHueSaturation(&grey, 0.0f, 0.0f, 1.0f);
    const uint32_t out = ImgAdjustArgb(0xFF204080u, ImgAdjustFixed(&grey));
    // Fixed-point rounding may leave the channels one step apart, hence the tolerance of 1.
    EXPECT_NEAR(static_cast<int>(out & 0xFF), static_cast<int>(out >> 16 & 0xFF), 1);
    ColorMatrix channel = Identity();
    ColorMatrixChannelBrightness(&channel, 0.0f, 0.5f, 1.0f, 1.0f);
    // The channel arguments run blue, green, red: 0 leaves blue at 00, 0.5 gives green 80 and 1
    // gives red FF, while alpha 11 passes through.
    EXPECT_EQ(ImgAdjustArgb(0x11000000u, ImgAdjustFixed(&channel)), 0x11FF8000u);
}

TEST(ImgAdjust, GreyFormatsFoldBackToOneValue) {
    ColorMatrix m = Identity();
    ColorMatrixBrightnessContrast(&m, 1.0f, 1.0f);
    uint8_t al8[2] = {0x12, 0x34};
    // Alpha is in the high half and grey in the low half, so only 0x12 becomes 0xFF and 0x34
    // stays. The 4-bit format behaves alike: 0x31 becomes 0x3F.
    uint16_t al88[1] = {0x3412};
    uint8_t al44[1] = {0x31};
    void* l1[1] = {al8};
    void* l2[1] = {al88};
    void* l3[1] = {al44};
    const ImgSize two{2, 1}, one{1, 1};
    ImgAdjustColor(l1, ImgFormatAl8, &two, 1, &m);
    ImgAdjustColor(l2, ImgFormatAl88, &one, 1, &m);
    ImgAdjustColor(l3, ImgFormatAl44, &one, 1, &m);
    EXPECT_EQ(al8[0], 255);  // "AL 8": grey and alpha are one byte
    EXPECT_EQ(al88[0], 0x34FF);
    EXPECT_EQ(al44[0], 0x3F);
}

// The first block of level 0, which is the only one in the 4 x 4 images used with it.
uint8_t* Block(TestLevels& img) { return img.data[0].data(); }

TEST(ImgAdjust, Dxt1EndPointRules) {
    ColorMatrix flat = Identity();
    ColorMatrixBrightnessContrast(&flat, 0.0f, 0.0f);  // every colour becomes grey 128
    // A four-colour block whose end points meet: index word 0.
    TestLevels four(ImgFormatDxt1, {4, 4}, 1, 7);
    // 0xF800 > 0x001F makes this a four-colour block. Once both ends turn into the same grey, the
    // decoder reads it as three-colour, where index 3 is transparent; clearing the indices keeps
    // such texels opaque.
    ImgDxtStore32(Block(four), 0xF800u | 0x001Fu << 16);
    ImgDxtStore32(Block(four) + 4, 0x12345678u);
    Adjust(four, 1, flat);
    EXPECT_EQ(ImgDxtLoad16(Block(four)), ImgDxtLoad16(Block(four) + 2));
    EXPECT_EQ(ImgDxtLoad32(Block(four) + 4), 0u);

    // Inverting swaps the order: a four-colour block swaps and toggles every index.
    ColorMatrix invert = Identity();
    ColorMatrixBrightnessContrast(&invert, 0.0f, -1.0f);
    TestLevels swap(ImgFormatDxt1, {4, 4}, 1, 8);
    ImgDxtStore32(Block(swap), 0xFFFFu | 0x0000u << 16);
    ImgDxtStore32(Block(swap) + 4, 0x1B1B1B1Bu);
    const auto before = swap.Decode(0);
    Adjust(swap, 1, invert);
    // The mask flips the low bit of each 2-bit index, exchanging 0 with 1 and 2 with 3: 0x1B
    // becomes 0x4E. With the end points swapped as well, each texel keeps its place on the ramp.
    EXPECT_EQ(ImgDxtLoad32(Block(swap) + 4), 0x1B1B1B1Bu ^ 0x55555555u);
    EXPECT_GT(ImgDxtLoad16(Block(swap)), ImgDxtLoad16(Block(swap) + 2));
    const auto after = swap.Decode(0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i] & 0xFF, 255 - (before[i] & 0xFF)) << i;

    // A three-colour block stays three-colour: indices 0 and 1 exchange, 2 and 3 stay.
    TestLevels three(ImgFormatDxt1, {4, 4}, 1, 9);
    ImgDxtStore32(Block(three), 0x0000u | 0xFFFFu << 16);
    ImgDxtStore32(Block(three) + 4, 0xE4E4E4E4u);  // indices 0, 1, 2, 3 per row
    Adjust(three, 1, invert);
    EXPECT_LE(ImgDxtLoad16(Block(three)), ImgDxtLoad16(Block(three) + 2));
    // 0xE4 holds the indices 0, 1, 2, 3 from the low bits up. Exchanging only 0 and 1 gives 1, 0,
    // 2, 3, which is 0xE1; flipping 2 and 3 too would move the transparent texels.
    EXPECT_EQ(ImgDxtLoad32(Block(three) + 4), 0xE1E1E1E1u);
    for (int i = 3; i < 16; i += 4) EXPECT_EQ(three.Decode(0)[i] >> 24, 0u);  // transparent texels kept
}

TEST(ImgAdjust, Dxt2to5TouchOnlyTheColourHalf) {
    ColorMatrix m = Identity();
    ColorMatrixBrightnessContrast(&m, 0.2f, 0.7f);
    TestLevels img(ImgFormatDxt5, {8, 8}, 2, 12);
    const TestLevels start = img;
    Adjust(img, 2, m);
    for (uint32_t i = 0; i < 2; ++i) {
        for (size_t b = 0; b < img.data[i].size(); b += 16) {
            // Each block is 16 bytes: 8 of alpha, which must not change, then the two end points
            // at offsets 8 and 10 and the indices.
            EXPECT_EQ(0, std::memcmp(&img.data[i][b], &start.data[i][b], 8));
            // The colour half keeps its mode: c0 > c1 stays so, c0 <= c1 likewise.
            EXPECT_EQ(ImgDxtLoad16(&img.data[i][b + 8]) > ImgDxtLoad16(&img.data[i][b + 10]),
                      ImgDxtLoad16(&start.data[i][b + 8]) > ImgDxtLoad16(&start.data[i][b + 10]));
        }
    }
}

// A "DXT5" colour half stored with c0 < c1 reads its entry 3 as the midpoint; an
// inverting matrix keeps that order so the midpoint texels stay midpoints.
TEST(ImgAdjust, Dxt5ThreeColourOrderKeepsItsMidpoints) {
    ColorMatrix invert = Identity();
    ColorMatrixBrightnessContrast(&invert, 0.0f, -1.0f);
    TestLevels img(ImgFormatDxt5, {4, 4}, 1, 14);
    ImgDxtStore32(Block(img) + 8, 0x0000u | 0xFFFFu << 16);
    ImgDxtStore32(Block(img) + 12, 0xE4E4E4E4u);
    const auto before = img.Decode(0);
    Adjust(img, 1, invert);
    const auto after = img.Decode(0);
    // Indices 0, 1, 2, 3 in every row: the end points invert, the midpoints stay grey 128.
    for (int i = 0; i < 16; ++i) {
        // Columns 0 and 1 use the end points themselves and must invert exactly. Alpha is masked
        // off because it lives in the other half of the block.
        const uint32_t expect = i % 4 < 2 ? ~before[i] & 0xFFFFFF : 0x808080u;
        EXPECT_EQ(after[i] & 0xFFFFFF, expect) << i;
    }
}

TEST(ImgAdjust, DxtlIsReencoded) {
    ColorMatrix m = Identity();
    ColorMatrixBrightnessContrast(&m, 1.0f, 1.0f);
    TestLevels img(ImgFormatDxtL, {4, 4}, 1, 13);
    Adjust(img, 1, m);
    // White throughout leaves nothing for the encoder to approximate, so the decoded texels can be
    // compared exactly.
    for (uint32_t px : img.Decode(0)) EXPECT_EQ(px & 0xFFFFFF, 0xFFFFFFu);
}

// A format with no adjuster gives null from the lookup but ends the program in ImgAdjustColor, as
// do a level count of 0 and a null matrix. Callers that are unsure of a format can ask
// ImgAdjustFind first.
TEST(ImgAdjust, FormatsWithoutAnAdjusterAreFatal) {
    for (ImgFormat f : {ImgFormatR32F, ImgFormatA8, ImgFormatP8, ImgFormatVu88, ImgFormatDxtA, ImgFormatDxtN})
        EXPECT_EQ(ImgAdjustFind(f), nullptr) << f;
    TestLevels img(ImgFormatArgb8888, {4, 4}, 1);
    const ColorMatrix m = Identity();
    EXPECT_DEATH(ImgAdjustColor(img.Levels(), ImgFormatArgb8888, &img.size, 0, &m), "");
    EXPECT_DEATH(ImgAdjustColor(img.Levels(), ImgFormatArgb8888, &img.size, 1, nullptr), "");
    EXPECT_DEATH(ImgAdjustColor(img.Levels(), ImgFormatR32F, &img.size, 1, &m), "");
}

}  // namespace
