#include "image/dxt/imgdxt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/geom/crc.h"
#include "image/blt/imgblt.h"
#include "support/fatal.h"

namespace {

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

struct Block16 {
    uint8_t bytes[16];
};

// A colour half written out by hand: c0, c1, index word.
Block16 ColourHalf(uint16_t c0, uint16_t c1, uint32_t indices, uint64_t alphaHalf = 0, bool withAlpha = false) {
    Block16 b{};
    uint8_t* colour = b.bytes;
    if (withAlpha) {
        std::memcpy(b.bytes, &alphaHalf, 8);
        colour += 8;
    }
    std::memcpy(colour, &c0, 2);
    std::memcpy(colour + 2, &c1, 2);
    std::memcpy(colour + 4, &indices, 4);
    return b;
}

uint32_t IndexOf(const Block16& b, uint32_t offset, uint32_t texel) {
    uint32_t word;
    std::memcpy(&word, b.bytes + offset + 4, 4);
    return word >> (2 * texel) & 3;
}

uint32_t C0(const Block16& b, uint32_t offset = 0) { return b.bytes[offset] | b.bytes[offset + 1] << 8; }
uint32_t C1(const Block16& b, uint32_t offset = 0) { return b.bytes[offset + 2] | b.bytes[offset + 3] << 8; }

// ---- decoding --------------------------------------------------------------------

TEST(ImgDxt, ColourTablesOfTheTwoModes) {
    struct Case {
        uint16_t c0, c1;
        ArgbColor e[4];
    } cases[] = {
        {0xFFFF, 0x0000, {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555}},
        // Three-colour: index 3 keeps the midpoint colour, transparent.
        {0x0000, 0xFFFF, {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0x00808080}},
        {0xF800, 0x001F, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        // Equal end points are three-colour mode.
        {0x8410, 0x8410, {0xFF848284, 0xFF848284, 0xFF848284, 0x00848284}},
    };
    for (const Case& c : cases) {
        const Block16 b = ColourHalf(c.c0, c.c1, 0xE4E4E4E4);  // indices 0, 1, 2, 3 per row
        ArgbColor px[16];
        ImgDxtDecodeBlock(px, b.bytes, DxtAlphaOneBit, DxtModePlain);
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(px[i], c.e[i % 4]) << std::hex << c.c0 << " " << i;
    }
}

TEST(ImgDxt, InterpolatedAlphaTables) {
    uint32_t t[8];
    ImgDxtAlphaTable(255, 0, t);
    EXPECT_EQ(std::vector<uint32_t>(t, t + 8), (std::vector<uint32_t>{255, 0, 219, 182, 146, 109, 73, 36}));
    ImgDxtAlphaTable(0, 255, t);
    EXPECT_EQ(std::vector<uint32_t>(t, t + 8), (std::vector<uint32_t>{0, 255, 51, 102, 153, 204, 0, 255}));
    // The block decoder reads the same table through the index field.
    uint64_t half = 255 | 0 << 8;
    for (uint64_t p = 0; p < 16; ++p) half |= (p % 8) << (16 + 3 * p);
    ArgbColor px[16] = {};
    ImgDxtDecodeAlpha5(px, &half);
    for (uint32_t p = 0; p < 16; ++p) {
        ImgDxtAlphaTable(255, 0, t);
        EXPECT_EQ(px[p], t[p % 8] << 24);
    }
}

TEST(ImgDxt, PremultipliedAndBrightnessDecoding) {
    // Green 15 and 18 in four-colour mode put green 64 in entry 2: (2 * 60 + 73 + 1) / 3.
    const uint16_t c0 = (1 << 11) | (15 << 5), c1 = 18 << 5;
    // Texel 0, index 2 and nibble 8 (alpha 136): 64 un-premultiplies to 120. Texel 1,
    // index 0 (green 60) and nibble 7 (alpha 119): 129. Texel 2, index 1 (green 73)
    // and nibble 4 (alpha 68): 273, clamped to 255. Texel 3, nibble 0: the stored
    // colour with alpha 0.
    const uint64_t nibbles = 0x8 | 0x7ull << 4 | 0x4ull << 8 | 0x0ull << 12;
    Block16 b = ColourHalf(c0, c1, 2u | 0u << 2 | 1u << 4 | 2u << 6, nibbles, true);
    ArgbColor px[16];
    ImgDxtDecodeBlock(px, b.bytes, DxtAlphaExplicit, DxtModePremultiplied);
    EXPECT_EQ(px[0] >> 8 & 0xFF, 120u);
    EXPECT_EQ(px[0] >> 24, 136u);
    EXPECT_EQ(px[1] >> 8 & 0xFF, (60u * 255 + 59) / 119);
    EXPECT_EQ(px[2] >> 8 & 0xFF, 255u);
    EXPECT_EQ(px[3], Argb(0, 5, 64, 0));

    // "DXTL": red 25 and 23 put red 200 in entry 2: (2 * 206 + 189 + 1) / 3. At
    // brightness 128 it gives 100; 255 keeps it; 0 gives black.
    const uint16_t r25 = 25 << 11, r23 = 23 << 11;
    for (auto [brightness, expected] : {std::pair{128u, 100u}, {255u, 200u}, {0u, 0u}}) {
        uint32_t solid[2];
        ImgDxtSolidAlpha(solid, brightness);
        uint64_t half;
        std::memcpy(&half, solid, 8);
        b = ColourHalf(r25, r23, 0xAAAAAAAA, half, true);
        ImgDxtDecodeBlock(px, b.bytes, DxtAlphaInterpolated, DxtModeBrightness);
        EXPECT_EQ(px[5], Argb(255, expected, 0, 0)) << brightness;
    }
}

TEST(ImgDxt, DecoderRefusesTheOpaqueType) {
    const Block16 b{};
    ArgbColor px[16];
    EXPECT_FATAL(ImgDxtDecodeBlock(px, b.bytes, DxtAlphaOpaque, DxtModePlain), "alpha type");
}

// ---- encoding --------------------------------------------------------------------

TEST(ImgDxt, AllTransparentBlock) {
    for (auto [colour, s] : {std::pair{Argb(0, 0x84, 0x82, 0x84), 0x8410u}, {Argb(5, 0, 0, 0), 0u}}) {
        ArgbColor px[16];
        for (ArgbColor& p : px) p = colour;
        Block16 b{};
        uint32_t words;
        ImgDxtEncodeBlock(b.bytes, &words, px, DxtAlphaOneBit, DxtModePlain);
        EXPECT_EQ(words, 2u);
        EXPECT_EQ(C0(b), s ? s - 1 : 0);
        EXPECT_EQ(C1(b), s ? s : 1);
        uint32_t indices;
        std::memcpy(&indices, b.bytes + 4, 4);
        EXPECT_EQ(indices, 0xFFFFFFFFu);
        ImgDxtDecodeBlock(px, b.bytes, DxtAlphaOneBit, DxtModePlain);
        for (ArgbColor p : px) EXPECT_EQ(p >> 24, 0u);
    }
}

TEST(ImgDxt, SixteenEqualColoursShareOneIndex) {
    const ArgbColor colours[] = {Argb(255, 0x84, 0x82, 0x84), Argb(255, 0xFF, 0xFF, 0xFF), Argb(255, 0, 0, 0),
                                 Argb(255, 0x12, 0x9A, 0x77), Argb(255, 0x40, 0x40, 0x40)};
    for (ArgbColor colour : colours) {
        ArgbColor px[16];
        for (ArgbColor& p : px) p = colour;
        Block16 b{};
        uint32_t words;
        ImgDxtEncodeBlock(b.bytes, &words, px, DxtAlphaOneBit, DxtModePlain);
        EXPECT_GT(C0(b), C1(b)) << std::hex << colour;  // all opaque: four-colour mode
        for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(IndexOf(b, 0, i), IndexOf(b, 0, 0));
        ImgDxtDecodeBlock(px, b.bytes, DxtAlphaOneBit, DxtModePlain);
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(px[0] >> shift & 0xFF, colour >> shift & 0xFF, 4) << std::hex << colour;
    }
    // A colour on exact 565 levels comes back exactly.
    for (ArgbColor colour : {Argb(255, 0x84, 0x82, 0x84), Argb(255, 0xFF, 0xFF, 0xFF), Argb(255, 0, 0, 0)}) {
        ArgbColor px[16];
        for (ArgbColor& p : px) p = colour;
        Block16 b{};
        uint32_t words;
        ImgDxtEncodeBlock(b.bytes, &words, px, DxtAlphaOneBit, DxtModePlain);
        ImgDxtDecodeBlock(px, b.bytes, DxtAlphaOneBit, DxtModePlain);
        EXPECT_EQ(px[7], colour);
    }
}

TEST(ImgDxt, OneTransparentTexelSelectsThreeColourMode) {
    std::mt19937 rng(7);
    ArgbColor px[16];
    for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | (rng() & 0xFFFFFF);
    px[9] = 0x7F123456;
    ArgbColor copy[16];
    std::memcpy(copy, px, sizeof px);
    Block16 b{};
    uint32_t words;
    ImgDxtEncodeBlock(b.bytes, &words, copy, DxtAlphaOneBit, DxtModePlain);
    EXPECT_LT(C0(b), C1(b));
    for (uint32_t i = 0; i < 16; ++i) {
        if (i == 9)
            EXPECT_EQ(IndexOf(b, 0, i), 3u);
        else
            EXPECT_LT(IndexOf(b, 0, i), 3u);
    }
}

TEST(ImgDxt, InterpolatedAlphaModes) {
    ArgbColor px[16];
    // Only 0 and 255: six-value mode, a0 = 254, a1 = 255, indices 6 and 7.
    for (uint32_t i = 0; i < 16; ++i) px[i] = i % 3 ? 0xFF000000u : 0;
    uint8_t half[8];
    ImgDxtEncodeAlpha5(half, px);
    EXPECT_EQ(half[0], 254);
    EXPECT_EQ(half[1], 255);
    uint64_t bits = 0;
    std::memcpy(&bits, half, 8);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(bits >> (16 + 3 * i) & 7, i % 3 ? 7u : 6u);

    // 10 and 200: eight-value mode, a0 = 200, a1 = 10, indices 0 and 1.
    for (uint32_t i = 0; i < 16; ++i) px[i] = (i % 2 ? 200u : 10u) << 24;
    ImgDxtEncodeAlpha5(half, px);
    EXPECT_EQ(half[0], 200);
    EXPECT_EQ(half[1], 10);
    std::memcpy(&bits, half, 8);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(bits >> (16 + 3 * i) & 7, i % 2 ? 0u : 1u);

    // Explicit alpha: (a * 15 + 128) / 255 per nibble, decoded times 17.
    for (uint32_t i = 0; i < 16; ++i) px[i] = (i * 16 + 5) << 24;
    ImgDxtEncodeAlpha3(half, px);
    ArgbColor out[16] = {};
    ImgDxtDecodeAlpha3(out, half);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], ((i * 16 + 5) * 15 + 128) / 255 * 17 << 24);
}

