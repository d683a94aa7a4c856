// Model time and key tracks: tick conversion, the wrapping clock, key lookup (one key,
// repeated times), value blends and the quaternion rows.
#include "model/anim/mdltrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Times(std::initializer_list<int32_t> times) {
    std::vector<uint8_t> out(times.size() * 4);
    std::memcpy(out.data(), std::data(times), out.size());
    return out;
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

TEST(ModelTrack, Ticks) {
    EXPECT_EQ(ModelTicks(0.0000099f), 0);
    EXPECT_EQ(ModelTicks(1.0f / 60.0f), 1666);
    EXPECT_EQ(ModelTicks(-0.5f), -50000);
    EXPECT_EQ(ModelTicks(1e30f), INT32_MAX);
    EXPECT_EQ(ModelTicks(std::nanf("")), 0);
}

TEST(ModelTrack, ClockAcrossTheWrap) {
    const int32_t before = INT32_MAX - 50000;
    const int32_t after = int32_t(uint32_t(before) + 100000u);  // wrapped negative
    ASSERT_LT(after, 0);
    EXPECT_EQ(ModelClockSince(before, after), 100000);
    EXPECT_EQ(ModelClockSince(after, before), -100000);
    // The phase keeps counting on across the wrap and never goes negative.
    for (int32_t length : {7, 1000, 40000}) {
        const int32_t a = ModelClockPhase(before, length), b = ModelClockPhase(after, length);
        EXPECT_GE(b, 0);
        EXPECT_EQ((a + 100000) % length, b) << length;
    }
    EXPECT_EQ(ModelClockPhase(after, 0), 0);
    EXPECT_EQ(ModelWrap(-1, 10), 9);
    EXPECT_EQ(ModelWrap(25, 10), 5);
}

TEST(ModelTrack, KeyLookup) {
    const auto times = Times({100, 200, 200, 400});
    struct Case {
        int32_t t;
        uint32_t k;
        float frac;
    } cases[] = {
        {0, 0, 0}, {100, 0, 0}, {150, 0, 0.5f},
        // Two keys at 200: a step to the second one.
        {199, 0, 0.99f}, {200, 2, 0}, {300, 2, 0.5f}, {400, 3, 0}, {9999, 3, 0},
    };
    for (const Case& c : cases) {
        const ModelKeyPos p = ModelKeyFind(times.data(), 4, c.t);
        EXPECT_EQ(p.k, c.k) << c.t;
        EXPECT_NEAR(p.frac, c.frac, 1e-6) << c.t;
    }
    // Keys further apart than a float holds ticks exactly (over 2^24, about 168 s).
    const auto wide = Times({-2000000000, 0, 50000000});
    for (const Case& c : {Case{-1000000000, 0, 0.5f}, Case{12500000, 1, 0.25f}, Case{49999999, 1, 0.99999998f}}) {
        const ModelKeyPos p = ModelKeyFind(wide.data(), 3, c.t);
        EXPECT_EQ(p.k, c.k) << c.t;
        EXPECT_NEAR(p.frac, c.frac, 1e-7) << c.t;
    }
    // One key is constant at every time.
    const auto one = Times({500});
    for (int32_t t : {-10, 500, 100000}) EXPECT_EQ(ModelKeyFind(one.data(), 1, t).k, 0u);
    EXPECT_EQ(ModelKeyLast(times.data(), 4, 50), 0u);
    EXPECT_EQ(ModelKeyLast(times.data(), 4, 250), 2u);
    EXPECT_EQ(ModelKeyEnd(times.data(), 4), 400);
    EXPECT_EQ(ModelKeyEnd(nullptr, 0), 0);
}

