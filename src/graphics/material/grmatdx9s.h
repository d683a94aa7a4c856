// Writes the "DX9S" chunk of material data (precompiled programs, techniques and
// passes for the Direct3D 9 back end) from a plain description: sampler blocks,
// "SHAD" program records, techniques and passes. Every offset is written relative
// to its own field and every program's items lie inside its record, as the back
// end's check of the chunk wants. For content the project makes (built-in
// materials, tools, tests). Pure functions; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GrMatDx9sSampler {
    uint32_t texture = 0;         // the material's texture index
    std::vector<uint32_t> words;  // {mask, values}; empty for none
};
struct GrMatDx9sProgram {
    std::vector<uint32_t> tokens;
    std::vector<std::pair<std::string, uint32_t>> constants;  // name, register + count x 65536
};
struct GrMatDx9sPass {
    std::vector<uint32_t> render;    // {mask 0-31, mask 32-63, values}; empty for none
    std::vector<uint32_t> samplers;  // sampler entries, one per stage
    uint32_t pixel = 0, vertex = 0;  // program indices; a vertex index past them: generated
    std::vector<uint32_t> codes, selectors;
    uint32_t keyFlags = 0, passFlags = 0;
};
struct GrMatDx9sTechnique {
    std::string name;
    uint16_t ps = 0x101, vs = 0x101;  // shader versions needed
    std::vector<GrMatDx9sPass> passes;
};
struct GrMatDx9sChunk {
    std::vector<GrMatDx9sSampler> samplers;
    std::vector<GrMatDx9sProgram> programs;
    std::vector<GrMatDx9sTechnique> techniques;
};

// The chunk's payload (what follows its id and size).
std::vector<uint8_t> GrMatWriteDx9sPayload(const GrMatDx9sChunk& chunk);
// One "SHAD" record alone, its tag and size included (its offsets stay inside it).
std::vector<uint8_t> GrMatWriteDx9sProgram(const GrMatDx9sProgram& program);
