// Writes the "DX9S" chunk of material data (precompiled programs, techniques and
// passes for the Direct3D 9 back end) from a plain description: sampler blocks,
// "SHAD" program records, techniques and passes. Every offset is written relative
// to its own field and every program's items lie inside its record, as the back
// end's check of the chunk wants. For content the project makes (built-in
// materials, tools, tests). Pure functions; any thread.
#pragma once
#include <cstdint>
#include <cstring>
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

// Bytes written word by word; an offset field is patched to point from itself (for
// the writers below and for chunks made by hand).
struct GrMatDx9sBytes {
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

// The chunk's payload (what follows its id and size).
std::vector<uint8_t> GrMatWriteDx9sPayload(const GrMatDx9sChunk& chunk);
// One "SHAD" record alone, its tag and size included (its offsets stay inside it).
std::vector<uint8_t> GrMatWriteDx9sProgram(const GrMatDx9sProgram& program);
