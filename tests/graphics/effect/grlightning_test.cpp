// Lightning: refused file values, the firing accumulators, target choice and
// masks, bolts that follow moved ends, the ribbon's vertices and indices, colour
// tables and the pooled point buffers.
#include "graphics/effect/grlightning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/effect/grlightning_internal.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// Drives lightning effects through their handle calls, then reads the object behind the handle to
// check state that the output alone would not show. An effect is created, given sources and
// targets, and updated with a source mask, a time step and a target mask. Updates fire bolts from
// sources to targets, age them and return the buffers of dead ones to a pool. Output then goes
// into arrays sized from the object's own counts. Random choices come from the shared GrFxRand
// sequence, so results depend on the seed and on the order of calls.
constexpr float kOrigin[3] = {0, 0, 0};
// An empty range, so ends given with it land exactly on their positions and can be compared as
// plain numbers.
constexpr float kPoint[2] = {0, 0};

// Must keep the byte layout of GrLightningFormat, because Draw hands an array of these over as raw
// output. A test below compares the sizes, which would not catch two swapped fields.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GrLightningTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Each test starts from the same point of the sequence, whatever the tests before it drew.
        GrFxRandSeed(1234);
    }
    void TearDown() override {
        // The handles are closed while the base fixture is still up, the reverse of the order in
        // SetUp.
        for (HGrLightning h : handles) HandleClose(h);
        GfxTest::TearDown();
    }
    // Returns null when the values are refused. Such a handle is not stored, so TearDown closes
    // real effects only, and a caller passing doubtful values has to test the result.
    HGrLightning Make(uint32_t segments, float jitter = 1, float reshape = 0, float life0 = 5, float life1 = 5) {
        const float life[2] = {life0, life1};
        HGrLightning h = GrLightningCreate(0, life, reshape, segments, 0, 1, 0.5f, jitter, 0);
        if (h) handles.push_back(h);
        return h;
    }
    static CGrLightning* L(HGrLightning h) { return GrLightningFromHandle(h); }
    // Camera at `eye` looking anywhere: only the view's translation matters here.
    struct Out {
        std::vector<Vertex> v;
        std::vector<uint16_t> i;
    };
    static Out Draw(HGrLightning h, Vec3 eye = {100, 0, 0}, uint32_t drawFlags = 0) {
        CGrLightning* l = L(h);
        GrMatrix world, view;
        GrMatrixIdentity(&world);
        GrMatrixIdentity(&view);
        // With no rotation the translation is simply the negated eye: an eye at (100, 0, 0) puts
        // -100 in the last column of row 0.
        view.m[0][3] = -eye.x;
        view.m[1][3] = -eye.y;
        view.m[2][3] = -eye.z;
        Out o;
        // The sizes are read here, after the last update, because bolts that fire or die change
        // both counts.
        o.v.resize(l->VertexCount());
        o.i.resize(l->IndexCount());
        // Starts at a value the call must not leave behind, so the 0 expected below proves that it
        // was written.
        uint32_t transformed = 9;
        l->OutputVertices(l->VertexCount(), o.v.data(), GrLightningFormat, l->IndexCount(), o.i.data(), &view,
                          &world, &transformed, drawFlags);
        EXPECT_EQ(transformed, 0u);
        return o;
    }
    std::vector<HGrLightning> handles;
};

