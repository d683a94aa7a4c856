// Lists of the billing, credits and guild windows: countries and states (two-letter
// codes with name texts), the credits by category, and the tabard pictures
// (emblems, shapes, patterns). Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstCountryCount = 196;
constexpr uint32_t ConstStateCount = 61;
constexpr uint32_t ConstCreditCount = 209;

// Layout (20 bytes): u32 category, four text ids (100270 for an empty column).
struct CreditRow {
    uint32_t category;
    uint32_t text1;
    uint32_t text2;
    uint32_t text3;
    uint32_t text4;
};
static_assert(sizeof(CreditRow) == 20);

struct TabardShape {
    uint32_t file1;
    uint32_t file2;
};

// Null from 196 (countries) and 61 (states) on.
const char16_t* ConstGetCountryCode(uint32_t index);
const uint32_t* ConstGetCountryName(uint32_t index);
const char16_t* ConstGetStateCode(uint32_t index);
const uint32_t* ConstGetStateName(uint32_t index);

// The rows of a category in turn: start with *position 0; null after the last.
const CreditRow* ConstNextCredit(uint32_t category, uint32_t* position);

// Out-of-range indices give entry 0.
uint32_t ConstGetEmblemFileId(uint32_t index);
uint32_t ConstTabardEmblemCount();
TabardShape ConstGetTabardShape(uint32_t index);
uint32_t ConstTabardShapeCount();
uint32_t ConstGetTabardPattern(uint32_t index);
uint32_t ConstTabardPatternCount();
