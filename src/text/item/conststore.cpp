/*
 * Serves the store's catalogue by row index or by display position, and picks the edition for a
 * territory and language. kStoreOrder maps positions to rows, and a compile-time pass over it
 * yields each group as a range of positions. To list a group, take its range from
 * ConstGetStoreGroup and give each position to ConstGetStoreRowInOrder; a position is not a row
 * index.
 */
#include "text/item/conststore.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

#include "constgen/store.inc"

// The catalogue's order: rows by group byte, equal groups in the order the store
// has always shown them (given).
constexpr uint8_t kStoreOrder[ConstStoreRowCount] = {
    // group 0
    33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 43, 65, 64, 66, 36, 0, 48, 47, 46,
    45, 44, 67, 31, 32, 63, 34, 35,
    // group 1
    29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    61, 62, 22, 42, 20, 19, 50, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85,
    86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99};

constexpr bool OrderIsSortedPermutation() {
    bool seen[ConstStoreRowCount] = {};
    for (uint32_t i = 0; i < ConstStoreRowCount; ++i) {
        const uint8_t row = kStoreOrder[i];
        // The range test comes first because it guards the index into seen. A hundred entries in
        // range without a repeat must name every row.
        if (row >= ConstStoreRowCount || seen[row]) return false;
        seen[row] = true;
        if (i && kStoreRows[kStoreOrder[i - 1]].group > kStoreRows[row].group) return false;
    }
    return true;
}
static_assert(OrderIsSortedPermutation(), "the store order must list every row once, by group");

// The group is a byte and the order is sorted by it, so there can't be more than 256 runs.
constexpr uint32_t kMaxGroups = 256;
struct Groups {
    StoreGroup runs[kMaxGroups];
    uint32_t count;
};

// Consecutive runs of equal group bytes in the order.
constexpr Groups BuildGroups() {
    Groups g{};
    for (uint32_t i = 0; i < ConstStoreRowCount; ++i) {
        // Position 0 opens the first run without reading entry i - 1. The runs end up as {0, 35}
        // and {36, 99}.
        if (i == 0 || kStoreRows[kStoreOrder[i]].group != kStoreRows[kStoreOrder[i - 1]].group)
            g.runs[g.count++] = {i, i};
        g.runs[g.count - 1].last = i;
    }
    return g;
}
constexpr Groups kGroups = BuildGroups();
static_assert(kGroups.count == 2 && kGroups.runs[0].last == 35 && kGroups.runs[1].first == 36);

// Languages of territory 2 with an edition of their own.
constexpr uint32_t kLanguageFrench = 2, kLanguageGerman = 3, kLanguageItalian = 4, kLanguageSpanish = 5;

}  // namespace

const StoreRow* ConstGetStoreRow(uint32_t index) { return &CONST_ROW(kStoreRows, index); }

uint32_t ConstStoreGroupCount() { return kGroups.count; }

StoreGroup ConstGetStoreGroup(uint32_t group) {
    ED_ASSERT(group < kGroups.count);
    return kGroups.runs[group];
}

const StoreRow* ConstGetStoreRowInOrder(uint32_t position) {
    return &kStoreRows[CONST_ROW(kStoreOrder, position)];
}

uint32_t ConstStoreEdition(uint32_t territory, uint32_t language) {
    // Elsewhere the language is ignored. The editions don't follow the language numbers: 3 gives 5
    // but 4 gives 4, so a switch is needed.
    if (territory != 2) return 1;
    switch (language) {
        case kLanguageFrench: return 3;
        case kLanguageGerman: return 5;
        case kLanguageItalian: return 4;
        case kLanguageSpanish: return 6;
        default: return 2;
    }
}
