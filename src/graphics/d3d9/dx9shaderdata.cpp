/*
 * Walks a chunk from its header down to its passes and stops with false at the first thing that
 * does not fit. Sampler blocks and programs are checked before techniques, because a pass may only
 * name blocks and programs that exist, and the program walk records which ones are pixel programs.
 * Past the 8-byte head, reads go through a View, which knows the limits of the chunk or of one
 * record and does its arithmetic in 64 bits.
 */
#include "graphics/d3d9/dx9shaderdata.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// Seven codes is also the limit that the generator and the shader cache assert.
constexpr uint32_t kMaxCodes = 7, kMaxSamplers = 7;

// Reads the letters in memory order, just as U32 reads the chunk, so the comparison does not
// depend on byte order.
uint32_t Tag(const char* text) {
    uint32_t v;
    memcpy(&v, text, 4);
    return v;
}

// A bounded view of [0, end) of the chunk or of one record inside it.
class View {
public:
    // Positions count from the chunk's start in a record's view as well; only the limits narrow.
    View(const uint8_t* base, int64_t begin, int64_t end) : base_(base), begin_(begin), end_(end) {}
    // Zero bytes at exactly end_ pass, so an empty array may sit at the very end.
    bool Has(int64_t at, int64_t bytes) const { return at >= begin_ && bytes >= 0 && at + bytes <= end_; }
    bool U32(int64_t at, uint32_t* out) const {
        if (!Has(at, 4)) return false;
        memcpy(out, base_ + at, 4);
        return true;
    }
    // The field at `at` holds an offset from its own address to `count` words.
    bool Array(int64_t at, uint32_t count, int64_t* target) const {
        uint32_t raw;
        // The offset is signed and counts from the field: 12 stored at position 20 leads to 32,
        // and a negative value leads backwards.
        if (!U32(at, &raw)) return false;
        *target = at + static_cast<int32_t>(raw);
        // In 32 bits a count of 0x40000001 would multiply out to 4 bytes and pass.
        return Has(*target, int64_t{count} * 4);
    }
    bool String(int64_t at) const {
        int64_t target;
        if (!Array(at, 0, &target)) return false;
        for (int64_t p = target; p < end_; ++p)
            if (base_[p] == 0) return true;
        return false;
    }
    // A record of `fixed` bytes with the tag, wholly inside: its own view.
    bool Record(int64_t at, uint32_t tag, int64_t fixed, View* record) const {
        uint32_t t, size;
        // The size leaves out the 8-byte head, so with a fixed part of 28 it must be at least 20.
        if (!U32(at, &t) || t != tag || !U32(at + 4, &size) || size + int64_t{8} < fixed) return false;
        if (!Has(at, size + int64_t{8})) return false;
        *record = View(base_, at, at + 8 + size);
        return true;
    }

private:
    const uint8_t* base_;
    int64_t begin_, end_;
};

// Every state the block sets has a default in the shadow (render states and samplers).
constexpr uint64_t kRenderWithDefault = (1ull << 8) | (1ull << 15) | (1ull << 19) | (1ull << 20) | (1ull << 22) |
                                        (1ull << 24) | (1ull << 25) | (1ull << 27) | (1ull << 34) | (1ull << 55) |
                                        (1ull << 56);
constexpr uint32_t kSamplerWithDefault = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) |
                                         (1u << 10);

// A block is a 64-bit mask in two words, low word first, then one value per set bit: two set bits
// mean exactly 4 words.
bool RenderBlock(const View& v, int64_t at, uint32_t words) {
    if (words < 2) return false;
    uint32_t lo, hi;
    if (!v.U32(at, &lo) || !v.U32(at + 4, &hi)) return false;
    const uint64_t mask = lo | (uint64_t{hi} << 32);
    return (mask & ~kRenderWithDefault) == 0 && static_cast<uint32_t>(std::popcount(mask)) + 2 == words;
}

bool SamplerBlock(const View& v, int64_t at, uint32_t words) {
    uint32_t mask;
    if (words < 1 || !v.U32(at, &mask)) return false;
    // The mask takes a single word here, so two set bits mean 3 words.
    return (mask & ~kSamplerWithDefault) == 0 && static_cast<uint32_t>(std::popcount(mask)) + 1 == words;
}

// Pixel programs start with a version token of 0xFFFF0000 or above.
bool Program(const View& chunk, int64_t at, bool* pixel) {
    View r(nullptr, 0, 0);
    if (!chunk.Record(at, Tag("SHAD"), 28, &r)) return false;
    uint32_t tokens, constants, version;
    int64_t code, regs, names;
    // Resolved in the record's view, not the chunk's, because the cache copies the record alone
    // and follows these offsets inside the copy.
    if (!r.U32(at + 8, &tokens) || tokens == 0 || !r.Array(at + 12, tokens, &code)) return false;
    if (!r.U32(code, &version)) return false;
    *pixel = version >= 0xFFFF0000u;
    if (!r.U32(at + 16, &constants)) return false;
    if (constants == 0) return true;
    if (!r.Array(at + 20, constants, &regs) || !r.Array(at + 24, constants, &names)) return false;
    for (uint32_t i = 0; i < constants; ++i) {
        uint32_t word;
        // The high half is the register count and may not be zero: 0x00010004 is one register at
        // 4.
        if (!r.U32(regs + 4 * i, &word) || (word >> 16) == 0) return false;
        if (!r.String(names + 4 * i)) return false;
    }
    return true;
}

