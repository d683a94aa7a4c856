// The lit footprints' material data ("AMAT" with the Direct3D 9 back end's shader
// chunk): the relief atlas's normals lit by the sun seen in each vertex's tangent
// frame, multiplied into the ground twice over, so flat ground keeps its colour and a
// print's walls facing the sun brighten it while the others darken it. The tangent
// and binormal carry the ground's strength, so soft ground shows deeper prints.
// The bytes are made once per process. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/material/grmaterial.h"

// Render states of the pass: the frame's colour times twice the print's.
constexpr uint32_t AvFootLitSrcBlend = 9, AvFootLitDestBlend = 3;  // destination colour, source colour

const std::vector<uint8_t>& AvFootLitData();
// The material of the data with the relief atlas; null when the engine refuses it.
HGrMaterial AvFootLitMaterial(HGrTexture texture, uint32_t flags);
