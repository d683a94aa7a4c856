// The sky's materials and models: the built-in programmed dome and horizon
// materials (programs from shaders/), the fixed-function dome material, the sun
// billboard and sky textures loaded as 16-bit RGB 565. Shared by the sky's source
// files only; game thread only.
#pragma once
#include <cstdint>

#include "map/env/envsky.h"

// Device capability flags (value 19) of the programmed path: vertex and pixel programs.
constexpr uint32_t EnvSkyCapsProgrammed = 0x800000u | 0x8000u;
constexpr uint32_t EnvSkyCapDirect3d8 = 0x200u;

// Slot 0 of the model becomes the identity (uniform scale s), leaving the caller's
// world stack as it was.
void EnvPlaceModel(HGrModel model, float scale = 1, const Vec3& at = {0, 0, 0});
void EnvSkyCreatePrograms(EnvSky* sky);
// Null when this device cannot draw it (the caller falls back to the fixed material).
HGrMaterial EnvSkyProgrammedDome(EnvSky* sky, uint32_t entries, const HGrTexture textures[4]);
HGrMaterial EnvSkyProgrammedHorizon(EnvSky* sky, uint32_t entries, const HGrTexture textures[2]);
HGrMaterial EnvSkyFixedDome(uint32_t entries, bool clouds, const HGrTexture textures[4]);
void EnvSkyBuildSun(EnvSky* sky, const EnvSkyGroup& group, const Vec3& sunDirection);
// The image file as a 16-bit RGB 565 texture; null when it cannot be loaded.
HGrTexture EnvSkyLoad565(const char16_t* name);
// The material data of the programmed dome (entries 1 or 2) and horizon.
const std::vector<uint8_t>& EnvSkyMaterialData(bool horizon, uint32_t entries);
// The six programs as assembled, with the names of their texts in shaders/.
struct EnvSkyProgramText {
    const char* text;
    const uint32_t* tokens;
    uint32_t words;
};
constexpr uint32_t EnvSkyProgramCount = 6;
EnvSkyProgramText EnvSkyProgramOf(uint32_t index);
