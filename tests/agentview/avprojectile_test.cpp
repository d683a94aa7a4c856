// Projectiles and weapon streaks: refused launches, the arc over the terrain, the
// overshoot rule, a streak's life, its curve, its slot reuse and its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/projectile/avprojectile.h"
#include "agentview/streak/avstreak.h"
#include "agentview/util/avutil.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/preload/mdlpreload.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

std::vector<Vec3> g_prjTerrain;  // {distance along x from 0, 0, height} of the line query

bool PrjTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* samples) {
    for (const Vec3& s : g_prjTerrain) samples->Add({from.x + s.x, from.y, s.z});
    samples->Add({to.x, to.y, 0.0f});
    return true;
}

MdlDescModel PrjWeaponDesc() {
    MdlDescModel d = ModelDesc(10, 10, {{AvProjectileFlightSequence, 1.0f}}, {AvStreakLink, AvStreakLink});
    d.animation.linkPositions = {{0, 0, 0}, {0, 0, -50}};
    d.animation.bones[0].flags = 2 << 8;  // both link locations on bone 0
    return d;
}

class AvProjectileTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        // Written once: the model caches keep what a first test loaded.
        static const std::u16string name = WriteModel(PrjWeaponDesc());
        name_ = name;
        g_prjTerrain.clear();
    }
    void TearDown() override {
        AvSetMapOps(nullptr);
        AvTest::TearDown();
        // Launches preload their model; the entries would outlive the test.
        ModelPreloadFlush();
    }
    AvProjectile* Make(const Vec3& start, const Vec3& end, float t) {
        return AvProjectileCreate(name_.c_str(), start, end, t, 0);
    }
    static void Hills(std::vector<Vec3> samples) {
        g_prjTerrain = std::move(samples);
        static AvMapOps ops{};
        ops.terrainLine = &PrjTerrainLine;
        AvSetMapOps(&ops);
    }
    std::u16string name_;
};

TEST_F(AvProjectileTest, DistancesAndFlightTimesOutsideTheLimitsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 end;
        float t;
        bool made;
    } cases[] = {{{11, 0, 0}, 1, false},   {{12, 0, 0}, 1, true},    {{0, 5000, 0}, 1, true},
                 {{0, 5001, 0}, 1, false}, {{3000, 4001, 0}, 1, false}, {{500, 0, 0}, 0, false},
                 {{500, 0, 0}, nan, false}, {{nan, 0, 0}, 1, false}};
    for (const Case& c : cases) {
        AvProjectile* p = Make({0, 0, 0}, c.end, c.t);
        EXPECT_EQ(p != nullptr, c.made) << c.end.x << " " << c.end.y << " " << c.t;
    }
    EXPECT_EQ(AvProjectileActiveCount(), 2u);
    EXPECT_EQ(AvProjectileCreate(nullptr, {0, 0, 0}, {500, 0, 0}, 1, 0), nullptr);
}

TEST_F(AvProjectileTest, TheArcClearsEveryTerrainSampleAndFailsAboveTheGravityLimit) {
    // z grows downward: hills are negative heights.
    Hills({{0, 0, 0}, {100, 0, -80}, {400, 0, -400}, {700, 0, -300}, {900, 0, -20}});
    AvProjectile* p = Make({0, 0, 0}, {1000, 0, 0}, 1.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->gravity, AvProjectileGravity);
    const float h = p->velocity.x;
    for (const Vec3& s : g_prjTerrain) {
        const float t = s.x / h;
        EXPECT_LE(t * (p->gravity * t + p->velocity.z), s.z + 0.01f) << s.x;
    }
    EXPECT_NEAR(AvProjectileAt(*p, 1.0f).x, 1000.0f, 0.01f);
    EXPECT_NEAR(AvProjectileAt(*p, 1.0f).z, 0.0f, 0.01f);
    // A low flight over a wall would need more than 7200.
    Hills({{0, 0, 0}, {2000, 0, -800}});
    EXPECT_EQ(Make({0, 0, 0}, {4000, 0, 0}, 0.5f), nullptr);
    // A short flight is not checked against the terrain at all.
    EXPECT_NE(Make({0, 0, 0}, {4000, 0, 0}, 0.25f), nullptr);
}

