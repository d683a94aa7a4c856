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

// Writes a chunk word by word; offsets are patched relative to their own field.
struct Dx9sBytes {
    std::vector<uint8_t> b;
    uint32_t Put(uint32_t v) {
        const uint32_t at = Here();
        b.resize(b.size() + 4);
        memcpy(b.data() + at, &v, 4);
        return at;
    }
    uint32_t Tag(const char* t) {
        uint32_t v;
        memcpy(&v, t, 4);
        return Put(v);
    }
    // A 0-terminated text padded to a word.
    uint32_t Text(const std::string& t) {
        const uint32_t at = Here();
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
        while (b.size() % 4) b.push_back(0);
        return at;
    }
    uint32_t Here() const { return static_cast<uint32_t>(b.size()); }
    void Set(uint32_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
    uint32_t Get(uint32_t at) const {
        uint32_t v;
        memcpy(&v, b.data() + at, 4);
        return v;
    }
    void Point(uint32_t field, uint32_t target) { Set(field, target - field); }
    uint32_t Reserve(size_t n) {
        const uint32_t at = Here();
        for (size_t i = 0; i < n; ++i) Put(0);
        return at;
    }
};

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
