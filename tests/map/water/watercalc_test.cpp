// The water's arithmetic: the reflection target's size, the mode a parameter set asks
// for, the waves, the procedural textures (formulas and pinned level checksums), the
// surface disc and the data chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/geom/crc.h"
#include "map/water/watercalc.h"

namespace {

constexpr double kWaterPi = std::numbers::pi;

TEST(WaterCalc, ReflectionTargetSize) {
    // Low quality halves both sides: 640 x 480 gives 512 x 256 or 256 x 128. A side of 1 brings
    // both results to 0, even when the other side is 1024, and the caller has to cope with that
    // size.
    const struct {
        uint32_t w, h;
        bool high;
        uint32_t tw, th;
    } rows[] = {{1280, 1024, true, 1024, 512}, {1280, 1024, false, 512, 256}, {640, 480, true, 512, 256},
                {640, 480, false, 256, 128},   {1, 1, true, 0, 0},           {1024, 1, false, 0, 0},
                // A tall buffer: the height is cut to the width.
                {256, 1024, true, 256, 256},
                // A very wide one: the width is cut to eight times the height.
                {4096, 64, true, 512, 64},     {2, 2, false, 1, 1}};
    for (const auto& r : rows) {
        // 99 is no expected result, so a row that expects 0 also proves that the outputs are
        // written.
        uint32_t tw = 99, th = 99;
        WaterTargetSize(r.w, r.h, r.high, &tw, &th);
        EXPECT_EQ(tw, r.tw) << r.w << "x" << r.h << " " << r.high;
        EXPECT_EQ(th, r.th) << r.w << "x" << r.h << " " << r.high;
    }
}

// The first argument decides first: above zero it gives mode 4 if the second is above zero too,
// else mode 3. Otherwise the third chooses between 2 and 1, and the second no longer matters.
// Negative values count as zero, as (-1, 1, -1) shows. The tint alpha is clamped, so only its end
// values move.
TEST(WaterCalc, DesiredModeAndTint) {
    EXPECT_EQ(WaterDesiredMode(0.5f, 0, 1), 3u);
    EXPECT_EQ(WaterDesiredMode(0.5f, 0.2f, 0), 4u);
    EXPECT_EQ(WaterDesiredMode(0, 1, 0.5f), 2u);
    EXPECT_EQ(WaterDesiredMode(0, 0, 0), 1u);
    EXPECT_EQ(WaterDesiredMode(-1, 1, -1), 1u);
    EXPECT_EQ(WaterTintAlpha(0), 1);
    EXPECT_EQ(WaterTintAlpha(255), 254);
    EXPECT_EQ(WaterTintAlpha(128), 128);
}

TEST(WaterCalc, WavesStayWithinThreeAmplitudesAndMatchTheirSum) {
    WaterWaves still;
    // Without amplitude the phases have no effect on the height, so the result must equal -level
    // exactly, however often it is advanced.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(WaterAdvanceWaves(&still, 40, 0, 0.37f), -40.0f);
    WaterWaves waves;
    const float amplitude = 2.5f;
    float low = 1e9f, high = -1e9f;
    // 20000 steps of 0.05 s are 1000 s, about 45 turns of the slowest wave, enough for the three
    // waves to meet in many combinations. Adding the level of 10 back leaves the pure
    // displacement.
    for (int i = 0; i < 20000; ++i) {
        const float z = WaterAdvanceWaves(&waves, 10, amplitude, 0.05f);
        low = std::min(low, z + 10), high = std::max(high, z + 10);
        // The phases are kept in [0, 2 pi), so they don't grow and lose float precision over a
        // long run.
        for (float p : waves.phase) ASSERT_TRUE(p >= 0 && p < 2 * kWaterPi);
    }
    EXPECT_GE(low, -3 * amplitude);
    EXPECT_LE(high, 3 * amplitude);
    EXPECT_LT(low, -amplitude);  // the waves do move
    // One step of 30 s from rest: each phase wraps once at most.
    WaterWaves fresh;
    const float z = WaterAdvanceWaves(&fresh, 10, amplitude, 30);
    // The weights add up to 1.5 and the sum is scaled by twice the amplitude, hence the bound of
    // three amplitudes: 2 x 2.5 x 1.5 = 7.5.
    const double periods[3] = {21.96, 6.73, 2.7}, weights[3] = {0.75, 0.5, 0.25};
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        double phase = 30 * 2 * kWaterPi / periods[i];
        // One subtraction is enough for the expected value, because the sine is the same for
        // phases whole turns apart. After 30 s the fastest wave has made about 11.1 turns.
        if (phase >= 2 * kWaterPi) phase -= 2 * kWaterPi;
        sum += weights[i] * std::sin(phase);
    }
    EXPECT_NEAR(z, 2 * amplitude * sum - 10, 1e-3);
}

uint32_t WaterCalcCrc(const std::vector<uint8_t>& bytes) { return CrcCalc(0, bytes.data(), uint32_t(bytes.size())); }

