// ColorMatrix: an affine colour transform of blue, green and red (three rows of
// coefficients for input blue, green, red plus an offset in 0..255 units; row 0
// makes blue, 1 green, 2 red; alpha never takes part), and the builders the textures
// chain: each applies its step after what the matrix already does. Pure functions
// on caller storage; the hue rotation's constant matrices are built once, safely.
#pragma once

struct ColorMatrix {
    float m[12];
    float& At(int row, int col) { return m[row * 4 + col]; }
    float At(int row, int col) const { return m[row * 4 + col]; }
};

void ColorMatrixIdentity(ColorMatrix* m);
// m := step x m: the result applies the old m first, then step.
void ColorMatrixConcat(const ColorMatrix* step, ColorMatrix* m);
// out = contrast * in + 128 * (1 - contrast) + 256 * brightness; identity at (0, 1).
void ColorMatrixBrightnessContrast(ColorMatrix* m, float brightness, float contrast);
// As above with one brightness per channel.
void ColorMatrixChannelBrightness(ColorMatrix* m, float blue, float green, float red, float contrast);
void ColorMatrixScale(ColorMatrix* m, float blue, float green, float red);
// Turns the hue by `angle` radians, scales the chroma by saturation and the grey
// component by value, in an opponent-colour basis; identity at (0, 1, 1).
void ColorMatrixHueSaturation(ColorMatrix* m, float angle, float saturation, float value);
