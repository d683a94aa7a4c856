// The map's water surface (component 6): a disc under the camera at the water level,
// rising and falling with slow waves, showing a scrolling colour texture over a
// reflection of the scene drawn each frame into its own target, rippled by a bump
// texture, with animated frame textures or a sun highlight as the device allows.
// Its parameters come every frame from the environment's blended water group.
// Game thread only; the wave phases, scroll offsets and animation clock are shared
// by every water of the process.
#pragma once
#include <cstdint>
#include <string>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "map/env/envhost.h"
#include "map/water/watercalc.h"

struct MapWater {
    uint32_t constants[4] = {};  // waterAbsorption, waterFresnel, waterPattern, waterSpecularColor
    uint32_t available[5] = {1, 1, 1, 1, 1};
    EnvColor4 tint = {192, 192, 192, 192};
    float radius = WaterDiscRadius;
    Handle materials[WaterFrameCount] = {};
    Handle model = nullptr;
    std::u16string frameNames[WaterFrameCount];
    uint32_t frameNameCount = 0;
    std::u16string colorName, bumpName;
    Handle pixelPrograms[2] = {}, vertexPrograms[2] = {};
    uint32_t quality = 0;
    float surface = 0;
    uint32_t mode = WaterModeNone;
    Handle tintTexture = nullptr, fresnelTexture = nullptr, frames[WaterFrameCount] = {}, colorTexture = nullptr,
           bumpTexture = nullptr, target = nullptr;
    uint32_t targetWidth = 0, targetHeight = 0;
    Handle sunSpot = nullptr;
    uint32_t visible = 1;
    // Kept for the reflection pass and the stage transforms.
    EnvWaterParams params{};
    Vec3 focus{};
    // Where the view drawing the disc has its origin in the map (under the eye).
    Vec2 origin{};
    // The eye of the view drawing the disc (its height over the surface weighs the fresnel).
    Vec3 eye{};
    Vec3 sunDirection{0, 0, 1};
};

MapWater* WaterCreate();
// Quality from the chunk, the frame names from the first 32 dependency names (fewer
// leave the rest to the solid grey frames). Never fails.
MapWater* WaterImport(uint32_t size, const void* data, const char16_t* deps);
void WaterDestroy(MapWater* water);

// The per-frame step; whether a reflection pass is needed (also through `reflect`).
bool WaterUpdate(MapWater* water, const Vec3& focus, float elapsed, const Vec3& sunDirection, EnvColor specular,
                 const EnvWaterParams& params, uint32_t* reflect = nullptr);
float WaterGetLevel(const MapWater* water);
void WaterAppendModel(const MapWater* water, TArray<void*>* models);
// Draws the mirrored scene's models into the reflection target; nothing without one.
void WaterRenderReflection(MapWater* water, uint32_t count, void* const* models);
// The stage transforms for the view now current (the view drawing the disc).
void WaterApplyView(MapWater* water);
void WaterSetColorTexture(MapWater* water, const char16_t* name);
void WaterSetBumpTexture(MapWater* water, const char16_t* name);

// The process-wide clocks back at zero (tests and map changes of a fresh process).
void WaterResetClocks();
// The frame last shown in mode 1 and the animation clock.
uint32_t WaterShownFrame();
float WaterAnimationClock();
