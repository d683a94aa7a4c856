// Skin and hair colours: per chapter (0..3) and profession (0..10) a range of
// colour records in one of two variants, plus a 32-bit companion value per record.
// The counts equal the appearance counts of the skin and hair fields. Immutable
// data; any thread.
#pragma once
#include <cstdint>

#include "text/color/constcolor.h"

constexpr uint32_t ConstSkinColorCount = 161;
constexpr uint32_t ConstHairColorCount = 243;

// Layout (15 bytes): colour record of variant 0, of variant 1 (5 bytes each), u32
// companion value (with padding: 16 bytes). The source list's row; the accessors
// hand out the records split by variant.
struct ColorRangeSource {
    uint8_t offset, scale, hue, saturation, lightness;
    uint8_t offset2, scale2, hue2, saturation2, lightness2;
    uint32_t value;
};
static_assert(sizeof(ColorRangeSource) == 16);

// The first record of the range (variant 1 when flag is non-zero) and its count;
// a count of 0 gives the first record of the next range.
const ColorRecord* ConstSkinColors(uint32_t chapter, uint32_t flag, uint32_t profession, uint32_t* count);
const ColorRecord* ConstHairColors(uint32_t chapter, uint32_t flag, uint32_t profession, uint32_t* count);
uint32_t ConstSkinColorValue(uint32_t index);
uint32_t ConstHairColorValue(uint32_t index);
// Position of a range's first record in its table (for tools and tests).
uint32_t ConstSkinColorFirst(uint32_t chapter, uint32_t profession);
uint32_t ConstHairColorFirst(uint32_t chapter, uint32_t profession);
