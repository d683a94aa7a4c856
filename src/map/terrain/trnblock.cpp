/*
 * Unpacks 8-byte colour blocks to 5:6:5 texels, changes the texels and packs them again. Blending
 * and halving both end in the encoder, which ranks texels by one weighted key, takes the lowest
 * and highest as end colours and quantises the keys between them through a table built at compile
 * time. Where alpha leaves one layer alone visible, its block is copied instead, which spares it a
 * second encode. No state outlives a call.
 */
#include "map/terrain/trnblock.h"

#include <array>
#include <cstring>

namespace {
constexpr uint32_t kKeyRange = 440;  // blue + 5 green + 3 red stays below

// Multiplier and rounding offset that scale a key distance of g to levels 0..3.
struct LevelScale {
    std::array<uint16_t, kKeyRange> m, o;
};
// For a key range g, m is about 3 x 65536 / g and o about half a level, so (distance + o) x m >>
// 16 rounds to the nearest level. With g = 100, m = 1966 and o = 16: distance 50 gives 66 x 1966
// >> 16 = 1, distance 51 gives 2 and distance 100 gives 3.
constexpr LevelScale MakeScale() {
    LevelScale s{};
    // Range 0 has nothing to scale: read as signed 16 bits the offset is -32768, so levels come
    // out as -1 and the encoder clears them to 0.
    s.m[0] = 1;
    s.o[0] = 0x8000;
    for (uint32_t g = 1; g < kKeyRange; ++g) {
        const uint32_t m = 0x30000 / g;
        s.m[g] = static_cast<uint16_t>(m < 0xFFFF ? m : 0xFFFF);
        s.o[g] = static_cast<uint16_t>(0x8000 / s.m[g]);
    }
    return s;
}
constexpr LevelScale kScale = MakeScale();

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint64_t Load64(const uint8_t* p) { return Load32(p) | uint64_t{Load32(p + 4)} << 32; }
void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

TrnColor565 Unpack(uint16_t c) {
    return {static_cast<uint8_t>(c & 31), static_cast<uint8_t>(c >> 5 & 63), static_cast<uint8_t>(c >> 11)};
}
uint16_t Pack(TrnColor565 c) { return static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b); }
uint32_t Key(TrnColor565 c) { return c.b + 5u * c.g + 3u * c.r; }

// Adding 1 before the division rounds to the nearest step: 31 and 0 give 63 / 3 = 21, while 0 and
// 31 give 32 / 3 = 10.
uint8_t Third(uint32_t twice, uint32_t once) { return static_cast<uint8_t>((2 * twice + once + 1) / 3); }

bool AlphaAll(const uint8_t* alpha, uint8_t value) {
    for (uint32_t i = 0; i < 8; ++i)
        if (alpha[i] != value) return false;
    return true;
}

// Lays each of `count` DXT3 blocks over the colours of the first, by its alpha.
void Composite(const uint8_t* first, const uint8_t* const* further, uint32_t count, uint8_t out[8]) {
    TrnColor565 dst[16], src[16];
    TrnBlockDecode(first + 8, dst);
    for (uint32_t l = 0; l < count; ++l) {
        const uint8_t* layer = further[l];
        if (AlphaAll(layer, 0)) continue;
        TrnBlockDecode(layer + 8, src);
        const uint64_t alpha = Load64(layer);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t k = 0; k < 4; ++k) {
                // Alpha holds 16 bits a row, lowest nibble leftmost; x 17 spreads 0..15 over
                // 0..255. The blend is exact at both ends: 63 x 255 x 258 >> 16 is still 63.
                const uint32_t a = (alpha >> (16 * r + 4 * k) & 15) * 17, i = 4 * r + k;
                // 258 / 65536 stands in for 1 / 254 (one 16-bit high multiply).
                auto over = [a](uint32_t s, uint32_t d) { return static_cast<uint8_t>(((s * a + d * (255 - a)) * 258) >> 16); };
                dst[i] = {over(src[i].b, dst[i].b), over(src[i].g, dst[i].g), over(src[i].r, dst[i].r)};
            }
    }
    TrnBlockEncode(dst, out);
}
}  // namespace

void TrnBlockPalette(const uint8_t* colourBlock, TrnColor565 palette[4]) {
    const TrnColor565 a = Unpack(Load16(colourBlock)), b = Unpack(Load16(colourBlock + 2));
    palette[0] = a;
    palette[1] = b;
    palette[2] = {Third(a.b, b.b), Third(a.g, b.g), Third(a.r, b.r)};
    palette[3] = {Third(b.b, a.b), Third(b.g, a.g), Third(b.r, a.r)};
}

void TrnBlockDecode(const uint8_t* colourBlock, TrnColor565 texels[16]) {
    TrnColor565 palette[4];
    TrnBlockPalette(colourBlock, palette);
    const uint32_t indices = Load32(colourBlock + 4);
    for (uint32_t i = 0; i < 16; ++i) texels[i] = palette[indices >> (2 * i) & 3];
}