TEST(ImgDxt, BrightnessEncodingPreparesTheColour) {
    ArgbColor px[16];
    for (ArgbColor& p : px) p = Argb(7, 160, 80, 40);
    Block16 b{};
    uint32_t words;
    ImgDxtEncodeBlock(b.bytes, &words, px, DxtAlphaInterpolated, DxtModeBrightness);
    EXPECT_EQ(words, 4u);
    EXPECT_EQ(px[0], Argb(160, 255, 128, 64));
    ArgbColor out[16];
    ImgDxtDecodeBlock(out, b.bytes, DxtAlphaInterpolated, DxtModeBrightness);
    EXPECT_NEAR(out[0] >> 16 & 0xFF, 160, 2);
    EXPECT_NEAR(out[0] >> 8 & 0xFF, 80, 2);
    EXPECT_NEAR(out[0] & 0xFF, 40, 2);

    // The alpha-only mode writes two words and no colour.
    for (ArgbColor& p : px) p = Argb(99, 1, 2, 3);
    ImgDxtEncodeBlock(b.bytes, &words, px, DxtAlphaInterpolated, DxtModeAlphaOnly);
    EXPECT_EQ(words, 2u);
    ImgDxtDecodeBlock(out, b.bytes, DxtAlphaInterpolated, DxtModeAlphaOnly);
    EXPECT_EQ(out[3], Argb(99, 0, 0, 0));
}

