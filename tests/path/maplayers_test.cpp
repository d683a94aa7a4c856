// The shore and the map sounds as the map holds them: the project map's and the
// generated-terrain map's ponds and ambient sources loaded through the registry rows,
// and the map's per-frame calls.
#include <gtest/gtest.h>

#include <cmath>

#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/env/envproject.h"
#include "map/layer/mapframelayer.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnquery.h"
#include "map/write/mapwritelayers.h"
#include "path/mapsoundwriter.h"
#include "path/shore/shore.h"

namespace {

class MapLayersRows : public ::testing::Test {
protected:
    void SetUp() override {
        ShrInstallRow();
        MapSoundInstallRow();
        const std::vector<uint8_t> bytes = MapWriteProjectMap(3, MapFormBloated, u"project");
        map = MapDataImport(0, u"project", uint32_t(bytes.size()), bytes.data(), nullptr);
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        MapSoundRemoveRow();
        ShrRemoveRow();
        for (uint32_t i = 0; i < MapComponentCount; ++i) MapRegistrySetRow(i, nullptr);
    }
    MsnRecorder sounds;
    Map* map = nullptr;
};

TEST_F(MapLayersRows, TheProjectMapHasAPondShoreAndTwoAmbientSources) {
    ASSERT_TRUE(map);
    auto* shore = static_cast<ShoreComponent*>(map->components[MapCompShore]);
    auto* sound = static_cast<MapSoundComponent*>(map->components[MapCompSound]);
    ASSERT_TRUE(shore && sound);
    ASSERT_EQ(shore->chains.Count(), 1u);
    EXPECT_TRUE(shore->chains[0]->closed);
    EXPECT_EQ(shore->chains[0]->points.Count(), 16u);
    ASSERT_EQ(sound->sources.Count(), 2u);
    EXPECT_EQ(sound->sources[0].nameA, MsnIdName(MapProjectAmbientSoundId));
    EXPECT_EQ(sound->sources[0].inner2, 600.0f * 600.0f);
    EXPECT_EQ(sound->sources[0].middle2, 1200.0f * 1200.0f);
    MapDataDestroy(map);
}

TEST_F(MapLayersRows, TheGeneratedMapsPitHoldsTheWaterWithItsShoreAndSources) {
    MapDataDestroy(map);
    constexpr uint32_t kChunks = 2;
    // The source form, expanded as the client's loader does.
    const std::vector<uint8_t> source = TrnGenMapFile(kChunks, 3, u"generated");
    TArray<uint8_t> bytes;
    ASSERT_TRUE(MapDataBloat(u"generated", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &bytes));
    map = MapDataImport(0, u"generated", bytes.Count(), bytes.Data(), nullptr);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->components[MapCompWater]);
    auto* shore = static_cast<ShoreComponent*>(map->components[MapCompShore]);
    auto* sound = static_cast<MapSoundComponent*>(map->components[MapCompSound]);
    ASSERT_TRUE(shore && sound);
    ASSERT_EQ(shore->chains.Count(), 1u);
    const ShoreChain& chain = *shore->chains[0];
    EXPECT_TRUE(chain.closed);
    EXPECT_EQ(chain.level, EnvProjectWaterLevel);
    ASSERT_EQ(chain.points.Count(), 16u);
    ASSERT_EQ(sound->sources.Count(), 2u);
    EXPECT_EQ(sound->sources[0].nameA, MsnIdName(MapProjectAmbientSoundId));
    EXPECT_EQ(sound->sources[1].nameA, MsnIdName(MapProjectAmbientSoundId));
    // The same terrain: each shore point is where the ground rises out of the water
    // on its ray from the pit's centre, where the first source stands.
    const float half = kChunks * TrnChunkSize / 2;
    Terrain* t = TrnCreate({-half, -half, half, half}, 0x03000020);
    ASSERT_TRUE(t);
    TrnGenFill(t);
    const Vec2 pit = TrnGenPitCentre(kChunks, kChunks);
    const Vec2 c{-half + pit.x * TrnCellSize, half - pit.y * TrnCellSize};
    EXPECT_NEAR(sound->sources[0].x, c.x, 1.0f);
    EXPECT_NEAR(sound->sources[0].y, c.y, 1.0f);
    const auto z = [t](float x, float y) {
        float alt = 0;
        EXPECT_TRUE(TrnQueryAltitude(t, {x, y, 0}, &alt, nullptr));
        return alt;
    };
    EXPECT_GT(z(c.x, c.y), EnvProjectWaterLevel);
    for (const Vec2& p : chain.points) {
        const float dx = p.x - c.x, dy = p.y - c.y, r = std::sqrt(dx * dx + dy * dy);
        EXPECT_GT(r, 100.0f);
        EXPECT_LE(z(p.x, p.y), EnvProjectWaterLevel) << p.x << ", " << p.y;
        EXPECT_GT(z(c.x + dx * (r - 8) / r, c.y + dy * (r - 8) / r), EnvProjectWaterLevel);
    }
    TrnDestroy(t);
    MapDataDestroy(map);
}

TEST_F(MapLayersRows, TheViewUpdateFeedsTheSoundsAndTheFreezeSilencesTheExclusiveLayer) {
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    auto* sound = static_cast<MapSoundComponent*>(map->components[MapCompSound]);
    auto* shore = static_cast<ShoreComponent*>(map->components[MapCompShore]);
    Vec3 direction;
    const Vec3 eye{MapProjectPondCentre.x, MapProjectPondCentre.y - 500, -300};
    const Vec3 target{MapProjectPondCentre.x, MapProjectPondCentre.y, 0};
    MapUpdateView(eye, target, 0.1f, {0, 0, -1}, &direction);
    // The listener is the view's target: at the pond's centre, inside its source.
    ASSERT_EQ(sound->blended.entries.Count(), 1u);
    EXPECT_EQ(sound->blended.entries[0].key, 0);
    EXPECT_EQ(sound->blended.entries[0].weight, 1.0f);
    std::vector<MsnCall> calls = sounds.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].op, 'c');
    EXPECT_EQ(calls[0].name, MsnIdName(MapProjectAmbientSoundId));
    // The shore's window follows the eye.
    EXPECT_TRUE(shore->grid.viewed);
    EXPECT_EQ(shore->grid.x1 - shore->grid.x0, 2);
    // The shore's models join the render only while the water is in view.
    TArray<void*> models;
    map->mapFlags &= ~MapFlagWaterVisible;
    MapRender(&models, nullptr, MapRenderArgs{0.1f, nullptr, nullptr});
    EXPECT_TRUE(models.Empty());
    map->mapFlags |= MapFlagWaterVisible;
    MapRender(&models, nullptr, MapRenderArgs{0.1f, nullptr, nullptr});
    ASSERT_EQ(models.Count(), 2u);  // the pond lies in one block: its models A and B
    EXPECT_EQ(models[0], ShrCellOf(&shore->grid, 1, 1)->modelA);
    MapFreezeUpdates();
    EXPECT_EQ(sound->exclusive.enabled, 0u);
    EXPECT_EQ(sound->blended.enabled, 1u);
    MapThawUpdates();
    EXPECT_EQ(sound->exclusive.enabled, 1u);
}

}  // namespace
