// Any number of lights of a kind lights the sample box on both back ends: 1, 7, 8, 9
// and 32 white lights straight at its front face, with no ambient, give that face the
// texture's own colours (texel x min(1, sum of N.L x diffuse x attenuation)), where a
// light count the back end dropped would leave it black. On Direct3D 9 eight of a kind once made a
// vertex-shader key of none; on Direct3D 8 the lights in slots past the device's
// eight were never sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/light/grlight.h"
#include "graphics/render/grsample.h"

namespace {

struct LightCountCase {
    uint32_t type, count;
};

// Pixels of a 16 x 16 window at the centre of the frame (on the front face) that show
// one of the checker's two colours, each channel within 3.
uint32_t LightCountFullyLit(const std::vector<uint32_t>& frame) {
    uint32_t lit = 0;
    for (uint32_t y = Dx9GoldenSide / 2 - 8; y < Dx9GoldenSide / 2 + 8; ++y)
        for (uint32_t x = Dx9GoldenSide / 2 - 8; x < Dx9GoldenSide / 2 + 8; ++x) {
            const uint32_t got = frame[size_t{y} * Dx9GoldenSide + x];
            for (uint32_t want : {GrSampleChecker(0, 0), GrSampleChecker(8, 0)}) {
                bool near = true;
                for (uint32_t shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) <= 3;
                if (near) {
                    ++lit;
                    break;
                }
            }
        }
    return lit;
}

using LightCountFrames = std::function<std::vector<uint32_t>(const std::function<void()>&)>;

void LightCountExpectAllLight(HGrDevice device, const LightCountFrames& frames) {
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    GrLightDisable(scene.light);
    const ArgbColor white = 0xFFFFFFFF, none = 0xFF000000;
    const LightCountCase cases[] = {
        {GrLightDirectional, 1}, {GrLightDirectional, 7}, {GrLightDirectional, 8}, {GrLightDirectional, 9},
        {GrLightDirectional, 32}, {GrLightPoint, 1}, {GrLightPoint, 7}, {GrLightPoint, 8},
        {GrLightPoint, 9}, {GrLightPoint, 32}, {GrLightDirectional, 1}, {GrLightPoint, 1},
    };
    for (const LightCountCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.type == GrLightPoint ? " point" : " directional"));
        std::vector<HGrLight> lights;
        for (uint32_t i = 0; i < c.count; ++i) {
            HGrLight l = GrLightCreate(c.type, &white, 1.0f);
            ASSERT_NE(l, nullptr);
            GrLightSetAmbient(l, &none, 1.0f);
            // The front face (normal -y) faces the camera and each light.
            if (c.type == GrLightDirectional) {
                const float travel[3] = {0, 1, 0};
                GrLightSetDirection(l, travel, 0);
            } else {
                // Bounded, so both back ends scale it by range / (32 x distance): about
                // 13 at the face, full light even where N.L is below 1 at the corners.
                const float at[3] = {0, -2.0f, 0.2f};
                GrLightSetPosition(l, at, 0);
                GrLightSetRange(l, 0, 1000);
            }
            GrLightEnable(l);
            lights.push_back(l);
        }
        const std::vector<uint32_t> frame = frames([&] {
            GrSampleSceneDraw(device, &scene, 0.0f);
        });
        for (HGrLight l : lights) HandleClose(l);
        GrLightEndScene();
        EXPECT_GE(LightCountFullyLit(frame), 64u) << std::hex << "centre " << frame[Dx9GoldenSide / 2 * Dx9GoldenSide +
                                                                                      Dx9GoldenSide / 2];
    }
    GrSampleSceneDestroy(&scene);
}

using Dx9LightCount = Dx9GoldenTest;
using Dx8LightCount = Dx8GoldenTest;

TEST_F(Dx9LightCount, EveryCountOfEachKindLightsTheBox) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    LightCountExpectAllLight(device, [&](const std::function<void()>& draw) { return Frames(device, draw); });
    HandleClose(device);
}

TEST_F(Dx8LightCount, EveryCountOfEachKindLightsTheBox) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    LightCountExpectAllLight(device, [&](const std::function<void()>& draw) { return Frames(device, draw); });
    HandleClose(device);
}

}  // namespace
