// FntRange: reads a range's glyph data (streams of consecutive codes from `first`)
// into its glyph table. The checked form takes data from outside: every stream is
// decoded with bounds before any glyph is recorded, so a malformed file fails the
// range instead of reaching a fatal check. The asserting form is for the program's
// own data.
#pragma once
#include <cstdint>

#include "image/font/fntglyph.h"

// false (table left empty) when a stream is malformed, a code reaches `end` or the
// data does not end exactly at a stream's end.
bool FntRangeReadChecked(FntHash* table, FntData data, uint32_t first, uint32_t end, uint32_t rangeIndex);
// Returns the code after the last glyph; malformed data is fatal.
uint32_t FntRangeRead(FntHash* table, FntData data, uint32_t first, uint32_t rangeIndex);