TEST_F(GrLightningTest, FileValuesThatBreakTheEffectAreRefused) {
    LogLines log(2);
    const float life[2] = {1, 2}, badLife[2] = {2, 1};
    // Refused for having no segments; the next call is refused for a life range that runs
    // backwards, from 2 down to 1. Each refusal logs one line.
    EXPECT_EQ(GrLightningCreate(0, life, 10, 0, 0, 1, 1, 1, 0), nullptr);
    EXPECT_EQ(GrLightningCreate(0, badLife, 10, 4, 0, 1, 1, 1, 0), nullptr);
    EXPECT_EQ(log.Take().size(), 2u);

    HGrLightning h = Make(4);
    const float badRange[2] = {1, 0};
    // Modes 3, 7 and 9 and the range from 1 down to 0 are refused with -1 and one log line each. A
    // refused add takes no slot, so the first good source and target still get index 0. The two
    // refused set calls bring the lines to five.
    EXPECT_EQ(GrLightningAddSource(h, 3, 1, kPoint, kOrigin, 1), -1);
    EXPECT_EQ(GrLightningAddSource(h, 0, 1, badRange, kOrigin, 1), -1);
    EXPECT_EQ(GrLightningAddTarget(h, 7, kPoint, kOrigin), -1);
    EXPECT_EQ(GrLightningAddSource(h, 0, 1, kPoint, kOrigin, 1), 0);
    EXPECT_EQ(GrLightningAddTarget(h, 2, kPoint, kOrigin), 0);
    EXPECT_EQ(GrLightningSetSource(h, 0, 9, 1, kPoint, kOrigin, 1), -1);
    EXPECT_EQ(GrLightningSetTarget(h, 0, 9, kPoint, kOrigin), -1);
    EXPECT_EQ(log.Take().size(), 5u);
    EXPECT_EQ(L(h)->sources.Count(), 1u);

    // Programmer misuse stays fatal.
    EXPECT_FATAL(GrLightningSetSource(h, 1, 0, 1, kPoint, kOrigin, 1), nullptr);
    EXPECT_FATAL(GrLightningSetTarget(h, 1, 0, kPoint, kOrigin), nullptr);
    // Index 0 is taken by the target added above, so the loop fills the rest. One target beyond
    // the maximum is fatal, unlike a bad mode, which only returns -1.
    for (uint32_t t = 1; t < GrLightningMaxTargets; ++t) EXPECT_EQ(GrLightningAddTarget(h, 0, kPoint, kOrigin), int32_t(t));
    EXPECT_FATAL(GrLightningAddTarget(h, 0, kPoint, kOrigin), nullptr);
}

TEST_F(GrLightningTest, SourcesFireOncePerIntervalStrictlyPassed) {
    HGrLightning h = Make(2);
    ASSERT_EQ(GrLightningAddSource(h, 0, 0.25f, kPoint, kOrigin, 1), 0);
    const float far[3] = {0, 0, 10};
    GrLightningAddTarget(h, 0, kPoint, far);
    CGrLightning* l = L(h);
    EXPECT_GE(l->sources[0].accumulator, 0.0f);  // a random phase
    EXPECT_LE(l->sources[0].accumulator, 0.25f);

    // The steps run in order on one effect, so bolts is a running total. The life of 5 s is longer
    // than the time simulated, so no bolt dies and lowers it.
    struct Step {
        float dt;
        uint32_t sourceMask, targetMask;
        uint32_t bolts;
        float accumulator;
    } steps[] = {
        {0.25f, 1, 1, 0, 0.25f},  // equal to the interval: waits
        {0.01f, 1, 1, 1, 0.01f},
        {5.0f, 1, 1, 5, 0.01f},    // acts as 1 s: four more (1.01 -> 0.76 -> ... 0.01)
        {0.5f, 1, 0, 5, 0.01f},    // no target: the accumulator still runs down
        {0.5f, 0, 1, 5, 0.01f},    // source not enabled: nothing moves
        {0.5f, 2, 1, 5, 0.01f},    // bits past the sources are ignored
    };
    // Clears the random starting phase, without which the numbers in the table would not be exact.
    l->sources[0].accumulator = 0;
    for (const Step& s : steps) {
        // In the step without a target, 0.01 + 0.5 = 0.51 runs down through 0.26 to 0.01 and fires
        // nothing. Time spent without a target is therefore not saved up for a burst when one
        // returns.
        GrLightningUpdate(h, s.sourceMask, s.dt, s.targetMask);
        EXPECT_EQ(l->bolts.Count(), s.bolts) << s.dt;
        EXPECT_NEAR(l->sources[0].accumulator, s.accumulator, 1e-5f) << s.dt;
    }
    // The bolts aged by 1 s, not 5, under the long step, and by 1.5 s since.
    EXPECT_NEAR(l->bolts[0].age, 2.5f, 1e-5f);
}

