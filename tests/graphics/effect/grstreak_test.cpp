// Streaks: refused file values, sampling by time and by distance, fading and the
// faded tail, opaque streaks, the ring's oldest sample giving way, texture u,
// vertices, indices and bounds.
#include "graphics/effect/grstreak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/effect/grfxrand.h"
#include "graphics/effect/grstreak_internal.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// Moves streaks along known paths and checks the samples that each trail keeps and the vertices,
// indices and bounds made from them. One handle holds a set of streaks, addressed by the index
// that GrStreakAdd returned. An update adds samples at fixed intervals of time or distance, fades
// the older ones, drops those that can no longer show and ends with a live sample at the current
// position. Output and bounds cover the whole set, so the vertex count is twice the sum of the
// samples.
constexpr float kStill[3] = {0, 0, 0};

struct StreakVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GrStreakTest : public GfxTest {
protected:
    void TearDown() override {
        for (HGrStreak h : handles) HandleClose(h);
        GfxTest::TearDown();
    }
    HGrStreak Make() {
        handles.push_back(GrStreakCreate(0));
        return handles.back();
    }
    static CGrStreakSet* S(HGrStreak h) { return GrStreakFromHandle(h); }
    // The edge is one unit long in z and moves only in x, so a sample's a.x is enough to tell
    // where it was taken.
    static void Move(HGrStreak h, uint32_t i, float step, float x) {
        const float a[3] = {x, 0, 0}, b[3] = {x, 0, 1};
        GrStreakUpdate(h, i, step, a, kStill, b, kStill);
    }
    static std::vector<StreakVertex> Draw(HGrStreak h, std::vector<uint16_t>* idx = nullptr, uint32_t flags = 0) {
        CGrStreakSet* s = S(h);
        std::vector<StreakVertex> v(s->VertexCount());
        std::vector<uint16_t> i(s->IndexCount());
        // A start value other than 0, so that the check after the call shows it was written.
        uint32_t transformed = 5;
        s->OutputVertices(s->VertexCount(), v.data(), GrStreakFormat, s->IndexCount(), i.data(), nullptr, nullptr,
                          &transformed, flags);
        EXPECT_EQ(transformed, 0u);
        if (idx) *idx = i;
        return v;
    }
    std::vector<HGrStreak> handles;
};

TEST_F(GrStreakTest, BadDurationsAndIntervalsAreRefused) {
    HGrStreak h = Make();
    LogLines log(2);
    // Zero, negative and NaN values are refused, and so is 1000 / 0.001, which would ask for about
    // a million samples.
    struct Case {
        float duration, interval;
    } cases[] = {{0, 0.1f}, {-1, 0.1f}, {1, 0}, {NAN, 0.1f}, {1, NAN}, {1000, 0.001f}};
    for (const Case& c : cases) EXPECT_EQ(GrStreakAdd(h, 0, c.duration, c.interval, 1), -1) << c.duration;
    EXPECT_EQ(log.Take().size(), 6u);
    EXPECT_EQ(GrStreakAdd(h, 0, 1, 0.1f, 1), 0);
    EXPECT_EQ(GrStreakAdd(h, 0, 1, 0.3f, 1), 1);
    // The capacities fit duration / interval rounded up, plus 3: 1 / 0.1 gives 10 + 3 = 13 and 1 /
    // 0.3 gives 4 + 3 = 7.
    EXPECT_EQ(S(h)->streaks[0]->capacity, 13u);
    EXPECT_EQ(S(h)->streaks[1]->capacity, 7u);
    // Index 2 is one past the last streak. A bad index is fatal, while bad values given to
    // GrStreakAdd only return -1.
    EXPECT_FATAL(Move(h, 2, 0.1f, 0), nullptr);
    const uint32_t c = 0;
    EXPECT_FATAL(GrStreakSetColor(h, 2, &c), nullptr);
}

