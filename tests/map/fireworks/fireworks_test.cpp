// Fireworks shows with seeded generators: spawners, effects, particles, the light.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "base/time/rand.h"
#include "graphics/light/grlight_internal.h"
#include "map/fireworks/fireworks.h"

namespace {

// The thread's property set, which holds the generator RandFloatThread draws from.
struct FwtProps {
    // Both member initialisers run before the constructor body, so previous holds the set that was
    // installed before this one takes its place.
    PropSet* previous = ExeGetThreadProps();
    PropSet* set = PropThreadCreate(PropFlagInteractive);
    FwtProps() { ExeSetThreadProps(set); }
    ~FwtProps() {
        // The old set goes back first, so the thread does not point at a destroyed set at any
        // moment.
        ExeSetThreadProps(previous);
        PropThreadDestroy(set);
    }
};

// The props member is built before the constructor body seeds and creates the show, and it is
// destroyed after the destructor body has destroyed the show. The thread's generator therefore
// exists for the show's whole life.
struct FwtShow {
    FwtProps props;
    FwShow* show;
    explicit FwtShow(uint32_t colorSet, uint32_t seed = 7) {
        // Both generators are seeded before FwCreate and the updates that follow, so a test's show
        // depends on its seed alone.
        RandSeed(seed, seed + 1);
        FwRandSeed(seed);
        char16_t names[4][3];
        const char16_t* textures[4];
        for (uint32_t k = 0; k < 4; ++k) {
            FileIdToName(0x40400 + k, names[k]);
            textures[k] = names[k];
        }
        show = FwCreate(textures, nullptr, colorSet);
        // Keep the spawners quiet unless a test asks for them.
        for (float& t : show->timers) t = 1e9f;
    }
    ~FwtShow() { FwDestroy(show); }
    void Step(float dt) { FwUpdate(show, dt, {0, 0, 0}, {1, 0, 0}); }
};

// The reference points into the object behind the show's handle, so use it only while the show
// exists.
const GrLight& FwtLight(const FwShow* show) { return *HandleGetAs<GrLight>(show->light, HandleKey("grlt")); }

FwParticle FwtParticle(Vec3 at, float lifetime) {
    return FwParticle{at, {0, 0, 0}, {0, 0, 0}, 0, lifetime, 10, 10, 0xFF204080, 0, 0.1f, 0.3f};
}

TEST(Fireworks, TheFirstUpdateSpawnsOneEffectOfEachKind) {
    // The count takes no show as argument, so effects left alive by an earlier test would appear
    // here and spoil the numbers below.
    ASSERT_EQ(FwLiveEffects(), 0u);
    FwtShow s(1);
    for (float& t : s.show->timers) t = 0;
    s.Step(0.01f);
    // The star lived one update and left its particle; the two rockets rise.
    EXPECT_EQ(s.show->effects.Count(), 2u);
    EXPECT_EQ(FwLiveEffects(), 2u);
    ASSERT_EQ(s.show->layers[0].Count(), 1u);
    EXPECT_EQ(s.show->layers[0][0].lifetime, 0.6f);
    EXPECT_EQ(s.show->layers[0][0].light, 1u);
    for (float t : s.show->timers) EXPECT_GT(t, 0.0f);
}

TEST(Fireworks, BeyondNineteenLiveEffectsASpawnIsDeletedAtOnce) {
    FwtShow s(1);
    for (int i = 0; i < 19; ++i) FwAddEffect(s.show, FwNewBurstRocket(s.show));
    EXPECT_EQ(FwLiveEffects(), 19u);
    // Only this timer runs out within the 0.01 step. The rockets have risen for just 0.01 seconds
    // by then, so none bursts and changes the count.
    s.show->timers[0] = 0.005f;
    s.Step(0.01f);
    EXPECT_EQ(s.show->effects.Count(), 19u);
    EXPECT_EQ(FwLiveEffects(), 19u);
    EXPECT_TRUE(s.show->layers[0].Empty());  // the star never ran
    // The timer is set again even though its effect was dropped, so the spawner waits for its next
    // turn instead of trying in every update.
    EXPECT_GT(s.show->timers[0], 0.0f);
    EXPECT_LT(s.show->timers[0], 5.0f);
}

TEST(Fireworks, ARocketBurstsAndGoesInTheUpdateItsRiseReachesOneSecond) {
    FwtShow s(1);
    FwAddEffect(s.show, FwNewBurstRocket(s.show));
    // Quarter seconds add up exactly in floating point: three steps give 0.75 and the fourth gives
    // exactly 1, with no rounding to blur the moment of the burst.
    for (int i = 0; i < 3; ++i) s.Step(0.25f);
    EXPECT_EQ(s.show->effects.Count(), 1u);
    EXPECT_TRUE(s.show->layers[1].Empty());
    s.Step(0.25f);
    EXPECT_TRUE(s.show->effects.Empty());
    ASSERT_EQ(s.show->layers[1].Count(), 100u);
    // 99 flying at 2000 units a second, the last one still and holding the light.
    for (uint32_t i = 0; i < 99; ++i) {
        const Vec3 v = s.show->layers[1][i].velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2000.0f, 0.5f);
    }
    EXPECT_EQ(s.show->layers[1][99].light, 1u);
    EXPECT_EQ(s.show->layers[1][99].size0, 0.0f);
}

