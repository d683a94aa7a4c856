/*
 * Checks the colour ramps that turn a coverage value into a pixel, and the cache that shares them.
 * The first tests build a ramp directly from four thresholds and compare entries with hand-worked
 * alpha and colour. The last goes through the cache, which is global state: it empties the cache
 * before and after, and ages entries by calling FntColorExpire once per simulated frame.
 */
#include "image/font/fntcolor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/fatal.h"

namespace {

struct RampBox {
    FntRamp t;
};

// Returns the colour unchanged whatever the format, so a test can read alpha as the top byte of an
// entry.
uint32_t SameColor(ImgFormat, uint32_t argb) { return argb; }

TEST(FntColor, LinearAlphaRampAndColourSteps) {
    auto ramp = std::make_unique<RampBox>();
    const uint8_t t[4] = {0, 255, 255, 255};
    FntColorTableBuild(&ramp->t, SameColor, ImgFormatArgb8888, 0xFF406080, t);
    for (uint32_t v : {0u, 1u, 100u, 254u, 255u}) EXPECT_EQ(ramp->t[0][v] >> 24, v) << v;
    EXPECT_EQ(ramp->t[0][255] & 0xFFFFFF, 0x406080u) << "at t1 = t2 the dim colour is the colour";
    EXPECT_EQ(std::memcmp(ramp->t[0], ramp->t[1], sizeof(ramp->t[0])), 0);

    // t0 < v < t1 ramps alpha; past t2 the colour brightens towards its bright form.
    const uint8_t u[4] = {10, 110, 150, 200};
    FntColorTableBuild(&ramp->t, SameColor, ImgFormatArgb8888, 0x80306090, u);
    EXPECT_EQ(ramp->t[0][10] >> 24, 0u);
    // Alpha climbs linearly from t0 to t1: (60 - 10) x 128 / (110 - 10) = 64, half of the colour's
    // own 0x80.
    EXPECT_EQ(ramp->t[0][60] >> 24, 50u * 0x80 / 100);
    EXPECT_EQ(ramp->t[0][110] >> 24, 0x80u);
    // Below t1 the colour is held at t1 / t2 of full strength: 110 x 144 / 150 = 105.
    const uint32_t dimBlue = 110 * 0x90 / 150;
    EXPECT_EQ(ramp->t[0][0] & 0xFF, dimBlue);
    EXPECT_EQ(ramp->t[0][150] & 0xFF, 0x90u);
    // (5 x 144 + 96) / 3 = 272, so blue is clamped to 255.
    const uint32_t brightBlue = std::min(255u, (5u * 0x90 + 0x60) / 3);
    EXPECT_EQ(ramp->t[0][255] & 0xFF, brightBlue);
    // A full shadow under an empty pixel is the shadow's alpha in black.
    EXPECT_EQ(ramp->t[16][0], uint32_t(0x80) << 24);
}

TEST(FntColor, EqualThresholdsWithNothingBetweenThemBuild) {
    auto ramp = std::make_unique<RampBox>();
    const uint8_t t[4] = {0, 100, 100, 200};
    FntColorTableBuild(&ramp->t, SameColor, ImgFormatArgb8888, 0xFFFFFFFF, t);  // no v in (100, 100]
    EXPECT_EQ(ramp->t[0][150] >> 24, 0xFFu);
}

TEST(FntColor, CacheSharesRampsAndExpiresIdleOnes) {
    // Drops whatever earlier tests left in the cache; the counts below need it to start empty.
    FntColorExpire(true);
    FntColorSetConverter(SameColor);
    const FntRamp* a = FntColorTableGet(ImgFormatArgb4444, 0xFFFFFFFF, 0, 255, 255, 255);
    EXPECT_EQ(FntColorTableGet(ImgFormatArgb4444, 0xFFFFFFFF, 0, 255, 255, 255), a);
    FntColorTableGet(ImgFormatArgb4444, 0xFF000000, 0, 255, 255, 255);
    EXPECT_EQ(FntColorCount(), 2u);
    // An entry survives 6000 idle calls and goes on the next one. Fetching the white ramp again
    // resets its idle count, so the extra call below removes only the black one.
    for (int frame = 0; frame < 6000; ++frame) FntColorExpire(false);
    EXPECT_EQ(FntColorCount(), 2u);
    FntColorTableGet(ImgFormatArgb4444, 0xFFFFFFFF, 0, 255, 255, 255);  // used again: idle 0
    FntColorExpire(false);
    EXPECT_EQ(FntColorCount(), 1u);
    FntColorExpire(true);
    EXPECT_EQ(FntColorCount(), 0u);
}

}  // namespace
