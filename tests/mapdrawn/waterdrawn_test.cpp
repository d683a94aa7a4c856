// The project's map drawn on the headless GL device with its water (colour 2 at alpha
// 96) and a bright column standing in it, the eye above the water: below the horizon
// the frame shows the water, above it the frame is as without water, and the column's
// mirror image brightens the water below its foot in every mode that reflects.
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

// The project's cloud and sky textures by their archive names.
std::vector<uint8_t> g_waterCloud, g_waterSky;
void* WaterDrawnOpen(const char16_t* name) {
    char16_t cloud[3], sky[3];
    FileIdToName(EnvProjectCloudTextureId, cloud);
    FileIdToName(EnvProjectSkyTextureId, sky);
    return std::u16string(name) == cloud ? &g_waterCloud : std::u16string(name) == sky ? &g_waterSky : nullptr;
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
        g_waterSky = EnvProjectSkyTexture();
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
    // The water rebuilt with only modes up to `mode` left (the device's choice first).
    void LimitMode(uint32_t mode) {
        MapWater* water = WaterOfMap(MapGetCurrent());
        ASSERT_NE(water, nullptr);
        for (uint32_t m = mode + 1; m < 5; ++m) water->available[m] = 0;
        WaterSetColorTexture(water, u"");
    }
    // Three frames from above the water towards the column; the last read back, bottom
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

// Mean brightness (sum of the three channels) of a rectangle of a frame.
double WaterDrawnMean(const std::vector<uint32_t>& f, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t p = f[size_t{y} * kWaterW + x];
            sum += (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF);
        }
    return sum / (double(x1 - x0) * (y1 - y0));
}

// The column stands at the middle of the frame; its foot meets the water at about 0.4
// of the height from the bottom, so its mirror image fills the middle strip below.
// In each reflecting mode that strip is brighter with the column than without it,
// while the water beside the strip is the same either way.
TEST_F(WaterDrawn, TheColumnsMirrorImageBrightensTheWaterBelowIt) {
    constexpr uint32_t x0 = kWaterW / 2 - 16, x1 = kWaterW / 2 + 16, y0 = kWaterH / 16, y1 = kWaterH * 3 / 8;
    constexpr uint32_t side0 = kWaterW / 8, side1 = kWaterW / 8 + 32;
    for (const uint32_t mode : {3u, 2u, 1u}) {
        SCOPED_TRACE(mode);
        Draw(true);
        LimitMode(mode);
        const std::vector<uint32_t> with = Draw(true), without = Draw(false);
        ASSERT_EQ(WaterOfMap(MapGetCurrent())->mode, mode);
        const double lit = WaterDrawnMean(with, x0, x1, y0, y1), dark = WaterDrawnMean(without, x0, x1, y0, y1);
        // (The sky the water mirrors beside the column is the project's blue one.)
        EXPECT_GT(lit, dark + 32) << "mirror image " << lit << " against " << dark;
        EXPECT_NEAR(WaterDrawnMean(with, side0, side1, y0, y1), WaterDrawnMean(without, side0, side1, y0, y1), 6);
    }
}

// The device's own mode (the staged fresnel pass here) pinned as a picture.
TEST_F(WaterDrawn, TheReflectionFollowsItsGolden) {
    EnvDrawnExpectGolden("water_reflection", Draw(true));
}

}  // namespace

#include "map/vis/mapvisdebug.h"

