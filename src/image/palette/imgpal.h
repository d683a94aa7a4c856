// ImgPal: questions about a 256-entry ImgPalette: whether any entry is translucent,
// and the 64 K-entry lookup that maps every "RGB 565" colour to a near opaque entry
// (the converters into "P 8" read it). No shared state: safe on every thread; a
// lookup is owned by its caller and freed with ImgPalLookupFree.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// Byte i < 65536: the palette index for the "RGB 565" colour i. Byte 65536
// (ImgPalLookupTransparent): the index standing for a transparent pixel, the first
// entry of the smallest alpha.
constexpr uint32_t ImgPalLookupTransparent = 65536;
struct ImgPalLookup {
    uint8_t index[65537];
};
static_assert(sizeof(ImgPalLookup) == 65537);

// 1 when any entry's alpha is not 255, else 0.
uint32_t ImgPalHasAlpha(const ImgPalette* palette);

// Only entries of alpha >= 128 are candidates, searched through a coarse grid, so
// the match is near, not always nearest. A palette without any such entry maps
// every colour to the transparent index (the first entry of the smallest alpha).
ImgPalLookup* ImgPalLookupCreate(const ImgPalette* palette);
// A null lookup is a caller error (fatal).
void ImgPalLookupFree(ImgPalLookup* lookup);
