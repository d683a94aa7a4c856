// The environment drawn on the headless GL device: the programmed sky dome sinks into
// the device fog at the horizon and a fog-only region shifts that fog, the fixed
// dome shows its sky down to the horizon,
// the programmed dome shows the sky texture at the zenith, and the frame follows a
// small golden (the frame averaged over 16 x 16 pixel cells).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/file/memfiles.h"
#include "base/time/handle.h"
#include "drawn/drawn.h"
#include "graphics/image/grimage.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/dds/imgdds.h"
#include "map/env/envchunk.h"
#include "map/env/environment.h"
#include "mapdrawn/mapdrawngolden.h"

namespace {

constexpr uint32_t kW = FrCanvas::kWidth, kH = FrCanvas::kHeight;
constexpr uint32_t kSkyColour = 0xFF3070E0;  // the sky texture: red 48, green 112, blue 224
constexpr uint32_t kCloudColour = 0xFFF0E0D0;
constexpr uint32_t kClear = 0xFF010203;
constexpr int kFrames = 2;

std::vector<uint8_t> EnvDrawnSolidDds(uint32_t argb) {
    const ImgSize size{8, 8};
    ImgImage* image = GrImageAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    for (uint32_t i = 0; i < 64; ++i) static_cast<uint32_t*>(image[0])[i] = argb;
    TArray<uint8_t> out;
    ImgDdsWrite(image, nullptr, ImgFormatArgb8888, &size, 1, &out);
    GrImageFree(image);
    return {out.begin(), out.end()};
}

// Texture files by name for GrTextureOpen; the image loader reads the same files
// through the file seam.
std::map<std::u16string, std::vector<uint8_t>> g_envDrawnFiles;
struct EnvDrawnFile {
    const std::vector<uint8_t>* bytes;
};
void* EnvDrawnOpen(const char16_t* name) {
    auto it = g_envDrawnFiles.find(name);
    return it == g_envDrawnFiles.end() ? nullptr : new EnvDrawnFile{&it->second};
}
bool EnvDrawnArrived(void*) { return true; }
const void* EnvDrawnReadAll(void* f, uint32_t* size) {
    *size = uint32_t(static_cast<EnvDrawnFile*>(f)->bytes->size());
    return static_cast<EnvDrawnFile*>(f)->bytes->data();
}
void EnvDrawnFree(void*, const void*) {}
void EnvDrawnClose(void* f) { delete static_cast<EnvDrawnFile*>(f); }
bool EnvDrawnHasStream(uint32_t, uint32_t) { return false; }
constexpr GrTexFileOps kEnvDrawnFileOps = {&EnvDrawnOpen,  &EnvDrawnArrived, &EnvDrawnReadAll,
                                           &EnvDrawnFree,  &EnvDrawnClose,   &EnvDrawnHasStream};

class EnvDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        g_envDrawnFiles[u"sky.dds"] = EnvDrawnSolidDds(kSkyColour);
        g_envDrawnFiles[u"cloud.dds"] = EnvDrawnSolidDds(kCloudColour);
        files.Put(u"sky.dds", g_envDrawnFiles[u"sky.dds"]);
        files.Put(u"cloud.dds", g_envDrawnFiles[u"cloud.dds"]);
        GrTextureSetFileOps(&kEnvDrawnFileOps);
        device = FrDrawnDeviceOpen();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (env) EnvDestroy(env);
        GrLightEndScene();
        FrDrawnDeviceClose(device);
        GrTextureSetFileOps(nullptr);
        g_envDrawnFiles.clear();
    }
    // The map of the test: the built-in fog, haze fall-off 0.5 and the solid sky,
    // and a fog-only region (fog black, 1000..11000) whose weight at (4, 9) is 0.25;
    // `clouds`: a fully opaque cloud layer of the solid cloud texture at height 1600.
    void Make(bool programmed, bool clouds = false) {
        if (!programmed) GrDevClearCapFlags(device, 0x800000);
        EnvChunkWriter w = EnvChunkWriterWithDefaults();
        w.skies[0].hazeFalloff = 128;
        w.skies[0].base = 0;
        if (clouds) w.clouds[0] = {255, 0, 1600, 51, 0, 1};
        w.fogs.push_back({{0, 0, 0}, 1000, 11000, -1000, -1000});
        w.regions.push_back({{{0, 0, 1, 0, 0, 0, 0, 0}}, 0, 0, 5, 11});
        TArray<uint8_t> bytes;
        EnvChunkWrite(w, &bytes);
        const std::u16string deps = EnvDependencyList({u"sky.dds", u"cloud.dds"});
        env = EnvImport(bytes.Count(), bytes.Data(), deps.c_str(), MapRect{-6144, -6144, 6144, 6144}, nullptr,
                        nullptr);
        ASSERT_NE(env, nullptr);
    }
    // Two frames from the eye at (0, 0, -500) towards `target`, the environment
    // blended at `focus`; the second read back, top row first.
    std::vector<uint32_t> Draw(Vec3 focus, Vec3 target, Vec3 up) {
        const Vec3 eye{0, 0, -500};
        std::vector<uint32_t> shot(size_t{kW} * kH);
        const ImgSize size{kW, kH};
        for (int i = 0; i < kFrames; ++i) {
            GrDevValidate(device);
            EnvUpdate(env, nullptr, 0.016f, focus, {1, 0, 0});
            GrDevClear(device, 3, &kClear);
            GrTransLoadIdentity(GrTransProjection);
            GrTransPerspective(GrTransProjection, 1.0f, 100000.0f);
            GrTransLoadIdentity(GrTransView);
            GrTransLookAt(GrTransView, &eye, &target, &up);
            GrTransLoadIdentity(GrTransWorld);
            TArray<void*> models;
            EnvRender(env, eye, &models);
            std::vector<HGrModel> list;
            for (void* m : models) list.push_back(static_cast<HGrModel>(m));
            GrModelCaptureViewMany(uint32_t(list.size()), list.data());
            GrDevRenderModels(device, uint32_t(list.size()), list.data(), 0);
            GrDevFlush(device);
            if (i == kFrames - 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
            GrDevPresent(device);
        }
        // The capture is top row first already: the golden shows the sky upright.
        for (uint32_t& p : shot) p &= 0xFFFFFF;
        return shot;
    }
    HGrDevice device = nullptr;
    Environment* env = nullptr;
    MemFiles files;
};