TEST_F(AvProjectileTest, AFrameThatOvershootsBySecondsEndsItWithoutTheImpact) {
    TArray<HGrModel> list{8};
    const uint32_t impacts = AvProjectileImpactCount();
    ASSERT_NE(Make({0, 0, 0}, {500, 0, 0}, 0.5f), nullptr);
    AvProjectilesDraw(&list, 2.0f);
    EXPECT_EQ(AvProjectileActiveCount(), 0u);
    EXPECT_EQ(AvProjectileFreeCount(), 1u);
    EXPECT_EQ(AvProjectileImpactCount(), impacts);
    // A record is reused; an overshoot below a second plays the impact.
    AvProjectile* p = Make({0, 0, 0}, {500, 0, 0}, 0.5f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AvProjectileFreeCount(), 0u);
    AvProjectilesDraw(&list, 0.3f);
    EXPECT_EQ(AvProjectileActiveCount(), 1u);
    EXPECT_NEAR(p->elapsed, 0.3f, 1e-6f);
    AvProjectilesDraw(&list, 0.3f);
    EXPECT_EQ(AvProjectileActiveCount(), 0u);
    EXPECT_EQ(AvProjectileImpactCount(), impacts + 1);
}

TEST_F(AvProjectileTest, AStreakKindStartsAStreakOnTheFirstDrawnFrame) {
    TArray<HGrModel> list{8};
    AvProjectile* p = Make({0, 0, 0}, {500, 0, 0}, 0.5f);
    ASSERT_NE(p, nullptr);
    AvProjectileSetStreak(p, 3);
    EXPECT_FATAL(AvProjectileSetStreak(p, 12), "AvProjectileSetStreak: kind above 11");
    EXPECT_EQ(StreakActiveCount(), 0u);
    AvProjectilesDraw(&list, 0.1f);
    EXPECT_EQ(StreakActiveCount(), 1u);
    AvProjectilesDraw(&list, 0.1f);
    EXPECT_EQ(StreakActiveCount(), 1u);
}

// ---- streaks ----

class AvStreakTest : public AvProjectileTest {
protected:
    void SetUp() override {
        AvProjectileTest::SetUp();
        const Vec3 at{0, 0, 0};
        weapon_ = ModelCreate(name_.c_str(), &at, ModelFlagNoFade);
    }
    void TearDown() override {
        HandleCloseSafe(weapon_);
        AvProjectileTest::TearDown();
    }
    void Move(float x) {
        const Vec3 at{x, 0, 0};
        ModelSetPosition(weapon_, &at);
        TArray<HGrModel> list{8};
        ModelUpdate(weapon_, &list, 0.0f, 0);
    }
    HModel weapon_ = nullptr;
};

// Projectiles start their streak inside their own update, with the world stack not the
// identity; the band's points are world points all the same.
TEST_F(AvStreakTest, TheBandStaysInWorldCoordinatesWhateverTheWorldStackHolds) {
    GrTransPush(GrTransWorld);
    const Vec3 shift{500, -20, 7};
    GrTransTranslate(GrTransWorld, &shift);
    HStreak h = StreakCreate(1, weapon_, 1.0f, 0);
    GrTransPop(GrTransWorld, 1);
    ASSERT_NE(h, nullptr);
    const AvStreak* s = StreakFromHandle(h);
    ASSERT_NE(s->gmodel, nullptr);
    GrModelPushTransform(s->gmodel, 0);
    Vec3 p{1, 2, 3};
    GrTransTransformPoints(GrTransWorld, 0, 1, &p);
    GrTransPop(GrTransWorld, 1);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    HandleClose(h);
}

TEST_F(AvStreakTest, CreationNeedsAModelATimeAndTheTwoLinkPoints) {
    EXPECT_EQ(StreakCreate(1, nullptr, 1.0f, 0), nullptr);
    EXPECT_EQ(StreakCreate(1, weapon_, 0.0f, 0), nullptr);
    EXPECT_EQ(StreakCreate(1, weapon_, 60.0f, 0), nullptr);
    EXPECT_EQ(StreakCreate(12, weapon_, 1.0f, 0), nullptr);
    HModel plain = DefaultModel();
    EXPECT_EQ(StreakCreate(1, plain, 1.0f, 0), nullptr);
    HandleClose(plain);
    EXPECT_EQ(StreakActiveCount(), 0u);
    EXPECT_EQ(StreakCreate(1, weapon_, 1.0f, StreakNoHandle), nullptr);
    EXPECT_EQ(StreakActiveCount(), 1u);
    HStreak h = StreakCreate(2, weapon_, 1.0f, 0);
    ASSERT_NE(h, nullptr);
    const AvStreak* s = StreakFromHandle(h);
    EXPECT_EQ(s->maxSegments, 128u);
    EXPECT_EQ(s->startAlpha, 0x40);
    EXPECT_FLOAT_EQ(s->fadeRate, 64.0f / 0.1f);
    EXPECT_FLOAT_EQ(s->segmentRate, 128.0f);
    HandleClose(h);
    StreakShutdown();
    EXPECT_EQ(StreakActiveCount(), 0u);
}

