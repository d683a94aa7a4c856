// Effect randomness and tables: a seeded 15-bit sequence, ranges that draw
// nothing when empty, ball vectors inside their range, colour tables from keys.
#include "graphics/effect/grfxrand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Pins the numbers that the effect random source and the tables and bounds built beside it must
// give. The generator takes no handle: GrFxRandSeed sets a state that later draws consume, so a
// check that compares values seeds it right before drawing. Draws does both steps and keeps call
// order, so two runs compare as whole vectors.
std::vector<uint32_t> Draws(uint32_t seed, int n) {
    GrFxRandSeed(seed);
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(GrFxRand());
    return v;
}

TEST(GrFxRand, SeededSequenceOfFifteenBitValues) {
    const auto a = Draws(77, 2000);
    EXPECT_EQ(a, Draws(77, 2000));
    EXPECT_NE(a, Draws(78, 2000));
    uint32_t hi = 0, lo = 32767;
    for (uint32_t r : a) hi = std::max(hi, r), lo = std::min(lo, r);
    EXPECT_LE(hi, 32767u);
    EXPECT_GT(hi, 32000u);  // the whole 15-bit span is reached
    EXPECT_LT(lo, 700u);
}

TEST(GrFxRand, RangesDrawOnlyWhenNotEmpty) {
    GrRandRange r;
    const float bad[2] = {2, 1}, nan[2] = {NAN, 1}, fixed[2] = {3, 3}, span[2] = {1, 2};
    EXPECT_FALSE(GrRandRangeSet(&r, bad));
    EXPECT_FALSE(GrRandRangeSet(&r, nan));
    ASSERT_TRUE(GrRandRangeSet(&r, fixed));
    GrFxRandSeed(5);
    EXPECT_EQ(GrRandRangeDraw(r), 3.0f);
    const uint32_t next = GrFxRand();
    GrFxRandSeed(5);
    EXPECT_EQ(GrFxRand(), next);  // the fixed range drew nothing
    ASSERT_TRUE(GrRandRangeSet(&r, span));
    EXPECT_EQ(r.delta, 1.0f);
    GrFxRandSeed(5);
    // Seed 5 makes this draw consume the same value as next. A value of 0 would give 1.0 and 32767
    // would give 2.0, so both ends belong to the range.
    const float v = GrRandRangeDraw(r);
    EXPECT_EQ(v, 1.0f + float(next) / 32767.0f);
}

TEST(GrFxRand, BallVectorsStayInTheirRange) {
    GrFxRandSeed(9);
    // The range holds a start and a delta, not two ends: {1, 0.5} allows lengths from 1 to 1.5.
    struct Case {
        GrRandRange range;
        float lo, hi;
    } cases[] = {{{0, 0}, 0, 0}, {{0, 2}, 0, 2}, {{1, 0.5f}, 1, 1.5f}, {{3, 0}, 3, 3}};
    for (const Case& c : cases) {
        for (int i = 0; i < 200; ++i) {
            const Vec3 v = GrFxRandBall(c.range);
            const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            EXPECT_GE(len, c.lo - 1e-4f);
            EXPECT_LE(len, c.hi + 1e-4f);
        }
    }
}

TEST(GrFxRand, ColourTablesHoldEndsAndMixChannels) {
    // The lengths fit 60 entries a second plus one: 0.5 gives 31, 10 would give 601 and takes the
    // cap, and 0.001 still leaves one entry.
    EXPECT_EQ(GrFxTableLength(0.5f, 256), 31u);
    EXPECT_EQ(GrFxTableLength(10.0f, 256), 256u);
    EXPECT_EQ(GrFxTableLength(10.0f, 16), 16u);
    EXPECT_EQ(GrFxTableLength(0.001f, 16), 1u);

    TArray<uint32_t> table;
    float rate = 0;
    const float times[2] = {0.25f, 0.75f};
    const uint32_t colours[2] = {0x00000000, 0xFF804020};
    // Five entries over one second stand 0.25 apart, so the rate is (5 - 1) / 1 = 4. The keys fall
    // on entries 1 and 3, and entry 2 halves alpha 255 to 127.5, cut to 0x7F.
    GrFxBuildColorTable(&table, &rate, 5, 1.0f, 2, times, colours);
    EXPECT_EQ(rate, 4.0f);
    ASSERT_EQ(table.Count(), 5u);
    EXPECT_EQ(table[0], 0x00000000u);  // before the first key
    EXPECT_EQ(table[1], 0x00000000u);  // at it
    EXPECT_EQ(table[2], 0x7F402010u);  // halfway, truncated
    EXPECT_EQ(table[3], 0xFF804020u);
    EXPECT_EQ(table[4], 0xFF804020u);
    GrFxBuildColorTable(&table, &rate, 1, 1.0f, 2, times, colours);
    EXPECT_EQ(rate, 0.0f);
    EXPECT_EQ(table.Count(), 1u);
}

TEST(GrFxRand, FarOrUnknownBoxesEmptyTheBound) {
    GrBound b{};
    // The limit of 1000000 is inclusive on both sides of zero. Floats hold 1000001 exactly, so the
    // cases just past the limit are sharp.
    struct Case {
        Vec3 lo, hi;
        bool empty;
    } cases[] = {{{-1, -1, -1}, {1, 1, 1}, false},
                 {{-1000000, 0, 0}, {0, 0, 1000000}, false},
                 {{-1000001, 0, 0}, {0, 0, 0}, true},
                 {{0, 0, 0}, {0, 1000001, 0}, true},
                 {{NAN, 0, 0}, {0, 0, 0}, true},
                 {{0, 0, 0}, {0, 0, NAN}, true}};
    for (const Case& c : cases) {
        GrFxBoundFromBox(&b, c.lo, c.hi);
        EXPECT_EQ(b.radius == 0, c.empty) << c.lo.x << " " << c.hi.z;
    }
}

}  // namespace