TEST(Fireworks, ColourFlagZeroBurstsOnlyInTheSecondSet) {
    std::set<uint32_t> first, second, seen;
    for (uint32_t i = 0; i < 6; ++i) first.insert(FwBurstColor(1, i)), second.insert(FwBurstColor(0, i));
    EXPECT_EQ(FwBurstColor(1, 0), 0xFF21875Au);  // blue 90, green 135, red 33
    EXPECT_EQ(FwBurstColor(0, 3), 0xFFEE4500u);
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        FwtShow s(0, seed);
        FwAddEffect(s.show, FwNewBurstRocket(s.show));
        FwAddEffect(s.show, FwNewRingRocket(s.show));
        // One step of a whole second takes both rockets straight to their bursts.
        s.Step(1.0f);
        // White particles are left out, so only the other colours are compared with the two sets.
        for (uint32_t k : {0u, 1u})
            for (const FwParticle& p : s.show->layers[k])
                if (p.color != 0xFFFFFFFF) seen.insert(p.color);
    }
    for (uint32_t c : seen) EXPECT_TRUE(second.count(c) && !first.count(c)) << std::hex << c;
    // Without this the loop above would also pass when no colour had been collected.
    EXPECT_GE(seen.size(), 4u);
}

TEST(Fireworks, StrengthFadesInHoldsAndFadesOut) {
    struct Case {
        float t, s;
    } cases[] = {{0.05f, 0.5f}, {0.1f, 1}, {0.3f, 1}, {0.499f, 1}, {0.75f, 0.5f}, {1.0f, 0}};
    // At 0.05 the fade-in gives 0.05 / 0.1 = 0.5. The hold lasts until 0.1 + 0.4 = 0.5, and at
    // 0.75 the fade-out gives (1 - 0.75) / (1 - 0.5) = 0.5.
    for (const Case& c : cases) EXPECT_NEAR(FwStrength(c.t, 0.1f, 0.4f), c.s, 1e-5) << c.t;
    // A fade-in of length 0 must not lead to a division by zero; the particle starts at full
    // strength.
    EXPECT_EQ(FwStrength(0.2f, 0, 0.5f), 1.0f);
}

TEST(Fireworks, ARisingRocketLeavesATrailEveryThirdHundredth) {
    FwtShow s(1);
    FwAddEffect(s.show, FwNewRingRocket(s.show));
    for (uint32_t n = 1; n <= 12; ++n) {
        s.Step(0.01f);
        // The division drops the remainder, so steps 3, 6, 9 and 12 each add one particle. The
        // count also relies on none of them dying within the 0.12 seconds.
        EXPECT_EQ(s.show->layers[2].Count(), n / 3) << n;
    }
    EXPECT_EQ(s.show->layers[2][0].color, 0x30FFFFFFu);
}

