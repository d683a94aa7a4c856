/*
 * Resizes by computing each output pixel from 4 by 4 source samples. Taps are built per axis, as
 * wrapped positions and weights, and Combine merges the sixteen products into one packed pixel.
 * Exact halving shares one weight set and masks its positions; other sizes work both out from the
 * pixel's place. The source must not share memory with the target, since edge pixels read from the
 * opposite side.
 */
#include "image/scale/imgscale.h"

#include <bit>
#include <cstddef>

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "image/scale/imgscale_internal.h"

namespace {

// Four taps of one axis: wrapped positions and their weights.
struct Taps {
    uint32_t at[4];
    float w[4];
};

// t is the fraction past the second tap, from 0 up to 1. The four weights sum to 1 whatever t and
// e are, so flat areas keep their value; t = 0 gives 0, 1, 0, 0.
void KernelWeights(float t, float e, float* w) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = e * (-t3 + 2 * t2 - t);
    w[1] = (2 - e) * t3 + (e - 3) * t2 + 1;
    w[2] = (e - 2) * t3 + (3 - 2 * e) * t2 + e * t;
    w[3] = e * (t3 - t2);
}

uint32_t Wrap(int64_t p, uint32_t n) {
    // The remainder keeps the sign of p, so -1 over 8 samples gives -1 and then 7.
    const int64_t m = p % static_cast<int64_t>(n);
    return static_cast<uint32_t>(m < 0 ? m + n : m);
}

// Output position x of dstLen over srcLen source samples.
Taps GeneralTaps(uint32_t x, uint32_t dstLen, uint32_t srcLen, float e) {
    // Pixel centres are mapped onto each other: x = 0 of 4 over 8 samples gives 0.5 * 8 / 4 - 0.5
    // = 0.5, so f = 0 and the taps are 7, 0, 1, 2.
    const float s = (static_cast<float>(x) + 0.5f) * static_cast<float>(srcLen) / static_cast<float>(dstLen) - 0.5f;
    const int32_t f = FloatToIntFloor(s);
    Taps taps;
    KernelWeights(s - static_cast<float>(f), e, taps.w);
    for (int i = 0; i < 4; ++i) taps.at[i] = Wrap(int64_t{f} - 1 + i, srcLen);
    return taps;
}

// The 2:1 taps 2x - 1 .. 2x + 2, wrapped by mask (srcLen a power of two).
Taps HalfTaps(uint32_t x, uint32_t srcLen, const float* w) {
    Taps taps;
    for (int i = 0; i < 4; ++i) {
        // At x = 0 the unsigned 2 * x - 1 wraps to all ones, and the mask turns it into srcLen -
        // 1.
        taps.at[i] = (2 * x - 1 + static_cast<uint32_t>(i)) & (srcLen - 1);
        taps.w[i] = w[i];
    }
    return taps;
}

float Clamp255(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

// One output pixel from its 16 taps; both paths end here so they agree exactly.
uint32_t Combine(const uint8_t* src, uint32_t srcWidth, const Taps& rows, const Taps& cols) {
    float a = 0, b = 0, g = 0, r = 0, ab = 0, ag = 0, ar = 0;
    for (int j = 0; j < 4; ++j) {
        const uint8_t* row = src + static_cast<size_t>(rows.at[j]) * srcWidth * 4;
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = row + static_cast<size_t>(cols.at[i]) * 4;
            const float w = rows.w[j] * cols.w[i];
            const float wa = w * p[3];
            a += wa;
            b += w * p[0];
            g += w * p[1];
            r += w * p[2];
            ab += wa * p[0];
            ag += wa * p[1];
            ar += wa * p[2];
        }
    }
    const float alpha = Clamp255(a);
    const uint32_t alphaByte = FloatToUIntRound(alpha);
    // Partly transparent pixels take the alpha-weighted colour, so clear samples do not tint it:
    // opaque 200 and clear 0 at weight 0.5 each give alpha 127.5 and 25500 / 127.5 = 200, not 100.
    // At alpha 0 the plain sum is kept, which avoids dividing by zero.
    if (alphaByte != 0 && alphaByte != 255) {
        b = ab / alpha;
        g = ag / alpha;
        r = ar / alpha;
    }
    return alphaByte << 24 | FloatToUIntRound(Clamp255(r)) << 16 | FloatToUIntRound(Clamp255(g)) << 8 |
           FloatToUIntRound(Clamp255(b));
}

}  // namespace

void ImgScale(void* dst, const ImgSize* dstSize, const void* src, const ImgSize* srcSize, float e) {
    ED_ASSERT(dstSize->width && dstSize->height && srcSize->width && srcSize->height);
    auto* out = static_cast<uint32_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    const uint32_t dw = dstSize->width, dh = dstSize->height, sw = srcSize->width, sh = srcSize->height;

    const bool half = std::has_single_bit(dw) && std::has_single_bit(dh) && sw == 2 * dw && sh == 2 * dh;
    if (half) {
        // t = 0.5 everywhere: (-e/8, (4+e)/8, (4+e)/8, -e/8), from the same formula
        // as the general path so both give identical pixels.
        float w[4];
        KernelWeights(0.5f, e, w);
        for (uint32_t y = 0; y < dh; ++y) {
            const Taps rows = HalfTaps(y, sh, w);
            for (uint32_t x = 0; x < dw; ++x) *out++ = Combine(in, sw, rows, HalfTaps(x, sw, w));
        }
        return;
    }
    ImgScaleGeneral(dst, dstSize, src, srcSize, e);
}

// Needs non-zero source sides, as Wrap divides by them; ImgScale asserts this before it calls.
void ImgScaleGeneral(void* dst, const ImgSize* dstSize, const void* src, const ImgSize* srcSize, float e) {
    auto* out = static_cast<uint32_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    const uint32_t dw = dstSize->width, dh = dstSize->height, sw = srcSize->width, sh = srcSize->height;
    for (uint32_t y = 0; y < dh; ++y) {
        const Taps rows = GeneralTaps(y, dh, sh, e);
        for (uint32_t x = 0; x < dw; ++x) *out++ = Combine(in, sw, rows, GeneralTaps(x, dw, sw, e));
    }
}
