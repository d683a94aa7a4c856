// Item kinds (0..45; 46 none) with their equipment position, generic name and
// flags; what an upgrade may be applied to; the name-part and line-text tables of
// the item names; and the thousands/units amount text. Immutable data; any thread
// (encoded texts belong to the calling thread's text context).
#pragma once
#include <cstdint>

constexpr uint32_t ItemKindCount = 46;
constexpr uint32_t ItemKindNone = 46;
constexpr uint32_t ItemPositionNone = 9;
constexpr uint32_t ItemNamePartCount = 549;
constexpr uint32_t ItemLineTextCount = 354;

// Layout (16 bytes): u32 equipment position 0..8 (9 none), u32 generic name text id,
// u32 flags, u32 value.
struct ItemKindRow {
    uint32_t position;
    uint32_t name;
    uint32_t flags;
    uint32_t value;
};
static_assert(sizeof(ItemKindRow) == 16);

// Kind 46 and above: position 9 and bit 0.
uint32_t ItemKindPosition(uint32_t kind);
uint32_t ItemKindBit(uint32_t kind);
// Kind 0..45.
uint32_t ItemKindName(uint32_t kind);
const ItemKindRow* ItemKindGet(uint32_t kind);
// 1 when the code is the kind or selects a flag bit the kind has.
uint32_t ItemKindMatchesCode(uint32_t code, uint32_t kind);
bool ItemUpgradeFits(uint32_t upgradeFlags, uint32_t kind, uint32_t itemFlags, bool strict);

// Signed indices, upper bound checked.
uint32_t ConstGetItemNamePart(int32_t index);
uint32_t ConstGetItemLineText(int32_t index);

// 2498 {units} below 1000, 2499 {thousands} for whole thousands, else 2500 (short)
// or 2501 {thousands, units}.
const char16_t* ItemFormatAmount(uint32_t amount, bool shortForm);
