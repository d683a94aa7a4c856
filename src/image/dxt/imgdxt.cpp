/*
 * Encodes and decodes 4 x 4 blocks one at a time, with shortcuts for blocks of one colour or
 * alpha, tests for uniform alpha and a lookup of a single texel's alpha. ImgDxtCodes turns a
 * format into the alpha type and mode that steer the two block functions. Encoding writes alpha
 * before colour, because some modes adjust the colour to the alpha that survives quantisation.
 * Decoding looks up colour, merges alpha into it and then undoes the mode. There is no shared
 * state, but the encoder changes the caller's pixels.
 */
#include "image/dxt/imgdxt.h"

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "image/dxt/imgdxt_internal.h"
#include "image/prec/imgprec.h"

using namespace imgdxt;

namespace {

// Eight-value mode writes the p-th of these for position p from the low end.
constexpr uint32_t kEightIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};
// Six-value mode stores the lower endpoint first, so position 0 is index 0 and position 5 is index
// 1. Indices 6 and 7 are missing because they mean exactly 0 and 255.
constexpr uint32_t kSixIndex[6] = {0, 2, 3, 4, 5, 1};

// The shifted values still carry the bits of higher channels, so this relies on ImgWiden5 and
// ImgWiden6 using only their low 5 or 6 bits.
ArgbColor Expand565(uint32_t c) { return Argb(255, ImgWiden5(c >> 11), ImgWiden6(c >> 5), ImgWiden5(c)); }

// Needs a > 0. Rounding and lossy colour can leave x above a, hence the clamp: x = 100 with a = 50
// gives 510 and returns 255.
uint32_t Unpremultiply(uint32_t x, uint32_t a) {
    const uint32_t v = (x * 255 + a / 2) / a;
    return v > 255 ? 255 : v;
}

}  // namespace

DxtCodes ImgDxtCodes(ImgFormat format) {
    switch (format) {
        case ImgFormatDxt1: return {DxtAlphaOneBit, DxtModePlain};
        case ImgFormatDxt2: return {DxtAlphaExplicit, DxtModePremultiplied};
        case ImgFormatDxt3: return {DxtAlphaExplicit, DxtModePlain};
        case ImgFormatDxt4: return {DxtAlphaInterpolated, DxtModePremultiplied};
        case ImgFormatDxt5: return {DxtAlphaInterpolated, DxtModePlain};
        case ImgFormatDxtA: return {DxtAlphaInterpolated, DxtModeAlphaOnly};
        case ImgFormatDxtL: return {DxtAlphaInterpolated, DxtModeBrightness};
        case ImgFormatDxtN: return {DxtAlphaInterpolated, DxtModePlain};
        default: ED_ASSERT_MSG(false, "not a block format");
    }
}

void ImgDxtColorTable(uint32_t c0, uint32_t c1, ArgbColor table[4]) {
    const ArgbColor e0 = Expand565(c0), e1 = Expand565(c1);
    table[0] = e0;
    table[1] = e1;
    // The order of the endpoints is the mode switch. With channel values 255 and 0 the four-colour
    // entries are 170 and 85; otherwise both remaining entries hold the midpoint, and
    // ImgDxtDecodeBlock clears the last one's alpha for one-bit alpha.
    if (c0 > c1) {
        table[2] = Argb(255, (2 * R(e0) + R(e1) + 1) / 3, (2 * G(e0) + G(e1) + 1) / 3, (2 * B(e0) + B(e1) + 1) / 3);
        table[3] = Argb(255, (R(e0) + 2 * R(e1) + 1) / 3, (G(e0) + 2 * G(e1) + 1) / 3, (B(e0) + 2 * B(e1) + 1) / 3);
    } else {
        table[2] = Argb(255, (R(e0) + R(e1) + 1) / 2, (G(e0) + G(e1) + 1) / 2, (B(e0) + B(e1) + 1) / 2);
        table[3] = table[2];
    }
}