TEST(WaterCalc, FresnelTexels) {
    for (uint32_t n : {256u, 64u, 1u})
        for (uint32_t x = 0; x < n; x += std::max(1u, n / 16)) {
            const double expect = std::floor(255.0 / std::pow(1.0 + double(x) / n, 8));
            EXPECT_EQ(WaterFresnelTexel(x, n), uint8_t(expect)) << x << "/" << n;
        }
    EXPECT_EQ(WaterFresnelTexel(0, 256), 255);
    EXPECT_EQ(WaterFresnelTexel(128, 256), 9);  // 255 / 1.5^8 = 9.95
}

TEST(WaterCalc, SunSpotAndBumpTexels) {
    const struct {
        uint32_t x, y, n;
    } spots[] = {{128, 128, 256}, {0, 0, 256}, {100, 140, 256}, {8, 8, 16}, {3, 1, 4}};
    for (const auto& s : spots) {
        // Coordinates are taken as x / n - 0.5, so the centre is texel n / 2 and not between two
        // texels. At (100, 140) of 256 the distance is about 0.119, the power about 0.1706, and
        // 43.5 is floored to 43.
        const double a = double(s.x) / s.n - 0.5, b = double(s.y) / s.n - 0.5, d = std::sqrt(a * a + b * b);
        const double v = std::clamp(std::pow(1 - 1.6666666 * d, 8) * 255, 0.0, 255.0);
        EXPECT_EQ(WaterSunSpotTexel(s.x, s.y, s.n), uint8_t(std::floor(v))) << s.x << "," << s.y;
    }
    EXPECT_EQ(WaterSunSpotTexel(128, 128, 256), 255);
    EXPECT_EQ(WaterSunSpotTexel(0, 0, 256), 0);
    const struct {
        uint32_t x, y, n, m;
        float k;
    } bumps[] = {{0, 0, 256, 256, 1}, {37, 201, 256, 256, 1}, {128, 128, 256, 256, 1}, {5, 9, 64, 64, 0.5625f},
                 {0, 0, 1, 1, 0.75f}};
    // Four waves across the texture, whose cosines give u and sines give v. Their weights total 24
    // + 32 + 24 + 32 = 112, so with k up to 1 the result fits a signed byte. In the centre the
    // angles are 0, which gives u = 112 and v = 0. Unlike the other two textures these values are
    // rounded, not floored.
    for (const auto& b : bumps) {
        const double a = double(b.x) / b.n - 0.5, c = double(b.y) / b.m - 0.5;
        const double a1 = (0.85 * a - c) * 150, a2 = (0.85 * c - a) * 80, a3 = (a + c) * 140, a4 = (a + c) * 55;
        const long du = std::lround((24 * std::cos(a3) + 32 * std::cos(a2) + 24 * std::cos(a1) + 32 * std::cos(a4)) * b.k);
        const long dv = std::lround((24 * std::sin(a3) + 32 * std::sin(a2) + 24 * std::sin(a1) + 32 * std::sin(a4)) * b.k);
        int8_t u = 0, v = 0;
        WaterBumpTexel(b.x, b.y, b.n, b.m, b.k, &u, &v);
        EXPECT_EQ(u, du) << b.x << "," << b.y;
        EXPECT_EQ(v, dv) << b.x << "," << b.y;
    }
}

TEST(WaterCalc, LevelsArePinned) {
    // CRC-32 of every level of the three procedural textures, computed once.
    std::vector<uint32_t> fresnel, sun, bump;
    // Nine levels from 256 down to 1. The fresnel texture starts only 4 high, so its height runs
    // 4, 2, 1 and then stays at 1. Its last level is the single byte 255, whose CRC-32 is the
    // 0xFF000000 below.
    for (uint32_t l = 0; l < 9; ++l) {
        fresnel.push_back(WaterCalcCrc(WaterFresnelLevel(256 >> l, std::max(4u >> l, 1u))));
        sun.push_back(WaterCalcCrc(WaterSunSpotLevel(256 >> l)));
    }
    float k = 1;
    // The bump strength falls by a quarter per level, so the 64 x 64 level uses 0.5625. Halving 1
    // gives 0, which ends the loop after the ninth level.
    for (uint32_t n = 256; n >= 1; n /= 2, k *= 0.75f) bump.push_back(WaterCalcCrc(WaterBumpLevel(n, n, k)));
    EXPECT_EQ(fresnel, (std::vector<uint32_t>{0xF39D78BE, 0x16F9D0FF, 0x898E8CCA, 0x3EA41AD8, 0x3B383FFE, 0x46B29B80,
                                              0xF557C0BE, 0xAB215729, 0xFF000000}));
    EXPECT_EQ(sun, (std::vector<uint32_t>{0x361DB75B, 0x1F3FD8AB, 0x10117F29, 0x99DFDB04, 0xC03E4B31, 0x2AE434A1,
                                          0xBE2D6814, 0x0C463091, 0xD202EF8D}));
    EXPECT_EQ(bump, (std::vector<uint32_t>{0x5B9DC44C, 0x0FAE9E95, 0x2DE2D737, 0x8F29CFA9, 0x0028F225, 0xD94770B4,
                                           0x0A243665, 0x69FD9FC4, 0x30F19E27}));
    // The fresnel rows are alike.
    const std::vector<uint8_t> top = WaterFresnelLevel(256, 4);
    ASSERT_EQ(top.size(), 1024u);
    // Offset 768 is the start of the fourth row, which is compared with the first.
    for (uint32_t x = 0; x < 256; ++x) EXPECT_EQ(top[768 + x], top[x]);
}

