// ImgBlend: the 59 blitters that lay a source over a target by the source's alpha
// (flag 1, and with flag 2 or 4 the target keeps its alpha or its colour): one
// 16-level table blend for every format; block targets are decoded, blended and
// encoded again, skipping the codec for fully opaque or transparent source blocks.
// Pure functions of their arguments and the constant tables: any threads.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

class ImgBltRegistry;

// Adds the 59 blitters; the registry calls it once while it fills itself.
void ImgBlendRegisterBlitters(ImgBltRegistry& registry);

// The blend of source s over target d: each colour channel T[k][s] + T[15 - k][d]
// with k the 4-bit level of s's alpha; alpha the larger of the two, or d's with
// flag 2; with flag 4 d's colour and the larger alpha.
ArgbColor ImgBlendPixel(ArgbColor s, ArgbColor d, uint32_t flags);
