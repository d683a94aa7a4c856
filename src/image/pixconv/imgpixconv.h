// ImgPix: the converter routines of the 15 non-block formats behind 45 blitters
// with flags 0: each format copied into itself, widened into "ARGB 8888", narrowed
// from it, and three direct pairs. The engine's one definition of channel width
// changes (bit replication up, rounding down) and of grey: (14443 R + 46649 G +
// 4701 B) >> 16. Pure functions of their arguments: any threads, disjoint targets.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"
#include "image/pixconv/imgpixel.h"

class ImgBltRegistry;

// Adds the 45 blitters; the registry calls it once while it fills itself.
void ImgPixRegisterBlitters(ImgBltRegistry& registry);
