// F5: a 64 x 64-cell Stripped terrain (2 x 2 chunks) whose heights are coded with
// both test code tables, with textures, cell bits, empty shadow masks and the
// optional shiny parameters; and the samples its heights must decode to.
#pragma once
#include <vector>

#include "game/host/mapops.h"
#include "map/terrain/trnwriter.h"

namespace trntest {

// Built once and returned by reference, so its address stays the same for the whole run. Chunk
// specs keep that address.
inline const Code& CodeA() {
    static const Code c = TenBitCode();
    return c;
}
inline const Code& CodeB() {
    static const Code c = ShortCode();
    return c;
}

// A repeatable generator: unsigned wrap-around is the modulus, so one seed gives the same sequence
// on every platform.
struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    // Both ends are included: Range(0, 255) has 256 outcomes. The low 8 bits are dropped because
    // they repeat with short periods in such a generator.
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>((Next() >> 8) % uint32_t(hi - lo + 1)); }
};

inline ChunkSpec MakeChunk(uint32_t seed, const Code* code) {
    ChunkSpec c;
    c.code = code;
    c.dcBase = -300 + static_cast<int32_t>(seed) * 7;
    Lcg r{seed * 7919u + 1};
    // Codes are told apart by address, so a copy of CodeB would be treated as the other table.
    const bool shortCode = code == &CodeB();
    for (auto& block : c.coef) {
        block[0] = c.dcBase + r.Range(0, 255);
        for (int i = 1; i < 16; ++i) {
            // pick is 0 to 255, so about one coefficient in 32 takes the wide range and the rest
            // stay small.
            const uint32_t pick = r.Next() >> 24;
            if (shortCode) {
                static const int32_t kShort[4] = {0, 1, -1, 2};
                block[i] = pick < 8 ? r.Range(-4000, 4191) : kShort[pick % 4];
            } else {
                block[i] = pick < 8 ? r.Range(-4000, 4191) : r.Range(-512, 510);
            }
        }
    }
    return c;
}

// One generator feeds first the indices, then the cell bits; reordering the draws changes the
// data.
inline TerrainSpec F5() {
    TerrainSpec t;
    t.chunks = {MakeChunk(1, &CodeA()), MakeChunk(2, &CodeB()), MakeChunk(3, &CodeB()), MakeChunk(4, &CodeA())};
    Lcg r{99};
    // A quarter of the cells get index 2; the others draw again for 0 or 1.
    for (uint32_t i = 0; i < 64 * 64; ++i) t.indices.push_back(static_cast<uint8_t>(r.Next() >> 30 == 3 ? 2 : (r.Next() >> 31)));
    t.order = {0, 1, 2};
    t.flags = {0x43, 0x02, 0x40};
    for (uint32_t i = 0; i < 64 * 64 / 4; ++i) t.cellBits.push_back(static_cast<uint8_t>(r.Next() >> 24));
    t.masks.assign(4, EmptyMaskCode());
    t.blocks.assign(4, std::vector<uint8_t>(128, 0));
    t.shiny = true;
    return t;
}

// F5's heights row-major (64 x 64).
inline std::vector<float> F5Heights() {
    const TerrainSpec t = F5();
    std::vector<float> rows(64 * 64);
    for (int k = 0; k < 4; ++k) {
        const std::vector<float> page = ChunkSamples(t.chunks[k]);
        // Page k = 1, row 2, column 5 goes from page[69] to rows[165].
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) rows[(32 * (k / 2) + r) * 64 + 32 * (k % 2) + c] = page[r * 32 + c];
    }
    return rows;
}

// Cells are 96 units and y runs negative: 64 x 32 cells give {0, -3072, 6144, 0}.
inline MapRect RectFor(uint32_t width, uint32_t height) {
    return {0, -96.0f * static_cast<float>(height), 96.0f * static_cast<float>(width), 0};
}

}  // namespace trntest
