// The generated map as the local server serves it, loaded and made current, its
// placed models (props and ground cover) drawn on the headless GL device through the
// map's own view update and placed pass, from the game view's eye behind and above
// the spawn point, and read back: the served tufts show as their own green.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <string>
#include <vector>

#include "drawn/drawn.h"
#include "graphics/light/grlight.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/env/envmap.h"
#include "map/mapfixture.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnstart.h"
#include "map/vis/mapvis.h"
#include "map/write/mapwritelayers.h"
#include "map/zones/zones_internal.h"
#include "map/zones/znmodelops.h"
#include "map/zones/znrow.h"
#include "model/cluster/mdlcluster.h"
#include "model/load/mdlload.h"
#include "path/spawnmodels.h"
#include "support/loglines.h"

namespace {

constexpr uint32_t kPlW = FrCanvas::kWidth, kPlH = FrCanvas::kHeight;
constexpr uint32_t kPlSky = 0xFF202020;

void PlClusterLoad(uint32_t count, const char16_t* const* names, Handle* geosets, uint32_t* textureIndex,
                   Handle* textures, uint32_t* textureCount, uint32_t* flags) {
    const ModelClusterOutput out{geosets, textureIndex, textures, textureCount, flags};
    ModelClusterLoad(count, names, &out);
}

// The tufts' own hue, lit or in shade: green well above red and blue.
bool PlTuftGreen(uint32_t c) {
    const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return g >= 40 && g > r + r / 2 && g > b + b / 2;
}

class PlacedDrawn : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        device = FrDrawnDeviceOpen();
        ASSERT_NE(device, nullptr);
        TrnStartInstall();
        ZnInstallRow();
        EnvInstallRows();
        ops.clusterLoad = &PlClusterLoad;
        ZnSetModelOps(&ops);
        // The tuft's texture and the terrain's tiles as the client stores them.
        mdltest::WriteStream(MdlTuftTextureFileId, 0, MdlSampleTuftTexture());
        for (uint32_t k = 0; k < TrnGenTileCount; ++k) mdltest::WriteStream(TrnGenTileFileIds[k], 0, TrnGenTileFile(k));
        const std::vector<uint8_t> source = TrnGenMapFile(TrnGenMapChunks, 3, u"generated");
        TArray<uint8_t> bytes;
        ASSERT_TRUE(
            MapDataBloat(u"generated", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &bytes));
        Map* map = MapDataImport(0, u"generated", bytes.Count(), bytes.Data(), nullptr);
        ASSERT_NE(map, nullptr);
        MapVisReset();
        MapSetCurrent(map);
        ASSERT_TRUE(MapGetCurrent()->components[MapCompZones]);
    }
    void TearDown() override {
        MapUnload();
        ZnSetModelOps(nullptr);
        EnvRemoveRows();
        ZnRemoveRow();
        TrnStartRemove();
        ModelDataCacheClear();
        MapVisReset();
        GrLightEndScene();
        if (device) FrDrawnDeviceClose(device);
        MapTest::TearDown();
    }
    // One frame of the game view's placed pass: the map's view update, its placed
    // models drawn over the clear colour and read back.
    std::vector<uint32_t> Frame(const Vec3& eye, const Vec3& target, float step) {
        Vec3 direction;
        const Vec3 up{0, 0, -1};
        MapUpdateView(eye, target, step, up, &direction);
        TArray<void*> placed;
        MapRenderPlaced(step, &placed);
        return FrDrawnModels(device, eye, target, up, placed.Count(), reinterpret_cast<const HGrModel*>(placed.Data()),
                             kPlSky);
    }
    HGrDevice device = nullptr;
    SpawnModels models;
    ZnModelOps ops{};
};

}  // namespace

// The ground cover about the spawn point shows in the game view's frames, lit by the
// map's light constants (unset, the lighting program drew it fully transparent), in
// its texture's colour (the atlas rectangle each tuft samples), and its stored
// material picks its technique without complaint.
TEST_F(PlacedDrawn, TheServedTuftsShowAroundTheSpawnPoint) {
    LogLines logs(2);
    const float ground = MapQueryAltitudeAt({MapProjectSpawn.x, MapProjectSpawn.y, 0, 0}, 0);
    const Vec3 target{MapProjectSpawn.x, MapProjectSpawn.y, ground};
    const Vec3 eye{target.x, target.y - 300, ground - 150};
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<uint32_t> f = Frame(eye, target, 1.0f / 30);
        uint32_t green = 0, brightest = 0;
        for (uint32_t c : f)
            if (PlTuftGreen(c)) ++green, brightest = std::max(brightest, (c >> 8) & 0xFF);
        // Tufts cover the ground before the eye; on the sunlit ground about the spawn
        // point the lit ones show their texture's own colour, no brighter.
        EXPECT_GT(green, kPlW * kPlH / 20);
        EXPECT_NEAR(int(brightest), int(MdlTuftColour >> 8 & 0xFF), 8);
    }
    const auto* z = static_cast<const Zones*>(MapGetCurrent()->components[MapCompZones]);
    uint32_t lit = 0;
    for (const ZoneCluster& c : z->map.clusters) lit += c.model && (c.flags & ZnClusterLightTexture);
    EXPECT_GT(lit, 0u) << "clusters drawn with the terrain's light";
    for (const std::string& line : logs.Take()) ADD_FAILURE() << line;
}