TEST(Fireworks, TheLightFollowsOneParticleAndDarkensWhenItDies) {
    FwtShow s(1);
    FwAddParticle(s.show, 0, FwtParticle({300, 0, -400}, 0.5f), true);
    // This one asks for the light as well, but the first particle holds it, so it is added without
    // it.
    FwAddParticle(s.show, 1, FwtParticle({0, 900, 0}, 5.0f), true);
    EXPECT_EQ(s.show->layers[0][0].light, 1u);
    EXPECT_EQ(s.show->layers[1][0].light, 0u);
    s.Step(0.2f);  // t = 0.4: full strength
    const GrLight& light = FwtLight(s.show);
    // The particle stays at (300, 0, -400), 500 units from the origin. The vector points from it
    // back to the origin: (-300, 0, 400) / 500 = (-0.6, 0, 0.8).
    EXPECT_NEAR(light.vector[0], -0.6f, 0.005f);  // the engine normalises approximately
    EXPECT_NEAR(light.vector[2], 0.8f, 0.005f);
    EXPECT_GT(light.diffuse[2], 0.0f);
    s.Step(0.4f);  // age 0.6 passes the lifetime
    EXPECT_TRUE(s.show->layers[0].Empty());
    // The second particle is still alive, yet it does not inherit the light; only a particle added
    // later can take it.
    EXPECT_FALSE(s.show->lightTaken);
    for (float c : light.diffuse) EXPECT_EQ(c, 0.0f);
    // The next particle that asks takes it.
    FwAddParticle(s.show, 0, FwtParticle({0, 0, -100}, 1.0f), true);
    EXPECT_EQ(s.show->layers[0][0].light, 1u);
}

TEST(Fireworks, ARandomDirectionTooShortPointsUp) {
    // Find a seed whose first three draws lie about the middle of the range.
    const float k = 6.1037019e-5f;
    uint32_t seed = 0;
    // Seed 0 stands for "not found", so the search starts at 1. If the draws spread evenly, a
    // sphere of radius 0.1 fills about one part in 1,900 of the cube, so a hit comes early.
    for (uint32_t s = 1; s < (1u << 26) && !seed; ++s) {
        FwRandSeed(s);
        const float a = float(FwRand15()), b = float(FwRand15()), c = float(FwRand15());
        // The factor k is 2 / 32767, which maps a draw of 0 to -1 and one of 32767 to 1. The first
        // draw becomes z and the third x.
        const float x = c * k - 1, y = b * k - 1, z = a * k - 1;
        if (x * x + y * y + z * z < 0.01f) seed = s;
    }
    ASSERT_NE(seed, 0u);
    // Seeding again replays the three draws found above.
    FwRandSeed(seed);
    const Vec3 d = FwRandomDir();
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, -1.0f);
    // Otherwise the draws come back as they are, unnormalised.
    FwRandSeed(3);
    const float a = float(FwRand15()), b = float(FwRand15()), c = float(FwRand15());
    FwRandSeed(3);
    const Vec3 e = FwRandomDir();
    EXPECT_EQ(e.x, c * k - 1);
    EXPECT_EQ(e.y, b * k - 1);
    EXPECT_EQ(e.z, a * k - 1);
}

TEST(Fireworks, QuadAxesAndBuffersEncloseEachLayer) {
    Vec3 r, u;
    FwQuadAxes({0, 0, 1}, &r, &u);
    EXPECT_EQ(r.x, 0.5f);
    EXPECT_EQ(r.y, 0.0f);
    FwQuadAxes({1, 0, 0}, &r, &u);
    // Looking along x, right is -y and up is -z. Both axes are half a unit long, so a quad of size
    // 10 reaches 5 to each side of its centre.
    EXPECT_NEAR(r.y, -0.5f, 0.003f);
    EXPECT_NEAR(u.z, -0.5f, 0.003f);
    FwtShow s(1);
    FwAddParticle(s.show, 0, FwtParticle({100, 0, -50}, 1), false);
    FwAddParticle(s.show, 0, FwtParticle({-200, 40, -10}, 1), false);
    FwAddParticle(s.show, 3, FwtParticle({5000, 5000, 5000}, 1), false);
    // The view runs along z, so the quads lie flat in x and y: the boxes must reach 5 beyond each
    // particle in x, but need not grow in z.
    FwUpdate(s.show, 0.1f, {0, 0, 0}, {0, 0, 1});
    for (uint32_t k : {0u, 3u})
        for (const FwParticle& p : s.show->layers[k]) {
            EXPECT_LE(s.show->boxMin[k].x, p.position.x - 5);
            EXPECT_GE(s.show->boxMax[k].x, p.position.x + 5);
            EXPECT_LE(s.show->boxMin[k].z, p.position.z);
            EXPECT_GE(s.show->boxMax[k].z, p.position.z);
        }
    EXPECT_LT(s.show->boxMax[0].x, 1000.0f);  // layer 3's far particle stays out of layer 0's box
}

}  // namespace
