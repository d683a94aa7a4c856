/*
 * Averages 3-byte pixels and converts colours between RGB and HSL. Towards RGB, lightness and
 * saturation give a low and a high level, p and q, and each channel is read off the same hue curve
 * a third of a turn apart. Towards HSL, the largest channel picks the third of the turn and the
 * other two place the hue within it.
 */
#include "base/color/color.h"

#include <algorithm>

#include "base/core/edassert.h"

namespace {

// Thirds to six decimals: the stored colours were made with these, not 1/3 and 2/3.
constexpr float kThird = 0.333333f;
constexpr float kTwoThirds = 0.666666f;
constexpr float kSixth = 1.0f / 6.0f;

}  // namespace

void ColorAverage(uint32_t n, const uint8_t* pixels, uint8_t out[3]) {
    ED_ASSERT(n != 0 && pixels && out);
    // Bytes 10 and 11 have complements 245 and 244; 489 / 2 gives 244, and the result is 11. The
    // 32-bit sums hold for up to 16843009 pixels of any value.
    uint32_t sums[3] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sums[c] += 255u - pixels[i * 3 + c];
    // 255 - floor(mean of the complements) is the mean rounded up.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(255u - sums[c] / n);
}

float ColorHueToChannel(float p, float q, float t) {
    // A single wrap each way is enough because a hue in [0, 1] shifted by a third stays within one
    // turn of the range.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    float result;
    if (6 * t < 1)
        result = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        result = q;
    else if (3 * t < 2)
        result = p + (q - p) * (kTwoThirds - t) * 6;
    else
        result = p;
    // kTwoThirds lies just under 2/3, so the falling slope can end slightly below p, which is
    // negative when p is 0.
    return std::clamp(result, 0.0f, 1.0f);
}

void ColorHslToRgb(float* red, float* green, float hue, float saturation, float lightness, float* blue) {
    if (saturation == 0) {
        *red = *green = *blue = lightness;
        return;
    }
    const float q = lightness >= 0.5f ? lightness + saturation - lightness * saturation
                                      : lightness * (1 + saturation);
    const float p = 2 * lightness - q;
    *red = ColorHueToChannel(p, q, hue + kThird);
    *green = ColorHueToChannel(p, q, hue);
    *blue = ColorHueToChannel(p, q, hue - kThird);
}

void ColorRgbToHsl(float* hue, float* saturation, float red, float green, float blue, float* lightness) {
    const float max = std::max({red, green, blue});
    const float min = std::min({red, green, blue});
    const float l = (max + min) * 0.5f;
    const float d = max - min;
    *lightness = l;
    // Greys, black and white included, have no hue, and d would be a zero divisor below.
    if (d == 0) {
        *hue = *saturation = 0;
        return;
    }
    *saturation = l >= 0.5f ? d / (2 - max - min) : d / (max + min);
    // The halves cancel when two of these are subtracted. For (1, 0.5, 0), blue gives 0.667 and
    // green 0.583, a hue of 1/12.
    auto prime = [&](float c) { return (d / 2 + (max - c) * kSixth) / d; };
    float h;
    if (red == max)
        h = prime(blue) - prime(green);
    else if (green == max)
        h = prime(red) - prime(blue) + kThird;
    else
        h = prime(green) - prime(red) + kTwoThirds;
    // Red as the largest channel with more blue than green gives a negative hue: (1, 0, 1) yields
    // -1/6, which becomes 5/6.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    *hue = h;
}
