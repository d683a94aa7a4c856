/*
 * Serialises a description of samplers, programs and techniques into little records of 32-bit
 * words. Each writer first puts zeros where sizes and offsets belong, remembers their positions,
 * appends the items, and patches the fields once the targets are known. Techniques contain their
 * passes, and the Table helper writes the top-level lists. Nothing checks the indices in the
 * description; they are written as given.
 */
#include "graphics/material/grmatdx9s.h"

#include <cstring>

namespace {

// The chunk's records written through the word writer.
class GrMatDx9sRecords : public GrMatDx9sBytes {
public:
    uint32_t Count(size_t n) { return Put(static_cast<uint32_t>(n)); }
    void Words(const std::vector<uint32_t>& words) {
        for (uint32_t w : words) Put(w);
    }

    // Seven fixed words come first, then tokens, register words and names. In a record written at
    // 0, the code field is at 12 and the tokens start at 28, so the field holds 16.
    void Program(const GrMatDx9sProgram& p) {
        const uint32_t at = Tag("SHAD");
        const uint32_t size = Put(0);
        Count(p.tokens.size());
        const uint32_t code = Put(0);
        Count(p.constants.size());
        const uint32_t regs = Put(0), names = Put(0);
        Point(code, Here());
        Words(p.tokens);
        Point(regs, Here());
        for (const auto& k : p.constants) Put(k.second);
        Point(names, Here());
        // All name entries are reserved before the first text so that they stay contiguous; each
        // is then pointed at its own text.
        const uint32_t entries = Reserve(p.constants.size());
        for (size_t i = 0; i < p.constants.size(); ++i) {
            Point(entries + 4 * static_cast<uint32_t>(i), Here());
            Text(p.constants[i].first);
        }
        // The size leaves out the tag and the size word itself, hence the 8.
        Set(size, Here() - at - 8);
    }

    void Pass(const GrMatDx9sPass& p) {
        const uint32_t at = Tag("PASS");
        const uint32_t size = Put(0);
        Count(p.render.size());
        const uint32_t render = Put(0);
        Count(p.samplers.size());
        const uint32_t samplers = Put(0);
        Put(p.pixel);
        Put(p.vertex);
        Count(p.codes.size());
        const uint32_t codes = Put(0), selectors = Put(0);
        Put(p.keyFlags);
        Put(p.passFlags);
        Point(render, Here());
        Words(p.render);
        Point(samplers, Here());
        Words(p.samplers);
        Point(codes, Here());
        Words(p.codes);
        Point(selectors, Here());
        // The selector table shares the count of the codes, so it must have as many entries. Three
        // codes with one selector give that selector and two words of 0xFFFFFFFF; surplus
        // selectors are dropped.
        for (size_t i = 0; i < p.codes.size(); ++i) Put(i < p.selectors.size() ? p.selectors[i] : 0xFFFFFFFFu);
        Set(size, Here() - at - 8);
    }

    void Technique(const GrMatDx9sTechnique& t) {
        const uint32_t at = Tag("TECH");
        const uint32_t size = Put(0);
        const uint32_t name = Put(0);
        // Stays zero: its position isn't kept, so nothing patches it.
        Put(0);
        Count(t.passes.size());
        const uint32_t table = Put(0);
        // The pixel version goes in the low half and the vertex version in the high half; the
        // defaults give 0x01010101.
        Put(uint32_t{t.ps} | uint32_t{t.vs} << 16);
        Point(name, Here());
        Text(t.name);
        Point(table, Here());
        const uint32_t entries = Reserve(t.passes.size());
        for (size_t i = 0; i < t.passes.size(); ++i) {
            Point(entries + 4 * static_cast<uint32_t>(i), Here());
            // Passes are written before the technique's size is set, so that size covers them.
            Pass(t.passes[i]);
        }
        Set(size, Here() - at - 8);
    }

    // A table of entries, each pointing at the item written for it.
    template <class T, class Write>
    void Table(uint32_t field, const std::vector<T>& items, Write write) {
        // Set even for an empty list, where it points at whatever is written next.
        Point(field, Here());
        const uint32_t entries = Reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            Point(entries + 4 * static_cast<uint32_t>(i), Here());
            write(items[i]);
        }
    }
};

}  // namespace

std::vector<uint8_t> GrMatWriteDx9sPayload(const GrMatDx9sChunk& c) {
    // Written with its id and size so offsets are those of the whole chunk; both are
    // dropped at the end (offsets are relative, so they hold without them).
    GrMatDx9sRecords w;
    w.Tag("DX9S");
    const uint32_t size = w.Put(0);
    w.Count(c.samplers.size());
    const uint32_t samplers = w.Put(0);
    w.Count(c.programs.size());
    const uint32_t programs = w.Put(0);
    w.Count(c.techniques.size());
    const uint32_t techniques = w.Put(0);
    // Sampler blocks have no tag or size: texture index, word count and offset, then the words.
    w.Table(samplers, c.samplers, [&](const GrMatDx9sSampler& s) {
        w.Put(s.texture);
        w.Count(s.words.size());
        const uint32_t words = w.Put(0);
        w.Point(words, w.Here());
        w.Words(s.words);
    });
    w.Table(programs, c.programs, [&](const GrMatDx9sProgram& p) { w.Program(p); });
    w.Table(techniques, c.techniques, [&](const GrMatDx9sTechnique& t) { w.Technique(t); });
    w.Set(size, w.Here() - 8);
    return {w.b.begin() + 8, w.b.end()};
}

// Unlike the chunk writer, this keeps the first 8 bytes, as the record's tag and size belong to
// it.
std::vector<uint8_t> GrMatWriteDx9sProgram(const GrMatDx9sProgram& program) {
    GrMatDx9sRecords w;
    w.Program(program);
    return w.b;
}