TEST_F(GrStreakTest, TimeSamplingFadesAndDropsTheFadedTail) {
    HGrStreak h = Make();
    ASSERT_EQ(GrStreakAdd(h, 0, 1.0f, 0.25f, 1), 0);
    GrStreakTrail* t = S(h)->streaks[0];
    Move(h, 0, 0.1f, 0);
    EXPECT_EQ(t->count, 1u);  // the first update leaves one sample
    EXPECT_EQ(S(h)->VertexCount(), 2u);
    // A quad needs two neighbouring samples, so a lone sample has vertices but no indices.
    EXPECT_EQ(S(h)->IndexCount(), 0u);
    Move(h, 0, 0.2f, 1);  // accumulator 0.3: one sample in between, then the live one
    ASSERT_EQ(t->count, 3u);
    // The first sample is 0.2 s old in a duration of 1, so 1 - 0.2 = 0.8 is left. The one in
    // between was due at 0.25 and is 0.05 s old at 0.3.
    EXPECT_NEAR(t->At(0).fade, 0.8f, 1e-5f);
    EXPECT_NEAR(t->At(1).fade, 1 - 0.05f, 1e-5f);
    EXPECT_NEAR(t->At(1).stamp, 0.25f, 1e-6f);
    EXPECT_NEAR(t->At(2).stamp, 0.3f, 1e-6f);
    // s = 0.75 between last (0) and now (1); prev equals last.
    const float s = 0.75f;
    // The sample lies at (0.25 - 0.1) / 0.2 = 0.75 of the step. The curve moves from x 0 to x 1,
    // so the weight of the new point, about 0.691, is the expected x itself; a straight line would
    // give 0.75.
    const float wNow = 0.5f * s + 0.75f * s * s - 0.25f * s * s * s;
    EXPECT_NEAR(t->At(1).a.x, wNow, 1e-5f);
    EXPECT_EQ(S(h)->VertexCount(), 6u);
    for (int i = 0; i < 12; ++i) {
        Move(h, 0, 0.25f, 1);
        EXPECT_LE(t->count, t->capacity);
    }
    // A step far past the duration: one fully faded sample, the four that can
    // still show, and the live one.
    Move(h, 0, 5.0f, 1);
    // The clock goes from 3.3 to 8.3. Samples due at 7.5, 7.75, 8.0 and 8.25 are younger than 1 s,
    // with fades 0.2, 0.45, 0.7 and 0.95. The one at 7.25 is fully faded but kept, so the tail can
    // run out to zero.
    ASSERT_EQ(t->count, 6u);
    EXPECT_EQ(t->At(0).fade, 0.0f);
    EXPECT_NEAR(t->At(1).fade, 0.2f, 1e-4f);
    EXPECT_NEAR(t->At(4).fade, 0.95f, 1e-4f);
    EXPECT_EQ(S(h)->VertexCount(), 2 * t->count);
}

TEST_F(GrStreakTest, DistanceModeStandingStillChangesNothing) {
    HGrStreak h = Make();
    // In this mode the duration 2.0 and the interval 0.5 are lengths, not seconds.
    GrStreakAdd(h, GrStreakDistance, 2.0f, 0.5f, 1);
    GrStreakTrail* t = S(h)->streaks[0];
    Move(h, 0, 0.1f, 0);
    Move(h, 0, 0.1f, 1.2f);  // moved 1.2: two samples plus the live one
    // Samples fall at distances 0.5 and 1.0 and join the first and the live one. The remaining 0.2
    // stays in the accumulator, as the last check confirms.
    ASSERT_EQ(t->count, 4u);
    std::vector<float> fades;
    for (uint32_t i = 0; i < t->count; ++i) fades.push_back(t->At(i).fade);
    Move(h, 0, 3.0f, 1.2f);  // no distance: the frame time is ignored
    ASSERT_EQ(t->count, 4u);
    for (uint32_t i = 0; i < t->count; ++i) EXPECT_EQ(t->At(i).fade, fades[i]);
    EXPECT_NEAR(t->accumulator, 0.2f, 1e-5f);
}

TEST_F(GrStreakTest, OpaqueStreaksKeepAlphaAndStillShorten) {
    HGrStreak h = Make();
    GrStreakAdd(h, GrStreakOpaque, 0.5f, 0.1f, 1);
    GrStreakAdd(h, 0, 0.5f, 0.1f, 1);
    const uint32_t colour = 0x80102030;
    GrStreakSetColor(h, 1, &colour);
    // Thirty steps of 0.07 cover 2.1 s, about four times the duration, so both trails have long
    // been dropping old samples.
    for (int i = 0; i < 30; ++i) {
        Move(h, 0, 0.07f, float(i));
        Move(h, 1, 0.07f, float(i));
    }
    const GrStreakTrail* opaque = S(h)->streaks[0];
    // Both streaks make the same moves, so equal counts show that the opaque flag changes the
    // colour written and not how samples age.
    EXPECT_EQ(opaque->count, S(h)->streaks[1]->count);
    EXPECT_GE(opaque->At(0).stamp, opaque->total - 0.5f - 0.1f - 1e-4f);  // old samples went
    const std::vector<StreakVertex> v = Draw(h);
    const uint32_t n0 = opaque->count;
    for (uint32_t i = 0; i < 2 * n0; ++i) EXPECT_EQ(v[i].colour >> 24, 255u);
    // The second streak's vertices follow the 2 x n0 of the first, so this is its oldest sample.
    EXPECT_LT(v[2 * n0].colour >> 24, 0x80u);  // the fading tail
    EXPECT_EQ(v.back().colour, 0x80102030u);   // the live sample
    EXPECT_EQ(v.back().u, 1.0f);
    // The flag halves each channel: 0x80 to 0x40, 0x10 to 0x08, 0x20 to 0x10 and 0x30 to 0x18.
    EXPECT_EQ(Draw(h, nullptr, 0x2000).back().colour, 0x40081018u);
}

