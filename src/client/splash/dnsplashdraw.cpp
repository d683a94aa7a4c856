/*
 * Computes splash pixels and bar values without touching a window or any shared state. Callers
 * keep the time: they turn elapsed milliseconds into a bar value or glint position and call again
 * for the next frame. The glint changes the caller's bitmap in place; block decoding fills the
 * caller's texels.
 */
#include "client/splash/dnsplashdraw.h"

#include <algorithm>
#include <cstdlib>

uint32_t DnCreepValue(uint32_t time) {
    int64_t t = time;
    if (t * 4096 / 4000 == 0) return 0;
    int64_t w = 4000;
    uint32_t value = 0;
    for (int i = 0; i < 4096; ++i) {
        // The time left runs down by w / 4096 per step while w grows, so later steps cost more.
        // Below w = 4096 a step costs nothing: time 1 passes 32 free steps and returns 33.
        t -= w / 4096;
        w += w / 1024;
        ++value;
        if (t * 4096 / w == 0) break;
    }
    return value;
}

void DnDrawGlint(uint8_t* pixels, uint32_t stride, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t v, uint32_t peak, uint32_t low, uint32_t high) {
    // Per channel in bitmap order (blue, green, red): the gradient and the range.
    int32_t gradient[3][64];
    int32_t lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        const int32_t p = int32_t((peak >> (8 * c)) & 0xFF), h = int32_t((high >> (8 * c)) & 0xFF);
        lo[c] = int32_t((low >> (8 * c)) & 0xFF);
        hi[c] = h;
        for (int k = 0; k < 64; ++k) gradient[c][k] = k * (p - h) / 63;
    }
    const int64_t vv = v;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
            const int64_t s = int64_t(x - left) + (y - top);
            if (!(vv - 128 < s && s < vv)) continue;
            // The stride counts pixels, not bytes, and nothing is clipped here, so the rectangle
            // must lie inside the bitmap.
            uint8_t* px = pixels + (size_t(y) * stride + size_t(x)) * 3;
            bool inside = true;
            for (int c = 0; c < 3; ++c) inside = inside && px[c] >= lo[c] && px[c] <= hi[c];
            if (!inside) continue;
            // k is 63 on the middle diagonal and 0 at the band's edges; with peak 224 and high 106
            // the middle gains 118.
            const int64_t k = 63 - std::min<int64_t>(std::llabs(s + 64 - vv), 63);
            for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::clamp(px[c] + gradient[c][k], 0, 255));
        }
}

void DnDecodeDxt1Block(const uint8_t block[8], uint8_t texels[16][4]) {
    const uint32_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    uint8_t colours[4][4];
    auto widen = [](uint32_t c, uint8_t out[4]) {
        const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        // Repeating the top bits in the low ones makes 31 widen to 255 instead of 248.
        out[0] = uint8_t((r << 3) | (r >> 2));
        out[1] = uint8_t((g << 2) | (g >> 4));
        out[2] = uint8_t((b << 3) | (b >> 2));
        out[3] = 255;
    };
    widen(c0, colours[0]);
    widen(c1, colours[1]);
    for (int i = 0; i < 3; ++i) {
        const uint32_t a = colours[0][i], b = colours[1][i];
        // The order of the two colours picks the mode: c0 > c1 gives two blends, otherwise one
        // blend and a transparent entry.
        if (c0 > c1) {
            colours[2][i] = uint8_t((2 * a + b + 1) / 3);
            colours[3][i] = uint8_t((a + 2 * b + 1) / 3);
        } else {
            colours[2][i] = uint8_t((a + b + 1) / 2);
            colours[3][i] = 0;
        }
    }
    colours[2][3] = 255;
    colours[3][3] = c0 > c1 ? 255 : 0;
    const uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t(block[7]) << 24);
    for (int t = 0; t < 16; ++t) {
        const uint32_t index = (indices >> (2 * t)) & 3;
        for (int i = 0; i < 4; ++i) texels[t][i] = colours[index][i];
    }
}
