// The generated map as the local server serves it (terrain, the project's sky, clouds
// and fog), drawn through its own view update and render on the headless GL device by
// the Direct3D 9 back end at every shader quality and by the Direct3D 8 back end, from
// behind and above the spawn point looking over the ground to the horizon. Each frame
// follows its back end's golden; the Direct3D 9 qualities agree on the green ground and
// all of them on the sky; no part of the lit ground is black (layers drawn with
// a reversed blend once made it so).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/file/fileid.h"
#include "base/file/memfiles.h"
#include "drawn/drawn.h"
#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/maprecord.h"
#include "map/env/envmap.h"
#include "map/env/envproject.h"
#include "map/mapfixture.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnstart.h"
#include "map/terrain/trnupdate.h"
#include "map/terrain/trnview.h"
#include "map/vis/mapvis.h"
#include "map/write/mapwritelayers.h"
#include "mapdrawn/mapdrawngolden.h"
#include "model/modeltest.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "platform/input/osinput_internal.h"

namespace {

constexpr uint32_t kSpW = FrCanvas::kWidth, kSpH = FrCanvas::kHeight;
constexpr uint32_t kSpClear = 0xFF000000;
// Device value 9: the shader quality (0 draws every material by its stages).
constexpr uint32_t kSpShaderQuality = 9;

struct SpCase {
    const char* name;
    bool api8;
    uint32_t quality;
};
const SpCase kSpCases[] = {
    {"sceneparity_dx9_q3", false, 3}, {"sceneparity_dx9_q2", false, 2}, {"sceneparity_dx9_q1", false, 1},
    {"sceneparity_dx9_q0", false, 0}, {"sceneparity_dx8", true, 3},
};

CD3d9* SpGl9(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate9(&settings);
}
CD3d9* SpGl8(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate8(&settings);
}

// Rows of 16 x 16 cells: the sky fills the top rows, the ground the bottom ones (the
// horizon lies between, left out of the comparisons).
constexpr uint32_t kSpCellsW = kSpW / 16, kSpCellsH = kSpH / 16;
constexpr uint32_t kSpSkyRows = kSpCellsH / 4, kSpGroundFrom = kSpCellsH * 5 / 8;

struct SpMeans {
    double sky[3] = {}, ground[3] = {};
};
SpMeans SpMeansOf(const std::vector<uint32_t>& cells) {
    SpMeans m;
    uint32_t sky = 0, ground = 0;
    for (uint32_t cy = 0; cy < kSpCellsH; ++cy)
        for (uint32_t cx = 0; cx < kSpCellsW; ++cx) {
            const uint32_t c = cells[size_t{cy} * kSpCellsW + cx];
            double* into = cy < kSpSkyRows ? m.sky : cy >= kSpGroundFrom ? m.ground : nullptr;
            if (!into) continue;
            (cy < kSpSkyRows ? sky : ground) += 1;
            for (uint32_t k = 0; k < 3; ++k) into[k] += double(c >> (8 * k) & 0xFF);
        }
    for (uint32_t k = 0; k < 3; ++k) m.sky[k] /= sky, m.ground[k] /= ground;
    return m;
}

class SceneParityDrawn : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        FrKeepGlDriversLoaded();
        TrnStartInstall();
        EnvInstallRows();
        // The terrain reads its tiles as files by their archive names.
        for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
            char16_t name[3];
            FileIdToName(TrnGenTileFileIds[k], name);
            files_.Put(name, TrnGenTileFile(k));
        }
        // The environment's textures: streams for the programmed sky, files for the
        // fixed-function one, which loads its base image itself.
        for (const auto& [id, bytes] : {std::pair{EnvProjectCloudTextureId, EnvProjectCloudTexture()},
                                        std::pair{EnvProjectSkyTextureId, EnvProjectSkyTexture()}}) {
            mdltest::WriteStream(id, 0, bytes);
            char16_t name[3];
            FileIdToName(id, name);
            files_.Put(name, bytes);
        }
    }
    void TearDown() override {
        Close();
        EnvRemoveRows();
        TrnStartRemove();
        MapTest::TearDown();
    }
    void Open(const SpCase& c) {
        static const Dx9LayerOps gl9 = {&SpGl9, nullptr, "offscreen"};
        static const Dx9LayerOps gl8 = {&SpGl8, nullptr, "offscreen", true};
        api8_ = c.api8;
        Dx9SetLayer(c.api8 ? &gl8 : &gl9);
        c.api8 ? DxInstall() : Dx9Install();
        GrDevForgetApi();
        device_ = GrDeviceCreate(c.api8 ? 2 : 3, 0, nullptr);
        ASSERT_NE(device_, nullptr);
        GrDevSetMode(device_, 2);
        GrDevSetModeValue(device_, 2, GrDevValueWidth, kSpW);
        GrDevSetModeValue(device_, 2, GrDevValueHeight, kSpH);
        GrDevSetModeValue(device_, 2, kSpShaderQuality, c.quality);
        ASSERT_NE(GrDevValidate(device_), 0u);
        // The map is loaded with the device in place: the terrain and the sky choose
        // their materials by what it can do.
        const std::vector<uint8_t> source = TrnGenMapFile(TrnGenMapChunks, 3, u"generated");
        TArray<uint8_t> bytes;
        ASSERT_TRUE(
            MapDataBloat(u"generated", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &bytes));
        Map* map = MapDataImport(0, u"generated", bytes.Count(), bytes.Data(), nullptr);
        ASSERT_NE(map, nullptr);
        MapVisReset();
        MapSetCurrent(map);
    }
    void Close() {
        if (MapGetCurrent()) MapUnload();
        MapVisReset();
        GrLightEndScene();
        if (device_) HandleClose(device_);
        device_ = nullptr;
        OsInputResetForTest();
        for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
        api8_ ? DxUninstall() : Dx9Uninstall();
        GrDevForgetApi();
        Dx9SetLayer(nullptr);
    }
    // Frames until the terrain's work is done, the last one read back, top row first.
    std::vector<uint32_t> Frame() {
        const float ground = MapQueryAltitudeAt({MapProjectSpawn.x, MapProjectSpawn.y, 0, 0}, 0);
        const Vec3 eye{MapProjectSpawn.x, MapProjectSpawn.y - 400, ground - 260};
        const Vec3 target{MapProjectSpawn.x, MapProjectSpawn.y + 2400, ground - 160}, up{0, 0, -1};
        std::vector<uint32_t> shot(size_t{kSpW} * kSpH);
        const ImgSize size{kSpW, kSpH};
        for (int i = 0; i < 8; ++i) {
            GrDevValidate(device_);
            Vec3 direction{};
            MapUpdateView(eye, target, 0.016f, up, &direction);
            MapRenderShadowPass(0, nullptr, 0.016f);
            GrTransLoadIdentity(GrTransProjection);
            GrTransPerspective(GrTransProjection, 1.0f, 100000.0f);
            // As the game view draws: the environment's models (built around the origin)
            // in a view whose origin lies under the eye; the terrain's chunks, which
            // stand in world coordinates, placed by the terrain view; then what stands
            // on the map.
            Map* map = MapGetCurrent();
            TArray<void*> env, chunks, placed;
            EnvMapRender(map, eye, &env);
            const Vec3 localEye{0, 0, eye.z}, localTarget{target.x - eye.x, target.y - eye.y, target.z};
            GrTransLoadIdentity(GrTransView);
            GrTransLookAt(GrTransView, &localEye, &localTarget, &up);
            std::vector<HGrModel> list;
            for (void* m : env) {
                GrModelCaptureView(static_cast<HGrModel>(m));
                list.push_back(static_cast<HGrModel>(m));
            }
            GrTransLoadIdentity(GrTransView);
            GrTransLookAt(GrTransView, &eye, &target, &up);
            TrnRender(static_cast<Terrain*>(map->components[MapCompTerrain]), 0, &chunks);
            TrnViewPlaceChunks(chunks);
            MapRenderPlaced(0.016f, &placed);
            for (void* m : chunks) list.push_back(static_cast<HGrModel>(m));
            for (void* m : placed) {
                GrModelCaptureView(static_cast<HGrModel>(m));
                list.push_back(static_cast<HGrModel>(m));
            }
            GrDevClear(device_, 3, &kSpClear);
            GrDevRenderModels(device_, uint32_t(list.size()), list.data(), 0);
            GrDevFlush(device_);
            if (i == 7) GrDevCaptureScreen(device_, ImgFormatXrgb8888, &size, shot.data());
            GrDevPresent(device_);
        }
        for (uint32_t& p : shot) p &= 0xFFFFFF;
        return shot;
    }
    HGrDevice device_ = nullptr;
    bool api8_ = false;
    MemFiles files_;
};