uint32_t EnvDrawnAt(const std::vector<uint32_t>& f, uint32_t x, uint32_t y) { return f[size_t{y} * kW + x]; }

// The lowest ring's band lies just above the screen's middle row.
constexpr uint32_t kBandRow = kH / 2 - 6;
const uint32_t kDefaultFog = 0x608080;  // red 96, green 128, blue 128
// 0.25 x black + 0.75 x the default fog.
const uint32_t kRegionFog = 0x486060;

// The fixed-function dome's material keeps the no-fog draw bit (its depth is far past
// any fog end, so device fog would cover all of it): there the band is the sky itself.
TEST_F(EnvDrawn, TheHorizonSinksIntoTheFogOnBothPaths) {
    for (bool programmed : {true, false}) {
        SCOPED_TRACE(programmed ? "programmed" : "fixed function");
        TearDown();
        SetUp();
        Make(programmed);
        if (programmed && (GrDevGetCap(device, 19) & 0x808000) != 0x808000) GTEST_SKIP() << "no programs here";
        EXPECT_EQ(env->sky.programmed, 0u);  // built on the first update
        const std::vector<uint32_t> plain = Draw({3000, 3000, 0}, {1000, 0, -500}, {0, 0, -1});
        EXPECT_EQ(env->sky.programmed, programmed ? 1u : 0u);
        const uint32_t band = programmed ? kDefaultFog : kSkyColour & 0xFFFFFF;
        EXPECT_TRUE(EnvDrawnNear(EnvDrawnAt(plain, kW / 2, kBandRow), band, 3));
        const std::vector<uint32_t> fogged = Draw({4, 9, 0}, {1000, 0, -500}, {0, 0, -1});
        EXPECT_TRUE(EnvDrawnNear(EnvDrawnAt(fogged, kW / 2, kBandRow), programmed ? kRegionFog : band, 3));
        if (programmed) {
            EnvDrawnExpectGolden("envdrawn", plain);
            // Straight up: the zenith shows the sky texture.
            const std::vector<uint32_t> up = Draw({3000, 3000, 0}, {0, 0, -10500}, {1, 0, 0});
            EXPECT_TRUE(EnvDrawnNear(EnvDrawnAt(up, kW / 2, kH / 2), kSkyColour & 0xFFFFFF, 3));
        }
    }
}

// The cloud disc lies 1100 units above the eye, far enough for full strength: looking
// straight up, its opaque texture covers the sky, so the disc faces a camera below it.
TEST_F(EnvDrawn, TheCloudLayerFacesACameraBelowIt) {
    Make(true, true);
    const std::vector<uint32_t> up = Draw({3000, 3000, 0}, {0, 0, -10500}, {1, 0, 0});
    EXPECT_TRUE(EnvDrawnNear(EnvDrawnAt(up, kW / 2, kH / 2), kCloudColour & 0xFFFFFF, 3));
    EXPECT_TRUE(EnvDrawnNear(EnvDrawnAt(up, kW / 4, kH / 4), kCloudColour & 0xFFFFFF, 3));
}

}  // namespace
