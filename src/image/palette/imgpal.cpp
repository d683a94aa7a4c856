/*
 * Answers whether a palette has translucent entries and builds the table from 16-bit colours to
 * palette indices. To avoid comparing all 65536 colours with every entry, the usable entries are
 * first listed in a coarse grid of overlapping colour cells, and each colour then searches one
 * cell only. Every cell is given at least one entry, so the search always finds an index.
 */
#include "image/palette/imgpal.h"

#include <array>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "image/prec/imgprec.h"

namespace {

// Neighbouring cells overlap by half, so a colour near the edge of one cell is near the middle of
// another.
constexpr uint32_t kCells = 15;  // per axis; cell k covers 16k .. 16k + 31
constexpr uint32_t kCellCount = kCells * kCells * kCells;
constexpr uint32_t kMaxListed = 256 * 8;  // an entry lies in at most 2 cells per axis

struct Rgb {
    int32_t r, g, b;
};

Rgb RgbOf(ArgbColor c) {
    return {static_cast<int32_t>(c >> 16 & 0xFF), static_cast<int32_t>(c >> 8 & 0xFF),
            static_cast<int32_t>(c & 0xFF)};
}

// Squared distance; the largest, 3 * 255 * 255 = 195075, fits easily.
int32_t Distance(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

uint32_t CellIndex(uint32_t r, uint32_t g, uint32_t b) { return (r * kCells + g) * kCells + b; }

// The cells k whose range 16k .. 16k + 31 holds v.
void CellRange(int32_t v, uint32_t* first, uint32_t* last) {
    // For v 100 this gives cells 5 (80 .. 111) and 6 (96 .. 127); for 255 the upper bound is
    // clamped and only cell 14 remains.
    const int32_t lo = v >= 31 ? (v - 31 + 15) / 16 : 0;
    const int32_t hi = v / 16 < static_cast<int32_t>(kCells) ? v / 16 : kCells - 1;
    *first = static_cast<uint32_t>(lo);
    *last = static_cast<uint32_t>(hi);
}

// Picks the cell whose centre, 16k + 16, is closest: 100 goes to cell 5, centre 96. The colour
// then has at least 8 levels of the cell on either side, except where 0 or 255 cuts it off.
uint32_t HomeCell(uint32_t v) {
    const int32_t k = static_cast<int32_t>((v + 8) >> 4) - 1;
    return k < 0 ? 0 : (k > 14 ? 14 : static_cast<uint32_t>(k));
}

// The grid as lists of palette indices per cell: cell c holds list[start[c] .. start[c + 1]).
struct Grid {
    // Offsets reach at most 2048 + 3375 = 5423, so 16 bits are enough.
    std::array<uint16_t, kCellCount + 1> start{};
    // Room for all listed entries plus one filler for each cell that could be empty.
    std::array<uint8_t, kMaxListed + kCellCount> list{};
};

// Both passes of BuildGrid go through here, so the entries written to a cell match the number
// counted for it.
template <class Visit>
void ForEachCell(Rgb c, Visit visit) {
    uint32_t r0, r1, g0, g1, b0, b1;
    CellRange(c.r, &r0, &r1);
    CellRange(c.g, &g0, &g1);
    CellRange(c.b, &b0, &b1);
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t g = g0; g <= g1; ++g)
            for (uint32_t b = b0; b <= b1; ++b) visit(CellIndex(r, g, b));
}

// A counting sort: count the entries per cell, turn the counts into start offsets, then write the
// lists. At least one candidate is required, or the empty cells would have nothing to borrow.
void BuildGrid(const ImgPalette* palette, const uint8_t* candidates, uint32_t candidateCount, Grid& grid) {
    std::array<uint16_t, kCellCount> count{};
    for (uint32_t i = 0; i < candidateCount; ++i)
        ForEachCell(RgbOf(palette->entries[candidates[i]]), [&](uint32_t cell) { ++count[cell]; });
    // A cell no entry falls in gets the one entry nearest its centre (ties: the higher index).
    std::array<uint8_t, kCellCount> fill{};
    for (uint32_t r = 0; r < kCells; ++r)
        for (uint32_t g = 0; g < kCells; ++g)
            for (uint32_t b = 0; b < kCells; ++b) {
                const uint32_t cell = CellIndex(r, g, b);
                if (count[cell]) continue;
                const Rgb centre{static_cast<int32_t>(16 * r + 16), static_cast<int32_t>(16 * g + 16),
                                 static_cast<int32_t>(16 * b + 16)};
                int32_t best = INT32_MAX;
                for (uint32_t i = 0; i < candidateCount; ++i) {
                    const int32_t d = Distance(RgbOf(palette->entries[candidates[i]]), centre);
                    if (d <= best) {
                        best = d;
                        fill[cell] = candidates[i];
                    }
                }
                // Reserves one slot for the filler.
                count[cell] = 1;
            }
    uint32_t at = 0;
    for (uint32_t cell = 0; cell < kCellCount; ++cell) {
        grid.start[cell] = static_cast<uint16_t>(at);
        at += count[cell];
    }
    grid.start[kCellCount] = static_cast<uint16_t>(at);
    std::array<uint16_t, kCellCount> used{};
    for (uint32_t i = 0; i < candidateCount; ++i)
        ForEachCell(RgbOf(palette->entries[candidates[i]]),
                    [&](uint32_t cell) { grid.list[grid.start[cell] + used[cell]++] = candidates[i]; });
    // The second pass wrote nothing to these cells, so their reserved slot is still free.
    for (uint32_t cell = 0; cell < kCellCount; ++cell)
        if (used[cell] == 0) grid.list[grid.start[cell]] = fill[cell];
}

}  // namespace