bool Pass(const View& chunk, int64_t at, uint32_t samplerBlocks, const std::vector<bool>& pixelPrograms) {
    const uint32_t programs = static_cast<uint32_t>(pixelPrograms.size());
    View r(nullptr, 0, 0);
    if (!chunk.Record(at, Tag("PASS"), 52, &r)) return false;
    uint32_t words, samplers, pixel, codes;
    int64_t target;
    if (!r.U32(at + 8, &words)) return false;
    // Unlike a program, a pass may point outside its own record, so its arrays are resolved
    // against the whole chunk.
    if (words != 0 && (!chunk.Array(at + 12, words, &target) || !RenderBlock(chunk, target, words))) return false;
    if (!r.U32(at + 16, &samplers) || samplers > kMaxSamplers) return false;
    if (samplers != 0) {
        if (!chunk.Array(at + 20, samplers, &target)) return false;
        for (uint32_t i = 0; i < samplers; ++i) {
            uint32_t index;
            if (!chunk.U32(target + 4 * i, &index) || index >= samplerBlocks) return false;
        }
    }
    uint32_t vertex;
    if (!r.U32(at + 24, &pixel) || pixel >= programs || !pixelPrograms[pixel]) return false;
    // An index past the programs is let through, which covers -1 for a generated shader; one that
    // names a pixel program fails.
    if (!r.U32(at + 28, &vertex) || (vertex < programs && pixelPrograms[vertex])) return false;
    if (!r.U32(at + 32, &codes) || codes > kMaxCodes) return false;
    if (codes == 0) return true;
    // The order matters: both arrays must fit, but the loop below reads the one from at + 36,
    // whose position the second call leaves in target.
    if (!chunk.Array(at + 40, codes, &target) || !chunk.Array(at + 36, codes, &target)) return false;
    // The generator knows vector kinds up to 13.
    for (uint32_t i = 0; i < codes; ++i) {
        uint32_t code;
        // The value 0xFFFFFFFF is exempt as a whole, since its low four bits are 15 and would
        // fail.
        if (!chunk.U32(target + 4 * i, &code) || (code != 0xFFFFFFFFu && (code & 0xF) > 13)) return false;
    }
    return true;
}

bool Technique(const View& chunk, int64_t at, uint32_t samplerBlocks, const std::vector<bool>& programs) {
    View r(nullptr, 0, 0);
    uint32_t passes;
    int64_t table;
    if (!chunk.Record(at, Tag("TECH"), 28, &r) || !chunk.String(at + 8)) return false;
    if (!r.U32(at + 16, &passes) || !chunk.Array(at + 20, passes, &table)) return false;
    for (uint32_t i = 0; i < passes; ++i) {
        int64_t pass;
        // A count of 0 only resolves the offset; Pass then checks the extent through Record.
        if (!chunk.Array(table + 4 * i, 0, &pass) || !Pass(chunk, pass, samplerBlocks, programs)) return false;
    }
    return true;
}

}  // namespace

bool Dx9ShaderDataValid(const uint8_t* chunk, size_t available) {
    if (!chunk || available < 32) return false;
    uint32_t magic, size;
    memcpy(&magic, chunk, 4);
    memcpy(&size, chunk + 4, 4);
    // Added in 64 bits, since a size of 0xFFFFFFFF would otherwise wrap to 7 and pass.
    if (magic != Tag("DX9S") || size + uint64_t{8} > available) return false;
    // Bytes after the declared size are out of bounds even when more are available.
    const View v(chunk, 0, int64_t{size} + 8);
    uint32_t samplerBlocks, programs, techniques;
    int64_t table;
    if (!v.U32(8, &samplerBlocks) || !v.Array(12, samplerBlocks, &table)) return false;
    for (uint32_t i = 0; i < samplerBlocks; ++i) {
        int64_t record, words;
        uint32_t count;
        // The second word is the block's length and the third its offset, which is not looked at
        // when the length is 0.
        if (!v.Array(table + 4 * i, 3, &record) || !v.U32(record + 4, &count)) return false;
        if (count != 0 && (!v.Array(record + 8, count, &words) || !SamplerBlock(v, words, count))) return false;
    }
    if (!v.U32(16, &programs)) return false;
    std::vector<bool> pixel;
    // With no programs the vector stays empty and a pass fails on its pixel index, so only
    // techniques without passes can follow.
    if (programs != 0) {
        if (!v.Array(20, programs, &table)) return false;
        pixel.resize(programs);
        for (uint32_t i = 0; i < programs; ++i) {
            int64_t record;
            bool isPixel = false;
            if (!v.Array(table + 4 * i, 0, &record) || !Program(v, record, &isPixel)) return false;
            pixel[i] = isPixel;
        }
    }
    if (!v.U32(24, &techniques) || !v.Array(28, techniques, &table)) return false;
    for (uint32_t i = 0; i < techniques; ++i) {
        int64_t record;
        if (!v.Array(table + 4 * i, 0, &record) || !Technique(v, record, samplerBlocks, pixel)) return false;
    }
    return true;
}
