/*
 * Checks the float conversions, table approximations and small geometry helpers. Conversions are
 * compared with hand-written tables and then with the C library over random input, while inputs
 * outside their range must be fatal. The table functions are held to their exact error as well as
 * to a limit, because other code depends on it. The geometry tests use figures small enough to
 * work out by hand, including the degenerate ones: collinear points, parallel lines and
 * zero-length vectors.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "base/geom/math.h"
#include "support/fatal.h"

namespace {

// The expected values are integers and serve both the integer conversions and the fast forms that
// return floats.
struct ConversionCase {
    float x;
    int32_t round, floor, ceil;
};

// Ties go to even; floor and ceiling correct the rounded value by one.
const ConversionCase kSignedCases[] = {
    {2.5f, 2, 2, 3},       {3.5f, 4, 3, 4},     {-0.5f, 0, -1, 0},   {-2.5f, -2, -3, -2},
    {-1.5f, -2, -2, -1},   {0.49f, 0, 0, 1},    {-0.25f, 0, -1, 0},  {7.0f, 7, 7, 7},
    {-7.0f, -7, -7, -7},   {1000.75f, 1001, 1000, 1001},
    {2097151.0f, 2097151, 2097151, 2097151}, {-2097151.0f, -2097151, -2097151, -2097151},
    {2097150.5f, 2097150, 2097150, 2097151},
};

}  // namespace

TEST(MathConvert, SignedTable) {
    for (const auto& c : kSignedCases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloatToIntRound(c.x), c.round);
        EXPECT_EQ(FloatToIntFloor(c.x), c.floor);
        EXPECT_EQ(FloatToIntCeil(c.x), c.ceil);
        // Float equality treats -0.0 and 0.0 as equal, so the sign of a zero result is not checked
        // here.
        EXPECT_EQ(FloatRoundFast(c.x), static_cast<float>(c.round));
        EXPECT_EQ(FloatFloorFast(c.x), static_cast<float>(c.floor));
        EXPECT_EQ(FloatCeilFast(c.x), static_cast<float>(c.ceil));
    }
}

TEST(MathConvert, UnsignedTable) {
    const struct {
        float x;
        uint32_t round, floor, ceil;
    } cases[] = {
        {0.0f, 0, 0, 0}, {0.5f, 0, 0, 1}, {1.5f, 2, 1, 2}, {2.5f, 2, 2, 3},
        {0.25f, 0, 0, 1}, {4194303.0f, 4194303, 4194303, 4194303},
        {4194302.5f, 4194302, 4194302, 4194303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloatToUIntRound(c.x), c.round);
        EXPECT_EQ(FloatToUIntFloor(c.x), c.floor);
        EXPECT_EQ(FloatToUIntCeil(c.x), c.ceil);
    }
    // Only the rounding form accepts down to -0.5.
    EXPECT_EQ(FloatToUIntRound(-0.25f), 0u);
    EXPECT_EQ(FloatToUIntRound(-0.5f), 0u);
}

// nearbyint follows the current rounding mode, which by default is to nearest with ties to even,
// the rule the tables use. Odd passes draw from the whole signed range and even ones from near
// zero, where fractions are finer.
TEST(MathConvert, AgreesWithLibmAcrossTheRange) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> signedRange(-2097151.0f, 2097151.0f);
    std::uniform_real_distribution<float> small(-40.0f, 40.0f);
    std::uniform_real_distribution<float> unsignedRange(0.0f, 4194303.0f);
    for (int i = 0; i < 20000; ++i) {
        float x = (i & 1) ? signedRange(rng) : small(rng);
        // Doubling, rounding and halving moves x to a multiple of 0.5: 3.3 becomes 6.6, then 7,
        // then 3.5. Random floats alone would seldom land on a tie.
        if (i % 7 == 0) x = std::round(x * 2.0f) * 0.5f;  // plenty of exact ties
        ASSERT_EQ(FloatToIntRound(x), static_cast<int32_t>(std::nearbyint(x))) << x;
        ASSERT_EQ(FloatToIntFloor(x), static_cast<int32_t>(std::floor(x))) << x;
        ASSERT_EQ(FloatToIntCeil(x), static_cast<int32_t>(std::ceil(x))) << x;
        const float u = unsignedRange(rng);
        ASSERT_EQ(FloatToUIntRound(u), static_cast<uint32_t>(std::nearbyint(u))) << u;
        ASSERT_EQ(FloatToUIntFloor(u), static_cast<uint32_t>(std::floor(u))) << u;
        ASSERT_EQ(FloatToUIntCeil(u), static_cast<uint32_t>(std::ceil(u))) << u;
    }
}

// The signed forms refuse 2097152 (2 to the 21st) and its negative, the unsigned ones 4194304. The
// limit is not on the result alone: 2097151.5 is fatal for the floor, though its floor 2097151 is
// a value the table accepts. NaN is fatal too.
TEST(MathConvert, RangeChecksAreFatal) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FATAL(FloatToIntRound(2097152.0f), nullptr);
    EXPECT_FATAL(FloatToIntRound(-2097152.0f), nullptr);
    EXPECT_FATAL(FloatToIntFloor(2097151.5f), nullptr);
    EXPECT_FATAL(FloatToIntCeil(nan), nullptr);
    EXPECT_FATAL(FloatToUIntFloor(-0.25f), nullptr);
    EXPECT_FATAL(FloatToUIntCeil(-0.25f), nullptr);
    EXPECT_FATAL(FloatToUIntRound(-0.51f), nullptr);
    EXPECT_FATAL(FloatToUIntRound(4194304.0f), nullptr);
    EXPECT_FATAL(FloatToUIntFloor(nan), nullptr);
}

// For 2.0 the mantissa falls in the first interval, whose middle gives 1 / (1 + 0.5/256) = 0.998;
// halved for the exponent, that is 0.499, not 0.5. The pointer form must give the very same float.
TEST(MathTables, GivenPoints) {
    EXPECT_NEAR(FloatRecipTable(2.0f), 0.499f, 0.0005f);
    EXPECT_NEAR(FloatRecipTable(0.25f), 3.992f, 0.002f);
    float x = 2.0f;
    FloatRecipTable(&x);
    EXPECT_EQ(x, FloatRecipTable(2.0f));
}

// Entries follow the construction rule exactly; later modules rely on this error.
TEST(MathTables, RecipEntriesAreIntervalMidpoints) {
    for (uint32_t i = 0; i < 256; ++i) {
        // The reciprocal is computed in double and rounded once to float. It lies between 0.5 and
        // 1 for every i, so the exponent is the same throughout and the entry needs just the 23
        // mantissa bits.
        const float mid = static_cast<float>(1.0 / (1.0 + (i + 0.5) / 256.0));
        ASSERT_EQ(mathdetail::kRecipTable[i], std::bit_cast<uint32_t>(mid) & 0x7FFFFFu) << i;
    }
}

TEST(MathTables, ErrorBoundsOverEveryInterval) {
    double worstRecip = 0, worstRsqrt = 0, worstSqrt = 0;
    for (int exponent = -20; exponent <= 20; ++exponent) {
        // 4096 steps per power of two put 16 samples in each 1/256 interval, its start included,
        // where the reciprocal's error peaks. Odd and even exponents both matter for the roots,
        // since an odd one brings in a factor of the square root of 2.
        for (uint32_t step = 0; step < 4096; ++step) {
            const float x = std::ldexp(1.0f + step / 4096.0f, exponent);
            const double d = x;
            worstRecip = std::max(worstRecip, std::fabs(FloatRecipTable(x) * d - 1.0));
            worstRsqrt =
                std::max(worstRsqrt, std::fabs(FloatRsqrtTable(x) * std::sqrt(d) - 1.0));
            worstSqrt = std::max(worstSqrt, std::fabs(FloatSqrtTable(x) / std::sqrt(d) - 1.0));
        }
    }
    // The reciprocal reads the middle of a 1/256 interval; the roots the end of a 1/128 one.
    EXPECT_LT(worstRecip, 0.002);
    // The lower bound fails if the table becomes more exact, which would also change results. At x
    // = 1 the error is about 0.00195, between the two bounds.
    EXPECT_GT(worstRecip, 0.0015);
    EXPECT_LT(worstRsqrt, 0.005);
    EXPECT_LT(worstSqrt, 0.005);
    EXPECT_GT(worstSqrt, 0.001);
}

// The plane satisfies n·p + d = 0: at z = 5 that is -5 + 5. Collinear points have no normal, so
// the call returns false and clears the plane; d still held 5 from the first call.
TEST(MathGeometry, PlaneFromPoints) {
    Plane plane;
    ASSERT_TRUE(PlaneFromPoints(&plane, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}));
    // (a - b) x (c - b) = (-1, 0, 0) x (-1, 1, 0) = (0, 0, -1).
    EXPECT_FLOAT_EQ(plane.nx, 0.0f);
    EXPECT_FLOAT_EQ(plane.ny, 0.0f);
    EXPECT_FLOAT_EQ(plane.nz, -1.0f);
    EXPECT_FLOAT_EQ(plane.d, 5.0f);
    EXPECT_FALSE(PlaneFromPoints(&plane, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
    EXPECT_EQ(plane.nx, 0.0f);
    EXPECT_EQ(plane.d, 0.0f);
}

// The nearest point is held to the segment, so points beyond an end measure to that end: (-3, 4)
// gives 9 + 16 = 25 with t = 0. A segment of no length measures to its one point.
TEST(MathGeometry, ClosestPointAndSegmentDistance) {
    Vec3 out;
    ClosestPointOnSegment(&out, {-5, 1, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(out.x, 0.0f);
    ClosestPointOnSegment(&out, {15, 1, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(out.x, 10.0f);
    ClosestPointOnSegment(&out, {4, 3, 2}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.y, 0.0f);

    float t;
    EXPECT_FLOAT_EQ(DistSqPointSegment2dParam({5, 3}, {0, 0}, {10, 0}, &t), 9.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(DistSqPointSegment2dParam({-3, 4}, {0, 0}, {10, 0}, &t), 25.0f);
    EXPECT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(DistSqPointSegment2dParam({13, 4}, {0, 0}, {10, 0}, &t), 25.0f);
    EXPECT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(DistSqPointSegment2d({1, 1}, {0, 0}, {0, 0}), 2.0f);
}

// Each segment is a point and a direction, not two end points. Segments meet when both parameters
// lie in 0 to 1, ends included, whichever sign the denominator has.
TEST(MathGeometry, SegmentAndLineIntersection) {
    const struct {
        Vec2 a, u, b, v;
        bool segments;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, -2}, true},     // cross at the middle, negative denominator
        {{0, 0}, {1, 0}, {1, -1}, {0, 2}, true},     // touching at the end, s = 1
        {{0, 0}, {1, 0}, {2, -1}, {0, 2}, false},    // the lines cross beyond the first end
        {{0, 0}, {1, 1}, {1, 0}, {1, 1}, false},     // parallel
        {{0, 0}, {2, 2}, {2, 0}, {-2, 2}, true},     // positive denominator
        {{0, 0}, {2, 2}, {2, 0}, {2, -2}, false},    // t < 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SegmentsIntersect2d(c.a, c.u, c.b, c.v), c.segments)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
    float s, t;
    EXPECT_FALSE(LineIntersect2d({0, 0}, {1, 1}, {1, 0}, {2, 2}, &s, &t));
    // Lines have no ends, so s = 3 is a valid answer here, where the segment test would say no.
    ASSERT_TRUE(LineIntersect2d({0, 0}, {1, 0}, {3, -1}, {0, 4}, &s, &t));
    EXPECT_FLOAT_EQ(s, 3.0f);
    EXPECT_FLOAT_EQ(t, 0.25f);
}

// The parameters are fractions of the direction vector: from x = -2 with a step of 4, the circle
// is entered at -1, so t0 = 1/4, and left at 1, so t1 = 3/4.
TEST(MathGeometry, CircleIntersection) {
    const Circle unit{0, 0, 1};
    float t0, t1;
    ASSERT_TRUE(SegmentCircleIntersect(unit, {-2, 0}, {4, 0}, &t0, &t1));
    EXPECT_FLOAT_EQ(t0, 0.25f);
    EXPECT_FLOAT_EQ(t1, 0.75f);
    // A segment wholly inside the circle counts; one short of it does not.
    EXPECT_TRUE(SegmentCircleIntersect(unit, {-0.1f, 0}, {0.2f, 0}, &t0, &t1));
    // The roots are 4 and 6, both past the segment's end at 1. A zero direction fails even when
    // its point lies inside the circle.
    EXPECT_FALSE(SegmentCircleIntersect(unit, {-5, 0}, {1, 0}, &t0, &t1));
    EXPECT_FALSE(SegmentCircleIntersect(unit, {-2, 3}, {4, 0}, &t0, &t1));
    EXPECT_FALSE(SegmentCircleIntersect(unit, {0, 0}, {0, 0}, &t0, &t1));
    // The ray form reports the roots wherever they lie.
    ASSERT_TRUE(RayCircleIntersect(unit, {-5, 0}, {1, 0}, &t0, &t1));
    EXPECT_FLOAT_EQ(t0, 4.0f);
    EXPECT_FLOAT_EQ(t1, 6.0f);
    EXPECT_FALSE(RayCircleIntersect(unit, {0, 0}, {0, 0}, &t0, &t1));
}

TEST(MathGeometry, Normalize) {
    Vec3 zero{0, 0, 0};
    EXPECT_FALSE(Vec3NormalizeInPlace(&zero));
    // Comparing bits also rejects -0.0, which an ordinary float comparison would let pass.
    EXPECT_EQ(std::bit_cast<uint32_t>(zero.x) | std::bit_cast<uint32_t>(zero.z), 0u);
    // Negative zeros and tiny or huge components never give NaN or infinity.
    Vec3 negative{-0.0f, 0.0f, -0.0f};
    EXPECT_FALSE(Vec3NormalizeInPlace(&negative));
    Vec3 out;
    Vec3Normalize(&out, negative);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_FALSE(std::signbit(out.x));
    // Squaring 3e30 overflows a float and squaring 3e-30 gives zero, so a length taken from plain
    // float squares would fail at both ends. The 3-4-5 triangle must give 0.6 and 0.8 at each
    // scale.
    for (float scale : {1e-30f, 1.0f, 1e30f}) {
        Vec3 v{3 * scale, 0, 4 * scale};
        ASSERT_TRUE(Vec3NormalizeInPlace(&v)) << scale;
        EXPECT_FLOAT_EQ(v.x, 0.6f);
        EXPECT_FLOAT_EQ(v.z, 0.8f);
    }
    Vec2 v2{0, -2};
    ASSERT_TRUE(Vec2NormalizeInPlace(&v2));
    EXPECT_EQ(v2.y, -1.0f);
    Vec2 out2;
    Vec2Normalize(&out2, {0, 0});
    EXPECT_EQ(out2.x, 0.0f);
    EXPECT_EQ(out2.y, 0.0f);
}

// A rectangle with its x edges swapped is invalid, and asking for its width is fatal. AlignUp
// leaves a multiple as it is and raises 13 to 16; an alignment of 0 is fatal.
TEST(MathHeader, RectAlignAndMaskChecks) {
    const RectF good{1, 2, 4, 8};
    EXPECT_EQ(RectWidth(good), 3.0f);
    EXPECT_EQ(RectHeight(good), 6.0f);
    const RectF flipped{4, 2, 1, 8};
    EXPECT_FALSE(RectIsValid(flipped));
    EXPECT_FATAL(RectWidth(flipped), nullptr);
    EXPECT_EQ(AlignUp(13u, 8u), 16u);
    EXPECT_EQ(AlignUp(16u, 8u), 16u);
    EXPECT_EQ(AlignUp<uint64_t>(1, 4096), 4096u);
    EXPECT_FATAL(AlignUp(13u, 0u), nullptr);
    EXPECT_EQ(BitMask(0), 0u);
    EXPECT_EQ(BitMask(5), 0x1Fu);
    // A full mask is an edge case because shifting a 32-bit value by 32 is undefined in C++. 33 is
    // past the limit and fatal.
    EXPECT_EQ(BitMask(32), 0xFFFFFFFFu);
    EXPECT_FATAL(BitMask(33), nullptr);
}