void TrnBlockEncode(const TrnColor565 texels[16], uint8_t out[8]) {
    // Keys tagged with the texel's column-major number: ties go to the lower (dark) or higher (bright) number.
    uint32_t keys[16], low = UINT32_MAX, high = 0;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t key = Key(texels[4 * r + k]), tagged = key * 16 + 4 * k + r;
            keys[4 * r + k] = key;
            low = tagged < low ? tagged : low;
            high = tagged > high ? tagged : high;
        }
    // The tag's low four bits give the texel back: number 9 is row 1, column 2, so texel 9 % 4 x 4
    // + 9 / 4 = 6.
    const uint32_t lowTexel = low % 16, highTexel = high % 16;
    const TrnColor565 dark = texels[(lowTexel % 4) * 4 + lowTexel / 4];
    const TrnColor565 bright = texels[(highTexel % 4) * 4 + highTexel / 4];
    uint32_t kmin = low / 16, g = high / 16 - kmin;
    // Colours within 5:6:5 reach at most 31 + 5 x 63 + 3 x 31 = 439, so only wider input gets
    // here; the table index stays in range and the block turns flat.
    if (kmin >= kKeyRange || g >= kKeyRange) kmin = g = 0;
    // Signed 16 x 16 high products: ranges of 1 .. 6 have a negative multiplier and
    // level 0 throughout; a negative level clears its row.
    const int32_t m = static_cast<int16_t>(kScale.m[g]);
    int32_t levels[16];
    for (uint32_t r = 0; r < 4; ++r) {
        bool negative = false;
        for (uint32_t k = 0; k < 4; ++k) {
            const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(keys[4 * r + k] - kmin + kScale.o[g]));
            levels[4 * r + k] = (d * m) >> 16;
            negative |= levels[4 * r + k] < 0;
        }
        if (negative)
            for (uint32_t k = 0; k < 4; ++k) levels[4 * r + k] = 0;
    }
    static constexpr uint32_t kIndexOfLevel[4] = {0, 2, 3, 1};
    uint16_t c0 = Pack(dark), c1 = Pack(bright);
    uint32_t flip = 0;
    // DXT1 reads colour0 <= colour1 as the three-colour form, so the larger goes first. Flipping
    // the low bit of each index swaps 0 with 1 and 2 with 3 to match. Equal 5:6:5 ends come with
    // range 0, where no index but 0 is used.
    if (c0 < c1) {
        const uint16_t t = c0;
        c0 = c1;
        c1 = t;
        flip = 0x55555555u;
    }
    uint32_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i) indices |= kIndexOfLevel[levels[i] & 3] << (2 * i);
    indices ^= flip;
    Store16(out, c0);
    Store16(out + 2, c1);
    memcpy(out + 4, &indices, 4);
}

void TrnBlockBlend(const uint8_t* layer0, const uint8_t* layer1, const uint8_t* layer2, uint8_t out[8]) {
    if (AlphaAll(layer2, 0xFF)) {
        memcpy(out, layer2 + 8, 8);
    } else if (AlphaAll(layer2, 0)) {
        if (AlphaAll(layer1, 0xFF)) {
            memcpy(out, layer1 + 8, 8);
        } else if (AlphaAll(layer1, 0)) {
            memcpy(out, layer0 + 8, 8);
        } else {
            Composite(layer0, &layer1, 1, out);
        }
    } else if (AlphaAll(layer1, 0xFF)) {
        // An opaque layer 1 hides the base, so it takes the base's place and layer 0 is not read.
        Composite(layer1, &layer2, 1, out);
    } else {
        const uint8_t* const over[2] = {layer1, layer2};
        Composite(layer0, over, 2, out);
    }
}

void TrnBlockHalve(const uint8_t* topLeft, uint32_t stride, uint8_t out[8]) {
    TrnColor565 result[16], texels[16];
    for (uint32_t q = 0; q < 4; ++q) {
        TrnBlockDecode(topLeft + 8 * ((q / 2) * stride + q % 2), texels);
        for (uint32_t i = 0; i < 2; ++i)
            for (uint32_t j = 0; j < 2; ++j) {
                uint32_t b = 0, g = 0, r = 0;
                for (uint32_t y = 2 * i; y < 2 * i + 2; ++y)
                    for (uint32_t x = 2 * j; x < 2 * j + 2; ++x) {
                        b += texels[4 * y + x].b;
                        g += texels[4 * y + x].g;
                        r += texels[4 * y + x].r;
                    }
                // Quadrant q = 3 with i = 0, j = 1 lands in texel 4 x 2 + 2 + 1 = 11. The shift
                // drops the remainder, so 1, 1, 1, 0 average to 0.
                result[4 * (2 * (q / 2) + i) + 2 * (q % 2) + j] = {static_cast<uint8_t>(b >> 2), static_cast<uint8_t>(g >> 2),
                                                                   static_cast<uint8_t>(r >> 2)};
            }
    }
    // Encoding comes after the last read, so out may be one of the four source blocks.
    TrnBlockEncode(result, out);
}
