// "DX9S" chunks for the back end's tests: whole chunks from a plain description
// (the material writer's), programs assembled from text, and a word writer for
// chunks made by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmatwriter.h"
#include "oslayer/d3d/d3dshader.h"

using Dx9sSampler = GrMatDx9sSampler;
using Dx9sProgram = GrMatDx9sProgram;
using Dx9sPass = GrMatDx9sPass;
using Dx9sTechnique = GrMatDx9sTechnique;
using Dx9sChunk = GrMatDx9sChunk;

inline std::vector<uint32_t> Dx9sAssemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error;
    return tokens;
}

using Dx9sBytes = GrMatDx9sBytes;

// Whole chunks and records through the material writer.
class Dx9sWriter {
public:
    std::vector<uint8_t> Record(const Dx9sProgram& p) { return GrMatWriteDx9sProgram(p); }
    std::vector<uint8_t> Write(const Dx9sChunk& c) {
        const std::vector<uint8_t> payload = GrMatWriteDx9sPayload(c);
        std::vector<uint8_t> out;
        GrMatWriteChunk(out, GrMatChunkShader, payload.data(), static_cast<uint32_t>(payload.size()));
        return out;
    }
};
