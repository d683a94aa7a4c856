// RGB and HSL conversions and the rounded-up pixel average.
#include <gtest/gtest.h>

#include "base/color/color.h"

namespace {

struct Rgb {
    float r, g, b;
};

// Mind the argument order: the pointer for blue comes last, after the three inputs.
Rgb FromHsl(float h, float s, float l) {
    Rgb c{};
    ColorHslToRgb(&c.r, &c.g, h, s, l, &c.b);
    return c;
}

TEST(Color, AverageRoundsUp) {
    // Each channel is summed on its own and divided rounding up: 0 + 1 over 2 gives 1, and 10 + 11
    // = 21 over 2 gives 11.
    const uint8_t two[] = {0, 10, 255, 1, 11, 255};
    uint8_t out[3];
    ColorAverage(2, two, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 255);
    // The sums 1, 2 and 3 over three pixels all give 1, so rounding to nearest would fail on the
    // first channel.
    const uint8_t three[] = {0, 0, 0, 0, 0, 0, 1, 2, 3};
    ColorAverage(3, three, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 1);
}

TEST(Color, HslToRgb) {
    struct Case {
        float h, s, l, r, g, b;
    } cases[] = {
        {0, 1, 0.5f, 1, 0, 0},
        {0.333333f, 1, 0.5f, 0, 1, 0},
        {0.666666f, 1, 0.5f, 0, 0, 1},
        {1, 1, 0.5f, 1, 0, 0},
        {0.25f, 0, 0.3f, 0.3f, 0.3f, 0.3f},
        {0, 1, 1, 1, 1, 1},
        {0, 0.5f, 0.25f, 0.375f, 0.125f, 0.125f},
    };
    for (const Case& c : cases) {
        const Rgb rgb = FromHsl(c.h, c.s, c.l);
        EXPECT_NEAR(rgb.r, c.r, 1e-5) << c.h << ' ' << c.s << ' ' << c.l;
        EXPECT_NEAR(rgb.g, c.g, 1e-5) << c.h << ' ' << c.s << ' ' << c.l;
        EXPECT_NEAR(rgb.b, c.b, 1e-5) << c.h << ' ' << c.s << ' ' << c.l;
    }
}

TEST(Color, HueToChannelWrapsAndClamps) {
    // With ends 0 and 1 the rising part is 6 * t, so t = 0.1 gives 0.6.
    EXPECT_FLOAT_EQ(ColorHueToChannel(0, 1, -0.9f), 0.6f);  // t wraps to 0.1
    EXPECT_FLOAT_EQ(ColorHueToChannel(0, 1, 1.1f), 0.6f);
    EXPECT_FLOAT_EQ(ColorHueToChannel(0, 1, 0.4f), 1);
    EXPECT_FLOAT_EQ(ColorHueToChannel(0, 1, 0.9f), 0);
    // Unclamped this would be 2 * 6 * 0.1 = 1.2.
    EXPECT_FLOAT_EQ(ColorHueToChannel(0, 2, 0.1f), 1);  // clamped
}

TEST(Color, RgbToHsl) {
    // For the colour 1, 0, 0.5 the raw hue is (0 - 0.5) / 6 = -0.083333, and adding 1 gives
    // 0.916667.
    struct Case {
        float r, g, b, h, s, l;
    } cases[] = {
        {1, 1, 1, 0, 0, 1},
        {0, 0, 1, 0.666666f, 1, 0.5f},
        {1, 0, 0, 0, 1, 0.5f},
        {0, 1, 0, 0.333333f, 1, 0.5f},
        {1, 0, 0.5f, 0.916667f, 1, 0.5f},  // hue below 0 brought back into range
        {0.375f, 0.125f, 0.125f, 0, 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        float h, s, l;
        ColorRgbToHsl(&h, &s, c.r, c.g, c.b, &l);
        EXPECT_NEAR(h, c.h, 1e-5) << c.r << ' ' << c.g << ' ' << c.b;
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(l, c.l, 1e-5);
    }
}

TEST(Color, RoundTrip) {
    // Steps of 51 give six levels per channel, 216 colours in all, including black, white and the
    // greys, where hue carries no information.
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51) {
                float h, s, l;
                ColorRgbToHsl(&h, &s, r / 255.0f, g / 255.0f, b / 255.0f, &l);
                const Rgb back = FromHsl(h, s, l);
                EXPECT_NEAR(back.r * 255, r, 0.01) << r << ' ' << g << ' ' << b;
                EXPECT_NEAR(back.g * 255, g, 0.01) << r << ' ' << g << ' ' << b;
                EXPECT_NEAR(back.b * 255, b, 0.01) << r << ' ' << g << ' ' << b;
            }
}

}  // namespace
