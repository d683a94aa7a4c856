// Cloth: the fixed step clock, root teleport and scale, levels and their skin
// records, the enable flag, double-sided output, weight 0, colliders, the normal
// rule, the writer registry and the file values that are refused.
#include "graphics/effect/grcloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/effect/grcloth_internal.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

constexpr float kH = GrClothStepTime;
constexpr float kGravity[3] = {0, 0, -980};
constexpr float kNone[3] = {0, 0, 0};

// Builds a root matrix with a uniform scale on the diagonal and the translation in the fourth
// column. A scale other than 1 also needs the scaled flag, as the identity starts without it.
GrMatrix Root(float x = 0, float y = 0, float z = 0, float scale = 1) {
    GrMatrix m;
    GrMatrixIdentity(&m);
    for (int r = 0; r < 3; ++r) m.m[r][r] = scale;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    if (scale != 1) m.flags |= GrMatrixScaled;
    return m;
}

float Dist(const Vec3& a, const Vec3& b) { return std::sqrt(Vec3LengthSquared(Vec3Sub(a, b))); }

// A strip of n particles 1 apart along x, one texture set, triangles over
// consecutive triples, particle 0 pinned to the root, each joined to the next.
struct Strip {
    explicit Strip(uint32_t n, uint32_t flags = 0, uint32_t pinned = 1) : count(n) {
        std::vector<float> records;
        // A record is position x, y, z and then the texture pair u, v. Particle i sits at (i, 0, i
        // % 2) with u = i; the zigzag in z keeps the triangles from collapsing into a line.
        for (uint32_t i = 0; i < n; ++i) records.insert(records.end(), {float(i), 0, float(i % 2), float(i), 0});
        std::vector<uint16_t> idx;
        // The test is written as i + 2 < n so that it does not wrap for small unsigned n; two
        // particles give no triangle.
        for (uint32_t i = 0; i + 2 < n; ++i) idx.insert(idx.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        h = GrClothCreate(1, n, records.data(), uint32_t(idx.size()), idx.data(), pinned, nullptr, 1, nullptr, 0,
                          nullptr, flags);
        std::vector<uint16_t> pairs;
        std::vector<float> rest;
        for (uint32_t i = 0; i + 1 < n; ++i) {
            pairs.insert(pairs.end(), {uint16_t(i), uint16_t(i + 1)});
            // The rest length is the starting distance, sqrt(2) between neighbours, so the strip
            // starts out neither stretched nor compressed.
            rest.push_back(Dist({float(i), 0, float(i % 2)}, {float(i + 1), 0, float((i + 1) % 2)}));
        }
        EXPECT_EQ(GrClothSetConstraints(h, 0, n - 1, pairs.data(), rest.data()), 0);
    }
    // The strip owns its cloth and closes it here, so a test must not close the handle itself.
    ~Strip() { HandleClose(h); }
    CGrCloth* C() const { return GrClothFromHandle(h); }
    void Step(float dt, const GrMatrix& root, const float* a = kGravity, float weight = 1, uint32_t it = 4) {
        GrClothStep(h, it, dt, &root, 1, a, weight);
    }
    // Returns a copy of the active level's positions, so a result taken before a step can be
    // compared with one taken after it.
    std::vector<Vec3> Cur() const {
        const GrClothLevel& lv = C()->levels[C()->level];
        return {lv.cur.begin(), lv.cur.end()};
    }
    uint32_t count;
    HGrCloth h;
};

// Compares bit for bit, so two cloths count as equal just when they went through identical
// arithmetic.
bool Same(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
}

// Eight tightly packed floats, the layout of a vertex with one texture set, which GrClothFormat(1)
// reports as 0x105.
struct Vertex {
    Vec3 p, n;
    float u, v;
};

using GrClothTest = GfxTest;

TEST_F(GrClothTest, SimulatesAtMostOncePerStepInterval) {
    Strip s(4);
    const GrMatrix r = Root();
    // Each call's dt and whether it must step: the first call always steps; then
    // one step per 1/30 s however the calls fall, and a long pause gives one step.
    const struct {
        // The four calls of 0.01 s show the clock at work: after three the total is 0.03, short of
        // 1/30 = 0.0333, and the fourth brings it to 0.04. After the 5 s pause neither 0 nor 1e-9
        // causes a step, so the missed time is not made up later.
        float dt;
        bool steps;
    } calls[] = {{0.01f, true}, {0.01f, false}, {0.01f, false}, {0.01f, true}, {kH / 2, false},
                 {kH / 2, true}, {5.0f, true},  {0.0f, false},  {1e-9f, false}, {kH, true}, {kH, true}};
    for (size_t i = 0; i < std::size(calls); ++i) {
        const std::vector<Vec3> before = s.Cur();
        s.Step(calls[i].dt, r);
        EXPECT_EQ(!Same(before, s.Cur()), calls[i].steps) << "call " << i;
    }
    // The pause ran exactly one step: a fresh cloth stepped twice at h matches.
    Strip t(4);
    // One cloth pauses for 5 s, the other for exactly one interval. Equal bits show that the step
    // uses the fixed length, not the time passed in.
    t.Step(0.01f, r);
    t.Step(5.0f, r);
    Strip u(4);
    u.Step(0.01f, r);
    u.Step(kH, r);
    EXPECT_TRUE(Same(t.Cur(), u.Cur()));
}

TEST_F(GrClothTest, RootJumpDragsTheClothWithoutStretchOrVelocity) {
    // The two distances lie on either side of 40, where a root move changes from motion into a
    // teleport.
    for (const float jump : {41.0f, 30.0f}) {
        Strip s(5);
        // There is no acceleration in this test, so whatever moves the cloth comes from the root.
        s.Step(kH, Root(), kNone);
        for (int i = 0; i < 3; ++i) s.Step(kH, Root(), kNone);
        const std::vector<Vec3> before = s.Cur();
        s.Step(kH, Root(jump, 0, 0), kNone);
        const GrClothLevel& lv = s.C()->levels[0];
        if (jump > 40) {
            for (uint32_t i = 0; i < s.count; ++i) {
                EXPECT_NEAR(lv.cur[i].x, before[i].x + jump, 1e-3f) << i;
                EXPECT_NEAR(lv.cur[i].z, before[i].z, 1e-3f) << i;
            }
            // Velocity is the difference between present and previous positions. With both arrays
            // equal the cloth arrives at its new place at rest.
            EXPECT_EQ(std::memcmp(lv.cur.Data(), lv.prev.Data(), sizeof(Vec3) * s.count), 0);
        } else {
            // A smaller move is ordinary motion: the free particles lag and swing.
            EXPECT_LT(lv.cur[4].x, before[4].x + jump - 1);
            EXPECT_NE(std::memcmp(lv.cur.Data(), lv.prev.Data(), sizeof(Vec3) * s.count), 0);
        }
    }
}

TEST_F(GrClothTest, RootScaleRescalesEveryRestLength) {
    const struct {
        // The last column is the factor expected against the rest lengths given at creation.
        // Scaling is not cumulative: 3 followed by 3 gives 3, not 9, and 2 followed by 1 returns
        // to the original lengths.
        float first, later, factor;
    } cases[] = {{1, 2, 2}, {3, 3, 3}, {2, 1, 1}, {1, 1, 1}, {1, 0.5f, 0.5f}};
    for (const auto& c : cases) {
        Strip s(3);
        // Taken before the first step, because that step already applies the root's scale.
        const std::vector<float> rest0 = {s.C()->levels[0].constraints[0].rest, s.C()->levels[0].constraints[1].rest};
        s.Step(kH, Root(0, 0, 0, c.first), kNone);
        s.Step(kH, Root(0, 0, 0, c.later), kNone);
        // The scale is read with the table square root, so it is near, not exact;
        // the rest lengths follow the scale the cloth took exactly.
        const float took = s.C()->rootScale;
        EXPECT_NEAR(took, c.later, 0.01f * c.later);
        for (uint32_t k = 0; k < 2; ++k)
            EXPECT_NEAR(s.C()->levels[0].constraints[k].rest, rest0[k] * took, 1e-5f * c.factor)
                << c.first << " -> " << c.later;
    }
}

TEST_F(GrClothTest, ReducedLevelAndBackRestoresExtraParticlesFromSkin) {
    Strip s(5);
    // Three weights and three particle numbers describe each of the two particles the reduced
    // level lacks. Particle 3 is 0.5 p0 + 0.5 p1 + 0 p2, and particle 4 is 0.25 p2 + 0.25 p1 + 0.5
    // p0.
    const float weights[] = {0.5f, 0.5f, 0, 0.25f, 0.25f, 0.5f};
    const uint16_t parts[] = {0, 1, 2, 2, 1, 0};
    const uint16_t idx[] = {0, 1, 2};
    ASSERT_EQ(GrClothAddLevel(s.h, 3, 3, idx, weights, parts), 0);
    const uint16_t pair[] = {0, 1, 1, 2};
    const float rest[] = {std::sqrt(2.0f), std::sqrt(2.0f)};
    ASSERT_EQ(GrClothSetConstraints(s.h, 1, 2, pair, rest), 0);
    s.Step(kH, Root());
    GrClothSelectLevel(s.h, 7);  // clamped to 1
    EXPECT_EQ(s.C()->level, 1u);
    EXPECT_EQ(s.C()->VertexCount(), 3u);
    // A change of level sets the step clock back to zero.
    EXPECT_EQ(s.C()->time, 0.0f);
    s.Step(kH, Root());
    s.Step(kH, Root());
    // Copied before the switch, since Cur reads whichever level is active.
    const std::vector<Vec3> q = s.Cur();
    GrClothSelectLevel(s.h, 0);
    const GrClothLevel& lv = s.C()->levels[0];
    // The particles both levels have are carried over unchanged; just the extra ones are rebuilt
    // from their skin records.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&lv.cur[i], &q[i], sizeof(Vec3)), 0);
    for (uint32_t j = 0; j < 2; ++j) {
        Vec3 e{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = q[parts[3 * j + k]];
            const float w = weights[3 * j + k];
            e = {e.x + p.x * w, e.y + p.y * w, e.z + p.z * w};
        }
        EXPECT_NEAR(lv.cur[3 + j].x, e.x, 1e-5f);
        EXPECT_NEAR(lv.cur[3 + j].z, e.z, 1e-5f);
        // A rebuilt particle has no history on the reduced level, so its previous position is set
        // to the new one and it starts without velocity.
        EXPECT_EQ(std::memcmp(&lv.prev[3 + j], &lv.cur[3 + j], sizeof(Vec3)), 0);
    }
    EXPECT_EQ(s.C()->VertexCount(), 5u);
}

TEST_F(GrClothTest, DisabledClothReportsNothingAndResumesWhereItStopped) {
    Strip s(4);
    Strip ref(4);
    for (Strip* c : {&s, &ref})
        for (int i = 0; i < 3; ++i) c->Step(kH, Root());
    // The flag takes no handle and applies to all cloth, the reference strip included. It has to
    // be switched on again below or later tests would run without cloth.
    GrClothEnable(0);
    EXPECT_EQ(s.C()->VertexCount(), 0u);
    EXPECT_EQ(s.C()->IndexCount(), 0u);
    const std::vector<Vec3> held = s.Cur();
    for (int i = 0; i < 5; ++i) s.Step(kH, Root());
    EXPECT_TRUE(Same(held, s.Cur()));
    GrClothEnable(1);
    EXPECT_EQ(s.C()->VertexCount(), 4u);
    EXPECT_EQ(s.C()->IndexCount(), 6u);
    s.Step(kH, Root());
    // The reference made the same steps without the five calls in between. Equal bits show that a
    // disabled cloth moves neither its particles nor its clock.
    ref.Step(kH, Root());
    EXPECT_TRUE(Same(ref.Cur(), s.Cur()));
}

TEST_F(GrClothTest, DoubleSidedOutputsTwinVerticesAndReversedTriangles) {
    Strip s(4, GrClothDoubleSided | GrClothNormalize);
    s.Step(kH, Root());
    // Half an interval is too short for another step, so the output falls between the last two
    // simulated positions.
    s.Step(kH / 2, Root());
    CGrCloth* c = s.C();
    ASSERT_EQ(c->VertexCount(), 8u);
    ASSERT_EQ(c->IndexCount(), 12u);
    ASSERT_EQ(c->Fvf(), 0x105u);
    std::vector<Vertex> v(8);
    std::vector<uint16_t> idx(12);
    const GrMatrix d[1] = {Root()};
    uint32_t transformed = 0;
    c->OutputVertices(8, v.data(), 0x105, 12, idx.data(), nullptr, d, &transformed, 0);
    EXPECT_EQ(transformed, 1u);
    // The back side uses vertices 4 to 7 and runs each triangle the other way round: 0, 1, 2
    // becomes 6, 5, 4, and 1, 2, 3 becomes 7, 6, 5.
    const std::vector<uint16_t> want = {0, 1, 2, 1, 2, 3, 6, 5, 4, 7, 6, 5};
    EXPECT_EQ(idx, want);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&v[i].p, &v[i + 4].p, sizeof(Vec3)), 0);
        EXPECT_EQ(v[i + 4].n.x, -v[i].n.x);
        EXPECT_EQ(v[i + 4].n.z, -v[i].n.z);
        EXPECT_EQ(v[i].u, float(i));
        EXPECT_EQ(v[i + 4].u, float(i));
        // The wide tolerance allows for the fast normal rule, which is close to unit length but
        // not exact.
        EXPECT_NEAR(Vec3LengthSquared(v[i].n), 1.0f, 0.05f) << i;
    }
    // Half way through the present step: the midpoint of the last two steps.
    const GrClothLevel& lv = c->levels[0];
    // The clock holds the time left until the next step, so with half an interval left f is 1 -
    // 0.5 = 0.5.
    const float f = 1 - c->time / kH;
    for (uint32_t i = 1; i < 4; ++i)
        EXPECT_NEAR(v[i].p.z, lv.prev[i].z + (lv.cur[i].z - lv.prev[i].z) * f, 1e-4f) << i;
    // Room for 4 vertices is too little for the 8 of a double-sided strip, and the second call
    // names a format the cloth does not have. Both are fatal.
    EXPECT_FATAL(c->OutputVertices(4, v.data(), 0x105, 12, idx.data(), nullptr, d, &transformed, 0), nullptr);
    EXPECT_FATAL(c->OutputVertices(8, v.data(), 0x305, 12, idx.data(), nullptr, d, &transformed, 0), nullptr);
}

