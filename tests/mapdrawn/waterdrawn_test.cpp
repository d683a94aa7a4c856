// The project's map drawn on the headless GL device with its water (colour 2 at alpha
// 96) and a bright column standing in it, the eye above the water: below the horizon
// the frame shows the water, above it the frame is as without water.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "base/time/handle.h"
#include "drawn/drawn.h"
#include "graphics/build/grbuild.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/env/envmap.h"
#include "map/env/envproject.h"
#include "map/progress/msprogress.h"
#include "map/vis/mapvis.h"
#include "map/water/water.h"
#include "map/water/watermap.h"
#include "map/write/mapwrite.h"
#include "mapdrawn/mapdrawngolden.h"

namespace {

constexpr uint32_t kWaterW = FrCanvas::kWidth, kWaterH = FrCanvas::kHeight;
constexpr uint32_t kWaterClear = 0xFF010203;

// The project's cloud texture by its archive name.
std::vector<uint8_t> g_waterCloud;
void* WaterDrawnOpen(const char16_t* name) {
    char16_t cloud[3];
    FileIdToName(EnvProjectCloudTextureId, cloud);
    return std::u16string(name) == cloud ? &g_waterCloud : nullptr;
}
bool WaterDrawnArrived(void*) { return true; }
const void* WaterDrawnReadAll(void* f, uint32_t* size) {
    *size = uint32_t(static_cast<std::vector<uint8_t>*>(f)->size());
    return static_cast<std::vector<uint8_t>*>(f)->data();
}
void WaterDrawnFree(void*, const void*) {}
void WaterDrawnClose(void*) {}
bool WaterDrawnHasStream(uint32_t, uint32_t) { return false; }
constexpr GrTexFileOps kWaterDrawnFiles = {&WaterDrawnOpen,  &WaterDrawnArrived, &WaterDrawnReadAll,
                                           &WaterDrawnFree,  &WaterDrawnClose,   &WaterDrawnHasStream};

class WaterDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        g_waterCloud = EnvProjectCloudTexture();
        GrTextureSetFileOps(&kWaterDrawnFiles);
        device = FrDrawnDeviceOpen();
        ASSERT_NE(device, nullptr);
        EnvInstallRows();
        WaterInstallRows();
        WaterResetClocks();
        MapVisReset();
        const std::vector<uint8_t> bytes = MapWriteProjectMap(3, MapFormBloated, u"project");
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        Map* map = MapDataImport(0, u"project", uint32_t(bytes.size()), bytes.data(), &progress);
        ASSERT_NE(map, nullptr);
        MapSetCurrent(map);
        const ArgbColor white = 0xFFFFFFFF;
        HGrMaterial m = GrBuildSolidMaterialDefault(&white);
        const float centre[2] = {0, 0}, z[2] = {-260, 0};
        column = GrBuildColumnModel(centre, z, 40, 12, m);
        HandleClose(m);
    }
    void TearDown() override {
        if (column) HandleClose(column);
        MapSetCurrent(nullptr);
        WaterRemoveRows();
        EnvRemoveRows();
        for (uint32_t i = 0; i < MapComponentCount; ++i) MapRegistrySetRow(i, nullptr);
        GrLightEndScene();
        if (device) FrDrawnDeviceClose(device);
        GrTextureSetFileOps(nullptr);
    }
    // Three frames from above the water towards the column; the last read back, top
    // row first.
    std::vector<uint32_t> Draw(bool withColumn, bool withWater = true) {
        const Vec3 eye{0, -900, -220}, target{0, 0, -60}, up{0, 0, -1};
        std::vector<uint32_t> shot(size_t{kWaterW} * kWaterH);
        const ImgSize size{kWaterW, kWaterH};
        for (int i = 0; i < 3; ++i) {
            GrDevValidate(device);
            GrTransLoadIdentity(GrTransProjection);
            GrTransPerspective(GrTransProjection, 1.0f, 100000.0f);
            GrTransLoadIdentity(GrTransView);
            GrTransLookAt(GrTransView, &eye, &target, &up);
            Vec3 direction{};
            MapUpdateView(eye, target, 0.016f, up, &direction);
            void* given[1] = {column};
            MapRenderShadowPass(withColumn ? 1 : 0, given, 0.016f);
            TArray<void*> models;
            const MapRenderArgs args{0.016f, nullptr, nullptr};
            MapRender(&models, nullptr, args);
            std::vector<HGrModel> list;
            if (withColumn) {
                GrTransLoadIdentity(GrTransWorld);
                GrModelSetTransform(column, 0);
                GrModelCaptureView(column);
                list.push_back(column);
            }
            const Handle water = WaterOfMap(MapGetCurrent())->model;
            for (void* m : models)
                if (withWater || m != water) list.push_back(static_cast<HGrModel>(m));
            GrDevClear(device, 3, &kWaterClear);
            GrDevRenderModels(device, uint32_t(list.size()), list.data(), 0);
            GrDevFlush(device);
            if (i == 2) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
            GrDevPresent(device);
        }
        std::vector<uint32_t> frame(shot.size());
        for (uint32_t y = 0; y < kWaterH; ++y)
            for (uint32_t x = 0; x < kWaterW; ++x)
                frame[size_t{y} * kWaterW + x] = shot[size_t{kWaterH - 1 - y} * kWaterW + x] & 0xFFFFFF;
        return frame;
    }
    HGrDevice device = nullptr;
    HGrModel column = nullptr;
};

// The water is drawn with its reflection pass (programmed on this device); the
// column's foot below the surface is hidden and the far water meets the fog.
TEST_F(WaterDrawn, TheWaterIsDrawnOverTheMap) {
    const std::vector<uint32_t> with = Draw(true);
    Map* map = MapGetCurrent();
    const MapWater* water = WaterOfMap(map);
    ASSERT_NE(water, nullptr);
    EXPECT_NE(map->mapFlags & MapFlagWaterVisible, 0u);
    ASSERT_NE(water->model, nullptr);
    EXPECT_GE(water->mode, 1u);
    EXPECT_EQ(water->targetWidth, 1024u);
    EXPECT_EQ(water->targetHeight, 512u);
    const std::vector<uint32_t> dry = Draw(true, false);
    // Looking down, the horizon lies in the upper quarter of the frame (rows counted
    // from the bottom); below it the water changes the frame, in the sky above the
    // fogged band nothing changes.
    uint32_t below = 0, sky = 0;
    for (uint32_t y = 0; y < kWaterH; ++y)
        for (uint32_t x = 0; x < kWaterW; x += 4) {
            const bool differs = !EnvDrawnNear(with[size_t{y} * kWaterW + x], dry[size_t{y} * kWaterW + x], 4);
            if (y < kWaterH * 3 / 4) below += differs;
            else if (y > kWaterH * 7 / 8) sky += differs;
        }
    EXPECT_GT(below, kWaterW / 4);
    EXPECT_EQ(sky, 0u);
}

}  // namespace
