// Items the program knows without asking the server: inventory categories, books,
// crafting recipes, the character preview's default equipment and the dyes.
// Immutable data; any thread. Item-table indices are signed: only the upper bound
// is checked, callers pass no negatives.
#pragma once
#include <cstdint>

#include "text/color/constcolor.h"

constexpr uint32_t ConstItemTypeCount = 41;
constexpr uint32_t ConstBookCount = 33;
constexpr uint32_t ConstItemRowCount = 1513;
constexpr uint32_t ConstDyeCount = 14;
constexpr uint32_t ConstDyeMaterialCount = 50;
constexpr uint32_t ConstPreviewDyeCount = 8;

// Layout (12 bytes): u32 name text id, u32 flags (bits 0 and 1), u32 sort position.
struct ItemTypeRow {
    uint32_t name;
    uint32_t flags;
    uint32_t sort;
};
static_assert(sizeof(ItemTypeRow) == 12);
// The bag window files a category with flag bit 1 under this position.
constexpr uint32_t ItemTypeBagPositionFlagged = 41;

// Layout (16 bytes): u32 id, u32 position, u32 kind, u32 file or text id.
struct BookEntry {
    uint32_t id;
    uint32_t position;
    uint32_t kind;
    uint32_t ref;
};
static_assert(sizeof(BookEntry) == 16);

// Layout (20 bytes + two pointers): u32 book id, u32 kind 0..4, u32 flag, u32 text id
// (100270 for none), u32 value, first entry, one past the last entry.
struct BookRow {
    uint32_t id;
    uint32_t kind;
    uint32_t flag;
    uint32_t text;
    uint32_t value;
    const BookEntry* begin;
    const BookEntry* end;
};

// Layout (16 bytes): u32 material id, u32 amount, f32, f32.
struct ItemMaterial {
    uint32_t material;
    uint32_t amount;
    float a;
    float b;
};
static_assert(sizeof(ItemMaterial) == 16);

// Layout (16 bytes + pointer): f32 price, u32 quantity, u32 flags, u32 material
// count, the material entries.
struct ItemRow {
    float price;
    uint32_t quantity;
    uint32_t flags;
    uint32_t materialCount;
    const ItemMaterial* materials;
};

const ItemTypeRow* ConstGetItemType(int32_t index);
// The position the bag window files a category under.
uint32_t ConstItemTypeBagPosition(int32_t index);
const BookRow* ConstGetBook(int32_t index);
const ItemRow* ConstGetItemRow(int32_t index);
// Set 1..5, profession 0..10, piece 0..5: the item model id and, through second,
// the companion value.
uint32_t ConstGetPreviewEquipment(uint32_t set, uint32_t profession, uint32_t piece, uint32_t* second);

uint32_t ConstGetDyeName(int32_t dye);
const ColorRecord* ConstGetDyeRecord(int32_t dye, int32_t material);
// Dye number 0..7 of the preview's list; null from 8 on.
const uint32_t* ConstGetPreviewDye(uint32_t index);
