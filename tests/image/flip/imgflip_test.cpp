#include "image/flip/imgflip.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/support/imgtestlevels.h"

namespace {

struct Dir {
    uint32_t x, y;
};
constexpr Dir kDirs[] = {{1, 0}, {0, 1}, {1, 1}};

void Flip(TestLevels& img, uint32_t levels, Dir d) {
    const ImgFlipRequest rq{img.size.width, img.size.height, levels, d.x, d.y};
    ImgFlipImage(img.Levels(), img.format, &rq);
}

// Every block kind and pixel size, flipped once, decodes to the mirrored picture on
// every level handled without re-encoding, and flipped again is bit for bit the start.
TEST(ImgFlip, BlockWiseFlipsMirrorAndRestore) {
    const ImgFormat formats[] = {ImgFormatDxt1, ImgFormatDxt3, ImgFormatDxt5, ImgFormatDxtA, ImgFormatDxtL,
                                 ImgFormatArgb8888, ImgFormatRgb888, ImgFormatRgb565, ImgFormatA8};
    for (ImgFormat f : formats) {
        for (Dir d : kDirs) {
            SCOPED_TRACE(testing::Message() << "format " << f << " dir " << d.x << d.y);
            const ImgSize size{64, 32};
            const uint32_t count = ImgCalcMipCount(&size);
            TestLevels img(f, size, count, f * 7 + d.x + 2 * d.y);
            const TestLevels start = img;
            Flip(img, count, d);
            for (uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(img.Decode(i), Mirrored(start.Decode(i), img.LevelSize(i), d.x, d.y)) << "level " << i;
            Flip(img, count, d);
            EXPECT_EQ(img.data, start.data);
        }
    }
}

TEST(ImgFlip, Dxt1Of256FlippedTwiceIsIdentical) {
    const ImgSize size{256, 256};
    TestLevels img(ImgFormatDxt1, size, 9, 5);
    const TestLevels start = img;
    Flip(img, 9, {1, 0});
    // The 1 x 1 level has nothing to mirror; the 2 x 2 level swaps its two columns.
    EXPECT_EQ(img.data[8], start.data[8]);
    EXPECT_EQ(img.Decode(7), Mirrored(start.Decode(7), {2, 2}, true, false));
    Flip(img, 9, {1, 0});
    EXPECT_EQ(img.data, start.data);
}

TEST(ImgFlip, OddHeightPointReflectionReversesTheMiddleRow) {
    TestLevels img(ImgFormatArgb8888, {5, 3}, 1, 9);
    const auto start = img.Decode(0);
    Flip(img, 1, {1, 1});
    const auto out = img.Decode(0);
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(out[5 + x], start[5 + 4 - x]);
    EXPECT_EQ(out, Mirrored(start, {5, 3}, true, true));
}

// Level i of `start` decoded, mirrored and encoded again.
std::vector<uint8_t> ThroughArgb(const TestLevels& start, uint32_t i, Dir d) {
    const ImgSize s = start.LevelSize(i);
    std::vector<uint32_t> pixels = Mirrored(start.Decode(i), s, d.x, d.y);
    std::vector<uint8_t> out(start.data[i].size());
    void* dst[1] = {out.data()};
    const void* src[1] = {pixels.data()};
    ImgBltImage(dst, nullptr, start.format, nullptr, src, nullptr, ImgFormatArgb8888, nullptr, &s, 1, 0, nullptr);
    return out;
}

// 16 x 4 top-bottom: level 0 block-wise (bit-exact mirror); 8 x 2 and smaller through
// "ARGB 8888", i.e. decoded, mirrored and encoded again.
TEST(ImgFlip, Dxt5WideLevelsFallBackThroughArgb) {
    const ImgSize size{16, 4};
    TestLevels img(ImgFormatDxt5, size, 5, 3);
    const TestLevels start = img;
    Flip(img, 5, {0, 1});
    EXPECT_EQ(img.Decode(0), Mirrored(start.Decode(0), size, false, true));
    for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(img.data[i], ThroughArgb(start, i, {0, 1})) << "level " << i;
}

// 4 x 16 top-bottom: 4 x 16, 2 x 8 and 1 x 4 block-wise, 1 x 2 and 1 x 1 by the
// single-block routine: no level is re-encoded, the unused index bits stay.
TEST(ImgFlip, NarrowDxt1UsesTheSingleBlockRoutine) {
    const ImgSize size{4, 16};
    TestLevels img(ImgFormatDxt1, size, 5, 4);
    const TestLevels start = img;
    Flip(img, 5, {0, 1});
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(img.Decode(i), Mirrored(start.Decode(i), img.LevelSize(i), false, true)) << "level " << i;
    // 1 x 2: texels (0, 0) and (0, 1) change places, every other index and the end points stay.
    const uint32_t before = ImgDxtLoad32(start.data[3].data() + 4), after = ImgDxtLoad32(img.data[3].data() + 4);
    EXPECT_EQ(after & ~0x303u, before & ~0x303u);
    EXPECT_EQ(after & 3, before >> 8 & 3);
    EXPECT_EQ(after >> 8 & 3, before & 3);
    EXPECT_EQ(img.data[4], start.data[4]);
    EXPECT_EQ(0, std::memcmp(img.data[3].data(), start.data[3].data(), 4));
}

TEST(ImgFlip, DxtnGoesThroughArgb) {
    TestLevels img(ImgFormatDxtN, {8, 8}, 4, 6);
    const TestLevels start = img;
    Flip(img, 4, {1, 0});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(img.data[i], ThroughArgb(start, i, {1, 0})) << "level " << i;
}

TEST(ImgFlip, RegistryHoldsEveryKindAndDirection) {
    const uint32_t kinds[] = {8, 16, 24, 32, 0, 1, 2, 3};
    for (uint32_t k : kinds)
        for (Dir d : kDirs) EXPECT_NE(ImgFlipFind({k, d.x, d.y}), nullptr) << k;
    EXPECT_EQ(ImgFlipFind({4, 1, 0}), nullptr);
    EXPECT_EQ(ImgFlipKeyHash({32, 1, 1}), (2u ^ 128u) ^ 5u);
    // "R 32F" pixels move as 32-bit words.
    TestLevels img(ImgFormatR32F, {3, 1}, 1, 2);
    const TestLevels start = img;
    Flip(img, 1, {1, 0});
    EXPECT_EQ(0, std::memcmp(img.data[0].data(), start.data[0].data() + 8, 4));
    EXPECT_EQ(0, std::memcmp(img.data[0].data() + 4, start.data[0].data() + 4, 4));
}

TEST(ImgFlip, NoDirectionChangesNothing) {
    TestLevels img(ImgFormatDxt1, {8, 8}, 4, 8);
    const TestLevels start = img;
    Flip(img, 4, {0, 0});
    EXPECT_EQ(img.data, start.data);
}

}  // namespace
