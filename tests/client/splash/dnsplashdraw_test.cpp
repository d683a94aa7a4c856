// The creeping bar's curve, the glint band and DXT1 blocks in both modes.
#include "client/splash/dnsplashdraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DnCreep, TheBarCreepsEverSlowerAndIsFullFrom45169Ms) {
    struct Case {
        uint32_t ms, value;
    } const cases[] = {{0, 0}, {1, 33}, {1000, 920}, {10000, 2668}, {45169, 4096}, {100000, 4096}};
    for (const Case& c : cases) EXPECT_EQ(DnCreepValue(c.ms), c.value) << c.ms;
    EXPECT_LT(DnCreepValue(45168), 4096u);
    uint32_t last = 0;
    for (uint32_t t = 0; t < 50000; t += 97) {
        EXPECT_GE(DnCreepValue(t), last) << t;
        last = DnCreepValue(t);
    }
}

TEST(DnGlint, ChannelsFrom64To106AreRaisedByUpTo118AlongTheBand) {
    constexpr uint32_t W = 200, H = 4;
    std::vector<uint8_t> px(W * H * 3, 80);
    px[(0 * W + 10) * 3 + 0] = 107;  // one pixel out of range stays
    const uint32_t v = 100;
    DnDrawGlint(px.data(), W, 0, 0, W, H, v, 0xE0E0E0, 0x404040, 0x6A6A6A);
    auto at = [&](uint32_t x, uint32_t y) { return px[(y * W + x) * 3 + 1]; };
    EXPECT_EQ(at(36, 0), 80 + 118);      // x + y = v - 64: the peak
    EXPECT_EQ(at(35, 1), 80 + 118);
    EXPECT_EQ(at(37, 0), 80 + 62 * 118 / 63);
    EXPECT_EQ(at(99, 0), 80 + 0);        // edge of the band: no change (k = 0)
    EXPECT_EQ(at(100, 0), 80);           // outside: x + y = v
    EXPECT_EQ(at(150, 0), 80);
    EXPECT_EQ(px[(0 * W + 10) * 3 + 0], 107);
    EXPECT_EQ(at(10, 0), 80);            // its other channels stay too
}

TEST(DnDxt1, OpaqueAndTransparentModes) {
    // Opaque: first colour pure red (0xF800) > second pure blue (0x001F); indices 0,1,2,3.
    const uint8_t opaque[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint8_t t[16][4];
    DnDecodeDxt1Block(opaque, t);
    const uint8_t want[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    const int order[4] = {0, 1, 2, 3};  // 0xE4 = indices 0,1,2,3 for texels 0..3
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t[i][c], want[order[i]][c]) << i << ' ' << c;
    for (int i = 4; i < 16; ++i) EXPECT_EQ(t[i][0], 255);
    // Transparent mode: first colour not greater; third is the average, fourth clear.
    const uint8_t clear[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    DnDecodeDxt1Block(clear, t);
    EXPECT_EQ(t[0][2], 255);
    EXPECT_EQ(t[1][0], 255);
    EXPECT_EQ(t[2][0], 128);
    EXPECT_EQ(t[2][2], 128);
    EXPECT_EQ(t[2][3], 255);
    EXPECT_EQ(t[3][3], 0);
    // Widening repeats the top bits: 0x0841 (1,2,1) gives 8, 8, 8.
    const uint8_t dark[8] = {0x41, 0x08, 0x41, 0x08, 0, 0, 0, 0};
    DnDecodeDxt1Block(dark, t);
    EXPECT_EQ(t[0][0], 8);
    EXPECT_EQ(t[0][1], 8);
    EXPECT_EQ(t[0][2], 8);
}

}  // namespace