TEST_F(GrLightningTest, BoltsDieAndTheirBuffersAreReused) {
    HGrLightning h = Make(3, 1, 0, 0.5f, 0.5f);
    const float far[3] = {0, 0, 10};
    GrLightningAddSource(h, 0, 0.1f, kPoint, kOrigin, 1);
    GrLightningAddTarget(h, 0, kPoint, far);
    CGrLightning* l = L(h);
    l->sources[0].accumulator = 0;
    // Three intervals of 0.1 are passed: 0.35 falls to 0.25, 0.15 and 0.05, one bolt each. The
    // 0.05 left over counts again in the last update of this test.
    EXPECT_NE(GrLightningUpdate(h, 1, 0.35f, 1), 0u);
    ASSERT_EQ(l->bolts.Count(), 3u);
    std::vector<const float*> buffers;
    // The addresses are noted while the bolts live, since that is the only way to recognise a
    // buffer when it comes back from the pool.
    for (const GrLightningBolt& b : l->bolts) buffers.push_back(b.points);
    // Source mask 0 fires nothing and leaves the accumulator alone, so this update only ages the
    // bolts and computes the bound. Its centre is halfway between z 0 and z 10.
    GrLightningUpdate(h, 0, 0.1f, 1);
    EXPECT_NEAR(l->bound.centre.z, 5.0f, 1e-4f);
    // The age becomes 0.1 + 0.5 = 0.6, past the life of 0.5. All three bolts die, their buffers
    // move to the pool and the return value of 0 reports that none is left.
    EXPECT_EQ(GrLightningUpdate(h, 0, 0.5f, 1), 0u);
    EXPECT_EQ(l->pool.Count(), 3u);
    EXPECT_NE(l->bound.radius, 0.0f);  // with no bolt left the bound stays
    // The accumulator goes from 0.05 to 0.17 and passes one interval, so one bolt fires and takes
    // one of the three pooled buffers.
    GrLightningUpdate(h, 1, 0.12f, 1);
    ASSERT_EQ(l->bolts.Count(), 1u);
    EXPECT_EQ(l->pool.Count(), 2u);
    EXPECT_NE(std::find(buffers.begin(), buffers.end(), l->bolts[0].points), buffers.end());
}

TEST_F(GrLightningTest, TargetsAreChosenAmongTheAllowedOnes) {
    HGrLightning h = Make(1);
    // The source allows targets 0, 1 and 3. The update below allows 1, 2 and 3, and a bolt needs
    // both masks: 0b1011 & 0b1110 = 0b1010.
    GrLightningAddSource(h, 0, 0.01f, kPoint, kOrigin, 0b1011);
    for (int t = 0; t < 4; ++t) {
        const float p[3] = {float(t), 0, 10};
        GrLightningAddTarget(h, 0, kPoint, p);
    }
    CGrLightning* l = L(h);
    GrLightningUpdate(h, 1, 1.0f, 0b1110);  // allowed: 1 and 3
    // One second at an interval of 0.01 fires about a hundred bolts, so it is very unlikely that
    // chance alone leaves out one of the two targets.
    ASSERT_GT(l->bolts.Count(), 50u);
    uint32_t seen = 0;
    for (const GrLightningBolt& b : l->bolts) seen |= 1u << b.target;
    EXPECT_EQ(seen, 0b1010u);
}