uint32_t ImgPalHasAlpha(const ImgPalette* palette) {
    for (ArgbColor c : palette->entries)
        if ((c >> 24) != 255) return 1;
    return 0;
}

ImgPalLookup* ImgPalLookupCreate(const ImgPalette* palette) {
    auto* lookup = static_cast<ImgPalLookup*>(MEM_ALLOC(sizeof(ImgPalLookup), 0));

    uint32_t transparent = 0;
    // The strict comparison keeps the first entry among equal alphas.
    for (uint32_t i = 1; i < 256; ++i)
        if ((palette->entries[i] >> 24) < (palette->entries[transparent] >> 24)) transparent = i;
    lookup->index[ImgPalLookupTransparent] = static_cast<uint8_t>(transparent);

    uint8_t candidates[256];
    uint32_t candidateCount = 0;
    for (uint32_t i = 0; i < 256; ++i)
        if ((palette->entries[i] >> 24) >= 128) candidates[candidateCount++] = static_cast<uint8_t>(i);
    if (candidateCount == 0) {
        // Fills only the 65536 colour bytes; the transparent byte after them is already set.
        MemFill(lookup->index, transparent, ImgPalLookupTransparent);
        return lookup;
    }

    Grid grid;
    BuildGrid(palette, candidates, candidateCount, grid);
    for (uint32_t v = 0; v < 65536; ++v) {
        // Green and blue arrive with higher bits still above them, so the widening must use only
        // the low 6 or 5 bits.
        const Rgb c{static_cast<int32_t>(ImgWiden5(v >> 11)), static_cast<int32_t>(ImgWiden6(v >> 5)),
                    static_cast<int32_t>(ImgWiden5(v))};
        // Entries outside this one cell are not considered, even if one is closer than a borrowed
        // filler.
        const uint32_t cell = CellIndex(HomeCell(c.r), HomeCell(c.g), HomeCell(c.b));
        int32_t best = INT32_MAX;
        uint8_t choice = 0;
        for (uint32_t at = grid.start[cell]; at < grid.start[cell + 1]; ++at) {
            const uint8_t i = grid.list[at];
            const int32_t d = Distance(RgbOf(palette->entries[i]), c);
            // Equal distances go to the lower index, unlike the filler choice in BuildGrid.
            if (d < best || (d == best && i < choice)) {
                best = d;
                choice = i;
            }
        }
        lookup->index[v] = choice;
    }
    return lookup;
}

void ImgPalLookupFree(ImgPalLookup* lookup) {
    ED_ASSERT(lookup != nullptr);
    MemFree(lookup);
}