TEST_F(GrClothTest, OutputFollowsTheDrawMatricesAndSkinWeights) {
    Strip s(3);
    // Weights are given for the free particles alone: particle 1 gets 1 and follows the skin,
    // particle 2 gets 0 and follows the simulation. The pinned particle 0 has none.
    ASSERT_EQ(GrClothSetWeights(s.h, 2, std::vector<float>{1, 0}.data()), 0);
    EXPECT_TRUE(s.C()->flags & GrClothSkinned);
    s.Step(kH, Root(10, 0, 0));
    const GrMatrix d[1] = {Root(0, 5, 0)};
    std::vector<Vertex> v(3);
    std::vector<uint16_t> idx(3);
    uint32_t transformed;
    s.C()->OutputVertices(3, v.data(), 0x105, 3, idx.data(), nullptr, d, &transformed, 0);
    // Pinned and weight-1 vertices are the skinned rest pose under D.
    for (uint32_t i : {0u, 1u}) {
        EXPECT_NEAR(v[i].p.x, float(i), 1e-4f);
        EXPECT_NEAR(v[i].p.y, 5.0f, 1e-4f);
    }
    // Weight 0: the simulated pose taken out of the root's frame into D's.
    const Vec3& sim = s.C()->levels[0].cur[2];
    // The root stood at x = 10 and the draw matrix moves by 5 in y, so a particle simulated at x =
    // 12 comes out at x = 2 and 5 higher in y.
    EXPECT_NEAR(v[2].p.x, sim.x - 10, 1e-3f);
    EXPECT_NEAR(v[2].p.y, sim.y + 5, 1e-3f);
}