TEST_F(GrLightningTest, MovedEndsDragOnlyTheirOwnBolts) {
    HGrLightning h = Make(4, 2, 0);
    const float s0[3] = {0, 0, 0}, s1[3] = {5, 0, 0}, t0[3] = {0, 0, 10}, t1[3] = {5, 0, 10};
    const float range[2] = {0, 1};
    // The target masks tie source 0 to target 0 and source 1 to target 1, so moving one end must
    // leave the bolts of the other pair where they are.
    GrLightningAddSource(h, 2, 0.1f, range, s0, 0b01);
    GrLightningAddSource(h, 1, 0.1f, range, s1, 0b10);
    GrLightningAddTarget(h, 0, range, t0);
    GrLightningAddTarget(h, 1, range, t1);
    CGrLightning* l = L(h);
    GrLightningUpdate(h, 3, 0.25f, 3);
    // A step of 0.25 passes an interval of 0.1 at least twice whatever the starting phase, which
    // gives two bolts or more from each source.
    ASSERT_GE(l->bolts.Count(), 4u);
    std::vector<GrLightningBolt> before(l->bolts.begin(), l->bolts.end());
    const float moved[3] = {1, 2, 13};
    // Bolts already in flight are shifted by the difference between the new and old positions, so
    // the offset drawn for each end survives. Here (1, 2, 13) - (0, 0, 10) = (1, 2, 3).
    GrLightningSetTarget(h, 0, 0, range, moved);
    const float movedSource[3] = {5, -1, 0};
    GrLightningSetSource(h, 1, 1, 0.1f, range, movedSource, 0b10);
    for (uint32_t i = 0; i < before.size(); ++i) {
        const GrLightningBolt& a = before[i];
        const GrLightningBolt& b = l->bolts[i];
        const Vec3 endShift = a.target == 0 ? Vec3{1, 2, 3} : Vec3{0, 0, 0};
        const Vec3 startShift = a.source == 1 ? Vec3{0, -1, 0} : Vec3{0, 0, 0};
        EXPECT_FLOAT_EQ(b.end.x, a.end.x + endShift.x);
        EXPECT_FLOAT_EQ(b.end.y, a.end.y + endShift.y);
        EXPECT_FLOAT_EQ(b.end.z, a.end.z + endShift.z);
        EXPECT_FLOAT_EQ(b.start.y, a.start.y + startShift.y);
        EXPECT_EQ(std::memcmp(a.points, b.points, sizeof(float) * 2 * (l->segments + 2)), 0);
    }
}

TEST_F(GrLightningTest, NonFiniteEndsEmptyTheBound) {
    HGrLightning h = Make(2);
    GrLightningAddSource(h, 0, 0.1f, kPoint, kOrigin, 1);
    const float up[3] = {0, 0, 10};
    GrLightningAddTarget(h, 0, kPoint, up);
    L(h)->sources[0].accumulator = 0;
    GrLightningUpdate(h, 1, 0.15f, 1);
    EXPECT_EQ(L(h)->bound.radius, 0.0f);  // bolts fired in an update count from the next
    GrLightningUpdate(h, 0, 0.01f, 1);
    EXPECT_NEAR(L(h)->bound.centre.z, 5.0f, 1e-4f);
    // An infinite coordinate gives no usable box, and a radius of 0 is how the bound says so.
    const float lost[3] = {0, 0, INFINITY};
    GrLightningSetTarget(h, 0, 0, kPoint, lost);
    GrLightningUpdate(h, 0, 0.01f, 1);
    EXPECT_EQ(L(h)->bound.radius, 0.0f);
}

TEST_F(GrLightningTest, RibbonCountsIndicesAndTextureSteps) {
    EXPECT_EQ(GrFvfGetSize(GrLightningFormat), sizeof(Vertex));
    const uint32_t s = 3;
    // Without jitter the inner points lie on the straight line between the ends, so the vertex
    // positions can be worked out by hand.
    HGrLightning h = Make(s, 0);
    GrLightningAddSource(h, 0, 0.1f, kPoint, kOrigin, 1);
    const float end[3] = {8, 0, 0};
    GrLightningAddTarget(h, 0, kPoint, end);
    CGrLightning* l = L(h);
    l->sources[0].accumulator = 0;
    GrLightningUpdate(h, 1, 0.25f, 1);
    ASSERT_EQ(l->bolts.Count(), 2u);
    // A bolt has one vertex at each end and a pair at each of its s inner points: 1 + 2 x 3 + 1 =
    // 8. That makes a triangle at each end and two between neighbouring pairs, 6 in all and 18
    // indices.
    EXPECT_EQ(l->VertexCount(), 2 * (s + 1) * 2);
    EXPECT_EQ(l->IndexCount(), 6 * s * 2);
    const Out o = Draw(h, {4, 0, 100});
    const std::vector<uint16_t> firstBolt = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
    EXPECT_EQ(std::vector<uint16_t>(o.i.begin(), o.i.begin() + 18), firstBolt);
    // The second bolt repeats the pattern 8 vertices further on, so its indices run from 8 to 15.
    EXPECT_EQ(o.i[18], 8);
    EXPECT_EQ(o.i.back(), 15);
    // Along x from 0 to 8, viewed from above: the ribbon's sides are +-y.
    const float step = (8.0f / (s + 1)) / 1.0f;
    // Three inner points cut the length of 8 into four steps of 2, so point k lies at x = 2k and
    // its pair is at vertices 2k - 1 and 2k.
    for (uint32_t k = 1; k <= s; ++k) {
        const Vertex& a = o.v[2 * k - 1];
        const Vertex& b = o.v[2 * k];
        EXPECT_NEAR(a.x, 2.0f * k, 1e-4f);
        EXPECT_NEAR(std::fabs(a.y - b.y), 1.0f, 0.01f);  // two half widths, table rsqrt
        EXPECT_EQ(a.v, 0.0f);
        EXPECT_EQ(b.v, 1.0f);
        // Compared with the first vertex because the texture may start at a u other than 0; only
        // the growth along the bolt is fixed.
        EXPECT_FLOAT_EQ(a.u - o.v[0].u, k * step);
    }
    // The tips are single vertices on the centre line, hence the middle of the texture's width.
    EXPECT_EQ(o.v[0].v, 0.5f);
    EXPECT_EQ(o.v[2 * s + 1].x, 8.0f);
    EXPECT_FATAL(l->OutputVertices(1, nullptr, GrLightningFormat, 0, nullptr, nullptr, nullptr, nullptr, 0),
                 nullptr);
}

