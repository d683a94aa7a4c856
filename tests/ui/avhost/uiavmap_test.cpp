// The agent views' map table over a real map: the project's map (environment and
// water) on a terrain with one hill at the origin. The table answers from the map's
// ground, rays, profile, light and water, makes real overlays, refuses what the
// overlays would assert on (a selection ring without its textures among them), and
// answers as the neutral map once no map is current.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "agentview/mapops/avmapops.h"
#include "agentview/select/avselect.h"
#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/texture/grtex.h"
#include "map/current/map.h"
#include "map/current/mapenvquery.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/env/envmap.h"
#include "map/env/environment.h"
#include "map/overlay/mapoverlay.h"
#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trnstart.h"
#include "map/vis/mapvis.h"
#include "map/water/water.h"
#include "map/water/watermap.h"
#include "map/write/mapwrite.h"
#include "ui/avhost/uiavmap.h"

namespace {

constexpr float kUamHillTop = -200.0f;  // z grows downward: the hill's top is above 0

float UamHill(float x, float y) { return kUamHillTop * std::exp(-(x * x + y * y) / (900.0f * 900.0f)); }

class UiAvMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrnStartInstall();
        EnvInstallRows();
        WaterInstallRows();
        MapVisReset();
        const std::vector<uint8_t> bytes = MapWriteProjectMap(3, MapFormBloated, u"avmap");
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        map_ = MapDataImport(0, u"avmap", uint32_t(bytes.size()), bytes.data(), &progress);
        ASSERT_NE(map_, nullptr);
        MapSetCurrent(map_);
        // The terrain the row made for the map, raised into a hill and drawn at its
        // finest in every chunk.
        terrain_ = static_cast<Terrain*>(map_->components[MapCompTerrain]);
        ASSERT_NE(terrain_, nullptr);
        for (uint32_t j = 0; j < terrain_->height; ++j)
            for (uint32_t i = 0; i < terrain_->width; ++i)
                *TrnPagedAt(&terrain_->layers.heights, i, j) =
                    UamHill(terrain_->rect[0] + 96.0f * float(i), terrain_->rect[3] - 96.0f * float(j));
        TrnPagedFillBorders(&terrain_->layers.heights);
        TrnUpdateAllChunkBounds(&terrain_->layers.heights);
        for (uint32_t y = 0; y < terrain_->chunksY; ++y)
            for (uint32_t x = 0; x < terrain_->chunksX; ++x) TrnChunkBoxReset(TrnChunkAcquire(&terrain_->chunks, x, y)->box);
        UiInstallAgentViewMap();
    }
    void TearDown() override {
        for (HMapOverlay h : handles_) HandleCloseSafe(h);
        HandleCloseSafe(texture_);
        AvSetMapOps(nullptr);
        MapSetCurrent(nullptr);
        WaterRemoveRows();
        EnvRemoveRows();
        TrnStartRemove();
        for (uint32_t i = 0; i < MapComponentCount; ++i) MapRegistrySetRow(i, nullptr);
        MapVisReset();
    }
    HMapOverlay Keep(HMapOverlay h) {
        if (h) handles_.push_back(h);
        return h;
    }
    uint32_t ListedCount() const {
        uint32_t n = 0;
        for ([[maybe_unused]] const CMapOverlay& listed : map_->overlays.list) ++n;
        return n;
    }
    bool Listed(HMapOverlay h) const {
        const CMapOverlay* o = MapOverlayGet(h);
        for (const CMapOverlay& listed : map_->overlays.list)
            if (&listed == o) return true;
        return false;
    }

    Map* map_ = nullptr;
    Terrain* terrain_ = nullptr;
    std::vector<HMapOverlay> handles_;
    Handle texture_ = nullptr;
};

