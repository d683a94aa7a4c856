// Engine shader-constant ids of the Direct3D 9 back end: the names the engine's
// own constants carry in shaders, ids 0-53; any other name is a material constant.
#pragma once
#include <cstdint>

constexpr uint32_t Dx9EngineConstCount = 54;
constexpr uint32_t Dx9ConstBones = 53;

// The engine constant's id, or 54 for a name that is not one (exact, case-sensitive).
uint32_t Dx9ShaderConstIdFromName(const char* name);
// The name of engine constant id (below 54).
const char* Dx9ShaderConstName(uint32_t id);
