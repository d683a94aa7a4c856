#include <gtest/gtest.h>

#include "game/host/mapops.h"
#include "map/current/map.h"
#include "map/game/mapgame.h"
#include "map/mapfixture.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trnstart.h"

namespace {

class TrnStartTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        TrnStartInstall();
        MapInstallGameOps();
    }
    void TearDown() override {
        MapUnload();
        MapRemoveGameOps();
        TrnStartRemove();
        MapTest::TearDown();
    }
};

}  // namespace

TEST_F(TrnStartTest, TheGameAsksTheTerrainForAltitudes) {
    ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
    auto* t = static_cast<Terrain*>(MapGetCurrent()->components[MapCompTerrain]);
    ASSERT_TRUE(t);
    // A ramp falling 0.5 a unit eastwards from the map's west edge.
    for (uint32_t j = 0; j <= t->height; ++j)
        for (uint32_t i = 0; i <= t->width; ++i) *TrnPagedAt(&t->layers.heights, i, j) = -0.5f * 96.0f * float(i);
    TrnUpdateAllChunkBounds(&t->layers.heights);
    for (float x : {-3000.0f, -100.0f, 0.0f, 1234.5f}) {
        float want = 0;
        ASSERT_TRUE(TrnQueryAltitude(t, {x, 200, 10}, &want, nullptr));
        EXPECT_EQ(GameMap().altitude(x, 200, 10), want) << x;
        EXPECT_NEAR(want, -0.5f * (x + 10 - t->rect[0]), 0.05f);
    }
    // The surface type comes from the terrain's cell too (texture 0's flags, none: 4).
    EXPECT_EQ(MapGetSurfaceType({100, 100, 0, 0}), 4u);
}
