// Drawn frames through the Direct3D 8 back end on the headless GL layer against their
// Direct3D 8 golden images: the sample scene's lit, textured box (fixed-pipeline
// transforms and light), the "Velmora" text, and the game window's marker scene (no
// post-processing here) whose small line of text is minified a little, so that it
// shows the texture filters the stage blocks ask for. All three match the Direct3D 9
// frames within one step per channel.
#include <gtest/gtest.h>

#include "graphics/build/grbuild.h"
#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d9/dx9golden.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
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

// One geoset of two squares at the same place whose vertices name part 0 and part 1:
// drawn through a vertex shader with the bones at c75, each square lands where its
// bone moved it. Painted expectation: the clear colour with two squares.
TEST_F(DxGolden, SkinnedSquaresFollowTheirBones) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    const ArgbColor yellow = 0xFFFFFF00;  // kept exactly by the solid texture's 16-bit colours
    HGrMaterial material = GrBuildSolidMaterialDefault(&yellow);
    struct Vertex {
        Vec3 p;
        uint32_t bone;
    };
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t bone = 0; bone < 2; ++bone) {
        const auto base = static_cast<uint16_t>(vertices.size());
        for (Vec3 p : {Vec3{0, 0, 0.5f}, Vec3{32, 0, 0.5f}, Vec3{0, 32, 0.5f}, Vec3{32, 32, 0.5f}})
            vertices.push_back({p, bone});
        // Wound to face the camera (the material culls back faces).
        for (uint16_t i : {0, 2, 1, 2, 3, 1}) indices.push_back(static_cast<uint16_t>(base + i));
    }
    // Two geoset parts of one matrix each, on model slots 0 and 1: a vertex names its part.
    const uint32_t slotCounts[2] = {1, 1}, slots[2] = {0, 1};
    HGrGeoset geoset = GrGeosetCreateEx(static_cast<uint32_t>(vertices.size()), 0x3, vertices.data(),
                                        static_cast<uint32_t>(indices.size()), indices.data(), 2, slotCounts, 2,
                                        slots, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    ASSERT_NE(model, nullptr);
    // Screen units, y up: bone 0 puts its square at (16, 16), bone 1 at (160, 96).
    const Vec3 moves[2] = {{16, 16, 0}, {160, 96, 0}};
    const auto frame = Frames(device, [&] {
        GrDevClear(device, 3, &GrSampleClearColour);
        const float screen[4] = {0, 0, float(Dx9GoldenSide), float(Dx9GoldenSide)};
        GrTransLoadIdentity(GrTransProjection);
        GrTransOrtho(GrTransProjection, screen, 1);
        GrTransLoadIdentity(GrTransView);
        for (uint32_t bone = 0; bone < 2; ++bone) {
            GrTransLoadIdentity(GrTransWorld);
            GrTransTranslate(GrTransWorld, &moves[bone]);
            GrModelSetTransform(model, bone);
        }
        GrModelCaptureView(model);
        GrDevRenderModels(device, 1, &model, 0);
    });
    // The draw went through the shader path: a vertex shader was made for it.
    DxDevice* dev = nullptr;
    for (uint32_t i = 0; i < DxDdiSlotCount() && !dev; ++i) dev = DxDdiDevice(i);
    ASSERT_NE(dev, nullptr);
    EXPECT_GT(DxShadEntryCount(dev), 0u);
    HandleClose(model);
    HandleClose(device);

    std::vector<uint32_t> want(frame.size(), kGoldenClear);
    for (const Vec3& m : moves)
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const uint32_t row = Dx9GoldenSide - 1 - (uint32_t(m.y) + y);  // rows from the top
                want[row * Dx9GoldenSide + uint32_t(m.x) + x] = yellow & 0xFFFFFF;
            }
    uint32_t off = 0;
    for (size_t i = 0; i < frame.size(); ++i) off += frame[i] != want[i];
    EXPECT_EQ(off, 0u) << "at (16, 16) from the bottom left: " << std::hex
                       << frame[(Dx9GoldenSide - 17) * Dx9GoldenSide + 16];
}

}  // namespace