TEST(WaterCalc, TheDiscFollowsItsRings) {
    std::vector<WaterVertex> v(WaterDiscVertexCount);
    WaterDiscVertices(1000, v.data());
    ASSERT_EQ(WaterDiscVertexCount, 1u + 16 * 24);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, 0);
    for (uint32_t k : {0u, 1u, 7u, 15u})
        for (uint32_t i : {0u, 5u, 23u}) {
            const WaterVertex& x = v[1 + 24 * k + i];
            // Ring radii grow with the square of k, so vertices crowd near the centre: ring 7 lies
            // at about 218 of 1000. Ring 0 has radius 0 and coincides with the centre vertex.
            // Dividing by 23 puts column 23 on top of column 0.
            const double r = (k / 15.0) * (k / 15.0) * 1000, a = 2 * kWaterPi * i / 23;
            EXPECT_NEAR(x.x, r * std::cos(a), 1e-2) << k << " " << i;
            EXPECT_NEAR(x.y, r * std::sin(a), 1e-2);
            EXPECT_EQ(x.z, 0);
        }
    for (const WaterVertex& x : v) EXPECT_TRUE(x.nx == 0 && x.ny == 0 && x.nz == -1);
    std::vector<uint16_t> idx(WaterDiscIndexCount);
    WaterDiscIndices(idx.data());
    // The centre fan takes the first 72 indices, 24 triangles of the form 0, i + 2, i + 1. The
    // last one wraps back to vertex 1.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 6), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 66, idx.begin() + 72), (std::vector<uint16_t>{0, 24, 23, 0, 1, 24}));
    // Band 0, segment 0, then the last band's last segment.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 72, idx.begin() + 78), (std::vector<uint16_t>{1, 2, 26, 1, 26, 25}));
    // A band joins ring k to ring k + 1, and its quads don't wrap: the last starts at column 22,
    // since column 23 already closes the circle. Here a is 359 and b is 384, the last of the 385
    // vertices.
    const uint16_t a = 1 + 24 * 14 + 22, b = 1 + 24 * 15 + 23;
    EXPECT_EQ(std::vector<uint16_t>(idx.end() - 6, idx.end()),
              (std::vector<uint16_t>{a, uint16_t(a + 1), b, a, b, uint16_t(b - 1)}));
    for (uint16_t i : idx) EXPECT_LT(i, WaterDiscVertexCount);
}

TEST(WaterCalc, ChunkQualityAndFrameNames) {
    // An empty chunk means high quality. Otherwise it needs version 1 in four little-endian bytes
    // and a fifth byte that is not 0; further bytes are ignored. A chunk that ends after the
    // version, or has another version, gives low.
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t quality;
    } rows[] = {{{}, 1},
                {{1, 0, 0, 0, 1}, 1},
                {{1, 0, 0, 0, 7, 9}, 1},
                {{1, 0, 0, 0, 0}, 0},
                {{2, 0, 0, 0, 1}, 0},
                {{1, 0, 0, 0}, 0}};
    for (const auto& r : rows) EXPECT_EQ(WaterChunkQuality(uint32_t(r.bytes.size()), r.bytes.data()), r.quality);
    std::u16string list;
    // 40 names are offered but only 32 are taken. Entry 31 is 'A' + 31, character 96, the
    // backquote checked below.
    for (int i = 0; i < 40; ++i) list += u"f" + std::u16string(1, char16_t(u'A' + i)) + std::u16string(1, 0);
    // The empty name that ends the list.
    list.push_back(0);
    std::u16string names[WaterFrameCount];
    EXPECT_EQ(WaterSplitFrameNames(list.c_str(), names), 32u);
    EXPECT_EQ(names[0], u"fA");
    EXPECT_EQ(names[31], u"f`");
    const char16_t few[] = u"one\0two\0";
    std::u16string some[WaterFrameCount];
    EXPECT_EQ(WaterSplitFrameNames(few, some), 2u);
    EXPECT_EQ(some[1], u"two");
    EXPECT_TRUE(some[2].empty());
    EXPECT_EQ(WaterSplitFrameNames(nullptr, some), 0u);
}

}  // namespace
