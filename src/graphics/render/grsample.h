// The sample scene the maintainers' viewer, the drawn-frame tests and the draw
// benchmark share: a box with a 64 x 64 checker texture under one white directional
// light, turned about its vertical axis in front of the camera, over the clear
// colour 0xFF204080. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/light/grlight.h"

constexpr uint32_t GrSampleClearColour = 0xFF204080;

struct GrSampleScene {
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    HGrLight light = nullptr;
};

// The checker's texel (x, y): 8 x 8 squares of two colours.
uint32_t GrSampleChecker(uint32_t x, uint32_t y);
// False when a piece could not be made (what was made is closed again).
bool GrSampleSceneCreate(GrSampleScene* scene);
void GrSampleSceneDestroy(GrSampleScene* scene);
// The scene's projection and camera, from identity: looking at the origin from
// slightly above, z up.
void GrSampleCamera();
// One frame without its present: clear, camera, the box turned by `angle` radians.
void GrSampleSceneDraw(HGrDevice device, const GrSampleScene* scene, float angle);
