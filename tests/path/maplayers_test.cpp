// The shore and the map sounds as the map holds them: the project map's pond and
// ambient sources loaded through the registry rows, and the map's per-frame calls.
#include <gtest/gtest.h>

#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/layer/mapframelayer.h"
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
