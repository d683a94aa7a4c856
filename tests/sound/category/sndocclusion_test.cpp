// Occlusion of far sounds by the map's line of sight, played by a wall that hides
// everything beyond a plane, and the occlusion fader.
#include "sound/category/sndocclusion.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/options/sndsettings.h"

namespace {

std::vector<uint32_t> g_queries;  // the time of each query
// The sight callback gets no time, so Frame leaves the clock here for it to record.
uint32_t g_now = 0;
bool g_wall = true;

// The lambdas capture nothing, so what they record and answer has to sit in globals.
const SndSightOps kSight = {
    [] { return true; },
    [](const float*, const float*, uint32_t flags, float* fraction) {
        EXPECT_EQ(flags, kSndSightFlags);
        g_queries.push_back(g_now);
        *fraction = 0.5f;
        // The answer is the same for all positions: true means the line is blocked, and a test
        // opens the wall by clearing g_wall.
        return g_wall;
    },
};

class SoundOcclusion : public ::testing::Test {
protected:
    // Sight is tested only with EAX on and quality 3, so both are set here and the tests lower
    // them one at a time.
    void SetUp() override {
        SndSettingsResetState();
        SndSetEax(true);
        SndSetQuality(3);
        SndSetSightOps(&kSight);
        g_queries.clear();
        g_wall = true;
        g_now = 10000;
        SndFadeOcclusion(1.0f, 0);
        // The fade to fully open takes no time, but the fader moves only when stepped.
        SndStepOcclusionFader(g_now);
    }
    // Takes the callbacks away again, as they write to this suite's globals.
    void TearDown() override {
        SndSetSightOps(nullptr);
        SndSettingsResetState();
    }
    // One frame for every sound.
    void Frame(std::vector<SndOcclusionState>& sounds, const float* position, uint32_t frameMs) {
        // The clock moves first, so that queries made in this frame carry its time.
        g_now += frameMs;
        SndStepOcclusionFader(g_now);
        for (SndOcclusionState& s : sounds) SndRefreshEaxRecord(&s, position, kListener, -700, g_now, frameMs, nullptr, nullptr);
    }
    static constexpr float kListener[3] = {0, 0, 120};  // tests start from the origin
};

// The target falls from 0.4 by 0.2 * d2 * 2.7822294e-8 and stops at 0.2, which it reaches at a
// distance of about 5995. 57601 lies just past 240 squared and takes off only about 0.0003.
TEST(SoundOcclusionTarget, FallsWithDistanceToAFloor) {
    struct Case {
        float d2, target;
    } cases[] = {{0, 0.4f}, {57601, 0.4f - 0.2f * 57601 * 2.7822294e-8f}, {1.0f / 2.7822294e-8f, 0.2f}, {1e9f, 0.2f}};
    for (const Case& c : cases) EXPECT_NEAR(SndOccludedTarget(c.d2), c.target, 1e-6) << c.d2;
}

TEST_F(SoundOcclusion, FarSoundsAreTestedEveryOneAndAHalfToTwoSeconds) {
    const float far[3] = {300, 0, 0};
    std::vector<SndOcclusionState> one = {SndOcclusionStart()};
    for (int i = 0; i < 600; ++i) Frame(one, far, 20);  // 12 s
    // Six is the least possible: with the first query at 20 ms and gaps of 2020 ms, the sixth
    // comes at 10120 ms and a seventh would fall after the 12 s.
    ASSERT_GE(g_queries.size(), 6u);
    for (size_t i = 1; i < g_queries.size(); ++i) {
        const uint32_t gap = g_queries[i] - g_queries[i - 1];
        EXPECT_GE(gap, 1500u);
        EXPECT_LE(gap, 2020u);  // the next frame after at most 2 s
    }
    // The expected level uses 300 squared, without the listener's height of 120.
    EXPECT_EQ(one[0].record.occlusion, SndVolumeToLevel(SndOccludedTarget(90000)));
    EXPECT_EQ(one[0].record.room, -700);
}

TEST_F(SoundOcclusion, NearSoundsLowQualityAndEaxOffAreNeverTested) {
    // Each case breaks one condition and keeps the other two.
    struct Case {
        float x;
        int quality;
        bool eax;
    } cases[] = {{239, 3, true}, {300, 2, true}, {300, 3, false}};
    for (const Case& c : cases) {
        SndSetQuality(c.quality);
        SndSetEax(c.eax);
        g_queries.clear();
        const float at[3] = {c.x, 0, 0};
        std::vector<SndOcclusionState> one = {SndOcclusionStart()};
        // Five seconds, well past the longest interval of 2 s, so a sound that was being tested
        // would have shown a query.
        for (int i = 0; i < 100; ++i) Frame(one, at, 50);
        EXPECT_TRUE(g_queries.empty()) << c.x << " " << c.quality;
        EXPECT_EQ(one[0].record.occlusion, 0);
        // The room level passed in reaches the record only while EAX is on.
        EXPECT_EQ(one[0].record.room, c.eax ? -700 : 0);
    }
}

TEST_F(SoundOcclusion, AtMostThreeRetestsPerFrame) {
    const float far[3] = {0, 400, 0};
    std::vector<SndOcclusionState> five(5, SndOcclusionStart());
    Frame(five, far, 20);
    EXPECT_EQ(g_queries.size(), 5u);  // first tests are always made
    g_queries.clear();
    // 2100 ms is past the longest interval, so all five sounds are due in the same frame and two
    // have to wait.
    Frame(five, far, 2100);
    EXPECT_EQ(g_queries.size(), 3u);
    EXPECT_EQ(SndOcclusionTestsThisFrame(), 3u);
}

TEST_F(SoundOcclusion, LevelMovesHalfAVolumePerSecondAfterTheFirstJump) {
    const float far[3] = {300, 0, 0};
    std::vector<SndOcclusionState> one = {SndOcclusionStart()};
    // The first test sets the level straight to its target instead of moving towards it.
    Frame(one, far, 20);
    const float occluded = SndOccludedTarget(90000);
    EXPECT_EQ(one[0].record.occlusion, SndVolumeToLevel(occluded));
    g_wall = false;
    // Moves only the clock, so the retest falls due while the frame itself stays at 100 ms and
    // allows a step of 0.5 * 0.1 = 0.05.
    g_now += 2000;
    Frame(one, far, 100);  // retested: open, but only 0.05 closer
    EXPECT_NEAR(SndLevelToVolume(one[0].record.occlusion), occluded + 0.05f, 0.01f);
}

TEST_F(SoundOcclusion, FaderShutsEverySound) {
    // Too near to be tested for sight, so the level shows the fader alone.
    const float near[3] = {10, 0, 0};
    std::vector<SndOcclusionState> one = {SndOcclusionStart()};
    SndFadeOcclusion(0.0f, 1000);
    // The fade request carries no time. This frame of no length lets the fader see it at the
    // present clock, so that 500 ms later it stands at exactly half.
    Frame(one, near, 0);
    Frame(one, near, 500);
    EXPECT_NEAR(SndOcclusionFaderValue(), 0.5f, 1e-4);
    EXPECT_EQ(one[0].record.occlusion, SndVolumeToLevel(0.5f));
    // 1100 ms in all, past the end of the fade: the value stops at 0, which is level -10000.
    Frame(one, near, 600);
    EXPECT_EQ(one[0].record.occlusion, -10000);
}

}  // namespace
