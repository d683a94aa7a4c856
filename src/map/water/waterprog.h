// The water's programmed material for the fresnel modes: the surface pass (bumped
// reflection, fresnel, colour texture, absorption and pattern) and, with the sun
// spot, an added second pass. Programs are made once per process and kept.
// Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

struct MapWater;

// Null when the engine refuses a program or the material.
Handle WaterProgrammedMaterial(const MapWater* water, bool sunSpot);

// A program's tokens as assembled from its text in shaders/ (without the engine's
// fog step); index 0 surface vertex, 1 surface pixel, 2 sun vertex, 3 sun pixel.
struct WaterProgramText {
    const char* name;
    const uint32_t* tokens;
    uint32_t words;
};
constexpr uint32_t WaterProgramCount = 4;
WaterProgramText WaterProgramTextOf(uint32_t index);
