// The first lit, textured frame: the sample scene's box through the engine, the
// Direct3D 9 back end and the GL layer, headless, against its golden image.
#include <gtest/gtest.h>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/render/grsample.h"
#include "graphics/state/grdevstate.h"

namespace {

using Dx9Golden = Dx9GoldenTest;

TEST_F(Dx9Golden, LitTexturedBoxMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    const auto frame = Frames(device, [&] { GrSampleSceneDraw(device, &scene, 0.6f); });
    GrSampleSceneDestroy(&scene);
    HandleClose(device);

    ExpectGolden("litbox", frame);
    // The corner is the clear colour and the box covers the centre.
    EXPECT_EQ(frame[0], GrSampleClearColour & 0xFFFFFF);
    EXPECT_NE(frame[Dx9GoldenSide / 2 * Dx9GoldenSide + Dx9GoldenSide / 2], GrSampleClearColour & 0xFFFFFF);
}

// The device fog reaches lit draws: the box lies about 3.2 units from the eye, so a
// fog ending at 2 paints it the fog colour and one starting at 50 leaves it alone.
TEST_F(Dx9Golden, FogPaintsAFarBoxAndLeavesANearOne) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    const uint32_t fogColour = 0xFFC01020;
    auto fogged = [&](float start, float end) {
        return Frames(device, [&] {
            GrDevSetFog(device, &fogColour, start, end);
            GrSampleSceneDraw(device, &scene, 0.6f);
        });
    };
    const auto far = fogged(1, 2);
    const auto near = fogged(50, 100);
    const auto plain = Frames(device, [&] { GrSampleSceneDraw(device, &scene, 0.6f); });
    GrSampleSceneDestroy(&scene);
    HandleClose(device);

    const size_t centre = Dx9GoldenSide / 2 * Dx9GoldenSide + Dx9GoldenSide / 2;
    EXPECT_EQ(far[centre], fogColour & 0xFFFFFF);
    EXPECT_EQ(near[centre], plain[centre]);
    EXPECT_NE(plain[centre], fogColour & 0xFFFFFF);
    // The clear colour is not a draw: fog leaves it.
    EXPECT_EQ(far[0], GrSampleClearColour & 0xFFFFFF);
}

}  // namespace
