// Team colours, colour-record conversions, tabard colours and the skin and hair
// ranges: the given values, the index rules and the agreement with the appearance
// counts.
#include <gtest/gtest.h>

#include <cstring>

#include "support/fatal.h"
#include "text/char/constappear.h"
#include "text/color/constcolor.h"
#include "text/color/constskin.h"

namespace {

// EXPECT_FLOAT_EQ allows a few units in the last place, so expected values can be written as
// rounded decimals or products.
void ExpectTint(const TintRecord& t, TintRecord want) {
    EXPECT_FLOAT_EQ(t.offset, want.offset);
    EXPECT_FLOAT_EQ(t.scale, want.scale);
    EXPECT_FLOAT_EQ(t.hue, want.hue);
    EXPECT_FLOAT_EQ(t.saturation, want.saturation);
    EXPECT_FLOAT_EQ(t.lightness, want.lightness);
}

TEST(ConstColor, TeamColors) {
    struct Row {
        ArgbColor display, text;
        TintRecord tint;
        uint32_t name;
    } rows[] = {
        {0xFF0000FF, 0xFF99CCFF, {0, 1, 3.89f, 0.59f, 1}, 2174},
        {0xFFFF0000, 0xFFFF9999, {0, 1, 0, 1.01f, 1}, 2175},
        {0xFFFFFF00, 0xFFFFFF99, {0, 1, 1.05f, 1.18f, 1.08f}, 2176},
        {0xFF00FFFF, 0xFF99FFFF, {0, 1, 3.0f, 0.73f, 1}, 2177},
        {0xFFFF00FF, 0xFFFF99FF, {0, 1, 4.68f, 0.66f, 1.09f}, 2178},
        {0xFF00FF00, 0xFF99FF99, {0, 1, 1.89f, 0.73f, 1}, 2179},
        {0xFF606060, 0xFFCCCCCC, {0, 1, 0, 0, 1}, 2180},
    };
    // Indexes count from 1, and those above 7 share the seventh row: 1000 becomes min(1000, 7) - 1
    // = 6. Index 0 is fatal in all four lookups.
    for (uint32_t index : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 1000u, 0xFFFFFFFFu}) {
        const Row& want = rows[std::min(index, 7u) - 1];
        ArgbColor display = 0, text = 0;
        ConstColorGetRgba(index, &display);
        ConstColorGetRgba2(index, &text);
        EXPECT_EQ(display, want.display) << index;
        EXPECT_EQ(text, want.text) << index;
        ExpectTint(ConstColorGetTint(index), want.tint);
        EXPECT_EQ(ConstColorGetNameId(index), want.name) << index;
    }
    ArgbColor out;
    EXPECT_FATAL(ConstColorGetRgba(0, &out), "");
    EXPECT_FATAL(ConstColorGetRgba2(0, &out), "");
    EXPECT_FATAL(ConstColorGetTint(0), "");
    EXPECT_FATAL(ConstColorGetNameId(0), "");
}

// Worked from the first record: offset (0x8F - 128) / 255 = 15/255, scale 0x40 / 64 = 1,
// saturation 0x46 / 64 = 1.09375, lightness 0x86 / 128 = 1.046875. In the second record the hue
// byte 128 is half a turn, pi. The offset byte is centred on 128, so 0 gives a negative offset.
TEST(ConstColor, RecordToTint) {
    TintRecord t;
    ConstTintFromColorRecord({0x8F, 0x40, 0x00, 0x46, 0x86}, &t);
    ExpectTint(t, {15 * 0.003921569f, 1, 0, 1.09375f, 1.046875f});
    ConstTintFromColorRecord({0, 255, 128, 255, 255}, &t);
    ExpectTint(t, {-128 * 0.003921569f, 3.984375f, 3.1415927f, 3.984375f, 1.9921875f});
}

// The output bytes run blue, green, red, so {0, 0, 255} is pure red. Lightness maps bytes 0 to 255
// onto 0.25 to 0.75, and 127 lands near one half. Channels are rounded to nearest: 0.25 * 255 =
// 63.75 gives 64.
TEST(ConstColor, RecordToRgb) {
    struct Case {
        ColorRecord record;
        uint8_t bgr[3];
    } cases[] = {
        {{0, 0, 0, 0, 0}, {64, 64, 64}},         // grey at the lowest lightness, 0.25
        {{0, 0, 0, 64, 127}, {0, 0, 255}},       // full saturation from byte 3 = 64 on
        {{0, 0, 0, 200, 127}, {0, 0, 255}},
        {{0, 0, 0, 32, 127}, {64, 64, 191}},     // half saturation
        {{0, 0, 85, 64, 127}, {0, 255, 0}},      // a third of a turn is green
        {{0, 0, 255, 0, 255}, {191, 191, 191}},  // the highest lightness, 0.75
    };
    for (const Case& c : cases) {
        uint8_t out[3];
        ConstRgbFromColorRecord(c.record, out);
        EXPECT_EQ(std::memcmp(out, c.bgr, 3), 0)
            << int(c.record.saturation) << ": " << int(out[0]) << ' ' << int(out[1]) << ' ' << int(out[2]);
    }
}