TEST_F(GrStreakTest, VerticesIndicesAndTexture) {
    HGrStreak h = Make();
    GrStreakAdd(h, 0, 1.0f, 0.25f, 2.0f);
    GrStreakAdd(h, GrStreakAbsoluteTex, 1.0f, 0.25f, 2.0f);
    for (uint32_t s = 0; s < 2; ++s) {
        Move(h, s, 0.1f, 0);
        Move(h, s, 0.3f, 1);
    }
    ASSERT_EQ(S(h)->streaks[0]->count, 3u);
    std::vector<uint16_t> idx;
    const std::vector<StreakVertex> v = Draw(h, &idx);
    ASSERT_EQ(v.size(), 12u);
    // Each sample gives two vertices, and neighbouring samples share a quad of two triangles. The
    // second streak starts at vertex 6, and no quad joins it to the first.
    const std::vector<uint16_t> want = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3,
                                        6, 8, 9, 6, 9, 7, 8, 10, 11, 8, 11, 9};
    EXPECT_EQ(idx, want);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[1].z, 1.0f);
    const GrStreakTrail* t = S(h)->streaks[0];
    // The u is measured back from the live sample, which stays at 1. With 2 per second, a sample
    // stamped 0.25 seen at 0.4 gets 1 + 2 x (0.25 - 0.4) = 0.7.
    EXPECT_FLOAT_EQ(v[2].u, 1 + 2.0f * (t->At(1).stamp - (t->total + t->accumulator)));
    EXPECT_EQ(v[4].u, 1.0f);
    // Absolute texture uses the stamp itself, 2 x 0.25 = 0.5, so a sample keeps its u while the
    // streak grows.
    EXPECT_FLOAT_EQ(v[8].u, 2.0f * S(h)->streaks[1]->At(1).stamp);
    EXPECT_FATAL(S(h)->OutputVertices(3, nullptr, GrStreakFormat, 0, nullptr, nullptr, nullptr, nullptr, 0),
                 nullptr);
}

TEST_F(GrStreakTest, FullRingsGiveUpTheirOldestSample) {
    HGrStreak h = Make();
    GrStreakAdd(h, 0, 1.0f, 0.5f, 1);
    GrStreakTrail* t = S(h)->streaks[0];
    ASSERT_EQ(t->capacity, 5u);
    Move(h, 0, 0.1f, 0);
    t->duration = 1e6f;  // nothing fades any more: every step adds a sample
    // Each step equals the interval and adds a sample, so ten steps go well past the capacity of
    // 5. The ring must keep the newest point, x = 9, and lose old ones.
    for (int i = 0; i < 10; ++i) Move(h, 0, 0.5f, float(i));
    EXPECT_EQ(t->count, t->capacity);
    EXPECT_EQ(t->At(t->count - 1).a.x, 9.0f);
    EXPECT_EQ(S(h)->VertexCount(), 2 * t->capacity);
}

TEST_F(GrStreakTest, BoundsUniteTheStreaks) {
    HGrStreak h = Make();
    // A set without streaks must accept this call too.
    GrStreakUpdateBounds(h);
    EXPECT_EQ(S(h)->bound.centre.x, 0.0f);
    GrStreakAdd(h, 0, 1, 0.1f, 1);
    GrStreakAdd(h, 0, 1, 0.1f, 1);
    Move(h, 0, 0.1f, -4);
    Move(h, 1, 0.1f, 6);
    GrStreakUpdateBounds(h);
    // The edges at x -4 and x 6 have their middle at 1, and the edge in z runs from 0 to 1.
    EXPECT_FLOAT_EQ(S(h)->bound.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(S(h)->bound.centre.z, 0.5f);
    Move(h, 1, 0.1f, 1000000);
    GrStreakUpdateBounds(h);
    EXPECT_EQ(S(h)->bound.radius, 0.0f);
}

// Seeded random streaks, steps and points, some huge or not numbers: rings never
// overflow, counts stay consistent and output never trips a check.
TEST_F(GrStreakTest, RandomInputsKeepTheRingsConsistent) {
    HGrStreak h = Make();
    GrFxRandSeed(2024);
    auto pick = [](std::initializer_list<float> values) {
        return *(values.begin() + GrFxRand() % values.size());
    };
    for (int round = 0; round < 40; ++round) {
        // The rounds add to one set, so the totals below include the trails left by earlier
        // rounds.
        const int32_t i = GrStreakAdd(h, GrFxRand() & 7, pick({-1, 0.01f, 0.5f, 3, 100}),
                                      pick({-1, 0, 0.01f, 0.1f, 2}), 1);
        if (i < 0) continue;
        for (int step = 0; step < 30; ++step) {
            const float x = pick({0, 1, -5, 1e7f, NAN, 3e9f});
            const float a[3] = {x, GrFxRandUnit(), 0}, b[3] = {x, 0, 1};
            const float v[3] = {pick({0, 1, -100}), 0, 0};
            GrStreakUpdate(h, uint32_t(i), pick({0, 0.016f, 0.5f, 10, NAN}), a, v, b, v);
            const GrStreakTrail* t = S(h)->streaks[uint32_t(i)];
            ASSERT_LE(t->count, t->capacity);
            // After an update the live sample is present even when the step or the point was not a
            // number.
            ASSERT_GE(t->count, 1u);
        }
        uint32_t total = 0;
        for (const GrStreakTrail* t : S(h)->streaks) total += t->count;
        ASSERT_EQ(S(h)->VertexCount(), 2 * total);
        Draw(h);
        GrStreakUpdateBounds(h);
    }
}

}  // namespace
