// Effects drawn: a seeded cloud of 200 camera-facing quads and a 16 x 16 cloth,
// through the engine, the Direct3D 9 back end and the GL layer, each against its
// golden image.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/effect/grcloth.h"
#include "graphics/effect/grcloth_internal.h"
#include "graphics/effect/grcloud.h"
#include "graphics/effect/grcloud_internal.h"
#include "graphics/effect/grfxrand.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/render/grsample.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grmatrix.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"

namespace {

using GrFxGolden = Dx9GoldenTest;

void DrawModel(HGrDevice device, HGrModel model) {
    const uint32_t colour = GrSampleClearColour;
    GrDevClear(device, 3, &colour);
    GrSampleCamera();
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(model, 0);
    GrModelCaptureView(model);
    GrDevRenderModels(device, 1, &model, 0);
}

// A white 8 x 8 texture modulated by the vertex colour stage: with colours in the
// vertices the shader passes them on instead of lighting.
struct VertexColourMaterial {
    VertexColourMaterial() {
        const ImgSize size{8, 8};
        ImgImage* pixels = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
        auto* texels = static_cast<uint32_t*>(pixels[0]);
        for (uint32_t i = 0; i < 64; ++i) texels[i] = 0xFFFFFFFF;
        texture = GrTextureCreate(pixels, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
        const uint32_t blend = 0, stages = 1, args = 0x401, colourOp = 13, alphaOp = 0, stageFlags = 0x21;
        material = GrMaterialCreateStages(1, &blend, &stages, 1, &args, &texture, &colourOp, &alphaOp, &stageFlags,
                                          nullptr, nullptr, 0, 4);
    }
    ~VertexColourMaterial() {
        HandleClose(material);
        HandleClose(texture);
    }
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
};

TEST_F(GrFxGolden, SeededCloudOfQuadsMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    VertexColourMaterial look;
    ASSERT_NE(look.material, nullptr);
    GrFxRandSeed(80);
    // Every particle lives just under 2 s and one leaves every 1/100 s: 200 alive once the
    // first have died, rising from a ring and falling back.
    const float zero[3] = {0, 0, 0}, gravity[3] = {0, 0, -1.2f}, life[2] = {1.995f, 1.995f};
    HGrCloud cloud = GrCloudCreate(0, 0.08f, zero, gravity, 0, life, 0, nullptr, GrCloudQuads);
    ASSERT_NE(cloud, nullptr);
    const float ring[2] = {0.2f, 0.6f}, up[3] = {0, 0, 1.2f}, none[2] = {0, 0}, spread[2] = {0, 0.4f},
                mass[2] = {1, 1};
    ASSERT_EQ(GrCloudAddEmitter(cloud, GrCloudRing, 0.01f, ring, up, none, none, spread, mass), 0);
    const float times[2] = {0, 2}, sizes[2] = {0.06f, 0.12f};
    const uint32_t colours[2] = {0xFFFFE060, 0xFFE03020};
    ASSERT_EQ(GrCloudSetSizeCurve(cloud, 2, times, sizes), 0);
    ASSERT_EQ(GrCloudSetColorCurve(cloud, 2, times, colours), 0);
    GrTransLoadIdentity(GrTransWorld);
    const Vec3 below{0, 0, -0.4f};
    GrTransTranslate(GrTransWorld, &below);
    GrCloudCaptureEmitterTransform(cloud, 0);
    const uint32_t on = 1;
    for (int i = 0; i < 75; ++i) GrCloudUpdate(cloud, 1.0f / 30, 1, &on);
    ASSERT_EQ(GrCloudFromHandle(cloud)->particles.Count(), 200u);
    HGrModel model = GrModelCreate(1, &cloud, &look.material, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    const auto frame = Frames(device, [&] { DrawModel(device, model); });
    HandleClose(model);
    HandleClose(cloud);
    HandleClose(device);

    ExpectGolden("cloud", frame);
    EXPECT_EQ(frame[0], GrSampleClearColour & 0xFFFFFF);
}

// A 16 x 16 sheet 0.1 apart, flat at first, its first row pinned to the root,
// falling under gravity with a side wind for 0.4 s.
TEST_F(GrFxGolden, ClothSixteenBySixteenMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    constexpr uint32_t kSide = 16;
    std::vector<float> records;
    for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i)
            records.insert(records.end(), {-0.75f + 0.1f * float(i), 0.1f * float(j), 0.75f, float(i) / (kSide - 1),
                                           float(j) / (kSide - 1)});
    std::vector<uint16_t> indices, pairs;
    std::vector<float> rest;
    for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i) {
            const auto k = uint16_t(j * kSide + i);
            if (i + 1 < kSide) pairs.insert(pairs.end(), {k, uint16_t(k + 1)});
            if (j + 1 < kSide) pairs.insert(pairs.end(), {k, uint16_t(k + kSide)});
            if (i + 1 < kSide && j + 1 < kSide)
                indices.insert(indices.end(), {k, uint16_t(k + kSide), uint16_t(k + 1), uint16_t(k + 1),
                                               uint16_t(k + kSide), uint16_t(k + kSide + 1)});
        }
    rest.assign(pairs.size() / 2, 0.1f);
    HGrCloth cloth = GrClothCreate(1, kSide * kSide, records.data(), uint32_t(indices.size()), indices.data(), kSide,
                                   nullptr, 1, nullptr, 0, nullptr, GrClothDoubleSided | GrClothNormalize);
    ASSERT_NE(cloth, nullptr);
    ASSERT_EQ(GrClothSetConstraints(cloth, 0, uint32_t(rest.size()), pairs.data(), rest.data()), 0);
    GrMatrix root;
    GrMatrixIdentity(&root);
    const float wind[3] = {1.5f, 0, -9.8f};
    for (int i = 0; i < 12; ++i) GrClothStep(cloth, 4, GrClothStepTime, &root, 1, wind, 1);
    // The pinned row stays; the free edge has fallen below it and drifted with the wind.
    const GrClothLevel& level = GrClothFromHandle(cloth)->levels[0];
    EXPECT_EQ(level.cur[kSide - 1].z, 0.75f);
    EXPECT_LT(level.cur[kSide * kSide - 1].z, 0.5f);
    EXPECT_GT(level.cur[kSide * kSide - 1].x, 0.75f);
    HGrModel model = GrModelCreate(1, &cloth, &scene.material, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    const auto frame = Frames(device, [&] { DrawModel(device, model); });
    HandleClose(model);
    HandleClose(cloth);
    GrSampleSceneDestroy(&scene);
    HandleClose(device);

    ExpectGolden("cloth", frame);
    EXPECT_EQ(frame[0], GrSampleClearColour & 0xFFFFFF);
}

}  // namespace
