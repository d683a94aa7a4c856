/*
 * Checks the in-place rewriting of alpha in an image's levels for a lower and an upper variant. A
 * small table pins the rule for single alpha values; the later tests then use that same rule to
 * work out what whole ARGB 8888 pixels and DXT5 alpha blocks must become, comparing with a copy
 * taken before the call. The last test covers the lookup by format and variant and the death on a
 * format without an entry.
 */
#include "image/unpack/imgunpack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/dxt/imgdxt.h"
#include "image/support/imgtestlevels.h"

namespace {

TEST(ImgUnpack, AlphaTable) {
    struct Case {
        uint32_t alpha, lower, upper;
    };
    // Lower doubles and stops at 255; upper is twice the excess over 128, never below 0, so 129
    // gives 2 and 255 gives 254.
    const Case cases[] = {{0, 0, 0}, {1, 2, 0}, {127, 254, 0}, {128, 255, 0}, {129, 255, 2}, {255, 255, 254}};
    for (const Case& c : cases) {
        EXPECT_EQ(ImgUnpackAlpha(c.alpha, ImgUnpackLower), c.lower) << c.alpha;
        EXPECT_EQ(ImgUnpackAlpha(c.alpha, ImgUnpackUpper), c.upper) << c.alpha;
    }
}

// Every level is unpacked at its own size; colour bytes never change.
TEST(ImgUnpack, Argb8888LevelsKeepTheirColour) {
    for (uint32_t variant : {ImgUnpackLower, ImgUnpackUpper}) {
        TestLevels img(ImgFormatArgb8888, {4, 1}, 3, 11 + variant);
        // The copy owns its bytes in data, but its table still points at img's buffers, so the old
        // values must be read through data.
        const TestLevels start = img;
        ImgUnpack(img.Levels(), ImgFormatArgb8888, &img.size, 3, variant);
        for (uint32_t i = 0; i < 3; ++i) {
            const auto* before = reinterpret_cast<const uint32_t*>(start.data[i].data());
            const auto* after = reinterpret_cast<const uint32_t*>(img.data[i].data());
            for (size_t p = 0; p < img.data[i].size() / 4; ++p)
                EXPECT_EQ(after[p], (before[p] & 0xFFFFFFu) | ImgUnpackAlpha(before[p] >> 24, variant) << 24);
        }
    }
    TestLevels none(ImgFormatArgb8888, {4, 4}, 1, 3);
    const TestLevels start = none;
    // A level count of 0 must leave the one existing level alone.
    ImgUnpack(none.Levels(), ImgFormatArgb8888, &none.size, 0, ImgUnpackLower);
    EXPECT_EQ(none.data, start.data);
}

TEST(ImgUnpack, Dxt5AlphaHalvesAreReencodedColourStays) {
    TestLevels img(ImgFormatDxt5, {8, 4}, 1, 21);
    img.data[0][0] = 0;  // block 0: a0 = 0, left untouched whatever its indices
    img.data[0][1] = 200;
    // Each block is 8 bytes of alpha, then 8 of colour, so block 1 starts at 16 and its colour at
    // 24.
    img.data[0][16] = 130;
    img.data[0][17] = 60;
    const TestLevels start = img;
    ImgUnpack(img.Levels(), ImgFormatDxt5, &img.size, 1, ImgUnpackUpper);
    EXPECT_EQ(0, std::memcmp(img.data[0].data(), start.data[0].data(), 16));
    EXPECT_EQ(0, std::memcmp(img.data[0].data() + 24, start.data[0].data() + 24, 8));
    ArgbColor before[16] = {}, after[16] = {};
    ImgDxtDecodeAlpha5(before, start.data[0].data() + 16);
    for (ArgbColor& t : before) t = ImgUnpackAlpha(t >> 24, ImgUnpackUpper) << 24;
    uint8_t expect[8];
    ImgDxtEncodeAlpha5(expect, before);
    EXPECT_EQ(0, std::memcmp(img.data[0].data() + 16, expect, 8));
    // End value 130 becomes 4, 60 becomes 0: the unpacked half still spans them.
    ImgDxtDecodeAlpha5(after, img.data[0].data() + 16);
    // With 130 above 60 the other alphas are interpolated between the two, so none exceeds 2 x
    // (130 - 128) = 4.
    for (ArgbColor t : after) EXPECT_LE(t >> 24, 4u);
}

TEST(ImgUnpack, RegistryServesTheFourPairsOnly) {
    EXPECT_NE(ImgUnpackFind({ImgFormatArgb8888, 0}), nullptr);
    EXPECT_NE(ImgUnpackFind({ImgFormatArgb8888, 1}), nullptr);
    EXPECT_NE(ImgUnpackFind({ImgFormatDxt5, 0}), nullptr);
    EXPECT_NE(ImgUnpackFind({ImgFormatDxt5, 1}), nullptr);
    EXPECT_EQ(ImgUnpackFind({ImgFormatDxt3, 1}), nullptr);
    EXPECT_EQ(ImgUnpackKeyHash({ImgFormatDxt5, 1}), 38u);
    EXPECT_EQ(ImgUnpackKeyHash({ImgFormatDxt5, 0}), 19u);
    TestLevels img(ImgFormatDxt3, {4, 4}, 1);
    // The death check runs the call in a child process, so the test itself survives it.
    EXPECT_DEATH(ImgUnpack(img.Levels(), ImgFormatDxt3, &img.size, 1, 0), "");
}

}  // namespace