TEST(ImgDxt, SolidColourBlocks) {
    // Exact 565 levels with three-colour mode allowed: c0 = c1, every index 2.
    for (uint32_t c : {0x8410u, 0x0000u, 0xFFFFu, 0x1234u}) {
        const uint32_t r = c >> 11, g = c >> 5 & 63, b = c & 31;
        const ArgbColor colour = Argb(255, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
        uint32_t block[2];
        ImgDxtSolidColor(block, colour, true);
        EXPECT_EQ(block[0], c | c << 16) << std::hex << c;
        EXPECT_EQ(block[1], 0xAAAAAAAAu);
        // Without three-colour mode the end points differ and the index picks the colour.
        ImgDxtSolidColor(block, colour, false);
        EXPECT_GT(block[0] & 0xFFFF, block[0] >> 16);
        ArgbColor px[16];
        ImgDxtDecodeBlock(px, block, DxtAlphaOneBit, DxtModePlain);
        EXPECT_EQ(px[0], colour);
    }
    // White sits on the top level of every channel, which has no level above it:
    // four-colour mode moves the other end point down instead.
    uint32_t white[2];
    ImgDxtSolidColor(white, 0xFFFFFFFF, false);
    EXPECT_EQ(white[0], 0xFFFEFFFFu);
    EXPECT_EQ(white[1], 0u);
    ImgDxtSolidColor(white, 0xFFFFFFFF, true);
    EXPECT_EQ(white[0], 0xFFFFFFFFu);
    EXPECT_EQ(white[1], 0xAAAAAAAAu);
    // Every grey and a spread of colours decode close to the asked colour, in both
    // modes; 255 in any channel included.
    for (uint32_t v = 0; v < 256; ++v) {
        for (ArgbColor colour : {Argb(0, v, v, v), Argb(0, 255 - v, v, 255), Argb(0, v, 255, v / 3)}) {
            for (bool three : {false, true}) {
                uint32_t block[2];
                ImgDxtSolidColor(block, colour, three);
                const bool fourColour = (block[0] & 0xFFFF) > block[0] >> 16;
                EXPECT_TRUE(three || fourColour);
                ArgbColor px[16];
                ImgDxtDecodeBlock(px, block, DxtAlphaOneBit, DxtModePlain);
                EXPECT_EQ(px[0] >> 24, 255u);
                for (uint32_t shift = 0; shift < 24; shift += 8)
                    EXPECT_NEAR(px[0] >> shift & 0xFF, colour >> shift & 0xFF, 3) << std::hex << colour << three;
            }
        }
    }
}

TEST(ImgDxt, SolidAlphaBlocks) {
    uint32_t block[2];
    ImgDxtSolidAlpha(block, 77);
    EXPECT_EQ(block[0], 77u | 77u << 8);
    EXPECT_EQ(block[1], 0u);
    EXPECT_FATAL(ImgDxtSolidAlpha(block, 256), "");
}

TEST(ImgDxt, SampledAlpha) {
    // A 5 x 8 "DXT5" level: 2 x 2 blocks; each block's texel p has index p % 8.
    std::vector<uint8_t> level(4 * 16);
    const uint8_t ends[4][2] = {{10, 200}, {200, 10}, {255, 0}, {41, 60}};
    for (uint32_t b = 0; b < 4; ++b) {
        uint64_t half = ends[b][0] | ends[b][1] << 8;
        for (uint64_t p = 0; p < 16; ++p) half |= (p % 8) << (16 + 3 * p);
        std::memcpy(&level[b * 16], &half, 8);
    }
    const ImgSize size{5, 8};
    // Texel (x, y), reached through the middle of its cell.
    auto texel = [&](float x, float y) {
        const float uv[2] = {x / 4, (y + 0.5f) / 7};
        return ImgSampleAlpha(level.data(), ImgFormatDxt5, &size, uv);
    };
    EXPECT_EQ(texel(0, 0), 10u);    // index 0: a0
    EXPECT_EQ(texel(1, 0), 200u);   // index 1: a1
    EXPECT_EQ(texel(2, 1), 0u);     // six-value index 6
    EXPECT_EQ(texel(3, 1), 255u);   // six-value index 7
    EXPECT_EQ(texel(4, 1), (4u * 200 + 3 * 10 + 3) / 7);  // eight-value index 4
    EXPECT_EQ(texel(0, 4), 255u);   // y >= 4 reads the second block row
    // u = v = 1 reads texel (4, 7): block 3, p 12, index 4; the sampler adds 3
    // before dividing by 5 where the block decoder adds 2.
    const float corner[2] = {1, 1};
    EXPECT_EQ(ImgSampleAlpha(level.data(), ImgFormatDxt5, &size, corner), (2u * 41 + 3 * 60 + 3) / 5);
    EXPECT_EQ((2u * 41 + 3 * 60 + 3) / 5, 53u);
    ArgbColor decoded[16];
    ImgDxtDecodeAlpha5(decoded, &level[3 * 16]);
    EXPECT_EQ(decoded[12] >> 24, 52u);

    const float bad[2] = {1.5f, 0};
    EXPECT_FATAL(ImgSampleAlpha(level.data(), ImgFormatDxt5, &size, bad), "");
    const float ok[2] = {0, 0};
    EXPECT_FATAL(ImgSampleAlpha(level.data(), ImgFormatDxt3, &size, ok), "");
    const ImgSize empty{0, 4};
    EXPECT_FATAL(ImgSampleAlpha(level.data(), ImgFormatDxt5, &empty, ok), "");
}

// ---- whole images ----------------------------------------------------------------

std::vector<ArgbColor> TestImage(uint32_t w, uint32_t h) {
    std::vector<ArgbColor> img(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t r = (x * 255) / (w - 1);
            const uint32_t g = (y * 255) / (h - 1);
            const uint32_t b = ((x ^ y) * 37 + x * y) & 0xFF;
            const uint32_t a = ((x / 8 + y / 8) % 3 == 0) ? 0 : ((x * 7 + y * 13) & 0xFF);
            img[size_t{y} * w + x] = Argb(a, r, g, b);
        }
    return img;
}

std::vector<uint8_t> Convert(ImgFormat target, ImgFormat source, const void* pixels, uint32_t w, uint32_t h,
                             uint32_t bytes) {
    std::vector<uint8_t> out(bytes);
    void* dst[1] = {out.data()};
    const void* src[1] = {pixels};
    const ImgSize size{w, h};
    ImgBltImage(dst, nullptr, target, nullptr, src, nullptr, source, nullptr, &size, 1, 0, nullptr);
    return out;
}

// The encoder is deterministic to the bit: these sums pin every end point and index
// it chooses for a varied 64 x 64 image.
TEST(ImgDxt, GoldenEncodings) {
    const std::vector<ArgbColor> img = TestImage(64, 64);
    struct Case {
        ImgFormat format;
        uint32_t bytes;
        uint32_t crc;
    } cases[] = {
        {ImgFormatDxt1, 2048, 0x3656be19u},
        {ImgFormatDxt3, 4096, 0x1032e937u},
        {ImgFormatDxt5, 4096, 0x3660f6ffu},
        {ImgFormatDxtL, 4096, 0xa6ce9ebau},
        {ImgFormatDxtN, 4096, 0x6a214e6fu},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> blocks = Convert(c.format, ImgFormatArgb8888, img.data(), 64, 64, c.bytes);
        EXPECT_EQ(CrcCalc(0, blocks.data(), c.bytes), c.crc) << c.format << std::hex << " 0x"
                                                              << CrcCalc(0, blocks.data(), c.bytes);
    }
}

// Encoding then decoding stays close to the original for every block format.
TEST(ImgDxt, RoundTripsStayClose) {
    const std::vector<ArgbColor> img = TestImage(64, 64);
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt2, ImgFormatDxt3, ImgFormatDxt4, ImgFormatDxt5, ImgFormatDxtA,
                        ImgFormatDxtL, ImgFormatDxtN}) {
        const uint32_t bytes = f == ImgFormatDxt1 || f == ImgFormatDxtA ? 2048 : 4096;
        const std::vector<uint8_t> blocks = Convert(f, ImgFormatArgb8888, img.data(), 64, 64, bytes);
        const std::vector<uint8_t> back = Convert(ImgFormatArgb8888, f, blocks.data(), 64, 64, 64 * 64 * 4);
        uint64_t colourError = 0, alphaError = 0;
        uint32_t counted = 0;
        for (uint32_t i = 0; i < 64 * 64; ++i) {
            ArgbColor got;
            std::memcpy(&got, &back[i * 4], 4);
            const ArgbColor want = img[i];
            const uint32_t wa = want >> 24, ga = got >> 24;
            if (f == ImgFormatDxt1)
                EXPECT_EQ(ga, wa >= 128 ? 255u : 0u);
            else if (f == ImgFormatDxt2 || f == ImgFormatDxt3 || f == ImgFormatDxt4 || f == ImgFormatDxt5 ||
                     f == ImgFormatDxtA)
                alphaError += ga > wa ? ga - wa : wa - ga;
            // Colours that the format keeps: opaque enough to survive premultiplying.
            const bool colourKept = f == ImgFormatDxtA   ? false
                                    : f == ImgFormatDxt1 ? wa >= 128
                                    : f == ImgFormatDxtL || f == ImgFormatDxtN ? true
                                                                               : wa >= 128 || f == ImgFormatDxt3 ||
                                                                                     f == ImgFormatDxt5;
            if (!colourKept) continue;
            ++counted;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                if (f == ImgFormatDxtL || f == ImgFormatDxtN) continue;
                const uint32_t w = want >> shift & 0xFF, g = got >> shift & 0xFF;
                colourError += w > g ? w - g : g - w;
            }
        }
        EXPECT_LT(alphaError, 64u * 64 * 3) << f;
        // Premultiplying the noisy alpha of this image costs the premultiplied formats more.
        const bool premultiplied = f == ImgFormatDxt2 || f == ImgFormatDxt4;
        if (counted && f != ImgFormatDxtL && f != ImgFormatDxtN) {
            EXPECT_LT(colourError / counted, premultiplied ? 60u : 30u) << f;
        }
    }
}

