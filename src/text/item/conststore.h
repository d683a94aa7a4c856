// The in-game store's product catalogue: 100 rows filed in two groups (runs of
// equal group bytes in the catalogue's fixed order) and the edition a territory
// and language sell. Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstStoreRowCount = 100;

// Layout (44 bytes): u32 product id (= row), u8 group (0, 1), u8 sub-kind, u16 zero,
// u32 edition 0..6 (0 all editions), u32 text id, u32 text id, u32 value 0..3, u32 text
// id, u32 file id of the picture, u32 file id (0 none), u32 file id common to all rows,
// u32 file id.
struct StoreRow {
    uint32_t id;
    uint8_t group;
    uint8_t subkind;
    uint16_t zero;
    uint32_t edition;
    uint32_t text1;
    uint32_t text2;
    uint32_t value;
    uint32_t text3;
    uint32_t picture;
    uint32_t file2;
    uint32_t common;
    uint32_t file4;
};
static_assert(sizeof(StoreRow) == 44);

// Positions in the catalogue's group order, both inclusive.
struct StoreGroup {
    uint32_t first;
    uint32_t last;
};

const StoreRow* ConstGetStoreRow(uint32_t index);
uint32_t ConstStoreGroupCount();
StoreGroup ConstGetStoreGroup(uint32_t group);
// The row at a position of the group order 0..99.
const StoreRow* ConstGetStoreRowInOrder(uint32_t position);
uint32_t ConstStoreEdition(uint32_t territory, uint32_t language);