TEST_F(GrClothTest, WeightZeroStaysFiniteAndGetsNoPush) {
    Strip s(4), t(4);
    for (Strip* c : {&s, &t}) c->Step(kH, Root());
    for (int i = 1; i < 30; ++i) {
        // Both strips follow the same root, one unit per step, and differ just in the weight given
        // to the step.
        s.Step(kH, Root(float(i), 0, 0), kNone, 0.0f);
        t.Step(kH, Root(float(i), 0, 0), kNone, 1.0f);
    }
    for (const Vec3& p : s.Cur()) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // The root ends at x = 29, so a limit of 100 catches a strip that runs away without fixing
        // its exact shape.
        EXPECT_LT(std::fabs(p.x), 100.0f);
    }
    EXPECT_FALSE(Same(s.Cur(), t.Cur()));  // weight 1 does push
}

TEST_F(GrClothTest, CollidersKeepFreeParticlesOut) {
    const struct {
        uint32_t kind;
        float centre[3], axis[3], radius;
        Vec3 lo;  // the free particle's position must satisfy this (NaN = unchecked)
    } cases[] = {
        {GrClothPlane, {0, 0, -0.5f}, {0, 0, 1}, 0, {NAN, NAN, -0.5f - 1e-3f}},
        {GrClothSphere, {1, 0, -1.0f}, {0, 0, 0}, 0.8f, {NAN, NAN, NAN}},
        {GrClothHalfCylinder, {1, 0, -1.0f}, {0, 1, 0}, 0.8f, {NAN, NAN, NAN}},
    };
    for (const auto& c : cases) {
        Strip s(2, 0, 1);
        // The free particle starts at (1, 0, 1), above each collider, and gravity pulls it down
        // onto it for 60 steps, or two seconds.
        ASSERT_EQ(GrClothAddCollider(s.h, c.kind, 0, c.centre, c.axis, c.radius), 0);
        for (int i = 0; i < 60; ++i) s.Step(kH, Root());
        const Vec3 p = s.Cur()[1];
        if (!std::isnan(c.lo.z)) EXPECT_GE(p.z, c.lo.z) << c.kind;
        else EXPECT_GE(Dist(p, {1, p.y, -1}), 0.8f * 0.97f) << c.kind;
        EXPECT_EQ(s.Cur()[0].x, 0.0f);  // the pinned particle is left alone
    }
}

