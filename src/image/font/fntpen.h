// FntPen: places glyphs along a line with profile-based kerning: the pen keeps the
// rightmost column reached in each of the cell's four vertical zones.
#pragma once
#include <cstdint>

#include "image/font/fnthash.h"

struct FntPen {
    uint32_t x;
    uint32_t edge[4];
};

void FntPenClear(FntPen* pen);
void FntPenReset(FntPen* pen, uint32_t x);
// A space (or a missing glyph) of `width`; returns its start.
uint32_t FntPenSpace(FntPen* pen, uint32_t width);
// The glyph's x; previousProfiled: the previous glyph had a profile, was a space or
// missing, or there was none.
uint32_t FntPenPlace(FntPen* pen, const FntProfile* profile, uint32_t spacing, bool previousProfiled);
// Moves past the placed glyph; returns its right edge.
uint32_t FntPenAdvance(FntPen* pen, const FntProfile* profile, uint32_t spacing);
