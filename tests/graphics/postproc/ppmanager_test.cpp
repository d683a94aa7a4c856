// Post-processing parameters: the smoothing step, the master blend's fades, the
// effects' start values and bases, and the active set the passes are chosen from.
#include "graphics/postproc/ppmanager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The parameters outlive a test, so each test settles them on both sides and does not depend on
// which one ran before.
class PostProcManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Settle(); }
    void TearDown() override { Settle(); }
    // Start values, and no motion left in the master blend.
    static void Settle() {
        PostProcReset();
        // The update carries the fade out: with no fade time, one step of 1000 seconds brings the
        // master to rest.
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        PostProcReset();
    }
    // 1/64 is exact in binary, so t gathers no rounding error: Run(10) makes 640 updates, and
    // Run(0.1f) makes 7, covering about 0.109 seconds.
    static void Run(float seconds, float dt = 1.0f / 64) {
        for (float t = 0; t < seconds; t += dt) PostProcUpdate(dt);
    }
    const PostProcOutputs& o = PostProcGetOutputs();
};

TEST(PostProcSmoothed, CriticallyDampedStep) {
    PostProcSmoothed<1> v;
    v.target[0] = 1;
    v.Step(0.1f);
    // omega 2, x 0.2: e = 1 / (1 + 0.2 + 0.02 + 0.0013333); t = (0 + 2 * -1) * 0.1 = -0.2.
    const float e = 1.0f / (1.0f + 0.2f + 0.02f + 0.16666667f * 0.008f);
    // With e about 0.8188, the velocity is 0.4 * e, about 0.3275, and the value below is 1 - 1.2 *
    // e, about 0.0175.
    EXPECT_FLOAT_EQ(v.velocity[0], (0 - 2 * -0.2f) * e);
    EXPECT_FLOAT_EQ(v.current[0], 1 + (-1 - 0.2f) * e);
    for (int i = 0; i < 1000; ++i) v.Step(0.01f);
    EXPECT_NEAR(v.current[0], 1.0f, 1e-3f);
    EXPECT_LE(v.current[0], 1.0f + 1e-6f) << "no overshoot";
}

TEST_F(PostProcManagerTest, EffectsFadeInAndFadeOutZeroStopsThemAtTheNextUpdate) {
    const ArgbColor red = 0xFFFF0000;
    PostProcSetBloom(0.8f);
    PostProcSetMotionBlur(0.5f, 1.2f);
    PostProcSetColor(&red, 0.5f, 0.5f);
    PostProcFadeIn(0.5f);
    EXPECT_EQ(o.requested, PostProcBloom | PostProcMotionBlur | PostProcColor);
    Run(10);
    EXPECT_NEAR(o.master, 1, 1e-3f);
    EXPECT_NEAR(o.bloom, 0.8f, 1e-3f);
    EXPECT_NEAR(o.motion[0], 0.5f, 1e-3f);
    EXPECT_NEAR(o.motion[1], 1.2f, 1e-3f);
    EXPECT_NEAR(o.tintColour[1], 0.0f, 1e-3f);
    EXPECT_EQ(o.active, PostProcBloom | PostProcMotionBlur | PostProcColor);
    // Also in the middle of a fade in, with the master still rising fast.
    PostProcFadeOut(0);
    // The stop is checked after one ordinary frame step. The requests are gone by then, so the
    // effects have to be set again below.
    PostProcUpdate(1.0f / 64);
    EXPECT_EQ(o.requested, 0u);
    PostProcSetBloom(0.8f);
    PostProcSetMotionBlur(0.5f, 1.2f);
    PostProcSetColor(&red, 0.5f, 0.5f);
    PostProcFadeIn(0.5f);
    Run(0.1f);
    // Shows the fade really is under way, so the stop below meets a moving master and not one at
    // rest.
    EXPECT_GT(o.master, 0.1f);
    PostProcFadeOut(0);
    PostProcUpdate(1.0f / 64);
    EXPECT_EQ(o.requested, 0u);
    EXPECT_EQ(o.active, 0u);
    // Exact comparisons from here: the outputs must land on the neutral values, 0 for the amounts
    // and 1 for motion[1], saturation and colour.
    EXPECT_EQ(o.bloom, 0.0f);
    EXPECT_EQ(o.motion[0], 0.0f);
    EXPECT_EQ(o.motion[1], 1.0f);
    EXPECT_EQ(o.tint, 0.0f);
    EXPECT_EQ(o.saturation, 1.0f);
    EXPECT_EQ(o.tintColour[0], 1.0f);
}

