// Colour conversions between RGB and HSL (every channel a float in [0, 1]; hue a
// fraction of a turn, so 0 and 1 are red) and the rounded-up average of a run of
// 3-byte pixels. Stateless; any thread.
#pragma once
#include <cstdint>

// Each byte of *out is the mean of that byte over the n (at least 1) pixels, rounded up.
void ColorAverage(uint32_t n, const uint8_t* pixels, uint8_t out[3]);

void ColorHslToRgb(float* red, float* green, float hue, float saturation, float lightness, float* blue);
float ColorHueToChannel(float p, float q, float t);
void ColorRgbToHsl(float* hue, float* saturation, float red, float green, float blue, float* lightness);