void ImgDxtAlphaTable(uint32_t a0, uint32_t a1, uint32_t table[8]) {
    table[0] = a0;
    table[1] = a1;
    // Again the order selects the mode, and equal endpoints fall into the six-value one. Endpoints
    // 255 and 0 give 219 at index 2 and 36 at index 7.
    if (a0 > a1) {
        for (uint32_t k = 2; k < 8; ++k) table[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t k = 2; k < 6; ++k) table[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        table[6] = 0;
        table[7] = 255;
    }
}

namespace {

// Sixteen 3-bit indices all equal to k.
bool AllIndices(uint64_t half, uint32_t k) { return (half >> 16) == k * 0x249249249249ull; }

}  // namespace

bool ImgDxtAlphaHalfOpaque(const void* alphaBlock, DxtAlphaType alphaType) {
    const uint64_t half = ImgDxtLoad64(alphaBlock);
    if (alphaType == DxtAlphaExplicit) return half == ~uint64_t{0};
    ED_ASSERT(alphaType == DxtAlphaInterpolated);
    const uint32_t first = half & 0xFF, second = half >> 8 & 0xFF;
    // Index 7 means 255 only in six-value mode, hence the order test; that is what
    // ImgDxtEncodeAlpha5 produces for sixteen opaque pixels (254, 255, all 7). This is a one-sided
    // test: blocks that reach 255 through other indices give false.
    return (first == 255 && AllIndices(half, 0)) || (second >= first && AllIndices(half, 7));
}

bool ImgDxtAlphaHalfTransparent(const void* alphaBlock, DxtAlphaType alphaType) {
    const uint64_t half = ImgDxtLoad64(alphaBlock);
    if (alphaType == DxtAlphaExplicit) return half == 0;
    ED_ASSERT(alphaType == DxtAlphaInterpolated);
    const uint32_t first = half & 0xFF, second = half >> 8 & 0xFF;
    // Both cases read an endpoint directly, so the mode does not matter. ImgDxtSolidAlpha(0)
    // produces the second one. False does not prove that some pixel is visible.
    return (second == 0 && AllIndices(half, 1)) || (first == 0 && AllIndices(half, 0));
}

void ImgDxtEncodeAlpha3(void* alphaBlock, const ArgbColor pixels[16]) {
    uint64_t bits = 0;
    // Rounds to the nearest of 16 levels: alpha 128 becomes 8, which decodes to 8 * 17 = 136. The
    // value is widened first because the last shift is 60.
    for (uint32_t i = 0; i < 16; ++i) bits |= uint64_t{(A(pixels[i]) * 15 + 128) / 255} << (4 * i);
    ImgDxtStore64(alphaBlock, bits);
}

// Replaces only the top byte, so any colour must already be in the pixels.
void ImgDxtDecodeAlpha3(ArgbColor pixels[16], const void* alphaBlock) {
    const uint64_t bits = ImgDxtLoad64(alphaBlock);
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | static_cast<uint32_t>(bits >> (4 * i) & 15) * 17 << 24;
}

void ImgDxtEncodeAlpha5(void* alphaBlock, const ArgbColor pixels[16]) {
    uint32_t minAll = 255, maxAll = 0, minNonZero = 255, maxBelow255 = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = A(pixels[i]);
        if (a < minAll) minAll = a;
        if (a > maxAll) maxAll = a;
        if (a > 0 && a < minNonZero) minNonZero = a;
        if (a < 255 && a > maxBelow255) maxBelow255 = a;
    }
    uint32_t a0, a1;
    uint64_t bits = 0;
    // Compares the step of each mode, a seventh of the full range against a fifth of the range
    // without 0 and 255, multiplied out to avoid fractions. Alphas from 40 to 110 give 350 <= 490
    // and take eight values; 0, 100, 120 and 255 give 1275 > 140 and take six. The first condition
    // also ensures a0 > a1, so range is not zero.
    if (maxBelow255 > minNonZero && 5 * (maxAll - minAll) <= 7 * (maxBelow255 - minNonZero)) {
        a0 = maxAll;
        a1 = minAll;
        const uint32_t range = a0 - a1;
        for (uint32_t i = 0; i < 16; ++i) {
            // Adding range / 14, half a step, rounds to the nearest position. With endpoints 110
            // and 40, alpha 64 gives (24 + 5) * 7 / 70 = 2, index 6, which decodes to 60. The
            // maximum gives 7.5 at most, so p stays below 8.
            const uint32_t p = ((A(pixels[i]) - minAll + range / 14) * 7) / range;
            ED_ASSERT(p < 8);
            bits |= uint64_t{kEightIndex[p]} << (3 * i);
        }
    } else {
        // Keeps a0 < a1, which selects six-value mode and makes range at least 1. A uniform alpha
        // of 100 becomes 100 and 101 with every index 0, so it is exact; pixels of only 0 and 255
        // get 254 and 255.
        a0 = minNonZero < 254 ? minNonZero : 254;
        a1 = maxBelow255 > a0 + 1 ? maxBelow255 : a0 + 1;
        const uint32_t range = a1 - a0;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = A(pixels[i]);
            uint32_t index;
            if (a == 0) {
                index = 6;
            } else if (a == 255) {
                index = 7;
            } else {
                const uint32_t p = ((a - a0 + range / 10) * 5) / range;
                ED_ASSERT(p < 6);
                index = kSixIndex[p];
            }
            bits |= uint64_t{index} << (3 * i);
        }
    }
    ImgDxtStore64(alphaBlock, a0 | a1 << 8 | bits << 16);
}

