// Block work on compressed terrain textures without leaving the block formats:
// laying up to three 4-bit-alpha (DXT3) tile blocks over each other into one DXT1
// block, halving four DXT1 blocks into one for the next mip, and the encoder both
// use. Results are exact to the bit (the palettes, the blend and the encoder's key
// ordering are fixed), so a chunk texture never depends on a general encoder.
// Pure functions over caller memory; any thread.
#pragma once
#include <cstdint>

// A colour in 5:6:5 precision: blue 0..31, green 0..63, red 0..31.
struct TrnColor565 {
    uint8_t b, g, r;
    bool operator==(const TrnColor565&) const = default;
};

// The four palette entries of an 8-byte colour block (the four-colour form always).
void TrnBlockPalette(const uint8_t* colourBlock, TrnColor565 palette[4]);
// The 16 texels of a colour block, row by row (texel 4 x row + column).
void TrnBlockDecode(const uint8_t* colourBlock, TrnColor565 texels[16]);
// 16 texels (row by row) into an 8-byte DXT1 block with colour0 >= colour1.
void TrnBlockEncode(const TrnColor565 texels[16], uint8_t out[8]);

// Layer 0 is the base; layers 1 and 2 (16-byte DXT3 blocks) lie over it by their alpha.
void TrnBlockBlend(const uint8_t* layer0, const uint8_t* layer1, const uint8_t* layer2, uint8_t out[8]);
// The four DXT1 blocks at topLeft, topLeft + 1 and one row of `stride` blocks below,
// each averaged 2 x 2 into its quadrant of one block.
void TrnBlockHalve(const uint8_t* topLeft, uint32_t stride, uint8_t out[8]);
