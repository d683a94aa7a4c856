// Costumes: 23 sets (four parts per profession column) and 59 heads (one item per
// profession column), each with the aura its wearer shows (44 for none), and the
// lookups from an item back to its set or head. The profession column is the
// wearer's profession minus 1. Immutable data; any thread. A bad index is fatal.
#pragma once
#include <cstdint>

constexpr uint32_t ConstCostumeSets = 23;   // numbered 1..23
constexpr uint32_t ConstCostumeHeads = 59;  // numbered 1..59
constexpr uint32_t ConstCostumeColumns = 10;
constexpr uint32_t ConstCostumeParts = 4;
constexpr uint32_t ConstCostumeAuraNone = 44;

// Layout (4 bytes): u32 item id.
struct CostumeItemRow {
    uint32_t item;
};
static_assert(sizeof(CostumeItemRow) == 4);

uint32_t ConstCostumeAura(uint32_t set);                                     // set 1..23
uint32_t ConstCostumeItem(uint32_t set, uint32_t part, uint32_t column);     // part 0..3, column 0..9
// The lowest set whose part 3 in the column holds the item, or 0.
uint32_t ConstCostumeFindSet(uint32_t item, uint32_t column);

uint32_t ConstCostumeHeadAura(uint32_t head);                                // head 1..59
uint32_t ConstCostumeHeadItem(uint32_t head, uint32_t column);
// The lowest head whose entry in the column holds the item, or 0.
uint32_t ConstCostumeFind(uint32_t item, uint32_t column);