void ImgDxtDecodeAlpha5(ArgbColor pixels[16], const void* alphaBlock) {
    const uint64_t half = ImgDxtLoad64(alphaBlock);
    uint32_t table[8];
    ImgDxtAlphaTable(half & 0xFF, half >> 8 & 0xFF, table);
    const uint64_t bits = half >> 16;
    for (uint32_t i = 0; i < 16; ++i) pixels[i] = (pixels[i] & 0xFFFFFF) | table[bits >> (3 * i) & 7] << 24;
}

// Reports the block's length in 32-bit words: 2 for Dxt1 and DxtA, 4 for the other formats of
// ImgDxtCodes. The pixels serve as scratch space and may come back changed.
void ImgDxtEncodeBlock(void* block, uint32_t* words, ArgbColor pixels[16], DxtAlphaType alphaType,
                       DxtMode mode) {
    uint8_t* out = static_cast<uint8_t*>(block);
    *words = 0;
    // Replaces the incoming alpha with the largest colour channel, which the alpha half then
    // stores as brightness.
    if (mode == DxtModeBrightness)
        for (uint32_t i = 0; i < 16; ++i) {
            const ArgbColor p = pixels[i];
            uint32_t a = R(p) > G(p) ? R(p) : G(p);
            if (B(p) > a) a = B(p);
            pixels[i] = (p & 0xFFFFFF) | a << 24;
        }
    if (alphaType == DxtAlphaExplicit) {
        ImgDxtEncodeAlpha3(out, pixels);
        *words = 2;
    } else if (alphaType == DxtAlphaInterpolated) {
        ImgDxtEncodeAlpha5(out, pixels);
        *words = 2;
    }
    if (mode == DxtModeAlphaOnly) return;

    if (mode == DxtModePremultiplied || mode == DxtModeBrightness) {
        // Prepare the colour with the alpha the decoder will see.
        if (alphaType == DxtAlphaExplicit) ImgDxtDecodeAlpha3(pixels, out);
        if (alphaType == DxtAlphaInterpolated) ImgDxtDecodeAlpha5(pixels, out);
        for (uint32_t i = 0; i < 16; ++i) {
            const ArgbColor p = pixels[i];
            const uint32_t a = A(p);
            if (mode == DxtModePremultiplied) {
                pixels[i] = Argb(a, (R(p) * a + 128) / 255, (G(p) * a + 128) / 255, (B(p) * a + 128) / 255);
            } else {
                // Divides by the stored brightness so the decoder's multiplication restores the
                // channel: 100 at brightness 200 is kept as 128, and 128 * 200 / 255 comes back as
                // 100. Zero brightness must become black here, as it cannot be a divisor.
                pixels[i] = a == 0 ? 0 : Argb(a, Unpremultiply(R(p), a), Unpremultiply(G(p), a), Unpremultiply(B(p), a));
            }
        }
    }

    uint32_t endpoints[2], indices;
    EncodeColor(endpoints, &indices, pixels, alphaType == DxtAlphaOneBit ? 128 : 0);
    // words is still 0 or 2 at this point, so the colour half lands at byte 0 or right behind the
    // 8 alpha bytes.
    ImgDxtStore32(out + 4 * *words, endpoints[0] | endpoints[1] << 16);
    ImgDxtStore32(out + 4 * *words + 4, indices);
    *words += 2;
}

