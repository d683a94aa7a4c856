// Item names and descriptions as encoded texts: the name (quantity, prefix, suffix,
// rarity colour), the singular name and up to three description lines, built from
// the base name, the item kind and flags and the server's modifier words. One
// builder per item client, used on one thread. Modifier words are outside data: a
// word naming an attribute, element, dye or skill that does not exist is refused
// with a level-2 log line and writes nothing.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct ItemNameBuilder {
    uint32_t requirementValue = 0;
    uint32_t requirementAttribute = 51;  // 51: none
    const char16_t* baseName = nullptr;
    uint32_t colorKind = 1;   // 0..8
    uint32_t profession = 14;  // 14: none
    uint32_t flags = 0;
    uint32_t itemFlags = 0;
    uint32_t partText = 100270;
    uint32_t kind = 46;
    uint32_t interpolation = 0;
    uint32_t element = 0;
    bool elementSeen = false;  // a modifier 8 set the element in this build
    uint32_t second = 0;
    uint32_t line = 2;  // 0..2
    TArray<char16_t> qualifier, prefix, current, lines[3], suffix, description;
    // Walk state: the part mark the previous word left, and the values modifier 579
    // keeps for a following 578.
    uint32_t mark = 0;
    uint32_t nextMark = 0;
    uint32_t lastId = 0;
    uint32_t storedQ = 0, storedV = 0;
    uint32_t refused = 0;
};

// Reserves the builder's texts (growth steps of 32 and 16 characters).
void ItemNameInit(ItemNameBuilder* builder);

// Build flags.
constexpr uint32_t ItemBuildColorName = 0x1;
constexpr uint32_t ItemBuildShowValue = 0x8;
constexpr uint32_t ItemBuildUseLine = 0x20;
constexpr uint32_t ItemBuildKindLine = 0x40;
constexpr uint32_t ItemBuildPlural = 0x80;
constexpr uint32_t ItemBuildNoParts = 0x100;
constexpr uint32_t ItemBuildMarkup2 = 0x200;
constexpr uint32_t ItemBuildQuantity = 0x400;

struct ItemNameInput {
    const char16_t* baseName;  // encoded text
    uint32_t quantity;
    uint32_t kind;  // 0..45, 46 none
    uint32_t interpolation;
    uint32_t buildFlags;
    uint32_t itemFlags;
    uint32_t pluralQuantity;
    uint32_t showValue;
    uint32_t modifierCount;
    const uint32_t* modifiers;
};

// Fills the requested outputs (a null output pointer is skipped). Returns the number
// of modifier words refused.
uint32_t ItemNameBuild(ItemNameBuilder* builder, const ItemNameInput& input, const char16_t** name,
                       const char16_t** singular, const char16_t** description);
