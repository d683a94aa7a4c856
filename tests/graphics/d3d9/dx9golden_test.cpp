// The first lit, textured frame: the sample scene's box through the engine, the
// Direct3D 9 back end and the GL layer, headless, against its golden image.
#include <gtest/gtest.h>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/render/grsample.h"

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

}  // namespace
