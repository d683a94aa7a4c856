/*
 * Chains affine colour steps: each builder fills a matrix for its own step and ColorMatrixConcat
 * multiplies it in front of the caller's matrix. That matrix must already hold a transform, such
 * as the identity, because its old entries are read. The hue step chains three matrices: into a
 * basis with a grey axis, a turn there, and back.
 */
#include "image/adjust/imgcolormatrix.h"

#include <cmath>

namespace {

ColorMatrix Rows(float r0[4], float r1[4], float r2[4]) {
    ColorMatrix out;
    for (int k = 0; k < 4; ++k) {
        out.m[k] = r0[k];
        out.m[4 + k] = r1[k];
        out.m[8 + k] = r2[k];
    }
    return out;
}

// `back` is the transpose of `into`, which inverts it up to rounding because the rows are
// perpendicular and of unit length.
struct OpponentBasis {
    ColorMatrix into, back;
    OpponentBasis() {
        float i0[4] = {0.707107f, 0.0f, -0.707107f, 0.0f};
        float i1[4] = {-0.408248f, 0.816497f, -0.408248f, 0.0f};
        float i2[4] = {0.57735f, 0.57735f, 0.57735f, 0.0f};
        into = Rows(i0, i1, i2);
        float b0[4] = {0.707107f, -0.408248f, 0.57735f, 0.0f};
        float b1[4] = {0.0f, 0.816497f, 0.57735f, 0.0f};
        float b2[4] = {-0.707107f, -0.408248f, 0.57735f, 0.0f};
        back = Rows(b0, b1, b2);
    }
};

}  // namespace

void ColorMatrixIdentity(ColorMatrix* m) {
    for (float& v : m->m) v = 0.0f;
    m->m[0] = m->m[5] = m->m[10] = 1.0f;
}

void ColorMatrixConcat(const ColorMatrix* step, ColorMatrix* m) {
    // Built aside: every row of the result needs all three old rows of `m`.
    ColorMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 4; ++k) {
            float v = step->At(r, 0) * m->At(0, k) + step->At(r, 1) * m->At(1, k) + step->At(r, 2) * m->At(2, k);
            // The missing fourth row counts as 0 0 0 1, so the step's own offset is added once.
            if (k == 3) v += step->At(r, 3);
            out.At(r, k) = v;
        }
    }
    *m = out;
}

void ColorMatrixChannelBrightness(ColorMatrix* m, float blue, float green, float red, float contrast) {
    ColorMatrix step;
    ColorMatrixIdentity(&step);
    const float brightness[3] = {blue, green, red};
    for (int r = 0; r < 3; ++r) {
        step.At(r, r) = contrast;
        // Contrast pivots on 128: contrast 2 with brightness 0 gives offset -128, so 128 stays
        // 128.
        step.At(r, 3) = (2.0f * brightness[r] + 1.0f - contrast) * 128.0f;
    }
    ColorMatrixConcat(&step, m);
}

void ColorMatrixBrightnessContrast(ColorMatrix* m, float brightness, float contrast) {
    ColorMatrixChannelBrightness(m, brightness, brightness, brightness, contrast);
}

void ColorMatrixScale(ColorMatrix* m, float blue, float green, float red) {
    ColorMatrix step;
    ColorMatrixIdentity(&step);
    step.At(0, 0) = blue;
    step.At(1, 1) = green;
    step.At(2, 2) = red;
    ColorMatrixConcat(&step, m);
}

void ColorMatrixHueSaturation(ColorMatrix* m, float angle, float saturation, float value) {
    static const OpponentBasis basis;
    const float c = std::cos(angle) * saturation, s = std::sin(angle) * saturation;
    float r0[4] = {c, s, 0.0f, 0.0f};
    float r1[4] = {-s, c, 0.0f, 0.0f};
    float r2[4] = {0.0f, 0.0f, value, 0.0f};
    const ColorMatrix turn = Rows(r0, r1, r2);
    ColorMatrixConcat(&basis.into, m);
    ColorMatrixConcat(&turn, m);
    ColorMatrixConcat(&basis.back, m);
}
