// Click-to-move around an obstacle on the served map: the character walks the route
// the path search gives, around a wall standing between it and the clicked point,
// arrives there, and the camera stays over the ground all the way.
#include "ui/pregame/walkfixture.h"

#include "game/host/mapops.h"

namespace {

// A wall 20 units thick and 500 long, square across the way ahead of the spawn point
// (the character faces along +x there), reaching farther on one side, so that the way
// round its nearer end is the shortest by far and the client and the server agree on it.
constexpr float kWallX0 = 300, kWallX1 = 320, kWallY0 = -100, kWallY1 = 400;

class WalkAroundAWall : public WalkEndToEnd {
protected:
    WalkAroundAWall() { obstacles_.push_back({kWallX0, kWallY0, kWallX1, kWallY1}); }
    // A point on the screen's vertical middle whose ground lies well behind the wall.
    bool AimBehindTheWall(float* screenY, Vec3* aim) {
        for (float y = -0.3f; y <= 0.6f; y += 0.02f) {
            bool hit = false;
            game_.Run([&] { hit = UiWalkGroundAt(0.0f, y, aim); });
            if (hit && aim->x > kWallX1 + 150 && aim->x < kWallX1 + 600 && aim->y > kWallY0 + 200 && aim->y < kWallY1) {
                *screenY = y;
                return true;
            }
        }
        return false;
    }
};

// The distance from p to the polyline.
float WalkAroundDistance(const PathPosition& p, const std::vector<PathPosition>& line) {
    float best = INFINITY;
    for (size_t i = 1; i < line.size(); ++i) {
        const float ex = line[i].x - line[i - 1].x, ey = line[i].y - line[i - 1].y, l2 = ex * ex + ey * ey;
        float u = l2 > 0 ? ((p.x - line[i - 1].x) * ex + (p.y - line[i - 1].y) * ey) / l2 : 0;
        u = std::clamp(u, 0.0f, 1.0f);
        best = std::min(best, std::hypot(p.x - line[i - 1].x - u * ex, p.y - line[i - 1].y - u * ey));
    }
    return best;
}

TEST_F(WalkAroundAWall, AClickBehindTheWallWalksAroundIt) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const PathPosition start = Where();
    ASSERT_LT(start.x, kWallX0);
    float screenY = 0;
    Vec3 aim{};
    ASSERT_TRUE(AimBehindTheWall(&screenY, &aim));
    // The route the path search gives goes round the wall's nearer end: wherever it
    // crosses the wall's middle line, it is at or past that end (routes turn on corners).
    std::vector<PathPosition> route{start};
    game_.Run([&] {
        PathPosition points[9];
        const uint32_t n = GameMap().pathFind(start, {aim.x, aim.y, start.plane, 0}, 10000.0f, 9, points);
        route.insert(route.end(), points, points + n);
    });
    ASSERT_GE(route.size(), 3u);
    const float mid = (kWallX0 + kWallX1) / 2;
    for (size_t i = 1; i < route.size(); ++i) {
        const PathPosition& a = route[i - 1];
        const PathPosition& b = route[i];
        if ((a.x - mid) * (b.x - mid) > 0 || a.x == b.x) continue;
        const float y = a.y + (b.y - a.y) * (mid - a.x) / (b.x - a.x);
        EXPECT_GE(y, kWallY1 - 1) << "the route crosses the wall at y " << y;
    }
    game_.Run([&] { UiWalkPress(0.0f, screenY); });
    game_.Run([] { UiWalkRelease(); });
    // The character keeps to that route all the way (the view's clock may skip ahead on
    // a loaded machine, never off the route), and the camera keeps over the ground.
    float worstOff = 0, worstCamera = -1e9f;
    PathPosition at = start;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            at = AgGetPosition(agent_);
            Vec3 eye, target;
            GmCamGetPose(&eye, &target);
            // Heights grow downwards: the eye's z above the ground's is a smaller number.
            worstCamera = std::max(worstCamera, eye.z - GameMap().altitude(eye.x, eye.y, 0));
        });
        worstOff = std::max(worstOff, WalkAroundDistance(at, route));
        return std::hypot(at.x - aim.x, at.y - aim.y) <= 1.0f;
    }, 15000)) << "from (" << start.x << ", " << start.y << ") to (" << aim.x << ", " << aim.y << ") stopped at ("
               << at.x << ", " << at.y << ")";
    EXPECT_LT(worstOff, 2.0f);
    EXPECT_LT(worstCamera, 0.0f);
    // The click asked the server for the point itself.
    const std::vector<GameMove> moves = server_->Game().Movements();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front().id, 66u);
    EXPECT_NEAR(moves.front().x, aim.x, 0.01f);
    EXPECT_NEAR(moves.front().y, aim.y, 0.01f);
}

}  // namespace