// A smooth block under one alpha comes back within a few levels; premultiplied colour
// loses a quarter more, its 565 levels being stretched by 255 / alpha on decoding.
TEST(ImgDxt, SmoothBlocksRoundTripTightly) {
    for (ImgFormat f : {ImgFormatDxt2, ImgFormatDxt3, ImgFormatDxt4, ImgFormatDxt5}) {
        ArgbColor px[16], in[16];
        for (uint32_t i = 0; i < 16; ++i) in[i] = px[i] = Argb(200, 100 + i, 60 + i, 30 + i);
        Block16 b{};
        uint32_t words;
        const DxtCodes codes = ImgDxtCodes(f);
        ImgDxtEncodeBlock(b.bytes, &words, px, codes.alphaType, codes.mode);
        ImgDxtDecodeBlock(px, b.bytes, codes.alphaType, codes.mode);
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(px[i] >> shift & 0xFF, in[i] >> shift & 0xFF, codes.mode ? 11 : 8) << f << " texel " << i;
    }
}

// Seeded random blocks: every pattern decodes, and every decoded block re-encodes
// without a fatal check in every code pair.
TEST(ImgDxt, RandomBlocksSurviveTheCodec) {
    std::mt19937 rng(51);
    const DxtCodes codes[] = {{DxtAlphaOneBit, DxtModePlain},         {DxtAlphaExplicit, DxtModePremultiplied},
                              {DxtAlphaExplicit, DxtModePlain},       {DxtAlphaInterpolated, DxtModePremultiplied},
                              {DxtAlphaInterpolated, DxtModePlain},   {DxtAlphaInterpolated, DxtModeAlphaOnly},
                              {DxtAlphaInterpolated, DxtModeBrightness}, {DxtAlphaOpaque, DxtModePremultiplied}};
    for (uint32_t round = 0; round < 2000; ++round) {
        Block16 b;
        for (uint8_t& byte : b.bytes) byte = static_cast<uint8_t>(rng());
        const DxtCodes c = codes[round % 8];
        ArgbColor px[16];
        if (c.alphaType == DxtAlphaOpaque) {
            for (ArgbColor& p : px) p = rng();
        } else {
            ImgDxtDecodeBlock(px, b.bytes, c.alphaType, c.mode);
        }
        Block16 out{};
        uint32_t words;
        ImgDxtEncodeBlock(out.bytes, &words, px, c.alphaType, c.mode);
        EXPECT_EQ(words, c.mode == DxtModeAlphaOnly || c.alphaType <= DxtAlphaOneBit ? 2u : 4u);
        // Without transparency every block is four-colour (or one repeated end point).
        if (c.alphaType == DxtAlphaOpaque) {
            EXPECT_GE(C0(out), C1(out));
        }
    }
}

}  // namespace