TEST_F(PostProcManagerTest, TheMasterScalesTheDistanceFromTheBase) {
    PostProcSetBloomBase(0, 0.2f);
    PostProcSetBloom(1.0f);
    PostProcFadeIn(1.0f);
    PostProcUpdate(0.25f);
    const float master = o.master;
    // At 0 or 1 the blend checked below would collapse to the base or to the plain value and prove
    // little.
    ASSERT_GT(master, 0.0f);
    ASSERT_LT(master, 1.0f);
    // The bloom value itself started at the base and moved one step towards 1.
    PostProcSmoothed<1> bloom;
    bloom.current[0] = 0.2f;
    bloom.target[0] = 1.0f;
    bloom.Step(0.25f);
    // The bloom value steps from 0.2 to about 0.2709 and the master reaches about 0.2617, so the
    // output is 0.2 + 0.0709 * 0.2617, about 0.2185.
    EXPECT_FLOAT_EQ(o.bloom, 0.2f + (bloom.current[0] - 0.2f) * master);
    // Two master steps per update while the effects live.
    PostProcSmoothed<1> m;
    m.target[0] = 1;
    m.Step(0.25f);
    m.Step(0.25f);
    EXPECT_FLOAT_EQ(master, m.current[0]);
}

TEST_F(PostProcManagerTest, ActiveSetAtMasterZeroFollowsTheBases) {
    const ArgbColor white = 0xFFFFFFFF;
    struct Case {
        const char* name;
        float bloomBase, tint, saturation;
        uint32_t active;
    } cases[] = {
        {"neutral", 0, 0, 1, 0},
        {"bloom base at the threshold", 1.0f / 512, 0, 1, 0},
        {"bloom base above it", 0.0021f, 0, 1, PostProcBloom},
        {"saturation 0.97 alone", 0, 0, 0.97f, PostProcColor},
        {"saturation 0.98", 0, 0, 0.98f, 0},
        {"tint alone", 0, 0.01f, 1, PostProcColor},
    };
    // Only bases are set, never an effect, so the active set can come from nothing else. The bloom
    // threshold is exclusive: 1/512, about 0.00195, stays off and 0.0021 turns it on. For
    // saturation the line falls between 0.97 and 0.98.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcReset();
        PostProcSetBloomBase(0, c.bloomBase);
        PostProcSetColorBase(&white, c.tint, c.saturation);
        PostProcUpdate(1.0f / 64);
        EXPECT_LE(o.master, 1.0f / 512);
        EXPECT_EQ(o.active, c.active);
        EXPECT_FLOAT_EQ(o.saturation, c.saturation);
    }
}

TEST_F(PostProcManagerTest, FirstDistortionGrowsInWithFrequencyAndSpeedAtOnce) {
    PostProcFadeIn(1);
    PostProcSetDistortion(0.3f, 4.0f, 2.0f);
    EXPECT_EQ(o.requested, PostProcDistortion);
    PostProcUpdate(0.1f);
    EXPECT_GT(o.distortion[0], 0.0f);
    EXPECT_LT(o.distortion[0], 0.1f);
    EXPECT_FLOAT_EQ(o.distortion[1], 4.0f);
    EXPECT_FLOAT_EQ(o.distortion[2], 2.0f);
    // The phase advances by speed times step, 2 * 0.1 = 0.2, and adds up: the second update brings
    // it to 0.4.
    EXPECT_FLOAT_EQ(o.phase, 0.2f);
    EXPECT_EQ(o.active & PostProcDistortion, 0u) << "never set by the update";
    // A later call only moves the targets.
    PostProcSetDistortion(0.3f, 8.0f, 2.0f);
    PostProcUpdate(0.1f);
    EXPECT_GT(o.distortion[0], 0.0f);
    EXPECT_GT(o.distortion[1], 4.0f);
    EXPECT_LT(o.distortion[1], 8.0f);
    EXPECT_FLOAT_EQ(o.phase, 0.4f);
}

TEST_F(PostProcManagerTest, FirstSettersStartAtTheirValuesOrBases) {
    const ArgbColor colour = 0xFF336699;
    PostProcFadeIn(1);
    // The master is brought to 1 before any effect is set. Set earlier, the effects would have
    // moved for these 20 seconds and their start values could no longer be seen.
    Run(20);
    PostProcSetBloomBase(1, 0.1f);
    PostProcSetBloom(0.9f);
    PostProcSetMotionBlur(0.4f, 1.5f);
    PostProcSetColor(&colour, 0.6f, 0.7f);
    // At master 1 the outputs are the current values.
    PostProcUpdate(1e-9f);
    ASSERT_NEAR(o.master, 1.0f, 1e-3f);
    EXPECT_NEAR(o.bloom, 0.1f, 1e-3f) << "bloom starts at its base";
    EXPECT_NEAR(o.motion[0], 0.4f, 1e-3f);
    EXPECT_NEAR(o.motion[1], 1.5f, 1e-3f);
    EXPECT_NEAR(o.tint, 0.6f, 1e-3f);
    EXPECT_NEAR(o.saturation, 0.7f, 1e-3f);
    EXPECT_NEAR(o.tintColour[0], 0x33 / 255.0f, 1e-3f);
    EXPECT_NEAR(o.tintColour[2], 0x99 / 255.0f, 1e-3f);
    EXPECT_EQ(o.mode, 1u);
    // The reset shows in the outputs at once, with no update between.
    PostProcReset();
    EXPECT_EQ(o.mode, 0u);
    EXPECT_EQ(o.requested, 0u);
}

}  // namespace
