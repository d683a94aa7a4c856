// The attributes: 51 rows indexed by attribute id 0..50 (51 is none), each with its
// profession (1..10, or 11 for attributes of no profession), texts and primary flag,
// and the iteration over the attributes of one profession. Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstAttributeCount = 51;
constexpr uint32_t ConstAttributeNone = 51;
constexpr uint32_t ConstAttributeNoProfession = 11;

// Layout (20 bytes): five u32 words in this order.
struct AttributeRow {
    uint32_t profession;
    uint32_t id;  // equals the row
    uint32_t name;
    uint32_t description;
    uint32_t primary;
};
static_assert(sizeof(AttributeRow) == 20);

// Attribute 0..50.
uint32_t ConstGetAttributeProfession(uint32_t attribute);
uint32_t ConstGetAttributeName(uint32_t attribute);
uint32_t ConstGetAttributeDescription(uint32_t attribute);
uint32_t ConstGetAttributePrimary(uint32_t attribute);
// Start with *position = 0; each call returns the next attribute of the profession,
// or ConstAttributeNone when none is left.
uint32_t ConstNextAttributeOfProfession(uint32_t profession, uint32_t* position);
