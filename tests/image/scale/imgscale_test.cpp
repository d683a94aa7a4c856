/*
 * Tests the image scaler on packed 32-bit pixels with seeded noise and small hand-made images. The
 * Scale helper runs the public entry point, and its results are held against the general routine,
 * the source itself, flat colours, or a weight worked out by hand. The float e is a parameter of
 * the filter weights, tried at 0.5 and 1.
 */
#include "image/scale/imgscale.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/scale/imgscale_internal.h"

namespace {

std::vector<uint32_t> Noise(uint32_t count, uint32_t seed, bool opaque) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(count);
    for (auto& p : pixels) p = opaque ? rng() | 0xFF000000u : rng();
    return pixels;
}

std::vector<uint32_t> Scale(const std::vector<uint32_t>& src, ImgSize from, ImgSize to, float e) {
    // The filler makes a pixel the scaler failed to write stand out.
    std::vector<uint32_t> out(size_t{to.width} * to.height, 0xDEADBEEF);
    ImgScale(out.data(), &to, src.data(), &from, e);
    return out;
}

TEST(ImgScale, HalvingFastPathEqualsTheGeneralPath) {
    for (float e : {0.5f, 1.0f}) {
        for (ImgSize from : {ImgSize{8, 8}, ImgSize{16, 4}, ImgSize{2, 2}}) {
            const ImgSize to{from.width / 2, from.height / 2};
            const auto src = Noise(from.width * from.height, 7, false);
            std::vector<uint32_t> general(size_t{to.width} * to.height);
            ImgScaleGeneral(general.data(), &to, src.data(), &from, e);
            EXPECT_EQ(Scale(src, from, to, e), general) << from.width << " x " << from.height << " e " << e;
        }
    }
}

TEST(ImgScale, OnePixelSpreadsToEveryOutput) {
    const std::vector<uint32_t> src{0x80402010};
    // Every tap wraps onto the single source pixel, so the weights must sum to 1 for the value to
    // survive.
    const auto out = Scale(src, {1, 1}, {4, 4}, 1.0f);
    EXPECT_EQ(out, std::vector<uint32_t>(16, 0x80402010));
}

TEST(ImgScale, OwnSizeReproducesTheImage) {
    const auto src = Noise(6 * 5, 3, false);
    // At equal sizes samples fall on pixel centres, where the weight is 1 for the pixel itself and
    // 0 for its neighbours.
    EXPECT_EQ(Scale(src, {6, 5}, {6, 5}, 1.0f), src);
    EXPECT_EQ(Scale(src, {6, 5}, {6, 5}, 0.5f), src);
}

TEST(ImgScale, OpaqueStaysOpaqueAndTransparentKeepsPlainColour) {
    const auto opaque = Noise(6 * 6, 5, true);
    for (uint32_t p : Scale(opaque, {6, 6}, {3, 3}, 1.0f)) EXPECT_EQ(p >> 24, 0xFFu);
    for (uint32_t p : Scale(opaque, {6, 6}, {11, 4}, 0.5f)) EXPECT_EQ(p >> 24, 0xFFu);
    // Alpha 0 everywhere: colour is the plain weighted sum, here one flat colour.
    const std::vector<uint32_t> clear(16, 0x00336699);
    EXPECT_EQ(Scale(clear, {4, 4}, {2, 2}, 1.0f), std::vector<uint32_t>(4, 0x00336699));
    EXPECT_EQ(Scale(clear, {4, 4}, {3, 5}, 1.0f), std::vector<uint32_t>(15, 0x00336699));
}

TEST(ImgScale, EdgesWrapAround) {
    // Upscaling 3 -> 6 wide with e = 0.5: output column 0 samples at -0.25, taps
    // -2, -1, 0, 1, i.e. columns 1, 2, 0, 1. Only column 2 is bright, so the result
    // is its weight at t = 0.75 times 255.
    const std::vector<uint32_t> src{0xFF000000, 0xFF000000, 0xFF0000FF};
    const auto out = Scale(src, {3, 1}, {6, 1}, 0.5f);
    const float t = 0.75f, t2 = t * t, t3 = t2 * t;
    // At t = 0.75 the weight is 0.6328 - 1.4063 + 1 = 0.2266, and 0.2266 * 255 + 0.5 truncates to
    // 58.
    const float w = (2 - 0.5f) * t3 + (0.5f - 3) * t2 + 1;  // the weight of tap f = -1
    EXPECT_EQ(out[0] & 0xFF, static_cast<uint32_t>(w * 255 + 0.5f));
    // Translucent pixels weight colour by alpha: a transparent neighbour lends none.
    const std::vector<uint32_t> mixed{0x00FF0000, 0x800000FF};
    const auto half = Scale(mixed, {2, 1}, {1, 1}, 1.0f);
    // The mask leaves alpha out, since it does change when the clear pixel is averaged in.
    EXPECT_EQ(half[0] & 0x00FFFFFF, 0x0000FFu);
}

}  // namespace