namespace {

// The visibility display of render mode 1 over the same scene: boxes over the 32 x 32
// cells around the eye by their layer-0 bit, the grid's picture in the screen's corner.
class VisDebugDrawn : public WaterDrawn {
protected:
    void TearDown() override {
        MapSetOption(MapOptRenderMode, 0);
        MapVisReleaseDebug();
        WaterDrawn::TearDown();
    }
};

TEST_F(VisDebugDrawn, BoxesAndPictureFollowTheGrid) {
    const std::vector<uint32_t> plain = Draw(true);
    EXPECT_EQ(MapVisDebugGet().seen, nullptr);
    MapSetOption(MapOptRenderMode, 1);
    const std::vector<uint32_t> shown = Draw(true);
    MapVisDebugView view = MapVisDebugGet();
    // Every cell around the eye has a box, green where layer 0 (seen and in view) is set.
    const MapVisState& s = MapVisGetState();
    uint32_t seen = 0;
    for (uint32_t r = s.eyeRow - 16; r < s.eyeRow + 16; ++r)
        for (uint32_t c = s.eyeColumn - 16; c < s.eyeColumn + 16; ++c) seen += MapVisBit(0, 0, c, r);
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(view.seenBoxes, seen);
    EXPECT_EQ(view.seenBoxes + view.hiddenBoxes, MapVisDebugCells * MapVisDebugCells);
    ASSERT_NE(view.seen, nullptr);
    ASSERT_NE(view.picture, nullptr);
    // The picture covers the lower left of the frame (rows counted from the bottom); the
    // boxes lie on the ground, so the sky stays as it was.
    uint32_t corner = 0, samples = 0, sky = 0;
    for (uint32_t y = 0; y < kWaterH; y += 4)
        for (uint32_t x = 0; x < kWaterW; x += 4) {
            const bool differs = !EnvDrawnNear(shown[size_t{y} * kWaterW + x], plain[size_t{y} * kWaterW + x], 4);
            if (y < MapVisDebugSide && x < MapVisDebugSide) corner += differs, ++samples;
            else if (y > kWaterH * 7 / 8) sky += differs;
        }
    EXPECT_GT(corner, samples * 3 / 4);
    EXPECT_EQ(sky, 0u);

    // A pattern of hidden cells: the boxes split by it, the picture shows it.
    std::vector<uint32_t> bits(size_t{MapVisGridSize} * MapVisWords, 0);
    auto hidden = [](uint32_t c, uint32_t r) { return (c + 2 * r) % 5 == 0; };
    for (uint32_t r = 0; r < MapVisGridSize; ++r)
        for (uint32_t c = 0; c < MapVisGridSize; ++c)
            if (!hidden(c, r)) bits[size_t{r} * MapVisWords + c / 32] |= 1u << (c % 32);
    MapVisSetLevel0(0, bits.data());
    ASSERT_TRUE(MapVisDebugUpdate());
    uint32_t want = 0;
    for (uint32_t r = s.eyeRow - 16; r < s.eyeRow + 16; ++r)
        for (uint32_t c = s.eyeColumn - 16; c < s.eyeColumn + 16; ++c) want += hidden(c, r);
    view = MapVisDebugGet();
    EXPECT_EQ(view.hiddenBoxes, want);
    EXPECT_EQ(view.seenBoxes + view.hiddenBoxes, MapVisDebugCells * MapVisDebugCells);
    ASSERT_NE(view.texels, nullptr);
    for (uint32_t y = 0; y < MapVisDebugSide; y += 7)
        for (uint32_t x = 0; x < MapVisDebugSide; x += 5) {
            const uint32_t c = x * MapVisGridSize / MapVisDebugSide, r = y * MapVisGridSize / MapVisDebugSide;
            const uint16_t t = view.texels[size_t{y} * MapVisDebugSide + x];
            if (c / 2 == s.eyeColumn / 2 && r / 2 == s.eyeRow / 2) EXPECT_EQ(t, 0xFFFF);
            else if (!hidden(c, r)) EXPECT_EQ(t, 0x07E0) << x << ", " << y;
            else EXPECT_NE(t, 0x07E0) << x << ", " << y;
        }
    MapVisReleaseDebug();
    view = MapVisDebugGet();
    EXPECT_EQ(view.seen, nullptr);
    EXPECT_EQ(view.picture, nullptr);
    EXPECT_EQ(view.texels, nullptr);
}

}  // namespace