// Reads 8 bytes for one-bit alpha and for alpha-only mode, 16 otherwise.
void ImgDxtDecodeBlock(ArgbColor pixels[16], const void* block, DxtAlphaType alphaType, DxtMode mode) {
    ED_ASSERT_MSG(alphaType >= DxtAlphaOneBit && alphaType <= DxtAlphaInterpolated, "alpha type");
    const uint8_t* in = static_cast<const uint8_t*>(block);
    // Alpha first (types 2 and 3), colour after it.
    ArgbColor table[4] = {0, 0, 0, 0};
    uint32_t indices = 0;
    // In alpha-only mode the colour half is not touched: zero indices pick the black entry 0 for
    // all pixels.
    if (mode != DxtModeAlphaOnly) {
        const uint8_t* colour = alphaType == DxtAlphaOneBit ? in : in + 8;
        const uint32_t c0 = ImgDxtLoad16(colour), c1 = ImgDxtLoad16(colour + 2);
        ImgDxtColorTable(c0, c1, table);
        indices = ImgDxtLoad32(colour + 4);
        if (alphaType == DxtAlphaOneBit) {
            if (c0 <= c1) table[3] &= 0xFFFFFF;  // transparent, keeping the midpoint colour
        } else {
            for (ArgbColor& e : table) e &= 0xFFFFFF;
        }
    } else if (alphaType == DxtAlphaOneBit) {
        table[0] = 0xFF000000u;
    }
    for (uint32_t i = 0; i < 16; ++i) pixels[i] = table[indices >> (2 * i) & 3];
    if (alphaType == DxtAlphaExplicit) ImgDxtDecodeAlpha3(pixels, in);
    if (alphaType == DxtAlphaInterpolated) ImgDxtDecodeAlpha5(pixels, in);

    if (mode == DxtModePremultiplied) {
        for (uint32_t i = 0; i < 16; ++i) {
            const ArgbColor p = pixels[i];
            const uint32_t a = A(p);
            // Where alpha is 0 the division is impossible, so the colour stays as stored.
            if (a > 0) pixels[i] = Argb(a, Unpremultiply(R(p), a), Unpremultiply(G(p), a), Unpremultiply(B(p), a));
        }
    } else if (mode == DxtModeBrightness) {
        for (uint32_t i = 0; i < 16; ++i) {
            const ArgbColor p = pixels[i];
            const uint32_t a = A(p);
            // The alpha was only a multiplier here and is used up, so the result is opaque.
            pixels[i] = Argb(255, (R(p) * a + 128) / 255, (G(p) * a + 128) / 255, (B(p) * a + 128) / 255);
        }
    }
}

namespace {

// A channel's place between its two nearest levels of `bits` bits, in twelfths.
struct Settle {
    uint32_t level;  // the level at or below the channel
    uint32_t f;      // 0..12 towards level + 1
};

Settle SettleChannel(uint32_t x, uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    // The small subtraction makes up for the levels spanning 0 to 255 and not 0 to 248 or 252. In
    // 5 bits, 255 gives (255 - 7) / 8 = 31 while 254 gives 30, so only 255 reaches the top level.
    const uint32_t t = bits == 5 ? (x - x / 32) / 8 : (x - x / 64) / 4;
    const uint32_t e = bits == 5 ? ImgWiden5(t) : ImgWiden6(t);
    // At the top level the channel is 255 exactly: there is no next level to read.
    if (t == top) return {t, 0};
    const uint32_t gap = (bits == 5 ? ImgWiden5(t + 1) : ImgWiden6(t + 1)) - e;
    return {t, (12 * x - 12 * e) / gap};
}

}  // namespace

