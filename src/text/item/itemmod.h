// The item modifier word the server sends (and the PvP rows hold): bits 20..29 the
// modifier id, bit 19 ends a group, bit 18 a word the name builder skips, bit 17 the
// sign of the 10-bit value v (bits 8..17), bits 0..7 the byte value q. Words of
// 0xC0000000 and above are not modifiers. Header-only; pure functions.
#pragma once
#include <cstdint>

constexpr uint32_t ItemModNotAModifier = 0xC0000000;  // also ends the PvP rows' lists
constexpr uint32_t ItemModGroupEnd = 1u << 19;
constexpr uint32_t ItemModSkip = 1u << 18;
constexpr uint32_t ItemModSign = 1u << 17;

constexpr uint32_t ItemModId(uint32_t word) { return (word >> 20) & 0x3FF; }
constexpr uint32_t ItemModValue(uint32_t word) { return (word >> 8) & 0x3FF; }   // v
constexpr uint32_t ItemModByte(uint32_t word) { return word & 0xFF; }            // q
constexpr uint32_t ItemModTop(uint32_t word) { return word >> 30; }              // bits 30..31
constexpr uint32_t ItemMod18(uint32_t word) { return word & 0x3FFFF; }           // a
// v read as a 10-bit two's-complement number.
constexpr int32_t ItemModSigned(uint32_t word) {
    return (word & ItemModSign) ? static_cast<int32_t>(ItemModValue(word)) - 1024
                                : static_cast<int32_t>(ItemModValue(word));
}
// The name-part number of modifiers 7 and 595: bits 1..16.
constexpr uint32_t ItemModPart(uint32_t word) { return (word >> 1) & 0xFFFF; }

constexpr uint32_t ItemModAttributeLast = 50;
constexpr uint32_t ItemModElementLast = 11;
constexpr uint32_t ItemModDyeLast = 13;

// Whether a word names only values its modifier allows (attributes, elements, dyes).
// Words from the server that fail are refused by the name builder with a log line;
// the program's own lists are checked at compile time.
constexpr bool ItemModIsSound(uint32_t word) {
    if (word >= ItemModNotAModifier) return true;
    switch (ItemModId(word)) {
        case 1:
        case 14: return ItemModValue(word) <= ItemModAttributeLast;
        case 8: return ItemModValue(word) <= ItemModElementLast;
        case 589: return ItemModValue(word) <= ItemModDyeLast;
        default: return true;
    }
}
