// The neutral map and a partly installed map table.
#include <gtest/gtest.h>

#include <cmath>

#include "game/host/mapops.h"

namespace {

bool NeverReachable(const PathPosition&) { return false; }

TEST(GameMapOps, NeutralMapReachesEverythingInStraightLines) {
    GameSetMapOps(nullptr);
    const GameMapOps& map = GameMap();
    // The points differ by 30 and 40, a 3-4-5 triangle, so the straight distance is 50.
    const PathPosition a{0, 0, 3, 0}, b{30, 40, 3, 0};
    EXPECT_TRUE(map.pathIsReachable(a));
    MapSweep sweep{};
    map.pathQuery(10.0f, a, 5.0f, 0.0f, {0, 0, 2048, 2048}, &sweep);
    // The neutral sweep meets nothing, so its time is infinite rather than zero.
    EXPECT_TRUE(std::isinf(sweep.seconds));
    EXPECT_EQ(map.pathDistance(a, b, 1.0f), 50.0f);
    PathPosition out[4];
    ASSERT_EQ(map.pathFind(a, b, 300.0f, 4, out), 1u);
    EXPECT_EQ(out[0].x, 30.0f);
    // Direction times distance gives the single point: 0.6 * 50 = 30 and 0.8 * 50 = 40, with plane
    // 3 taken over from the start.
    ASSERT_EQ(map.pathDirection(a, 0.6f, 0.8f, 50.0f, 4, out), 1u);
    EXPECT_FLOAT_EQ(out[0].y, 40.0f);
    EXPECT_EQ(out[0].plane, 3u);
    EXPECT_EQ(map.altitude(1, 2, 1), 0.0f);
    EXPECT_FALSE(map.isLoaded());
    EXPECT_FALSE(map.pathDataOutOfDate());
}

TEST(GameMapOps, MembersLeftNullKeepTheNeutralOnes) {
    GameMapOps partial{};
    // Answers false, the opposite of the neutral member, so the checks can tell which one was
    // called.
    partial.pathIsReachable = &NeverReachable;
    GameSetMapOps(&partial);
    EXPECT_FALSE(GameMap().pathIsReachable({0, 0, 0, 0}));
    ASSERT_NE(GameMap().pathFind, nullptr);
    GameSetMapOps(nullptr);
    EXPECT_TRUE(GameMap().pathIsReachable({0, 0, 0, 0}));
}

}  // namespace
