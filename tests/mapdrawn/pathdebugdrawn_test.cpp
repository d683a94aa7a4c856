// The path map's debug display drawn on the headless GL device and read back: the wall
// quads of a walk plane stand in their colour along the plane's walls, reaching
// above and below the ground, and nowhere else (not over a side that is a portal).
#include <gtest/gtest.h>

#include <vector>

#include "drawn/drawn.h"
#include "graphics/model/grmodel.h"
#include "mapdrawn/mapdrawnfixture.h"
#include "path/pathmap/pathdebug.h"
#include "path/pathmap/pathmap.h"

namespace {

constexpr uint32_t kPddW = FrCanvas::kWidth;
constexpr uint32_t kPddClear = 0xFF000000, kPddWall = 0xFFFF0000;
constexpr float kPddGround = 40.0f;

float PddGround(float, float) { return kPddGround; }

// Looking down on the plane from the south, above its middle.
constexpr Vec3 kPddEye{500, -900, -1800}, kPddTarget{500, 500, kPddGround}, kPddUp{0, 0, -1};

class PathDebugDrawn : public MapDrawnTest {
protected:
    void SetUp() override {
        MapDrawnTest::SetUp();
        if (HasFatalFailure()) return;
        PathSetDebugAltitudeSource(&PddGround);
        path->data = new PathMapData;
        path->data->planes.Add(PathPlane{});
    }
    void TearDown() override {
        PathDestroy(path);
        PathSetDebugAltitudeSource(nullptr);
        MapDrawnTest::TearDown();
    }
    // The display drawn over the clear colour (0x00RRGGBB, top row first).
    std::vector<uint32_t> Draw() {
        TArray<void*> models;
        PathRenderDebug(path, &models);
        return FrDrawnModels(device, kPddEye, kPddTarget, kPddUp, models.Count(),
                             reinterpret_cast<const HGrModel*>(models.Data()), kPddClear);
    }
    PathComponent* path = new PathComponent;
};

}  // namespace

TEST_F(PathDebugDrawn, WallQuadsStandAlongTheWallsAboveAndBelowTheGround) {
    // One square trapezoid 0..1000 on both axes whose west side is a portal: walls on
    // the east, north and south sides only.
    PathTrapezoid t{};
    t.leftPortal = 0, t.rightPortal = kPathNoPortal;
    t.xUpperLeft = 0, t.xUpperRight = 1000, t.yUpper = 1000;
    t.xLowerLeft = 0, t.xLowerRight = 1000, t.yLower = 0;
    path->data->planes[0].trapezoids.Add(t);
    PathShowDebug(path, true, &kPddWall);
    ASSERT_NE(path->debugModel, nullptr);
    const std::vector<uint32_t> f = Draw();
    FrDrawnLookAt(kPddEye, kPddTarget, kPddUp);
    struct Probe {
        const char* where;
        Vec3 at;
        bool wall;
    };
    // Points along the walls at the ground and 90 above and below it; the portal side,
    // the plane's middle and the ground outside stay clear.
    const Probe probes[] = {
        {"south wall", {500, 0, kPddGround}, true},         {"south wall, top", {300, 0, kPddGround - 90}, true},
        {"south wall, foot", {700, 0, kPddGround + 90}, true}, {"east wall", {1000, 500, kPddGround}, true},
        {"east wall, top", {1000, 300, kPddGround - 90}, true}, {"north wall", {500, 1000, kPddGround}, true},
        {"north wall, top", {200, 1000, kPddGround - 90}, true}, {"west side (a portal)", {0, 500, kPddGround}, false},
        {"west side, top", {0, 300, kPddGround - 90}, false},    {"middle", {500, 500, kPddGround}, false},
        {"outside, south", {500, -200, kPddGround}, false},     {"above the south wall", {500, 0, kPddGround - 200}, false},
    };
    for (const Probe& p : probes) {
        int x = 0, y = 0;
        ASSERT_TRUE(FrDrawnProject(p.at, &x, &y)) << p.where;
        const uint32_t c = f[size_t(y) * kPddW + size_t(x)];
        if (p.wall) EXPECT_EQ(c, kPddWall & 0xFFFFFF) << p.where << " at (" << x << ", " << y << ")";
        else EXPECT_EQ(c, kPddClear & 0xFFFFFF) << p.where << " at (" << x << ", " << y << ")";
    }
}
