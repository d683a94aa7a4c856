// FntColor: colour ramps (17 rows x 256 coverage values, already in the target pixel
// format) keyed by format, colour and thresholds, built once and cached until idle
// for 6000 frames. Game thread only (the cache has no lock).
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

using FntRamp = uint32_t[17][256];
// Turns an ARGB 8888 value into the target format.
using FntPixelConverter = uint32_t (*)(ImgFormat target, uint32_t argb);

void FntColorSetConverter(FntPixelConverter converter);
// Row 0: the glyph alone; row r: over a black shadow of coverage 16 (r - 1). The
// table stays valid until the next FntColorExpire.
const FntRamp* FntColorTableGet(ImgFormat target, ArgbColor colour, uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3);
// force: frees every ramp; else ages them and frees those idle for over 6000 frames.
void FntColorExpire(bool force);
// Ramps in the cache.
uint32_t FntColorCount();
// Builds one ramp (no cache).
void FntColorTableBuild(FntRamp* out, FntPixelConverter converter, ImgFormat target, ArgbColor colour,
                        const uint8_t t[4]);
