// The unlockable PvP items and upgrades: rows with their constant modifier lists
// (each followed by a 0xC0000000 word). Row 0 of both tables is empty. Immutable
// data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstPvpItemCount = 340;
constexpr uint32_t ConstPvpUpgradeCount = 390;
constexpr uint32_t ConstPvpUpgradeIdFirst = 10009;
constexpr uint32_t ConstPvpUpgradeIdLast = 90001;

// Layout (32 bytes + pointer): u32 file id, u32 name text id (100270 none), u32 item
// kind (0..45, 46 none), u32 sub-kind 0..33, u32 profession 1..11 (11 any), u32 value
// 0..3, u32 flags, u32 modifier count 0..6, the modifier words.
struct PvpItemRow {
    uint32_t file;
    uint32_t name;
    uint32_t kind;
    uint32_t subkind;
    uint32_t profession;
    uint32_t value;
    uint32_t flags;
    uint32_t modifierCount;
    const uint32_t* modifiers;
};

// Layout (36 bytes + pointer): u32 file id, u32 name text id, u32 item kind, u32 value
// 0..3, u32 flags, u32 value 0..2, u32 profession 1..11, u32 upgrade id (unique,
// 10009..90001), u32 modifier count 0..5, the modifier words.
struct PvpUpgradeRow {
    uint32_t file;
    uint32_t name;
    uint32_t kind;
    uint32_t value;
    uint32_t flags;
    uint32_t value2;
    uint32_t profession;
    uint32_t upgrade;
    uint32_t modifierCount;
    const uint32_t* modifiers;
};

const PvpItemRow* ConstGetPvpItem(uint32_t index);
const PvpUpgradeRow* ConstGetPvpUpgrade(uint32_t index);
