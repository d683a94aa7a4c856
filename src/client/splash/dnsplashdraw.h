// Drawing rules of the start-up splash pages that need no window: the creeping bar of
// the connecting page, the glint band and the DXT1 blocks of the built-in images.
// Pure functions; any thread.
#pragma once
#include <cstdint>

// The connecting page's bar value 0..4096 for t ms since the page began: fast at
// first, ever slower, full from 45,169 ms on.
uint32_t DnCreepValue(uint32_t t);

// Brightens, in a 24-bit bitmap (blue, green, red), the pixels of the rectangle whose
// channels all lie between low and high along the diagonal band x + y = v - 64.
// Colours are 0xRRGGBB: peak, low, high.
void DnDrawGlint(uint8_t* pixels, uint32_t stride, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t v, uint32_t peak, uint32_t low, uint32_t high);

// One DXT1 block (two little-endian RGB565 colours, 32 bits of 2-bit indices, texel 0
// in the low bits) into 16 texels of red, green, blue, alpha (alpha 0: transparent).
void DnDecodeDxt1Block(const uint8_t block[8], uint8_t texels[16][4]);
