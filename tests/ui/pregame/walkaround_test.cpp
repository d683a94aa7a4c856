// Click-to-move around an obstacle on the served map: the character walks the route
// the path search gives, around a wall, or around a deck (a prop whose walk hull comes
// from its model), standing between it and the clicked point, arrives there, and the
// camera stays over the ground all the way.
#include "ui/pregame/walkfixture.h"

#include <functional>

#include "game/host/mapops.h"
#include "map/write/mapwritelayers.h"
#include "model/write/mdlsample.h"

namespace {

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

// Where the route crosses the line x = at (its y values), segment by segment.
std::vector<float> WalkAroundCrossingsX(const std::vector<PathPosition>& route, float at) {
    std::vector<float> ys;
    for (size_t i = 1; i < route.size(); ++i) {
        const PathPosition& a = route[i - 1];
        const PathPosition& b = route[i];
        if ((a.x - at) * (b.x - at) > 0 || a.x == b.x) continue;
        ys.push_back(a.y + (b.y - a.y) * (at - a.x) / (b.x - a.x));
    }
    return ys;
}

class WalkAround : public WalkEndToEnd {
protected:
    // A screen point whose ground the predicate accepts, from a grid over the screen's
    // middle and right; false when none.
    bool AimAt(const std::function<bool(const Vec3&)>& wanted, float* screenX, float* screenY, Vec3* aim) {
        for (float x = 0.0f; x <= 0.9f; x += 0.05f)
            for (float y = -0.3f; y <= 0.6f; y += 0.02f) {
                bool hit = false;
                game_.Run([&] { hit = UiWalkGroundAt(x, y, aim); });
                if (hit && wanted(*aim)) {
                    *screenX = x, *screenY = y;
                    return true;
                }
            }
        return false;
    }
    // The route's points, start first, as the path search gives them.
    std::vector<PathPosition> Route(const PathPosition& start, const Vec3& aim) {
        std::vector<PathPosition> route{start};
        game_.Run([&] {
            PathPosition points[9];
            const uint32_t n = GameMap().pathFind(start, {aim.x, aim.y, start.plane, 0}, 10000.0f, 9, points);
            route.insert(route.end(), points, points + n);
        });
        return route;
    }
    // A click at the screen point: the character keeps to the route all the way (the
    // view's clock may skip ahead on a loaded machine, never off the route) and arrives,
    // the camera keeps over the ground, and the server was asked for the point itself.
    void ExpectClickWalksTheRoute(float screenX, float screenY, const Vec3& aim, const std::vector<PathPosition>& route) {
        const PathPosition start = Where();
        game_.Run([&] { UiWalkPress(screenX, screenY); });
        game_.Run([] { UiWalkRelease(); });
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
        const std::vector<GameMove> moves = MovesOnceHeard(&AnyMove);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.front().id, 66u);
        EXPECT_NEAR(moves.front().x, aim.x, 0.01f);
        EXPECT_NEAR(moves.front().y, aim.y, 0.01f);
    }
};

// A wall 20 units thick and 500 long, square across the way ahead of the spawn point
// (the character faces along +x there), reaching farther on one side, so that the way
// round its nearer end is the shortest by far and the client and the server agree on it.
constexpr float kWallX0 = 300, kWallX1 = 320, kWallY0 = -100, kWallY1 = 400;

class WalkAroundAWall : public WalkAround {
protected:
    WalkAroundAWall() { obstacles_.push_back({kWallX0, kWallY0, kWallX1, kWallY1}); }
};

TEST_F(WalkAroundAWall, AClickBehindTheWallWalksAroundIt) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const PathPosition start = Where();
    ASSERT_LT(start.x, kWallX0);
    // A point on the screen's vertical middle whose ground lies well behind the wall.
    float screenX = 0, screenY = 0;
    Vec3 aim{};
    ASSERT_TRUE(AimAt([](const Vec3& p) {
        return p.x > kWallX1 + 150 && p.x < kWallX1 + 600 && p.y > kWallY0 + 200 && p.y < kWallY1;
    }, &screenX, &screenY, &aim));
    // The route the path search gives goes round the wall's nearer end: wherever it
    // crosses the wall's middle line, it is at or past that end (routes turn on corners).
    const std::vector<PathPosition> route = Route(start, aim);
    ASSERT_GE(route.size(), 3u);
    for (const float y : WalkAroundCrossingsX(route, (kWallX0 + kWallX1) / 2))
        EXPECT_GE(y, kWallY1 - 1) << "the route crosses the wall at y " << y;
    ExpectClickWalksTheRoute(screenX, screenY, aim, route);
}

// The deck ahead and to the right of the spawn point (the character faces along +x):
// a platform whose -x and +x sides lead up onto it and whose -y and +y sides are walls,
// on the ground and on its top. Its footprint, from the served map's placement.
struct WalkAroundDeckBox {
    float x0, y0, x1, y1;
};
WalkAroundDeckBox WalkAroundDeck() {
    const Vec2 at = MapProjectDeckPlaces()[1];
    return {at.x - MdlDeckHalf, at.y - MdlDeckHalf, at.x + MdlDeckHalf, at.y + MdlDeckHalf};
}

class WalkAroundADeck : public WalkAround {};

// A click on the ground past the deck, as seen from the spawn point: the straight way
// runs into the deck's +y wall, so the route bends on one of the deck's corners (round
// it, or up its -x side and over it); it never passes through a wall, and the
// character walks it.
TEST_F(WalkAroundADeck, AClickBehindTheDeckWalksAroundIt) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const WalkAroundDeckBox deck = WalkAroundDeck();
    const PathPosition start = Where();
    ASSERT_LT(start.x, deck.x0);
    ASSERT_GT(start.y, deck.y1);
    float screenX = 0, screenY = 0;
    Vec3 aim{};
    ASSERT_TRUE(AimAt([&](const Vec3& p) {
        // Beyond the deck, and the straight line from the start meets the +y wall well inside its ends.
        if (!(p.x > deck.x1 + 60 && p.y < deck.y1 - 60 && p.y > deck.y0)) return false;
        const float t = (deck.y1 - start.y) / (p.y - start.y);
        const float x = start.x + (p.x - start.x) * t;
        return x > deck.x0 + 40 && x < deck.x1 - 40;
    }, &screenX, &screenY, &aim)) << "no ground behind the deck on the screen";
    const std::vector<PathPosition> route = Route(start, aim);
    ASSERT_GE(route.size(), 3u) << "the route does not bend";
    // Wherever the route crosses the deck's walls' lines, it is beside the deck (routes
    // turn on its corners), and it turns within reach of one of them.
    for (const float y : {deck.y0, deck.y1})
        for (size_t i = 1; i < route.size(); ++i) {
            const PathPosition& a = route[i - 1];
            const PathPosition& b = route[i];
            if ((a.y - y) * (b.y - y) > 0 || a.y == b.y) continue;
            const float x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
            EXPECT_TRUE(x <= deck.x0 + 1 || x >= deck.x1 - 1) << "the route crosses the wall y = " << y << " at x " << x;
        }
    float nearest = INFINITY;
    for (size_t i = 1; i + 1 < route.size(); ++i)
        for (const float cx : {deck.x0, deck.x1})
            for (const float cy : {deck.y0, deck.y1})
                nearest = std::min(nearest, std::hypot(route[i].x - cx, route[i].y - cy));
    EXPECT_LT(nearest, 40.0f) << "the route turns away from the deck's corners";
    ExpectClickWalksTheRoute(screenX, screenY, aim, route);
}

}  // namespace