// A lookup from the last key found gives the search's key and fraction (to the bit)
// for any order of times, and any starting hint, stale ones included.
TEST(ModelTrack, KeyLookupFromLastKey) {
    struct Case {
        const char* name;
        std::vector<int32_t> keys;
        std::vector<int32_t> times;
    } cases[] = {
        {"forward in small steps", {0, 100, 200, 300, 400}, {-5, 0, 1, 99, 100, 101, 150, 250, 299, 300, 399, 400, 401}},
        {"forward skipping spans", {0, 100, 200, 300, 400}, {10, 250, 390, 20, 210}},
        {"backward", {0, 100, 200, 300, 400}, {399, 301, 300, 299, 150, 100, 99, 1, 0, -1}},
        {"wrapping at the end", {0, 25000, 50000, 75000, 100000}, {90000, 99999, 100000, 0, 1, 24999, 25000, 30000}},
        {"equal key times", {100, 200, 200, 200, 400, 400, 500}, {150, 199, 200, 201, 399, 400, 401, 499, 199, 250}},
        {"equal first and last times", {100, 100, 300, 300}, {99, 100, 101, 299, 300, 301, 200}},
        {"two keys", {-50, 50}, {-60, -50, -49, 0, 49, 50, 51, 0}},
        {"one key", {500}, {-10, 499, 500, 501, 100000}},
        {"spans wider than 2^24 ticks", {-2000000000, 0, 50000000}, {-1000000000, 12500000, 49999999, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> keys(4 * c.keys.size());
        std::memcpy(keys.data(), c.keys.data(), keys.size());
        const uint32_t n = uint32_t(c.keys.size());
        for (uint16_t start : {uint16_t(0), uint16_t(n / 2), uint16_t(n - 1), uint16_t(n), uint16_t(0xFFFF)}) {
            uint16_t hint = start;
            for (int32_t t : c.times) {
                const ModelKeyPos want = ModelKeyFind(keys.data(), n, t);
                const ModelKeyPos got = ModelKeyFindFrom(keys.data(), n, t, hint);
                EXPECT_EQ(got.k, want.k) << c.name << " from " << start << " at " << t;
                EXPECT_EQ(std::memcmp(&got.frac, &want.frac, 4), 0) << c.name << " from " << start << " at " << t;
                // Inside the keys the hint is left at the span found.
                if (want.frac != 0.0f) {
                    EXPECT_EQ(hint, want.k) << c.name << " at " << t;
                }
            }
        }
    }
}

TEST(ModelTrack, ValueBlends) {
    const auto vec = Floats({0, 10, 20, 10, 30, 40});
    const Vec3 v = ModelKeyVec3(vec.data(), {0, 0.25f});
    EXPECT_FLOAT_EQ(v.x, 2.5f);
    EXPECT_FLOAT_EQ(v.y, 15.0f);
    EXPECT_FLOAT_EQ(v.z, 25.0f);
    const uint8_t bytes[8] = {0, 100, 255, 10, 255, 0, 255, 11};
    uint8_t out[4];
    ModelKeyBytes(bytes, 4, {0, 0.5f}, out);
    EXPECT_EQ(out[0], 127);  // truncated
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 10);
}

TEST(ModelTrack, QuaternionBlend) {
    const float s = std::sqrt(0.5f);
    const ModelQuat q{0, 0, s, s};  // 90 degrees about z
    const ModelQuat neg{-q.x, -q.y, -q.z, -q.w};
    // q and -q are one orientation: blending towards either gives the same result.
    const ModelQuat a = ModelQuatBlend(ModelQuatIdentity, q, 0.5f), b = ModelQuatBlend(ModelQuatIdentity, neg, 0.5f);
    EXPECT_NEAR(a.z, b.z, 1e-6);
    EXPECT_NEAR(a.w, b.w, 1e-6);
    // Half way is 45 degrees (within the fast normalisation).
    EXPECT_NEAR(std::atan2(a.z, a.w) * 2, 3.14159265f / 4, 2e-3);
    const ModelQuat end = ModelQuatBlend(ModelQuatIdentity, q, 1.0f);
    EXPECT_NEAR(end.z, s, 1e-6);
}

TEST(ModelTrack, QuaternionRows) {
    const float s = std::sqrt(0.5f);
    struct Case {
        ModelQuat q;
        float rows[3][3];
    } cases[] = {
        {{0, 0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {{0, 0, s, s}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
        {{s, 0, 0, s}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        {{0, 1, 0, 0}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    };
    const Vec3 p{1, 2, 3};
    for (const Case& c : cases) {
        float rows[3][4];
        ModelQuatRows(c.q, p, rows);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(rows[r][k], c.rows[r][k], 1e-6) << r << k;
        }
        EXPECT_EQ(rows[0][3], 1.0f);
        EXPECT_EQ(rows[1][3], 2.0f);
        EXPECT_EQ(rows[2][3], 3.0f);
    }
}

}  // namespace