TEST_F(GrClothTest, NormalRuleIsCloseToUnitLength) {
    // By hand for |n|^2 = 25: y0 = bits(0x3E5C0000) = 0.21484375,
    // y = y0 (1.47 - 0.47 * 25 * y0^2) = 0.1992988.
    EXPECT_NEAR(GrClothNormalizeFast({5, 0, 0}).x, 0.9964941f, 1e-5f);
    for (const Vec3 n : {Vec3{3, 4, 0}, Vec3{1e-3f, 0, 0}, Vec3{0, 250, -7}, Vec3{1, 1, 1}}) {
        const Vec3 u = GrClothNormalizeFast(n);
        EXPECT_NEAR(Vec3LengthSquared(u), 1.0f, 0.01f);
        // For a unit vector along n this product equals the length of n, so the check also catches
        // a wrong direction. For (3, 4, 0) it must be 5 within 0.025.
        EXPECT_NEAR(Vec3Dot(u, n), std::sqrt(Vec3LengthSquared(n)), 0.005f * std::sqrt(Vec3LengthSquared(n)));
    }
}

TEST_F(GrClothTest, WritersAreFoundBySetCountAndSide) {
    EXPECT_EQ(GrClothFormat(1), 0x105u);
    EXPECT_EQ(GrClothFormat(4), 0xF05u);
    const Vec3 p{1, 2, 3}, n{0, 0, 1};
    const float uv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // (2, back) and (4, front) share a key; each must still get its own writer.
    for (const auto& [sets, back] : {std::pair{2u, true}, std::pair{4u, false}, std::pair{1u, false}}) {
        // A vertex takes 6 floats for position and normal and 2 for each set; the one float beyond
        // it is a guard.
        std::vector<float> out(6 + 2 * sets + 1, -99.0f);
        GrClothFindWriter(sets, back)(reinterpret_cast<uint8_t*>(out.data()), 1, &p, &n, uv);
        // Index 5 is the normal's z, which a back-side writer negates.
        EXPECT_EQ(out[5], back ? -1.0f : 1.0f);
        // The last texture value shows that every set was written: with 2 sets, index 9 holds 4.
        EXPECT_EQ(out[5 + 2 * sets], float(2 * sets));
        EXPECT_EQ(out[6 + 2 * sets], -99.0f);  // nothing past the vertex
    }
    EXPECT_FATAL(GrClothFindWriter(5, false), nullptr);
}