TEST_F(AvStreakTest, AStreakLivesUntilItHasEmittedAndEverySegmentHasFaded) {
    HStreak h = StreakCreate(1, weapon_, 0.5f, 0);  // 128 segments in 0.5 s, faded in 0.1 s
    AvStreak* s = StreakFromHandle(h);
    // 0.001 s gives round(0.256) = 0 segments: nothing emitted, still alive.
    EXPECT_FALSE(StreakUpdate(s, 0.001f));
    EXPECT_EQ(s->emitted, 0u);
    EXPECT_FALSE(StreakUpdate(s, 0.001f));  // round(0.512)
    EXPECT_EQ(s->emitted, 1u);
    float t = 0.003f;
    bool finished = false;
    while (!finished && t < 2.0f) {
        Move(t * 100.0f);
        finished = StreakUpdate(s, 0.01f);
        t += 0.01f;
        if (!finished && s->emitted < s->maxSegments) {
            EXPECT_GT(s->emitted, 0u);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(s->emitted, 128u);
    EXPECT_GT(t, 0.5f);
    EXPECT_LT(t, 0.7f);
    HandleClose(h);
}

TEST_F(AvStreakTest, ALongFrameEmitsSeveralSegmentsAlongTheCurveAndReusesFadedSlots) {
    HStreak h = StreakCreate(1, weapon_, 1.0f, 0);  // 128 a second
    AvStreak* s = StreakFromHandle(h);
    Move(0);
    StreakUpdate(s, 0.01f);  // one segment: the samples start here
    ASSERT_EQ(s->emitted, 1u);
    Move(100);
    StreakUpdate(s, 0.01f);
    Move(300);  // a bend: the previous step was 100, this one 200
    const Vec3 older{0, 0, 0}, prev{100, 0, 0}, now{300, 0, 0};
    const uint32_t before = s->emitted;
    StreakUpdate(s, 0.05f);  // 0.07 s: round(8.96) = 9, so 6 at once
    const uint32_t k = s->emitted - before;
    ASSERT_EQ(k, 6u);
    // Segment j ends at c0 now + c1 prev + c2 older (end A, x only).
    for (uint32_t j = 1; j < k; ++j) {
        const float t = float(j) / float(k);
        const float c0 = 0.5f * t + 0.75f * t * t - 0.25f * t * t * t;
        const float c1 = 1.0f - 1.5f * t * t + 0.5f * t * t * t;
        const float c2 = 0.75f * t * t - 0.25f * t * t * t - 0.5f * t;
        const float want = c0 * now.x + c1 * prev.x + c2 * older.x;
        bool found = false;
        for (uint32_t slot = 0; slot < s->slotCount; ++slot)
            found = found || std::fabs(s->vertices[slot * 6 + 2].x - want) < 0.01f;
        EXPECT_TRUE(found) << j << " " << want;
    }
    // Keep swinging: faded slots come back before the band grows.
    for (float x = 300; s->emitted < s->maxSegments; x += 10) {
        Move(x);
        StreakUpdate(s, 0.02f);
    }
    EXPECT_LT(s->slotCount, 40u);
    HandleClose(h);
}

TEST_F(AvStreakTest, TheHueFoldsItsByteIntoAHundredthsOfATurn) {
    const float step = 6.2831853f / 100.0f;
    EXPECT_FLOAT_EQ(StreakHue(0), 0.0f);
    EXPECT_FLOAT_EQ(StreakHue(25), 25 * step);
    EXPECT_FLOAT_EQ(StreakHue(127), 27 * step);
    EXPECT_FLOAT_EQ(StreakHue(-1), 99 * step);
    EXPECT_FLOAT_EQ(StreakHue(-128), 72 * step);
    EXPECT_EQ(AvStreakSolidColour, 0xFF4040C0u);
}

TEST_F(AvStreakTest, ALostLinkEndsTheStreakWithALogLine) {
    HStreak h = StreakCreate(1, weapon_, 1.0f, 0);
    AvStreak* s = StreakFromHandle(h);
    HModel plain = DefaultModel();
    HandleClose(s->weapon);
    s->weapon = plain;  // a model without the link
    LogLines logs(2);
    EXPECT_TRUE(StreakUpdate(s, 0.1f));
    EXPECT_EQ(logs.Count("StreakUpdate(): the weapon lost its streak link"), 1);
    HandleClose(h);
}

}  // namespace