// Aims each channel at a point about a third of the way from first to second, which table entry 2
// provides. A channel close to a level uses that level at both ends; otherwise its two levels are
// ordered so the nearer one comes first.
void ImgDxtSolidColor(uint32_t block[2], ArgbColor colour, bool allowThreeColour) {
    const Settle s[3] = {SettleChannel(R(colour), 5), SettleChannel(G(colour), 6), SettleChannel(B(colour), 5)};
    uint32_t first[3], second[3];
    uint32_t sum = 0, n = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t t = s[c].level, f = s[c].f;
        if (f < 2) {
            first[c] = t, second[c] = t;
        } else if (f < 6) {
            first[c] = t, second[c] = t + 1;
        } else if (f < 10) {
            first[c] = t + 1, second[c] = t;
        } else {
            first[c] = t + 1, second[c] = t + 1;
        }
        if (first[c] != second[c]) {
            // Measures the distance from first in twelfths, whichever way the pair runs. Channels
            // with equal ends are left out, since any index gives them the same value.
            sum += first[c] == t ? f : 12 - f;
            ++n;
        }
    }
    uint32_t u = first[0] << 11 | first[1] << 5 | first[2];
    uint32_t v = second[0] << 11 | second[1] << 5 | second[2];
    uint32_t avg = n ? (sum + n / 2) / n : 0;
    // Around 6 twelfths the midpoint of three-colour mode fits better than a third. Equal
    // endpoints also qualify, as their midpoint is the colour itself.
    const bool threeColour = allowThreeColour && (avg == 5 || avg == 6 || n == 0);
    // Four-colour mode needs different endpoints. For 0x1234 twice, v becomes 0x1235, the swap
    // below puts it first, and avg 12 selects index 1, the untouched 0x1234. At 0xFFFF adding 1
    // would overflow, so the other end is lowered and index 0 is used.
    if (n == 0 && !threeColour) {
        if (v == 0xFFFF) {
            u -= 1;
            avg = 12;
        } else {
            v += 1;
            avg = 0;
        }
    }
    // Puts the endpoints in the order the mode demands. Swapping reverses the direction of avg;
    // the three-colour midpoint is unaffected.
    if (threeColour ? u > v : u <= v) {
        const uint32_t t = u;
        u = v;
        v = t;
        avg = 12 - avg;
    }
    uint32_t index;
    if (threeColour)
        index = 2;
    else
        index = avg < 2 ? 0 : avg < 6 ? 2 : avg < 10 ? 3 : 1;
    block[0] = u | v << 16;
    // The multiplication repeats the 2-bit index for all 16 pixels.
    block[1] = index * 0x55555555u;
}

void ImgDxtSolidAlpha(uint32_t block[2], uint32_t alpha) {
    ED_ASSERT(alpha <= 255);
    // Equal endpoints with every index 0 reproduce any alpha exactly.
    block[0] = alpha | alpha << 8;
    block[1] = 0;
}

uint32_t ImgSampleAlpha(const void* data, ImgFormat format, const ImgSize* size, const float uv[2]) {
    ED_ASSERT(data && format == ImgFormatDxt5);
    ED_ASSERT(size->width != 0 && size->height != 0);
    ED_ASSERT(uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f);
    // Takes one texel without filtering: u = 1 hits the last column, and width 8 with u = 0.5
    // gives 3.5, so column 3.
    const uint32_t x = FloatToUIntFloor(static_cast<float>(size->width - 1) * uv[0]);
    const uint32_t y = FloatToUIntFloor(static_cast<float>(size->height - 1) * uv[1]);
    const uint32_t blocksPerRow = (size->width + 3) / 4;
    const uint8_t* block = static_cast<const uint8_t*>(data) + (size_t{y / 4} * blocksPerRow + x / 4) * 16;
    const uint64_t half = ImgDxtLoad64(block);
    const uint32_t a0 = half & 0xFF, a1 = half >> 8 & 0xFF;
    // Texel (5, 2) is column 1, row 2 of its block, number 9, so its index starts at bit 16 + 27 =
    // 43.
    const uint32_t k = static_cast<uint32_t>(half >> (16 + 3 * ((x & 3) + 4 * (y & 3)))) & 7;
    if (k == 0) return a0;
    if (k == 1) return a1;
    if (a0 > a1) return ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    if (k == 6) return 0;
    if (k == 7) return 255;
    // The sampler rounds with 3 where the block decoder uses 2.
    return ((6 - k) * a0 + (k - 1) * a1 + 3) / 5;
}
