// Writes "DX9S" chunks (the Direct3D 9 back end's precompiled shader data a material
// may carry) from a plain description: sampler blocks, "SHAD" programs, techniques
// and passes, every offset written relative to its own field and every program's
// items inside its record. For content the project makes and for tests. Pure.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct Dx9sSampler {
    uint32_t texture = 0;
    std::vector<uint32_t> words;  // {mask, values}; empty for none
};
struct Dx9sProgram {
    std::vector<uint32_t> tokens;
    std::vector<std::pair<std::string, uint32_t>> constants;  // name, register + count x 65536
};
struct Dx9sPass {
    std::vector<uint32_t> render;  // empty for none
    std::vector<uint32_t> samplers;
    uint32_t pixel = 0, vertex = 0;
    std::vector<uint32_t> codes, selectors;
    uint32_t keyFlags = 0, passFlags = 0;
};
struct Dx9sTechnique {
    std::string name;
    uint16_t ps = 0x101, vs = 0x101;
    std::vector<Dx9sPass> passes;
};
struct Dx9sChunk {
    std::vector<Dx9sSampler> samplers;
    std::vector<Dx9sProgram> programs;
    std::vector<Dx9sTechnique> techniques;
};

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

class Dx9sWriter : private Dx9sBytes {
public:
    // One "SHAD" record alone (its offsets stay inside it).
    std::vector<uint8_t> Record(const Dx9sProgram& p) {
        b.clear();
        Program(p);
        return b;
    }
    std::vector<uint8_t> Write(const Dx9sChunk& c) {
        b.clear();
        Tag("DX9S");
        const uint32_t size = Put(0);
        Put(uint32_t(c.samplers.size()));
        const uint32_t samplerTable = Put(0);
        Put(uint32_t(c.programs.size()));
        const uint32_t programTable = Put(0);
        Put(uint32_t(c.techniques.size()));
        const uint32_t techTable = Put(0);

        Point(samplerTable, Here());
        const uint32_t samplerEntries = Reserve(c.samplers.size());
        for (size_t i = 0; i < c.samplers.size(); ++i) {
            Point(samplerEntries + 4 * uint32_t(i), Here());
            Put(c.samplers[i].texture);
            Put(uint32_t(c.samplers[i].words.size()));
            const uint32_t words = Put(0);
            Point(words, Here());
            for (uint32_t w : c.samplers[i].words) Put(w);
        }
        Point(programTable, Here());
        const uint32_t programEntries = Reserve(c.programs.size());
        for (size_t i = 0; i < c.programs.size(); ++i) {
            Point(programEntries + 4 * uint32_t(i), Here());
            Program(c.programs[i]);
        }
        Point(techTable, Here());
        const uint32_t techEntries = Reserve(c.techniques.size());
        for (size_t i = 0; i < c.techniques.size(); ++i) {
            Point(techEntries + 4 * uint32_t(i), Here());
            Technique(c.techniques[i]);
        }
        Set(size, Here() - 8);
        return b;
    }

private:
    void Program(const Dx9sProgram& p) {
        const uint32_t at = Tag("SHAD");
        const uint32_t size = Put(0);
        Put(uint32_t(p.tokens.size()));
        const uint32_t code = Put(0);
        Put(uint32_t(p.constants.size()));
        const uint32_t regs = Put(0), names = Put(0);
        Point(code, Here());
        for (uint32_t t : p.tokens) Put(t);
        Point(regs, Here());
        for (const auto& k : p.constants) Put(k.second);
        Point(names, Here());
        const uint32_t nameEntries = Reserve(p.constants.size());
        for (size_t i = 0; i < p.constants.size(); ++i) {
            Point(nameEntries + 4 * uint32_t(i), Here());
            Text(p.constants[i].first);
        }
        Set(size, Here() - at - 8);
    }
    void Technique(const Dx9sTechnique& t) {
        const uint32_t at = Tag("TECH");
        const uint32_t size = Put(0);
        const uint32_t name = Put(0);
        Put(0);
        Put(uint32_t(t.passes.size()));
        const uint32_t table = Put(0);
        Put(uint32_t(t.ps) | uint32_t(t.vs) << 16);
        Point(name, Here());
        Text(t.name);
        Point(table, Here());
        const uint32_t entries = Reserve(t.passes.size());
        for (size_t i = 0; i < t.passes.size(); ++i) {
            Point(entries + 4 * uint32_t(i), Here());
            Pass(t.passes[i]);
        }
        Set(size, Here() - at - 8);
    }
    void Pass(const Dx9sPass& p) {
        const uint32_t at = Tag("PASS");
        const uint32_t size = Put(0);
        Put(uint32_t(p.render.size()));
        const uint32_t render = Put(0);
        Put(uint32_t(p.samplers.size()));
        const uint32_t samplers = Put(0);
        Put(p.pixel);
        Put(p.vertex);
        Put(uint32_t(p.codes.size()));
        const uint32_t codes = Put(0), selectors = Put(0);
        Put(p.keyFlags);
        Put(p.passFlags);
        Point(render, Here());
        for (uint32_t w : p.render) Put(w);
        Point(samplers, Here());
        for (uint32_t w : p.samplers) Put(w);
        Point(codes, Here());
        for (uint32_t w : p.codes) Put(w);
        Point(selectors, Here());
        for (size_t i = 0; i < p.codes.size(); ++i) Put(i < p.selectors.size() ? p.selectors[i] : 0xFFFFFFFFu);
        Set(size, Here() - at - 8);
    }
};