TEST_F(UiAvMapTest, GroundRaysAndProfileComeFromTheMapsTerrain) {
    const AvMapOps& ops = AvMap();
    ASSERT_EQ(ops.altitude, UiAgentViewMapOps().altitude);
    MapRect rect{};
    ASSERT_TRUE(ops.rect(&rect));
    EXPECT_EQ(rect.minX, map_->params.rect.minX);
    EXPECT_EQ(rect.maxY, map_->params.rect.maxY);

    float altitude = 0;
    Vec3 normal{};
    ASSERT_TRUE(ops.altitude({0, 0, 0, 0}, 0.0f, &altitude, &normal));
    EXPECT_NEAR(altitude, kUamHillTop, 2.0f);
    EXPECT_TRUE(ops.altitude({600, 0, 0, 0}, -1.0f, &altitude, nullptr));  // a negative radius is taken as 0
    EXPECT_NEAR(altitude, UamHill(600, 0), 3.0f);
    // On the hill's east flank the ground leans: its normal points away from the top.
    const Vec3 flank = ops.terrainNormal({600, 0, 0, 0});
    EXPECT_GT(std::fabs(flank.x), 0.05f);
    EXPECT_LT(flank.z, -0.5f);
    EXPECT_EQ(ops.surfaceType({600, 0, 0, 0}), MapGetSurfaceType({600, 0, 0, 0}));

    // A ray falling at 45 degrees from the west meets the hill's western flank.
    const float k = std::sqrt(0.5f);
    const Vec3 from{-1000, 37, -1000}, down{k, 0, k};
    float reach = 5000;
    ops.intersectTerrain(from, down, &reach);
    const Vec3 hit{from.x + reach * down.x, from.y, from.z + reach * down.z};
    EXPECT_GT(hit.x, -300.0f);
    EXPECT_LT(hit.x, 0.0f);
    EXPECT_NEAR(hit.z, UamHill(hit.x, hit.y), 3.0f);
    // A hit beyond the caller's limit leaves it.
    float shortReach = 300;
    ops.intersectTerrain(from, down, &shortReach);
    EXPECT_EQ(shortReach, 300.0f);
    // Rising it meets nothing.
    float up = 5000;
    ops.intersectTerrain(from, {k, 0, -k}, &up);
    EXPECT_EQ(up, 5000.0f);

    // The profile over the hill follows its drawn edges up to the top and down again.
    TArray<Vec3> samples{32};
    ASSERT_TRUE(ops.terrainLine({-2000, 10}, {2000, 10}, &samples));
    ASSERT_GT(samples.Count(), 20u);
    EXPECT_NEAR(samples[0].x, -2000.0f, 0.5f);
    EXPECT_NEAR(samples[samples.Count() - 1].x, 2000.0f, 0.5f);
    float highest = 0;
    for (const Vec3& s : samples) {
        highest = std::min(highest, s.z);
        EXPECT_NEAR(s.z, UamHill(s.x, s.y), 8.0f) << s.x;
    }
    EXPECT_NEAR(highest, kUamHillTop, 8.0f);
    // Off the terrain the line touches nothing.
    TArray<Vec3> off{4};
    EXPECT_FALSE(ops.terrainLine({9000, 9000}, {9500, 9000}, &off));
}

TEST_F(UiAvMapTest, LightWaterAndVisibilityComeFromTheMap) {
    const AvMapOps& ops = AvMap();
    Environment* env = EnvOfMap(map_);
    ASSERT_NE(env, nullptr);
    AvMapLight light{};
    ASSERT_TRUE(ops.envParams(AvMapEnvLight, &light));
    const EnvLightGroup now = EnvGetLight(env);
    EXPECT_EQ(light.first[0], now.ambient.b);
    EXPECT_EQ(light.first[1], now.ambient.g);
    EXPECT_EQ(light.first[2], now.ambient.r);
    EXPECT_EQ(light.first[3], 255);
    EXPECT_EQ(light.offset, now.ambientIntensity);
    EXPECT_EQ(light.second[0], now.sun.b);
    EXPECT_EQ(light.second[2], now.sun.r);
    EXPECT_EQ(light.intensity, now.sunIntensity);
    AvMapEnvBlock block{};
    ASSERT_TRUE(ops.envParams(AvMapEnvBlockKind, &block));
    EXPECT_EQ(block.values[4], env->defaults.s.light.sunAngle);
    EXPECT_FALSE(ops.envParams(2, &block));

    const MapWater* water = WaterOfMap(map_);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(ops.waterLevel(), WaterGetLevel(water));
    // The kind of the environment's current water, which the neutral map never gives.
    env->current.water.kind = 2;
    EXPECT_EQ(ops.waterKind(), 2u);

    // The views read the map's own grids.
    MapVisUpdate(0, 0, -400, 1e9f);
    const uint32_t* end = nullptr;
    for (uint32_t layer = 0; layer < 2; ++layer)
        for (uint32_t level = 0; level <= 4; ++level)
            EXPECT_EQ(ops.visBits(layer, level), MapVisGetBits(layer, level, &end)) << layer << "," << level;
    EXPECT_EQ(ops.visBits(2, 0), nullptr);
    EXPECT_EQ(ops.visBits(0, 5), nullptr);
}

