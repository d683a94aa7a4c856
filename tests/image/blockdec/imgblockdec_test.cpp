#include "image/blockdec/imgblockdec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/blt/imgblt.h"
#include "image/dxt/imgdxt.h"

namespace {

constexpr ImgFormat kBlockFormats[] = {ImgFormatDxt1, ImgFormatDxt2, ImgFormatDxt3, ImgFormatDxt4,
                                       ImgFormatDxt5, ImgFormatDxtA, ImgFormatDxtL, ImgFormatDxtN};

uint32_t BlockBytes(ImgFormat f) { return f == ImgFormatDxt1 || f == ImgFormatDxtA ? 8 : 16; }

void Convert(ImgFormat target, ImgFormat source, void* dst, uint32_t dstPitch, const void* src, uint32_t srcPitch,
         ImgSize size) {
    const ImgBlitter* b = ImgBltRegistryGet().Find({target, source, 0});
    ASSERT_NE(b, nullptr);
    b->Convert(dst, nullptr, nullptr, dstPitch, src, nullptr, srcPitch, &size);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// A level whose size is not a multiple of 4 writes only its visible pixels, each
// the block's pixel at that place; the bytes beyond each row stay.
TEST(ImgBlockDec, LevelsWriteOnlyVisiblePixels) {
    const ImgSize sizes[] = {{1, 2}, {6, 5}, {1, 1}, {8, 4}};
    for (ImgFormat f : kBlockFormats) {
        for (ImgSize size : sizes) {
            const uint32_t bw = (size.width + 3) / 4, bh = (size.height + 3) / 4;
            const uint32_t srcPitch = bw * BlockBytes(f);
            const std::vector<uint8_t> blocks = RandomBytes(size_t{srcPitch} * bh, f * 100 + size.width);
            const uint32_t dstPitch = 4 * (bw * 4 + 1);  // wider than the level
            std::vector<uint32_t> canvas(dstPitch / 4 * bh * 4, 0xDEADBEEF);
            Convert(ImgFormatArgb8888, f, canvas.data(), dstPitch, blocks.data(), srcPitch, size);
            for (uint32_t y = 0; y < bh * 4; ++y)
                for (uint32_t x = 0; x < dstPitch / 4; ++x) {
                    const uint32_t got = canvas[y * (dstPitch / 4) + x];
                    if (x >= size.width || y >= size.height) {
                        EXPECT_EQ(got, 0xDEADBEEFu) << f << " " << x << "," << y;
                        continue;
                    }
                    ArgbColor px[16];
                    ImgBlockDecodePixels(f, px, &blocks[(y / 4) * srcPitch + (x / 4) * BlockBytes(f)]);
                    EXPECT_EQ(got, px[(y % 4) * 4 + x % 4]) << f << " " << x << "," << y;
                }
        }
    }
}

TEST(ImgBlockDec, FormatsOfTheEngine) {
    // "DXTA": white with the interpolated alpha.
    uint8_t dxta[8] = {200, 10, 0, 0, 0, 0, 0, 0};
    dxta[2] = 1;  // texel 0 index 1
    ArgbColor px[16];
    ImgBlockDecodePixels(ImgFormatDxtA, px, dxta);
    EXPECT_EQ(px[0], 0x0AFFFFFFu);
    EXPECT_EQ(px[1], 0xC8FFFFFFu);

    // "DXTN": red from the interpolated half, green and blue from the colour half.
    uint8_t dxtn[16] = {0x30, 0x30, 0, 0, 0, 0, 0, 0};
    const uint16_t c0 = 0xF800 | (16 << 5) | 8;  // red field full: it must be ignored
    std::memcpy(dxtn + 8, &c0, 2);
    std::memcpy(dxtn + 10, &c0, 2);
    ImgBlockDecodePixels(ImgFormatDxtN, px, dxtn);
    EXPECT_EQ(px[5], 0xFF304142u);

    // c0 = c1 is three-colour mode: "DXT1" makes index 3 transparent, "DXT3" gives
    // it the midpoint colour with its explicit alpha.
    uint8_t dxt1[8] = {0x10, 0x84, 0x10, 0x84, 0xFF, 0xFF, 0xFF, 0xFF};
    ImgBlockDecodePixels(ImgFormatDxt1, px, dxt1);
    EXPECT_EQ(px[3], 0x00848284u);
    uint8_t dxt3[16];
    std::memset(dxt3, 0x77, 8);
    std::memcpy(dxt3 + 8, dxt1, 8);
    ImgBlockDecodePixels(ImgFormatDxt3, px, dxt3);
    EXPECT_EQ(px[3], 0x77848284u);
}

// Each direct pair gives exactly the pixels of decoding into "ARGB 8888" and then
// narrowing by the pixel converters.
TEST(ImgBlockDec, DirectPairsEqualDecodingThenNarrowing) {
    struct Pair {
        ImgFormat target, source;
        uint32_t bytesPerPixel;
    } pairs[] = {
        {ImgFormatRgb565, ImgFormatDxt1, 2},   {ImgFormatL8, ImgFormatDxt1, 1},
        {ImgFormatA8, ImgFormatDxt1, 1},       {ImgFormatArgb1555, ImgFormatDxt1, 2},
        {ImgFormatArgb4444, ImgFormatDxt2, 2}, {ImgFormatArgb4444, ImgFormatDxt3, 2},
        {ImgFormatArgb4444, ImgFormatDxt4, 2}, {ImgFormatArgb4444, ImgFormatDxt5, 2},
        {ImgFormatRgb565, ImgFormatDxtL, 2},   {ImgFormatArgb4444, ImgFormatDxtA, 2},
    };
    const ImgSize size{14, 11};
    for (const Pair& p : pairs) {
        const uint32_t srcPitch = 4 * BlockBytes(p.source);
        const std::vector<uint8_t> blocks = RandomBytes(srcPitch * 3, p.target * 31 + p.source);
        std::vector<uint8_t> direct(size_t{size.width} * size.height * p.bytesPerPixel);
        Convert(p.target, p.source, direct.data(), size.width * p.bytesPerPixel, blocks.data(), srcPitch, size);
        std::vector<uint32_t> argb(size_t{size.width} * size.height);
        Convert(ImgFormatArgb8888, p.source, argb.data(), size.width * 4, blocks.data(), srcPitch, size);
        std::vector<uint8_t> narrowed(direct.size());
        Convert(p.target, ImgFormatArgb8888, narrowed.data(), size.width * p.bytesPerPixel, argb.data(), size.width * 4,
            size);
        EXPECT_EQ(direct, narrowed) << p.target << " <- " << p.source;
    }
}

}  // namespace
