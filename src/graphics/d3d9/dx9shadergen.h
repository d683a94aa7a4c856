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
// register + count x 65536) pairs in order of first use.
void Dx9ShaderGenRun(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants, uint32_t key,
                     uint32_t layoutCode, uint32_t codeCount, const uint32_t* codes, uint32_t boneCount);
