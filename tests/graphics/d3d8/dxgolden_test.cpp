// Drawn frames through the Direct3D 8 back end on the headless GL layer: the sample
// scene's lit, textured box (fixed-pipeline transforms and light) and the "Velmora"
// text, each against its Direct3D 8 golden image.
#include <gtest/gtest.h>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/font/grfont.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/render/grsample.h"
#include "graphics/xform/grtrans.h"

namespace {

using DxGolden = Dx8GoldenTest;

constexpr uint32_t kGoldenClear = GrSampleClearColour & 0xFFFFFF;

TEST_F(DxGolden, LitTexturedBoxMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(GrDevGetCap(device, 19) & 0x200);  // the Direct3D 8 back end drew it
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    const auto frame = Frames(device, [&] { GrSampleSceneDraw(device, &scene, 0.6f); });
    GrSampleSceneDestroy(&scene);
    HandleClose(device);

    ExpectGolden("litbox8", frame);
    EXPECT_EQ(frame[0], kGoldenClear);
    EXPECT_NE(frame[Dx9GoldenSide / 2 * Dx9GoldenSide + Dx9GoldenSide / 2], kGoldenClear);
}

TEST_F(DxGolden, VelmoraOverTheClearColourMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    HGrFont font = GrFontCreateDefault();
    const FntVec3 at{40, 110, 0.5f};
    const FntRectF noClip{-1e6f, -1e6f, 1e6f, 1e6f};
    HGrModel model = GrFontBuildModel(font, u"Velmora", 7, 42, &at, &noClip, 0xFFFFFFFF, 0);
    ASSERT_NE(model, nullptr);
    const auto frame = Frames(device, [&] {
        GrDevClear(device, 3, &GrSampleClearColour);
        const float screen[4] = {0, 0, float(Dx9GoldenSide), float(Dx9GoldenSide)};
        GrTransLoadIdentity(GrTransProjection);
        GrTransOrtho(GrTransProjection, screen, 1);
        GrTransLoadIdentity(GrTransView);
        GrTransLoadIdentity(GrTransWorld);
        GrModelSetTransform(model, 0);
        GrModelCaptureView(model);
        GrDevRenderModels(device, 1, &model, 0);
    });
    HandleClose(model);
    HandleClose(font);
    HandleClose(device);

    ExpectGolden("velmora8", frame);
    EXPECT_EQ(frame[0], kGoldenClear);
    uint32_t bright = 0;
    for (uint32_t p : frame) bright += (p & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p >> 16) > 0xC0;
    EXPECT_GT(bright, 100u);
}

}  // namespace
