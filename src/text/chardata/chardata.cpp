/*
 * Packs and unpacks the appearance word and works out rank costs, level experience and per-level
 * values. Packing and unpacking share one field table, so they stay inverse for values that fit
 * their field. The experience functions share XpForLevel64, and CharLevelFromXp checks its result
 * against it.
 */
#include "text/chardata/chardata.h"

#include <cmath>

#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

// Layout (12 bytes): u32 field number (= row), u32 shift, u32 width. Every value given.
struct FieldRow {
    uint32_t field;
    uint32_t shift;
    uint32_t width;
};
// From bit 0 upward the fields lie in the order 6, 5, 7, 1, 0, 3, 2, 4.
constexpr FieldRow kFields[CharDataFieldCount] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// Proves that each bit of the word belongs to exactly one field: a shared bit fails in the loop,
// an unused one in the final comparison.
constexpr bool FieldsFillTheWord() {
    uint32_t used = 0;
    for (const FieldRow& f : kFields) {
        const uint32_t mask = ((1u << f.width) - 1) << f.shift;
        if (used & mask) return false;
        used |= mask;
    }
    return used == 0xFFFFFFFF;
}
static_assert(FieldsFillTheWord());

constexpr uint32_t kRankCost[CharAttributeMaxRank + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};

constexpr uint32_t kLevelValues[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                     300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// Levels up to 21 grow quadratically, later ones by 15000 each.
constexpr uint32_t kLastQuadraticLevel = 21;
constexpr uint32_t kLastQuadraticXp = 182599;  // the last experience of level 21

// The two formulas meet at level 22, where both give 182600, so there is no gap or overlap. The
// 64-bit type keeps the product from wrapping for any 32-bit level.
uint64_t XpForLevel64(uint64_t level) {
    if (level <= kLastQuadraticLevel) return (300 * level + 1700) * level;
    return 15000 * level - 147400;
}

const FieldRow& Field(uint32_t field) {
    const FieldRow& row = CONST_ROW(kFields, field);
    ED_ASSERT(row.field == field);
    return row;
}

}  // namespace

// Bits beyond the field's width are dropped so they can't spill into a neighbour: 17 in the 4-bit
// field 3 is stored as 1.
uint32_t CharDataPack(uint32_t field, uint32_t value) {
    const FieldRow& f = Field(field);
    return (value & ((1u << f.width) - 1)) << f.shift;
}

uint32_t CharDataUnpack(uint32_t field, uint32_t word) {
    const FieldRow& f = Field(field);
    return (word >> f.shift) & ((1u << f.width) - 1);
}

uint32_t CharAttributeRankCost(uint32_t rank) { return CONST_ROW(kRankCost, rank); }

uint32_t CharAttributeNextRankCost(uint32_t rank) {
    ED_ASSERT(rank <= CharAttributeMaxRank);
    // Rank 12 is handled apart because rank + 1 would read past the table.
    return rank == CharAttributeMaxRank ? CharRankCostNone : kRankCost[rank + 1];
}

uint32_t CharXpForLevel(uint32_t level) {
    const uint64_t xp = XpForLevel64(level);
    return xp > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(xp);
}

uint32_t CharLevelFromXp(uint32_t xp) {
    // Wide arithmetic: experience comes from the server and may be any 32-bit value.
    if (xp > kLastQuadraticXp) return static_cast<uint32_t>((uint64_t{xp} + 147400) / 15000);
    // Solves 300 L^2 + 1700 L = xp for 600 L; 2890000 is 1700 squared.
    const double root = std::sqrt(1200.0 * xp + 2890000.0) - 1700.0;
    const uint32_t estimate = static_cast<uint32_t>(std::lround(root < 0 ? 0.0 : root));
    uint32_t level = estimate / 600;
    // Rounding can put the estimate one level off. For xp 182599 the root rounds to 13200, which
    // gives level 22; that starts at 182600, so the level drops to 21.
    if (xp < XpForLevel64(level)) {
        --level;
    } else if (xp >= XpForLevel64(level + 1)) {
        ++level;
    }
    ED_ASSERT(XpForLevel64(level) <= xp && xp < XpForLevel64(level + 1));
    return level;
}

// Either pointer may be null.
void CharLevelXpRange(uint32_t xp, uint32_t* start, uint32_t* end) {
    const uint32_t level = CharLevelFromXp(xp);
    if (start) *start = CharXpForLevel(level);
    if (end) *end = CharXpForLevel(level + 1);
}

uint32_t CharLevelValue(uint32_t level) {
    constexpr uint32_t last = sizeof(kLevelValues) / sizeof(kLevelValues[0]) - 1;
    return kLevelValues[level > last ? last : level];
}
