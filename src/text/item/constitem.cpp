/*
 * Answers lookups into constant tables of item categories, books, item rows, dyes and preview
 * equipment. The generated source rows name their sub-lists by first index and count; two
 * constexpr builders turn these into rows that point into the shared pools, so the finished tables
 * need no start-up call. The static_asserts tie the generated table sizes to the header's counts
 * before a lookup relies on them.
 */
#include "text/item/constitem.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"
#include "text/item/constitem_internal.h"

namespace {

#include "constgen/book.inc"
#include "constgen/bookentry.inc"
#include "constgen/dye.inc"
#include "constgen/itemtype.inc"
#include "constgen/preview.inc"
#include "constgen/recipe.inc"
#include "constgen/recipematerial.inc"

static_assert(std::size(kItemTypeRows) == ConstItemTypeCount && std::size(kBookSources) == ConstBookCount);
static_assert(std::size(kItemRowSources) == ConstItemRowCount);
static_assert(std::size(kDyeRecords) == ConstDyeCount * ConstDyeMaterialCount);
// Five sets of six pieces for eleven professions, 330 rows; the stride 66 in
// ConstGetPreviewEquipment is 6 * 11 and must change with these.
static_assert(std::size(kPreviewEquipment) == 5 * 6 * 11);

// The builders add first and count to a pool pointer, so a list running past its pool must stop
// the build here.
static_assert(ListsInPool(kBookSources, kBookEntries));
static_assert(ListsInPool(kItemRowSources, kItemMaterials));

template <size_t N>
struct Books {
    BookRow rows[N];
};
constexpr Books<ConstBookCount> BuildBooks() {
    Books<ConstBookCount> out{};
    for (uint32_t i = 0; i < ConstBookCount; ++i) {
        const BookSource& s = kBookSources[i];
        // A book with count 0 gets equal begin and end pointers, so a loop over its entries does
        // nothing.
        out.rows[i] = {s.id, s.kind, s.flag, s.text, s.value, kBookEntries + s.first, kBookEntries + s.first + s.count};
    }
    return out;
}
constexpr Books<ConstBookCount> kBooks = BuildBooks();

struct ItemRows {
    ItemRow rows[ConstItemRowCount];
};
constexpr ItemRows BuildItemRows() {
    ItemRows out{};
    for (uint32_t i = 0; i < ConstItemRowCount; ++i) {
        const ItemRowSource& s = kItemRowSources[i];
        out.rows[i] = {s.price, s.quantity, s.flags, s.count, kItemMaterials + s.first};
    }
    return out;
}
constexpr ItemRows kItemRows = BuildItemRows();

// Every value below is given.
constexpr uint32_t kDyeNames[ConstDyeCount] = {2156, 2157, 2158, 2159, 2160, 2161, 2162,
                                               2163, 2164, 2165, 2166, 53231, 53649, 92318};
constexpr uint32_t kPreviewDyes[ConstPreviewDyeCount] = {9, 2, 3, 4, 5, 6, 7, 8};

// Item-table indices compare signed against the upper bound only.
uint32_t SignedIndex(int32_t index, uint32_t count, const char* file, int line) {
    // The file and line come from the calling lookup, so the assert points there and not at this
    // helper.
    if (index >= static_cast<int32_t>(count)) EdAssert("", file, line);
    return static_cast<uint32_t>(index);
}

}  // namespace

const ItemTypeRow* ConstGetItemType(int32_t index) {
    return &kItemTypeRows[SignedIndex(index, ConstItemTypeCount, ED_FILE, __LINE__)];
}

uint32_t ConstItemTypeBagPosition(int32_t index) {
    const ItemTypeRow* row = ConstGetItemType(index);
    return (row->flags & 2) ? ItemTypeBagPositionFlagged : row->sort;
}

const BookRow* ConstGetBook(int32_t index) { return &kBooks.rows[SignedIndex(index, ConstBookCount, ED_FILE, __LINE__)]; }

const ItemRow* ConstGetItemRow(int32_t index) {
    return &kItemRows.rows[SignedIndex(index, ConstItemRowCount, ED_FILE, __LINE__)];
}

uint32_t ConstGetPreviewEquipment(uint32_t set, uint32_t profession, uint32_t piece, uint32_t* second) {
    ED_ASSERT(set >= 1 && set <= 5);
    ED_ASSERT(profession <= 10);
    ED_ASSERT(piece <= 5);
    // Rows run by set, then piece, then profession: set 2, piece 3, profession 4 is row 66 + 33 +
    // 4 = 103, and the largest arguments reach 264 + 55 + 10 = 329, the last row.
    const PreviewEquipment& row = CONST_ROW(kPreviewEquipment, (set - 1) * 66 + piece * 11 + profession);
    if (second) *second = row.second;
    return row.model;
}

uint32_t ConstGetDyeName(int32_t dye) { return kDyeNames[SignedIndex(dye, ConstDyeCount, ED_FILE, __LINE__)]; }

const ColorRecord* ConstGetDyeRecord(int32_t dye, int32_t material) {
    const uint32_t d = SignedIndex(dye, ConstDyeCount, ED_FILE, __LINE__);
    const uint32_t m = SignedIndex(material, ConstDyeMaterialCount, ED_FILE, __LINE__);
    // Each dye owns a run of 50 records, so dye 2, material 3 is record 103. The material needs
    // its own bound: 50 would land in the next dye's run.
    return &kDyeRecords[d * ConstDyeMaterialCount + m];
}

const uint32_t* ConstGetPreviewDye(uint32_t index) {
    return index < ConstPreviewDyeCount ? &kPreviewDyes[index] : nullptr;
}