TEST_F(SceneParityDrawn, EveryBackEndAndShaderQualityDrawsTheSameLitScene) {
    std::vector<SpMeans> means;
    for (const SpCase& c : kSpCases) {
        SCOPED_TRACE(c.name);
        Open(c);
        if (HasFatalFailure()) return;
        const std::vector<uint32_t> frame = Frame();
        EnvDrawnExpectGolden(c.name, frame);
        const std::vector<uint32_t> cells = EnvDrawnCells(frame);
        // The lit ground: no cell of it black or near it.
        for (uint32_t cy = kSpGroundFrom; cy < kSpCellsH; ++cy)
            for (uint32_t cx = 0; cx < kSpCellsW; ++cx) {
                const uint32_t p = cells[size_t{cy} * kSpCellsW + cx];
                const uint32_t brightest = std::max({p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF});
                EXPECT_GT(brightest, 48u) << "cell " << cx << "," << cy << std::hex << " " << p;
            }
        means.push_back(SpMeansOf(cells));
        Close();
    }
    ASSERT_EQ(means.size(), std::size(kSpCases));
    // Against the Direct3D 9 frame at full quality, on average over the cells: the
    // ground in the same colours at every Direct3D 9 quality (the stages of quality 0
    // double the light of the map's second look as its programs do); the sky, blue with
    // its clouds, everywhere: drawn by stages (quality 0, where the fixed-function dome
    // keeps the distance fog off) and by the Direct3D 8 programs (which once read their
    // fog factor from another constant) the dome once sank into the fog's colour. Not
    // yet the same: the Direct3D 8 terrain materials do not double the second look's
    // light; there the ground is green, nothing more.
    for (size_t i = 1; i < means.size(); ++i) {
        const SpCase& c = kSpCases[i];
        for (uint32_t k = 0; k < 3; ++k) {
            if (!c.api8) {
                EXPECT_NEAR(means[i].ground[k], means[0].ground[k], 40.0) << c.name << " ground channel " << k;
            }
            EXPECT_NEAR(means[i].sky[k], means[0].sky[k], 40.0) << c.name << " sky channel " << k;
        }
        // Blue above red: the sky texture, not the fog's colour over it.
        EXPECT_GT(means[i].sky[0], means[i].sky[2] + 30) << c.name;
        // Green above red and blue: the generated tiles about the spawn point, lit.
        EXPECT_GT(means[i].ground[1], means[i].ground[0] + 40) << c.name;
        EXPECT_GT(means[i].ground[1], means[i].ground[2] + 40) << c.name;
    }
}

}  // namespace
