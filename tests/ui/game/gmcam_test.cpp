// The game camera over doubles of the ground: the eye rule's numbers, the eye kept
// over hills behind the character, the wheel's limits and the heading catching up.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/game/gmcam.h"

namespace {

float g_camGroundZ = 0;       // the ground's altitude (z grows downwards)
float g_camHillFrom = 1e9f;   // south of this y, the ground rises by g_camHillRise
float g_camHillRise = 0;
float CamGround(float, float y) { return y < g_camHillFrom ? g_camGroundZ - g_camHillRise : g_camGroundZ; }

class GmCamTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_camGroundZ = 0, g_camHillFrom = 1e9f, g_camHillRise = 0;
        GmCamReset();
        GmCamSetGround(&CamGround);
    }
    void TearDown() override {
        GmCamSetGround(nullptr);
        GmCamReset();
    }
};

TEST_F(GmCamTest, TheEyeRuleStandsBehindAndAbove) {
    g_camGroundZ = 50;
    Vec3 eye, target;
    GmCamEyeForPoint({100, 200}, &eye, {0, 1}, &target);
    EXPECT_FLOAT_EQ(target.x, 100);
    EXPECT_FLOAT_EQ(target.y, 200);
    EXPECT_FLOAT_EQ(target.z, 50 - 80);
    // 400 back along the heading at 0.224 rad: 390.0 level, 88.9 up.
    EXPECT_NEAR(eye.x, 100, 1e-3f);
    EXPECT_NEAR(eye.y, 200 - 390.0f, 0.05f);
    EXPECT_NEAR(eye.z, -30 - 88.9f, 0.05f);
    GmCamEyeForPoint({0, 0}, &eye, {-1, 0}, &target);
    EXPECT_NEAR(eye.x, 390.0f, 0.05f);
    EXPECT_NEAR(eye.y, 0, 1e-3f);
}

// A hill behind the character lifts the eye to stay over it; level ground keeps the rule.
TEST_F(GmCamTest, TheEyeNeverGoesUnderTheGround) {
    struct Case {
        float rise;     // the hill's height behind the character
        float distance; // the zoom
    } const cases[] = {{0, 400}, {50, 400}, {150, 400}, {400, 400}, {2000, 1600}, {150, GmCamNearest}};
    for (const Case& k : cases) {
        GmCamReset();
        g_camHillFrom = -100, g_camHillRise = k.rise;
        while (GmCamGetDistance() < k.distance - 1) GmCamZoom(-1);
        while (GmCamGetDistance() > k.distance + 1) GmCamZoom(1);
        GmCamFollow({0, 0}, {0, 1}, 0.05f);
        Vec3 eye, target;
        GmCamGetPose(&eye, &target);
        const float ground = CamGround(eye.x, eye.y);
        EXPECT_LE(eye.z, ground - GmCamClearance + 1e-3f) << k.rise << " " << k.distance;
        const float rule = target.z - GmCamGetDistance() * std::sin(GmCamPitch);
        EXPECT_FLOAT_EQ(eye.z, std::min(rule, ground - GmCamClearance)) << k.rise;
    }
}

TEST_F(GmCamTest, TheWheelZoomsWithinLimits) {
    EXPECT_EQ(GmCamGetDistance(), GmCamBack);
    GmCamZoom(1);
    EXPECT_NEAR(GmCamGetDistance(), GmCamBack * GmCamNotch, 1e-3f);
    GmCamZoom(-1);
    EXPECT_NEAR(GmCamGetDistance(), GmCamBack, 1e-3f);
    GmCamZoom(50);
    EXPECT_EQ(GmCamGetDistance(), GmCamNearest);
    GmCamZoom(-200);
    EXPECT_EQ(GmCamGetDistance(), GmCamFarthest);
    GmCamZoom(0);
    EXPECT_EQ(GmCamGetDistance(), GmCamFarthest);
    // The pose follows the zoom.
    GmCamFollow({0, 0}, {1, 0}, 0);
    Vec3 eye, target;
    GmCamGetPose(&eye, &target);
    const float dx = target.x - eye.x, dz = target.z - eye.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), GmCamFarthest, 0.5f);
}

// The first pose takes the heading at once; later turns are caught up smoothly, the
// shorter way round, and a facing of zero length keeps the heading.
TEST_F(GmCamTest, TheHeadingCatchesUpTheShorterWay) {
    const auto Heading = [] {
        Vec3 d;
        GmCamGetViewDir(&d, 0);
        return std::atan2(d.y, d.x);
    };
    GmCamFollow({0, 0}, {1, 0}, 0.05f);
    EXPECT_NEAR(Heading(), 0, 1e-5f);
    GmCamFollow({0, 0}, {0, 0}, 0.05f);
    EXPECT_NEAR(Heading(), 0, 1e-5f);
    // A quarter turn to the right (toward -y): part of it after one step, all of it later.
    GmCamFollow({0, 0}, {0, -3}, 0.05f);
    const float first = Heading();
    EXPECT_LT(first, -0.05f);
    EXPECT_GT(first, -1.5708f);
    for (int i = 0; i < 100; ++i) GmCamFollow({0, 0}, {0, -3}, 0.05f);
    EXPECT_NEAR(Heading(), -1.5708f, 1e-3f);
    // From -170 degrees to +170 the short way is through 180, not through 0.
    GmCamReset();
    GmCamFollow({0, 0}, {std::cos(-2.967f), std::sin(-2.967f)}, 0);
    GmCamFollow({0, 0}, {std::cos(2.967f), std::sin(2.967f)}, 0.05f);
    EXPECT_GT(std::fabs(Heading()), 2.967f);
    // The eye follows the point it is given.
    GmCamFollow({500, -300}, {1, 0}, 0.05f);
    Vec3 eye, target;
    GmCamGetPose(&eye, &target);
    EXPECT_EQ(target.x, 500);
    EXPECT_EQ(target.y, -300);
}

TEST_F(GmCamTest, RequestsAreHeldAndReleasedOneByOne) {
    EXPECT_FALSE(GmCamHasPose());
    GmCamSetRequest(3, true);
    GmCamSetRequest(5, true);
    GmCamSetRequest(3, false);
    EXPECT_FALSE(GmCamHasRequest(3));
    EXPECT_TRUE(GmCamHasRequest(5));
    EXPECT_FALSE(GmCamHasRequest(10));
    EXPECT_FALSE(GmCamIsLookDetached());
}

}  // namespace