TEST_F(UiAvMapTest, OverlaysAreTheMapsOwnAndRefusedCallsStayHarmless) {
    const AvMapOps& ops = AvMap();
    const ArgbColor white = 0xFFFFFFFF;
    texture_ = GrBuildSolidTexture(&white);
    ASSERT_NE(texture_, nullptr);
    const Handle textures[2] = {texture_, texture_}, missing[2] = {texture_, nullptr};
    const uint32_t pulse[2] = {MapOverlayPulseAlpha, MapOverlayPulseAlpha};
    // A texture that did not open gives no overlay.
    EXPECT_EQ(ops.overlayCreate(2, missing, 40.0f, pulse), nullptr);
    HMapOverlay disc = Keep(ops.overlayCreate(2, textures, 40.0f, pulse));
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(Listed(disc));
    CMapOverlay* o = MapOverlayGet(disc);
    EXPECT_EQ(o->radius, 40.0f);
    EXPECT_EQ(o->layers[1].flags, MapOverlayPulseAlpha);

    ops.overlaySetColor(disc, 0x80102030);
    EXPECT_EQ(o->color, 0x80102030u);
    ops.overlaySetRadius(disc, 55.0f);
    EXPECT_EQ(o->radius, 55.0f);
    ops.overlayUpdate(disc, {300, -200, 0, 0}, {3, 4});
    EXPECT_EQ(o->position.x, 300.0f);
    EXPECT_EQ(o->position.y, -200.0f);
    EXPECT_FLOAT_EQ(o->sa, 0.6f);
    EXPECT_FLOAT_EQ(o->ca, 0.8f);
    ops.overlayUpdate(disc, {300, -200, 0, 0}, {0, 0});  // no direction: unturned
    EXPECT_EQ(o->sa, 0.0f);
    EXPECT_EQ(o->ca, 1.0f);

    // One layer parameter: {layer, parameter, value}. Records the map would assert on
    // (a layer or parameter out of range, pulses that no longer agree) are left out.
    const float spin[3] = {1, 6, 1.5f};
    ops.overlaySetVertex(disc, 1, spin);
    EXPECT_EQ(o->layers[1].params[6], 1.5f);
    const float refused[][3] = {{2, 0, 0.5f}, {0, 7, 0.5f}, {0, 0, 0.25f}, {-1, 0, 0.5f}, {0, 1, NAN}};
    for (const auto& r : refused) ops.overlaySetVertex(disc, 1, r);
    EXPECT_EQ(o->layers[0].params[0], 0.5f);
    EXPECT_EQ(o->layers[0].params[1], 0.0f);

    const HGrTexture replacement = GrBuildSolidTexture(&white);
    ASSERT_NE(replacement, nullptr);
    ops.overlayAttach(disc, 1, replacement);
    EXPECT_EQ(HandleGet(o->layers[1].texture, GrTextureAccess), HandleGet(replacement, GrTextureAccess));
    ops.overlayAttach(disc, 2, replacement);  // no such stage
    ops.overlayAttach(disc, 0, nullptr);      // nothing to draw with
    EXPECT_EQ(HandleGet(o->layers[0].texture, GrTextureAccess), HandleGet(texture_, GrTextureAccess));
    HandleClose(replacement);

    // Rectangles: an empty one is not made; a good one can be resized but not emptied.
    const float empty[4] = {10, -5, 10, 5}, rect[4] = {-20, -10, 60, 10}, wider[4] = {-30, -10, 90, 10};
    EXPECT_EQ(ops.overlayCreateRect(empty, 1, textures, nullptr), nullptr);
    EXPECT_EQ(ops.overlayCreateRect(rect, 2, missing, nullptr), nullptr);
    HMapOverlay patch = Keep(ops.overlayCreateRect(rect, 1, textures, nullptr));
    ASSERT_NE(patch, nullptr);
    CMapOverlay* p = MapOverlayGet(patch);
    EXPECT_FALSE(p->flags & MapOverlayDisc);
    EXPECT_EQ(p->rect[2], 60.0f);
    ops.overlaySetRect(patch, wider);
    EXPECT_EQ(p->rect[0], -30.0f);
    ops.overlaySetRect(patch, empty);
    EXPECT_EQ(p->rect[2], 90.0f);

    // Closing takes the overlay off the map.
    ops.overlayClose(patch);
    handles_.pop_back();
    EXPECT_TRUE(Listed(disc));
    EXPECT_EQ(ListedCount(), 1u);
}