TEST_F(GrClothTest, FileValuesThatBreakTheClothAreRefused) {
    LogLines log(2);
    const float rec[2 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    const uint16_t tri[3] = {0, 1, 1};
    EXPECT_EQ(GrClothCreate(0, 2, rec, 0, nullptr, 1, nullptr, 1, nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(GrClothCreate(5, 2, rec, 0, nullptr, 1, nullptr, 1, nullptr, 0, nullptr, 0), nullptr);
    // Three pinned particles are more than the two the cloth has.
    EXPECT_EQ(GrClothCreate(1, 2, rec, 0, nullptr, 3, nullptr, 1, nullptr, 0, nullptr, 0), nullptr);
    // Index 2 is one past the last of two particles.
    const uint16_t far[3] = {0, 1, 2};
    EXPECT_EQ(GrClothCreate(1, 2, rec, 3, far, 1, nullptr, 1, nullptr, 0, nullptr, 0), nullptr);
    // Twins of 0x8001 particles would not fit 16-bit indices.
    EXPECT_EQ(GrClothCreate(1, 0x8001, rec, 0, nullptr, 0, nullptr, 1, nullptr, 0, nullptr, GrClothDoubleSided),
              nullptr);
    EXPECT_EQ(log.Count("GrClothCreate"), 5);

    // With two of its four particles pinned, this strip accepts a reduced level of 2 to 4
    // particles and needs exactly two weights.
    Strip s(4, 0, 2);
    const uint16_t badPair[2] = {0, 4};
    const float one = 1, zero = 0;
    const uint16_t okPair[2] = {0, 3};
    EXPECT_EQ(GrClothSetConstraints(s.h, 0, 1, badPair, &one), -1);
    EXPECT_EQ(GrClothSetConstraints(s.h, 0, 1, okPair, &zero), -1);
    // A refused call leaves the constraints set earlier in place, so checking has to come before
    // replacing.
    EXPECT_EQ(s.C()->levels[0].constraints.Count(), 3u);  // unchanged
    EXPECT_EQ(log.Count("GrClothSetConstraints"), 2);

    const float w[6] = {1, 0, 0, 1, 0, 0};
    const uint16_t sk[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(GrClothAddLevel(s.h, 1, 0, nullptr, w, sk), -1);  // below P
    EXPECT_EQ(GrClothAddLevel(s.h, 5, 0, nullptr, w, sk), -1);  // past level 0
    // The skin record names particle 2, but a level of two particles has just 0 and 1.
    const uint16_t skFar[6] = {0, 0, 0, 2, 1, 1};
    EXPECT_EQ(GrClothAddLevel(s.h, 2, 0, nullptr, w, skFar), -1);
    EXPECT_EQ(GrClothAddLevel(s.h, 2, 3, tri, w, sk), 0);
    EXPECT_EQ(GrClothAddLevel(s.h, 2, 3, tri, w, sk), -1);  // a second one
    EXPECT_EQ(log.Count("GrClothAddLevel"), 4);

    const float weights[3] = {1, 1, 1};
    // The count must match the two free particles; one too many and one too few are both refused,
    // and the cloth does not become skinned.
    EXPECT_EQ(GrClothSetWeights(s.h, 3, weights), -1);
    EXPECT_EQ(GrClothSetWeights(s.h, 1, weights), -1);
    EXPECT_FALSE(s.C()->flags & GrClothSkinned);
    EXPECT_EQ(log.Count("GrClothSetWeights"), 2);

    const float c[3] = {0, 0, 0}, zeroAxis[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    // Refused in turn: an unknown kind, a sphere without a radius, and a plane whose axis has no
    // direction.
    EXPECT_EQ(GrClothAddCollider(s.h, 3, 0, c, up, 1), -1);
    EXPECT_EQ(GrClothAddCollider(s.h, GrClothSphere, 0, c, up, 0), -1);
    EXPECT_EQ(GrClothAddCollider(s.h, GrClothPlane, 0, c, zeroAxis, 0), -1);
    EXPECT_EQ(log.Count("GrClothAddCollider"), 3);

    // A bone past the model part's matrices skips the step.
    const uint32_t bone = 3;
    const float rec1[5] = {0, 0, 0, 0, 0};
    HGrCloth h = GrClothCreate(1, 1, rec1, 0, nullptr, 1, &bone, 1, nullptr, 0, nullptr, 0);
    const GrMatrix r = Root();
    // The root list holds one matrix while the cloth asks for bone 3. The step is skipped with one
    // log line and the cloth is left waiting.
    GrClothStep(h, 1, kH, &r, 1, kNone, 1);
    EXPECT_TRUE(GrClothFromHandle(h)->waiting);
    EXPECT_EQ(log.Count("GrClothStep"), 1);
    HandleClose(h);
    // Programmer misuse stays fatal.
    EXPECT_FATAL(GrClothSetConstraints(s.h, 2, 0, nullptr, nullptr), nullptr);
}

// Random strips, levels, colliders and root paths: counts stay consistent and
// positions finite whatever the values.
TEST_F(GrClothTest, RandomInputsStayConsistent) {
    // The fixed seed makes a failing round repeatable. The shift drops the low bits, which vary
    // poorly in this kind of generator.
    uint32_t seed = 77;
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    auto unit = [&] { return float(rnd() % 10000) / 10000.0f; };
    for (int round = 0; round < 40; ++round) {
        // The ranges keep creation valid: 2 to 13 particles with at most 2 pinned.
        const uint32_t n = 2 + rnd() % 12;
        Strip s(n, rnd() % 8, rnd() % 3);
        const float c[3] = {unit() * 4 - 2, unit() * 4 - 2, unit() * 4 - 2};
        const float ax[3] = {unit() - 0.5f, unit() - 0.5f, unit()};
        // The kind may come out as 3, which is refused; the result is ignored because the cloth
        // must stay consistent either way.
        GrClothAddCollider(s.h, rnd() % 4, 0, c, ax, unit() * 2);
        for (int i = 0; i < 30; ++i) {
            // About one step in five may move the root by up to 100 units, so teleports are mixed
            // with ordinary motion.
            const float jump = (rnd() % 5 == 0) ? 100.0f * unit() : unit();
            s.Step(unit() * 0.1f, Root(jump, unit(), 0, 0.5f + unit()), kGravity, unit() < 0.2f ? 0.0f : unit());
            // These strips have no reduced level, so a request for level 1 is clamped to 0.
            if (rnd() % 7 == 0) GrClothSelectLevel(s.h, rnd() % 2);
        }
        CGrCloth* cl = s.C();
        ASSERT_EQ(cl->VertexCount(), cl->levels[cl->level].count * (cl->doubleSided ? 2 : 1));
        // An infinite or undefined coordinate makes the sum non-finite as well, so one test covers
        // all three.
        for (const Vec3& p : s.Cur()) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << round;
    }
}

}  // namespace

#include "graphics/model/fakematerial.h"
#include "graphics/model/grmodel.h"
#include "graphics/support/handlekeeper.h"
#include "graphics/support/stacktest.h"
#include "graphics/xform/grtrans.h"

namespace {

class GrClothModelTest : public GrStackTest {
protected:
    void TearDown() override {
        // The kept handles are closed while the device is still there, before the base class takes
        // it down.
        kept.CloseAll();
        GrStackTest::TearDown();
    }
    FakeMaterials materials;
    HandleKeeper kept;
};

// Drawn as a model part, the cloth takes the part's matrices as its bones.
TEST_F(GrClothModelTest, SimulateReadsTheModelPartsBones) {
    const float rec[3 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 2, 0, 0, 2, 0};
    const uint16_t tri[3] = {0, 1, 2};
    HGrCloth cloth = GrClothCreate(1, 3, rec, 3, tri, 1, nullptr, 1, nullptr, 0, nullptr, 0);
    HGrMaterial mat = materials.Make(2);
    // The cloth is the model's single surface. Both handles are handed to the keeper, so the test
    // closes neither itself.
    HGrModel model = kept.Keep(GrModelCreate(1, &cloth, &mat, nullptr, nullptr));
    kept.Keep(cloth);
    GrTransLoadIdentity(GrTransWorld);
    const Vec3 t{5, 0, 0};
    GrTransTranslate(GrTransWorld, &t);
    // Stores the world matrix, a move of 5 along x, as the model's transform. The simulation below
    // reads it from the model, so this has to come first.
    GrModelSetTransform(model, 0);
    GrClothSimulate(cloth, 2, kH, model, 0, kNone, 1);
    CGrCloth* c = GrClothFromHandle(cloth);
    // The pinned particle lies exactly on the bone at 5. The free one started 2 further along x
    // and, with no acceleration, is at 2 + 5 = 7 after its first step.
    EXPECT_EQ(c->levels[0].cur[0].x, 5.0f);
    EXPECT_NEAR(c->levels[0].cur[2].x, 7.0f, 1e-5f);
    // After simulating, the cloth answers with the debug id of the model it was driven by.
    EXPECT_EQ(c->Query(), GrModelGetDebugId(GrModelFromHandle(model)));
}

}  // namespace