TEST_F(GrLightningTest, BoltStraightBelowItsTargetIsStraight) {
    HGrLightning h = Make(8, 50, 30);  // heavy jitter, re-shaped often
    GrLightningAddSource(h, 0, 0.1f, kPoint, kOrigin, 1);
    const float up[3] = {0, 0, 20};
    GrLightningAddTarget(h, 0, kPoint, up);
    for (int i = 0; i < 5; ++i) GrLightningUpdate(h, 1, 0.07f, 1);
    ASSERT_GT(L(h)->bolts.Count(), 0u);
    const Out o = Draw(h, {30, 10, 5});
    for (uint32_t b = 0; b < L(h)->bolts.Count(); ++b) {
        for (uint32_t k = 1; k <= 8; ++k) {
            // With 8 segments a bolt has 2 x 9 = 18 vertices. The middle of a side pair gives back
            // the bolt's own point, which must stay on the z axis at k ninths of the height
            // despite the jitter.
            const Vertex& a = o.v[b * 18 + 2 * k - 1];
            const Vertex& c = o.v[b * 18 + 2 * k];
            EXPECT_NEAR((a.x + c.x) / 2, 0.0f, 1e-4f);
            EXPECT_NEAR((a.y + c.y) / 2, 0.0f, 1e-4f);
            EXPECT_NEAR((a.z + c.z) / 2, 20.0f * k / 9, 1e-3f);
        }
    }
}

TEST_F(GrLightningTest, ColourFollowsAgeAndHalvesWhenAsked) {
    HGrLightning h = Make(1, 0, 0, 1, 1);
    const float times[2] = {0, 1};
    const uint32_t colours[2] = {0xFF0000FF, 0xFFFF0000};
    GrLightningSetColorCurve(h, 2, times, colours);
    CGrLightning* l = L(h);
    EXPECT_EQ(l->colours.Count(), 16u);  // 61 capped
    // Sixteen entries over one second: (16 - 1) / 1 = 15.
    EXPECT_EQ(l->colourRate, 15.0f);
    GrLightningAddSource(h, 0, 0.1f, kPoint, kOrigin, 1);
    const float end[3] = {0, 5, 0};
    GrLightningAddTarget(h, 0, kPoint, end);
    l->sources[0].accumulator = 0;
    GrLightningUpdate(h, 1, 0.15f, 1);
    EXPECT_EQ(Draw(h).v[0].colour, 0xFF0000FFu);
    // The age is now 1.0, which picks entry 1.0 x 15 = 15, the last one. It also equals the life
    // of 1, and the bolt is still drawn: it has to pass its life to die.
    GrLightningUpdate(h, 0, 1.0f, 1);
    EXPECT_EQ(Draw(h).v[0].colour, 0xFFFF0000u);
    // The flag halves the four channels separately, rounding down: 0xFF becomes 0x7F.
    EXPECT_EQ(Draw(h, {100, 0, 0}, 0x2000).v[0].colour, 0x7F7F0000u);
    const uint32_t one = 0xFF123456;
    GrLightningSetColorCurve(h, 1, times, &one);
    EXPECT_EQ(l->colours.Count(), 1u);
    EXPECT_EQ(Draw(h).v[3].colour, one);
}