// The hue index fills the high four bits and the shade the low four, so {3, 12} packs to 0x3C.
// Either part above 15 is fatal instead of spilling into the other, and so is unpacking a value
// above one byte.
TEST(ConstColor, Tabard) {
    EXPECT_EQ(ConstTabardPack({15, 0}), 0xF0);
    EXPECT_EQ(ConstTabardPack({3, 12}), 0x3C);
    EXPECT_FATAL(ConstTabardPack({16, 0}), "");
    EXPECT_FATAL(ConstTabardPack({0, 16}), "");
    const TabardColor c = ConstTabardUnpack(0xF0);
    EXPECT_EQ(c.hueIndex, 15u);
    EXPECT_EQ(c.shade, 0u);
    EXPECT_FATAL(ConstTabardUnpack(256), "");

    TintRecord t;
    ConstTabardTintFromByte(0xF0, &t);
    ExpectTint(t, {-0.2f, 1, 0, 0, 1});
    ConstTabardTint({4, 15}, &t);  // shade 15 reaches the high end
    // The offset gets an absolute tolerance, so the record comparison below puts 0 in its place on
    // both sides and checks just the other four fields.
    EXPECT_NEAR(t.offset, 0.1f, 1e-6);
    ExpectTint({0, t.scale, t.hue, t.saturation, t.lightness}, {0, 1, 1.41f, 1, 0.2f});
    // The low end of the offset range depends on the hue index: shade 0 gives -0.3 here but -0.2
    // for hue index 15.
    ConstTabardTint({8, 0}, &t);
    EXPECT_FLOAT_EQ(t.offset, -0.3f);
    EXPECT_FLOAT_EQ(t.hue, 4.16f);
}

TEST(ConstColor, TabardAdjust) {
    TabardAdjust a;
    // The inputs are percentages. Hue is a share of a full turn, with 0.06283186 being 2 pi / 100,
    // while the other two are changes around 1: -10 gives 0.9 and 20 gives 1.2.
    ConstTabardAdjust(25, -10, 20, &a);
    EXPECT_FLOAT_EQ(a.hue, 25 * 0.06283186f);
    EXPECT_FLOAT_EQ(a.saturation, 0.9f);
    EXPECT_FLOAT_EQ(a.lightness, 1.2f);
    ConstTabardAdjust(-25, 0, 0, &a);  // a quarter turn back is three quarters forward
    EXPECT_FLOAT_EQ(a.hue, 75 * 0.06283186f);
    EXPECT_FLOAT_EQ(a.saturation, 1);
}

TEST(ConstColorSkin, GivenRecordsAndRanges) {
    // The odd start value shows that the call really writes the count.
    uint32_t count = 99;
    const ColorRecord* skin = ConstSkinColors(0, 0, 1, &count);
    EXPECT_EQ(count, 8u);
    const uint8_t firstSkin[5] = {0x8F, 0x40, 0x00, 0x46, 0x86};
    EXPECT_EQ(std::memcmp(skin, firstSkin, 5), 0);
    const ColorRecord* hair = ConstHairColors(0, 0, 1, &count);
    EXPECT_EQ(count, 8u);
    const uint8_t firstHair[5] = {0x5E, 0x68, 0x00, 0x19, 0x53};
    EXPECT_EQ(std::memcmp(hair, firstHair, 5), 0);

    // Both pointers lie in one shared table, so their difference is a row distance. Two rows from
    // 159 on end at 160, the last index ConstSkinColorValue accepts below.
    EXPECT_EQ(ConstSkinColors(3, 0, 1, &count) - skin, 159);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ConstSkinColorFirst(0, 2), 8u);
    EXPECT_EQ(ConstHairColors(3, 1, 1, &count) - ConstHairColors(0, 1, 1, &count), 241);
    // An empty range is a valid answer with count 0. Only arguments out of range, such as chapter
    // 4 or p = 11, are fatal.
    for (uint32_t p = 2; p <= 10; ++p) {
        ConstSkinColors(3, 0, p, &count);
        EXPECT_EQ(count, 0u) << p;
    }
    EXPECT_FATAL(ConstSkinColors(4, 0, 1, &count), "");
    EXPECT_FATAL(ConstHairColors(0, 0, 11, &count), "");
    EXPECT_NE(ConstSkinColorValue(160), 0u);
    EXPECT_NE(ConstHairColorValue(242), 0u);
    EXPECT_FATAL(ConstSkinColorValue(161), "");
    EXPECT_FATAL(ConstHairColorValue(243), "");
}

// Walks chapters and p in table order and adds up the counts. Each range must start where the
// previous one ended, and the sums must reach the table sizes, so there can be no gap, overlap or
// leftover row. Adding a colour means the later ranges and the appearance counts must move with
// it.
TEST(ConstColorSkin, CountsEqualAppearanceCountsAndRangesTile) {
    uint32_t nextSkin = 0, nextHair = 0;
    for (uint32_t chapter = 0; chapter < 4; ++chapter)
        for (uint32_t p = 0; p <= 10; ++p) {
            uint32_t skin = 0, hair = 0;
            ConstSkinColors(chapter, 0, p, &skin);
            ConstHairColors(chapter, 0, p, &hair);
            EXPECT_EQ(ConstSkinColorFirst(chapter, p), nextSkin);
            EXPECT_EQ(ConstHairColorFirst(chapter, p), nextHair);
            nextSkin += skin;
            nextHair += hair;
            // Chapter 3 and p = 0 take part in the tiling but are not compared with appearance
            // counts, so this skip has to stay below the sums.
            if (chapter == 3 || p == 0) continue;
            // One colour range serves both sexes, so both appearance counts must equal it.
            for (uint32_t sex = 0; sex < 2; ++sex) {
                EXPECT_EQ(skin, ConstCharGetAppearanceCount(7, chapter, p, sex)) << chapter << ' ' << p;
                EXPECT_EQ(hair, ConstCharGetAppearanceCount(1, chapter, p, sex)) << chapter << ' ' << p;
            }
        }
    EXPECT_EQ(nextSkin, ConstSkinColorCount);
    EXPECT_EQ(nextHair, ConstHairColorCount);
}

}  // namespace
