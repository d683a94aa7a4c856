// How an item's colour value becomes a tint: a packed 16-bit colour, or (with item
// flag 0x20000000) up to four dye numbers mixed for the item's material. The
// colour value comes from the server: values that name no dye or too many are
// refused with a log line, never a fatal check. Immutable data; any thread.
#pragma once
#include <cstdint>

#include "text/color/constcolor.h"

constexpr uint32_t ItemFlagDyed = 0x20000000;
constexpr uint32_t ItemColorUndyedPacked = 57400;  // 0xE038

// Writes the tint and returns true; a refused dye value writes the identity tint,
// logs at level 2 and returns false.
bool ConstItemColorResolve(uint32_t colorValue, uint32_t itemFlags, uint32_t material, TintRecord* out);
bool ConstItemColorIsDefault(uint32_t colorValue, uint32_t itemFlags);
