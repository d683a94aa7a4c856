// The current map's cube texture by selector, as the composite player takes it for
// its reflections: none without a map, the first sample's when it may be handed out.
#include "map/current/mapcube.h"

#include <gtest/gtest.h>

#include "base/time/handle.h"
#include "map/cubemap/cubemap.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/params/mapparams.h"
#include "map/env/envmap.h"

namespace {

const uint32_t kMapCubeFaces[6] = {0xFF204060, 0xFF214060, 0xFF224060, 0xFF234060, 0xFF244060, 0xFF254060};

// A default map whose cube map component is imported from our writer's chunk; the
// current map while the scene lives (the current map owns it).
struct MapCubeScene {
    explicit MapCubeScene(uint32_t firstFlags) {
        EnvInstallRows();
        Map* map = MapDataCreateDefault(0, MapBlockSize, MapBlockSize, nullptr);
        const std::vector<uint8_t> cube = CubeMapSolidFile(4, kMapCubeFaces);
        TArray<uint8_t> bytes;
        CubeMapWrite({{{0, 0, 0}, firstFlags, cube}, {{100, 0, 0}, 1, cube}}, &bytes);
        imported = map && MapRegistryRow(MapCompCubeMap)
                              .import(MapFormBloated, u"m", 0, bytes.Count(), bytes.Data(), nullptr, nullptr, map);
        MapSetCurrent(map);
    }
    ~MapCubeScene() {
        MapSetCurrent(nullptr);
        EnvRemoveRows();
    }
    bool imported = false;
};

TEST(MapCubeTest, NoMapGivesNone) {
    MapSetCurrent(nullptr);
    EXPECT_EQ(MapGetCubeMapTexture(1), nullptr);
}

TEST(MapCubeTest, TheFirstSampleByItsFlagAndSelector) {
    {
        MapCubeScene s(1);
        ASSERT_TRUE(s.imported);
        EXPECT_EQ(MapGetCubeMapTexture(0), nullptr);
        EXPECT_EQ(MapGetCubeMapTexture(2), nullptr);
        HGrTextureCube t = MapGetCubeMapTexture(1);
        ASSERT_NE(t, nullptr);
        const GrTextureCubeState state = GrTextureCubeInspect(t);
        ASSERT_TRUE(state.faces);
        EXPECT_EQ(static_cast<const uint32_t*>(state.faces[2][0])[0], kMapCubeFaces[2]);
        // The caller's own reference outlives the map.
        MapSetCurrent(nullptr);
        EXPECT_EQ(MapGetCubeMapTexture(1), nullptr);
        HandleClose(t);
    }
    // The first sample may not be handed out: none, although the second may.
    MapCubeScene s(0);
    ASSERT_TRUE(s.imported);
    EXPECT_EQ(MapGetCubeMapTexture(1), nullptr);
}

}  // namespace
