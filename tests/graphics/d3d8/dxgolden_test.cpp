// Drawn frames through the Direct3D 8 back end on the headless GL layer against their
// Direct3D 8 golden images: the sample scene's lit, textured box (fixed-pipeline
// transforms and light), the "Velmora" text, and the game window's marker scene (no
// post-processing here) whose small line of text is minified a little, so that it
// shows the texture filters the stage blocks ask for. All three match the Direct3D 9
// frames within one step per channel.
#include <gtest/gtest.h>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/font/grfont.h"
#include "graphics/postproc/postproc.h"
#include "graphics/render/grmarker.h"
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

TEST_F(DxGolden, MarkerSceneMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    GrDevSetDefault(device);
    PostProcInitialize();
    GrMarkerScene scene;
    ASSERT_TRUE(GrMarkerSceneCreate(&scene));
    const auto frame = Frames(device, [&] {
        GrMarkerSceneDraw(&scene, 1000, -2000, u"Aria - map 7 (1000, -2000)", Dx9GoldenSide, Dx9GoldenSide);
    });
    GrMarkerSceneDestroy(&scene);
    PostProcShutdown();
    HandleClose(device);

    ExpectGolden("marker8", frame);
    auto at = [&frame](uint32_t x, uint32_t y) { return frame[y * Dx9GoldenSide + x]; };
    EXPECT_EQ(at(Dx9GoldenSide - 2, 2), kGoldenClear) << "the sky";
    EXPECT_EQ(at(4, Dx9GoldenSide - 4), GrMarkerGroundColour & 0xFFFFFF) << "the ground";
    const uint32_t centre = at(Dx9GoldenSide / 2, Dx9GoldenSide / 2);
    EXPECT_NE(centre, kGoldenClear);
    EXPECT_NE(centre, GrMarkerGroundColour & 0xFFFFFF) << "the box";
    uint32_t bright = 0;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < Dx9GoldenSide; ++x) bright += (at(x, y) & 0xFF) > 0xC0 && (at(x, y) >> 16) > 0xC0;
    EXPECT_GT(bright, 50u) << "the text";
}

}  // namespace
