// The Direct3D 9 back end's vertex-shader generator: one vs_1_1 token stream for a
// key (lights, fog, key flags), a vertex layout code and up to seven texture-coordinate
// codes, with the engine constants it reads. Engine constants take registers from c0
// in order of first use (grBones always from c53, 3 per bone); literal floats follow
// them, packed four to a register, defined right after the version token. Pure; any
// thread.
#pragma once
#include <cstdint>
#include <vector>

// Empties `tokens` and writes one whole shader; `constants` gets (engine id,
// register + count x 65536) pairs in order of first use. False when the shader would
// pass the registers there are (53 for engine constants, 512 in all, 32 temporaries):
// the cache lowers the key then, as for a shader the layer refuses. A colour output
// asked for past oD1 is dropped (logged). A code kind above 13 is fatal.
bool Dx9ShaderGenRun(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants, uint32_t key,
                     uint32_t layoutCode, uint32_t codeCount, const uint32_t* codes, uint32_t boneCount);
