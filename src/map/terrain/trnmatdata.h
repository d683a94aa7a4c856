// The terrain's built-in material data ("AMAT" with the Direct3D 9 back end's shader
// chunk), for devices that draw material data rather than the terrain's programs:
// the base blocks of high-detail and other chunks (each in the normal and the variant
// look) and the four shiny blocks (a base pass, then the shine added). A base pass
// lights by the light texture: the sun's colour where lit plus the ambient colour.
// The bytes are made once per process. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/time/handle.h"
#include "map/terrain/trnprog.h"

enum class TrnDataBlock : uint32_t {
    HighBase,         // atlas, atlas, atlas, light
    HighBaseVariant,  // the same, second look
    LowBase,          // colour, light
    LowBaseVariant,
    HighBump,     // atlas, atlas, atlas, light, shiny, cube
    HighReflect,  // atlas, atlas, atlas, light, cube
    LowBump,      // colour, light, shiny, cube
    LowReflect,   // colour, light, cube
};
constexpr uint32_t TrnDataBlockCount = 8;

// Textures the block expects, in the order above.
uint32_t TrnDataTextureCount(TrnDataBlock block);
// The block's bytes; `cubeLast` says whether the last texture given is a cube texture
// (the header names the kinds it expects).
const std::vector<uint8_t>& TrnDataBytes(TrnDataBlock block, bool cubeLast);
// The material from the block with these textures (TrnDataTextureCount of them, none
// null) and flags; null when the engine refuses it.
Handle TrnDataMaterial(TrnDataBlock block, const Handle textures[], uint32_t flags);

// The programs the blocks carry, as assembled from their texts in shaders/.
constexpr uint32_t TrnDataProgramCount = 6;
TrnProgramText TrnDataProgramTextOf(uint32_t index);
