// Ground cover drawn on the headless GL device and read back from straight above:
// flat green tufts merged into clusters cover the ground near the eye and are gone
// beyond the clusters' radius; with the sway speed on, the tufts move between two
// frames where the device runs the swaying program, and with it off they stay put.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drawn/drawn.h"
#include "graphics/build/grbuild.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/light/grlight.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/model/grmodel.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "map/terrain/terrain.h"
#include "map/vis/mapvis.h"
#include "mapdrawn/mapdrawnfixture.h"
#include "map/zones/zncluster.h"
#include "map/zones/znfixture.h"

namespace {
using namespace zntest;

constexpr uint32_t kCdW = FrCanvas::kWidth, kCdH = FrCanvas::kHeight;
constexpr uint32_t kCdClear = 0xFF000000;
constexpr float kCdHeight = 8000.0f;

// A flat tuft 32 across lying just over the ground; set 1 holds the sway weight (1
// everywhere, so the whole tuft sways).
void CdLoad(uint32_t count, const char16_t* const*, Handle* geosets, uint32_t* textureIndex, Handle* textures,
            uint32_t* textureCount, uint32_t* flags) {
    struct V {
        float x, y, z, u0, v0, u1, v1;
    } v[4] = {{-16, -16, -1, 0, 0, 1, 0}, {16, -16, -1, 1, 0, 1, 0}, {-16, 16, -1, 0, 1, 1, 0}, {16, 16, -1, 1, 1, 1, 0}};
    uint16_t ix[12] = {0, 1, 2, 2, 1, 3, 2, 1, 0, 3, 1, 2};
    for (uint32_t i = 0; i < count; ++i) {
        geosets[i] = GrGeosetCreate(4, GrFvfPosition | 0x300, v, 12, ix, 0);
        textureIndex[i] = 0;
        flags[i] = 1;
    }
    // A 16 x 16 opaque green block texture.
    const ImgSize size{16, 16};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt3, &size, 1, nullptr);
    const uint8_t block[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    for (uint32_t b = 0; b < 16; ++b) std::memcpy(static_cast<uint8_t*>(image[0]) + 16 * b, block, 16);
    textures[0] = GrTextureCreate(image, ImgFormatDxt3, &size, 1, GrTexFlagHandOver | GrTexFlagSingleLevel);
    *textureCount = 1;
}

// Full light everywhere: alpha 0.
Handle CdLight(const Terrain*, uint32_t, uint32_t) {
    const ArgbColor lit = 0x00FFFFFF;
    return GrBuildSolidTexture(&lit);
}

bool CdGreen(uint32_t c) { return ((c >> 8) & 0xFF) > 100 && ((c >> 16) & 0xFF) < 90 && (c & 0xFF) < 90; }

class CoverDrawn : public MapDrawnTest {
protected:
    void SetUp() override {
        MapDrawnTest::SetUp();
        if (HasFatalFailure()) return;
        ops = DoubleOps();
        ops.clusterLoad = &CdLoad;
        ZnSetModelOps(&ops);
        ZnSetLightTextureSource(&CdLight);
        const float one[4] = {1, 1, 1, 1}, half[4] = {0.5f, 0.5f, 0.5f, 1};
        GrDevSetConstant(nullptr, GrMatConstRegisterOne("lightDiffusePlusAmbient"), one);
        GrDevSetConstant(nullptr, GrMatConstRegisterOne("lightAmbient"), half);
        DefSpec def;
        def.entries[0].radius = 5.0f;
        def.entries[0].models = {u"tuft.mdl"};
        TexSpec tex;
        tex.indices = {0};
        tex.codes = {2};
        ZoneSpec zone;
        zone.v = Square(0, 0, 6144, 6144);
        z.reset(BloatAndImport(F7Rect(), {def}, tex, {zone}));
        ASSERT_TRUE(z);
        terrain.reset(TrnCreate(F7Rect(), 0));
        ZnSetTerrain(z.get(), terrain.get());
    }
    void TearDown() override {
        z.reset();
        terrain.reset();
        ZnSetLightTextureSource(nullptr);
        MapDrawnTest::TearDown();
    }
    // The zones' normal pass from straight above the eye, read back: 0x00RRGGBB,
    // rows from the top.
    std::vector<uint32_t> Frame(const Vec3& eye, float dt, float sway, uint32_t frame) {
        TArray<void*> list;
        ZnRender(z.get(), 0, dt, sway, frame, &list);
        const Vec3 from{eye.x, eye.y, -kCdHeight}, to{eye.x, eye.y, 0}, up{0, 1, 0};
        return FrDrawnModels(device, from, to, up, list.Count(), reinterpret_cast<const HGrModel*>(list.Data()),
                             kCdClear);
    }
    // World units per pixel on the ground: the perspective's field of view is the
    // diagonal's.
    static float UnitsPerPixel() {
        const float half = std::sqrt(float(kCdW * kCdW + kCdH * kCdH)) / 2;
        return kCdHeight * std::tan(0.5f) / half;
    }
    ScopedModels models;
    ZnModelOps ops{};
    TerrainPtr terrain;
    ZonesPtr z;
};

}  // namespace

TEST_F(CoverDrawn, CoverNearTheEyeAndNoneBeyondTheClustersRadius) {
    const Vec3 eye{3072, 3072, -300};
    ZnUpdateView(z.get(), eye, {eye.x + 100, eye.y, 0});
    const std::vector<uint32_t> f = Frame(eye, 1.0f / 30, 0.0f, 1);
    const float scale = UnitsPerPixel();
    uint32_t nearGreen = 0, nearAll = 0, farGreen = 0, farAll = 0;
    for (uint32_t y = 0; y < kCdH; ++y)
        for (uint32_t x = 0; x < kCdW; ++x) {
            const float dx = (float(x) + 0.5f - kCdW / 2.0f) * scale, dy = (float(y) + 0.5f - kCdH / 2.0f) * scale;
            const float d = std::sqrt(dx * dx + dy * dy);
            const bool green = CdGreen(f[size_t{y} * kCdW + x]);
            if (d < 1100) ++nearAll, nearGreen += green;
            // The clusters fade by their centres: a block reaches 272 past its centre.
            if (d > ZnClusterRadius(1) + 300) ++farAll, farGreen += green;
        }
    ASSERT_GT(nearAll, 0u);
    ASSERT_GT(farAll, 0u);
    EXPECT_GT(nearGreen, nearAll / 10) << "ground cover near the eye";
    EXPECT_EQ(farGreen, 0u) << "ground cover beyond the clusters' radius";
}

TEST_F(CoverDrawn, TuftsSwayOnlyWithTheSwaySpeedOn) {
    const Vec3 eye{3072, 3072, -300};
    ZnUpdateView(z.get(), eye, {eye.x + 100, eye.y, 0});
    const ZoneCluster* any = nullptr;
    for (const ZoneCluster& c : z->map.clusters)
        if (c.model) any = &c;
    ASSERT_NE(any, nullptr);
    if (!(any->flags & ZnClusterSecondProgram)) GTEST_SKIP() << "the device runs no swaying program";
    const std::vector<uint32_t> still0 = Frame(eye, 0.4f, 0.0f, 1), still1 = Frame(eye, 0.4f, 0.0f, 2);
    EXPECT_EQ(still0, still1) << "sway speed 0 moves nothing";
    const std::vector<uint32_t> sway0 = Frame(eye, 1.5f, 1.0f, 3), sway1 = Frame(eye, 1.5f, 1.0f, 4);
    EXPECT_NE(sway0, sway1) << "sway speed 1 moves the tufts";
}