TEST_F(GrLightningTest, ReshapingKeepsEndsAndTheSameSeedGivesTheSameBytes) {
    // Reseeding comes first, so creation, adding and the twenty updates replay the same draws.
    // Effects from earlier runs stay open until TearDown but are not updated, so they take nothing
    // from the sequence.
    auto run = [&](uint32_t seed) {
        GrFxRandSeed(seed);
        HGrLightning h = Make(6, 3, 10, 0.5f, 2.0f);
        const float range[2] = {0.5f, 1};
        GrLightningAddSource(h, 1, 0.05f, range, kOrigin, 3);
        const float a[3] = {10, 0, 0}, b[3] = {0, 10, 3};
        GrLightningAddTarget(h, 0, range, a);
        GrLightningAddTarget(h, 2, range, b);
        for (int i = 0; i < 20; ++i) GrLightningUpdate(h, 1, 0.033f, 3);
        for (const GrLightningBolt& bolt : L(h)->bolts) {
            // A bolt stores segments + 2 points of two floats each, so with 6 segments the last
            // point has index 7. The ends stay at zero offset, however often the points between
            // them are re-shaped.
            EXPECT_EQ(bolt.points[0], 0.0f);
            EXPECT_EQ(bolt.points[2 * 7 + 1], 0.0f);
        }
        const Out o = Draw(h);
        std::vector<uint8_t> bytes(o.v.size() * sizeof(Vertex));
        std::memcpy(bytes.data(), o.v.data(), bytes.size());
        return bytes;
    };
    const auto first = run(42);
    // Two runs without a bolt would compare equal and prove nothing.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, run(42));
    EXPECT_NE(first, run(43));
}

// Seeded random definitions as a model file could carry them: each is refused or
// runs; updates and output keep their counts.
TEST_F(GrLightningTest, RandomDefinitionsAreRefusedOrRun) {
    GrFxRandSeed(99);
    // Picks from the same sequence that the effect draws from, so the one seed above governs both
    // the definitions and the bolts.
    auto pick = [](std::initializer_list<float> values) {
        return *(values.begin() + GrFxRand() % values.size());
    };
    for (int round = 0; round < 30; ++round) {
        const float life[2] = {pick({-1, 0, 0.2f, 1}), pick({-1, 0, 0.5f, 2})};
        HGrLightning h = Make(GrFxRand() % 12, pick({0, 1, 50}), pick({0, 5, 60}), life[0], life[1]);
        if (!h) continue;
        const uint32_t sources = 1 + GrFxRand() % 3, targets = 1 + GrFxRand() % 4;
        for (uint32_t i = 0; i < sources + targets; ++i) {
            // The low end can come out above the high end, as in 1 to 0. Such a source or target
            // is refused, so an effect may run with fewer than planned, or none.
            const float range[2] = {pick({-2, 0, 1}), pick({0, 1, 3})};
            const float p[3] = {pick({0, 5, -5}), pick({0, 1e7f}), pick({0, 10})};
            const uint32_t mode = GrFxRand() % 5;
            if (i < sources) GrLightningAddSource(h, mode, pick({0, 0.05f, 1}), range, p, GrFxRand());
            else GrLightningAddTarget(h, mode, range, p);
        }
        for (int step = 0; step < 10; ++step) {
            GrLightningUpdate(h, GrFxRand(), pick({0, 0.016f, 0.3f, 7}), GrFxRand());
            CGrLightning* l = L(h);
            // The indices are 16 bits wide, so a vertex past 65535 could not be addressed.
            ASSERT_LT(l->VertexCount(), 65536u);
            Draw(h, {pick({0, 30}), 20, pick({-10, 40})}, GrFxRand() & 0x2000);
        }
    }
}

}  // namespace