TEST_F(UiAvMapTest, ASelectionRingWithoutItsTexturesIsNotMade) {
    AvSelectShutdown();  // its ring textures closed
    for (uint32_t kind = 0; kind < 3; ++kind) EXPECT_EQ(AvSelectCreateRing(kind, 30.0f), nullptr) << kind;
    EXPECT_EQ(ListedCount(), 0u);
}

TEST_F(UiAvMapTest, WithoutAMapTheTableAnswersAsTheNeutralMap) {
    for (HMapOverlay h : handles_) HandleCloseSafe(h);
    handles_.clear();
    MapSetCurrent(nullptr);
    map_ = nullptr;
    const AvMapOps& ops = AvMap();
    const AvMapOps& neutral = AvNeutralMapOps();
    MapRect rect{};
    EXPECT_FALSE(ops.rect(&rect));
    float altitude = 5;
    EXPECT_TRUE(ops.altitude({0, 0, 0, 0}, 1, &altitude, nullptr));
    EXPECT_EQ(altitude, 0.0f);
    float reach = 5000;
    ops.intersectTerrain({0, 0, -1000}, {0, 0, 1}, &reach);
    EXPECT_EQ(reach, 1000.0f);
    TArray<Vec3> samples{4};
    EXPECT_TRUE(ops.terrainLine({0, 0}, {100, 0}, &samples));
    EXPECT_EQ(samples.Count(), 2u);
    AvMapLight light{}, want{};
    ASSERT_TRUE(ops.envParams(AvMapEnvLight, &light));
    neutral.envParams(AvMapEnvLight, &want);
    EXPECT_EQ(light.intensity, want.intensity);
    EXPECT_EQ(ops.waterLevel(), 0.0f);
    EXPECT_EQ(ops.waterKind(), 0u);
    EXPECT_EQ(ops.visBits(1, 2), neutral.visBits(1, 2));
    EXPECT_EQ(ops.surfaceType({0, 0, 0, 0}), 4u);
    const Handle none[1] = {nullptr};
    const float rectangle[4] = {-1, -1, 1, 1};
    EXPECT_EQ(ops.overlayCreate(1, none, 10, nullptr), nullptr);
    EXPECT_EQ(ops.overlayCreateRect(rectangle, 1, none, nullptr), nullptr);
    // The views' null overlays pass through every other member.
    ops.overlayUpdate(nullptr, {0, 0, 0, 0}, {0, 1});
    ops.overlaySetColor(nullptr, 0);
    ops.overlayClose(nullptr);
}

}  // namespace
