// The game window's marker scene drawn through the engine, the Direct3D 9 back end
// and the GL layer, against its golden image: the ground below the horizon, the
// box in the middle, the text at the top left, the clear colour above.
#include "graphics/render/grmarker.h"

#include <gtest/gtest.h>

#include "base/time/handle.h"
#include "graphics/d3d9/dx9golden.h"
#include "graphics/light/grlight.h"
#include "graphics/postproc/postproc.h"

namespace {

class GrMarkerGolden : public Dx9GoldenTest {
protected:
    // One frame of the scene at (1000, -2000) with its line of text.
    std::vector<uint32_t> Draw(bool boxShown) {
        HGrDevice device = Open();
        EXPECT_NE(device, nullptr);
        if (!device) return {};
        GrDevSetDefault(device);
        PostProcInitialize();
        GrMarkerScene scene;
        EXPECT_TRUE(GrMarkerSceneCreate(&scene));
        scene.boxShown = boxShown;
        const auto frame = Frames(device, [&] {
            GrMarkerSceneDraw(&scene, 1000, -2000, u"Aria - map 7 (1000, -2000)", Dx9GoldenSide, Dx9GoldenSide);
        });
        GrMarkerSceneDestroy(&scene);
        PostProcShutdown();
        HandleClose(device);
        return frame;
    }
};

uint32_t At(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y) { return frame[y * Dx9GoldenSide + x]; }

// Bright pixels of the text's band at the top.
uint32_t TextPixels(const std::vector<uint32_t>& frame) {
    uint32_t bright = 0;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < Dx9GoldenSide; ++x) bright += (At(frame, x, y) & 0xFF) > 0xC0 && (At(frame, x, y) >> 16) > 0xC0;
    return bright;
}

TEST_F(GrMarkerGolden, MarkerOnTheGroundWithItsLineOfText) {
    const auto frame = Draw(true);
    ASSERT_EQ(frame.size(), size_t(Dx9GoldenSide) * Dx9GoldenSide);
    ExpectGolden("marker", frame);
    EXPECT_EQ(At(frame, Dx9GoldenSide - 2, 2), GrSampleClearColour & 0xFFFFFF) << "the sky";
    EXPECT_EQ(At(frame, 4, Dx9GoldenSide - 4), GrMarkerGroundColour & 0xFFFFFF) << "the ground";
    const uint32_t centre = At(frame, Dx9GoldenSide / 2, Dx9GoldenSide / 2);
    EXPECT_NE(centre, GrSampleClearColour & 0xFFFFFF);
    EXPECT_NE(centre, GrMarkerGroundColour & 0xFFFFFF) << "the box";
    EXPECT_GT(TextPixels(frame), 50u) << "the text";
}

// Once the game's own figure stands at the marker's place the box is left out: the
// ground shows through where it stood, the text stays.
TEST_F(GrMarkerGolden, AHiddenBoxLeavesTheGroundWhereItStood) {
    const auto frame = Draw(false);
    ASSERT_EQ(frame.size(), size_t(Dx9GoldenSide) * Dx9GoldenSide);
    for (uint32_t y = Dx9GoldenSide / 2 - 8; y <= Dx9GoldenSide / 2 + 8; y += 4)
        for (uint32_t x = Dx9GoldenSide / 2 - 8; x <= Dx9GoldenSide / 2 + 8; x += 4)
            EXPECT_EQ(At(frame, x, y), GrMarkerGroundColour & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(At(frame, Dx9GoldenSide - 2, 2), GrSampleClearColour & 0xFFFFFF) << "the sky";
    EXPECT_GT(TextPixels(frame), 50u) << "the text";
}

}  // namespace
