#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/bloat/dnbloat.h"

#include "game/host/mapops.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/env/envmap.h"
#include "map/game/mapgame.h"
#include "map/mapfixture.h"
#include "map/terrain/mapterrain.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnstart.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trnupdate.h"
#include "map/vis/mapvis.h"
#include "graphics/texture/grtex.h"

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

TEST_F(TrnStartTest, TheMapDrivesItsTerrain) {
    ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
    auto* t = static_cast<Terrain*>(MapGetCurrent()->components[MapCompTerrain]);
    ASSERT_TRUE(t);
    // The view step follows the eye and runs the frame's work; the render hands the
    // built chunks' models to the map's list.
    Vec3 direction;
    const Vec3 target{t->rect[0] + 100, t->rect[3] - 100, 0}, eye{target.x, target.y - 500, -500};
    for (int frame = 0; frame < 4; ++frame) MapUpdateView(eye, target, 0, {0, 0, -1}, &direction);
    EXPECT_EQ(t->update.view.x1 - t->update.view.x0, t->chunksX);
    TArray<void*> models;
    MapRender(&models, nullptr, {0, nullptr, nullptr});
    // The environment's models (sky, clouds) follow the chunks in the same list.
    TArray<void*> environment;
    EnvMapRender(MapGetCurrent(), MapGetCurrent()->lastEye, &environment);
    EXPECT_EQ(models.Count(), t->chunksX * t->chunksY + environment.Count());
    // Shiny chunks reflect the map's cube texture (a cube, the grey fallback here).
    Handle cube = MapTerrainCubeAt(100, -100, 0);
    ASSERT_TRUE(cube);
    EXPECT_EQ(GrTextureGetKind(GrTextureFromHandle(cube)), 2u);
    HandleClose(cube);
    // The reflection pass takes the terrain by its detail and the water's terrain bit,
    // over the chunks the visibility grids see water from: here every one.
    MapVisFillVisible();
    struct Reflect {
        uint32_t detail, water;
        bool drawn;
    };
    const Reflect reflects[] = {{0, MapWaterReflectsTerrain, false}, {1, 0, false}, {1, MapWaterReflectsTerrain, true},
                                {2, MapWaterReflectsTerrain, true},  {3, 0, true}};
    for (const Reflect& r : reflects) {
        TArray<void*> mirrored;
        EXPECT_EQ(MapTerrainRenderReflection(MapGetCurrent(), r.detail, r.water, &mirrored), r.drawn) << r.detail;
        EXPECT_EQ(mirrored.Count(), r.drawn ? t->chunksX * t->chunksY : 0u) << r.detail;
    }
    // High detail doubles the view radius and raises the LOD scale.
    MapSetOption(MapOptHighDetail, 1);
    EXPECT_EQ(TrnRadiusMultiplier(), 2u);
    EXPECT_NEAR(TrnLodScale(), 0.1f, 1e-3f);
    MapSetOption(MapOptHighDetail, 0);
    EXPECT_EQ(TrnRadiusMultiplier(), 1u);
    EXPECT_NEAR(TrnLodScale(), 1.0f, 1e-2f);
    // A cinematic raises the work floor; the thaw puts it back and switches updates on.
    MapFreezeUpdates();
    EXPECT_EQ(t->update.floor, TrnBudgetFloors[1]);
    TrnEnableUpdates(t, false);
    MapThawUpdates();
    EXPECT_EQ(t->update.floor, TrnBudgetFloors[0]);
    EXPECT_FALSE(t->update.flags & TrnUpdateFlagDisabled);
}

// A frame whose view update rebuilt the visibility grids leaves the terrain's work to
// the next frame, with the larger burst kept; the map's first update still runs it.
TEST_F(TrnStartTest, AFrameThatRebuildsTheGridsDefersTheTerrainsWork) {
    ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
    auto* t = static_cast<Terrain*>(MapGetCurrent()->components[MapCompTerrain]);
    ASSERT_TRUE(t);
    const Vec3 up{0, 0, -1};
    struct Frame {
        float x;        // the target's distance from the map's west edge
        bool rebuilt;   // the grids were rebuilt
        bool deferred;  // the terrain's work waits
        uint32_t burst;
    };
    // 2100 units is a jump (over half a chunk): the burst it asks for survives the
    // deferred frame and is spent, then decays, on the next.
    const Frame frames[] = {{500, true, false, 3}, {500, false, false, 3}, {2600, true, true, TrnBurstJump},
                            {2600, false, false, 3}};
    for (const Frame& f : frames) {
        const uint32_t passes = MapVisGetState().rayPasses;
        const Vec3 target{t->rect[0] + f.x, t->rect[3] - 1500, 0}, eye{target.x, target.y - 500, -500};
        Vec3 direction;
        MapUpdateView(eye, target, 0, up, &direction);
        EXPECT_EQ(MapVisGetState().rayPasses != passes, f.rebuilt) << f.x;
        EXPECT_EQ((t->update.flags & TrnUpdateFlagDeferred) != 0, f.deferred) << f.x;
        EXPECT_EQ(t->update.burst, f.burst) << f.x;
    }
}

// Terrain textures from the download: an authored one is stored converted, a final
// one (what the generator and the local server make) and a bad one as received.
TEST_F(TrnStartTest, DownloadedTerrainTexturesAreStoredInTheirFinalForm) {
    const std::vector<uint8_t> final = TrnGenTileFile(1);
    ASSERT_TRUE(TrnTileIsFinal(final.data(), uint32_t(final.size())));
    // The authored form is the image alone, before the chunk file the trailer points at.
    uint32_t offset = 0;
    std::memcpy(&offset, final.data() + final.size() - 12, 4);
    ASSERT_LT(offset, final.size());
    const std::vector<uint8_t> authored(final.begin(), final.begin() + offset);
    ASSERT_EQ(DnBloatGetType(uint32_t(authored.size()), authored.data()), DnBloatTerrainTexture);
    struct Case {
        const char* what;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {{"authored", authored, final},
                          {"final", final, {}},
                          {"not an image", {'A', 'T', 'T', 'X', 1, 2, 3, 4, 5, 6, 7, 8}, {}}};
    for (const Case& c : cases) {
        bool failed = true;
        TArray<uint8_t> expanded;
        DnBloatFile(0x325E7, uint32_t(c.in.size()), c.in.data(), &failed, &expanded, nullptr);
        EXPECT_FALSE(failed) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(expanded.begin(), expanded.end()), c.out) << c.what;
    }
    TrnStartRemove();
    TArray<uint8_t> expanded;
    bool failed = true;
    DnBloatFile(0x325E7, uint32_t(authored.size()), authored.data(), &failed, &expanded, nullptr);
    EXPECT_TRUE(expanded.Empty()) << "the expander outlived the terrain's removal";
    TrnStartInstall();
}
