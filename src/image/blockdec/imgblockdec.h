// ImgBlockDec: the block decoders behind 18 blitters with flags 0: each of the eight
// block formats into "ARGB 8888" and ten direct pairs into 16- and 8-bit formats.
// Edge blocks write only their visible pixels. Pure functions of their arguments
// (any threads, disjoint targets); the blitters live for the whole process.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

class ImgBltRegistry;

// Adds the 18 blitters; the registry calls it once while it fills itself.
void ImgBlockDecRegisterBlitters(ImgBltRegistry& registry);

// The 16 "ARGB 8888" pixels of one block of a block format, as the level decoders
// give them ("DXTA" white with its alpha, "DXTN" red from the interpolated half).
void ImgBlockDecodePixels(ImgFormat format, ArgbColor pixels[16], const void* block);
