// ImgDxt: the one codec for 4 x 4 blocks of the S3TC layouts (and the engine's own
// DXTA, DXTL and DXTN built from the same half-blocks): encodes 16 "ARGB 8888"
// pixels into a block by a deterministic end-point search, decodes a block, builds
// constant colour and alpha blocks, and samples one alpha of "DXT5" data. Pure
// functions over caller memory and the constant channel tables: any thread.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// How a block carries alpha; the first code of encoder and decoder.
enum DxtAlphaType : uint32_t {
    DxtAlphaOpaque = 0,        // colour block only, every texel opaque (encoder only)
    DxtAlphaOneBit = 1,        // colour block only, alpha below 128 is index 3
    DxtAlphaExplicit = 2,      // 4-bit alpha half, then colour half
    DxtAlphaInterpolated = 3,  // interpolated alpha half, then colour half
};

// What the colour means; the second code.
enum DxtMode : uint32_t {
    DxtModePlain = 0,
    DxtModePremultiplied = 1,  // colour premultiplied by the (quantised) alpha
    DxtModeBrightness = 2,     // alpha carries max(b, g, r); colour divided by it
    DxtModeAlphaOnly = 3,      // the alpha half alone
};

// The codes of one block format (DXT1 .. DXTL; DXTN is encoded as DXT5 after its
// channel exchange, see the block converters).
struct DxtCodes {
    DxtAlphaType alphaType;
    DxtMode mode;
};
DxtCodes ImgDxtCodes(ImgFormat format);

// Encodes one block at `block` (4-byte aligned not required) and sets *words to the
// 32-bit words written: 2 or 4 (2 in the alpha-only mode). `pixels` is working
// storage: alpha becomes its quantised value and modes 1 and 2 change the colour.
void ImgDxtEncodeBlock(void* block, uint32_t* words, ArgbColor pixels[16], DxtAlphaType alphaType,
                       DxtMode mode);
// Decodes one block (alpha types 1, 2, 3; another is fatal) into 16 pixels.
void ImgDxtDecodeBlock(ArgbColor pixels[16], const void* block, DxtAlphaType alphaType, DxtMode mode);

// The 8-byte alpha halves alone; the decoders replace only the alpha bytes.
void ImgDxtEncodeAlpha5(void* alphaBlock, const ArgbColor pixels[16]);
void ImgDxtDecodeAlpha5(ArgbColor pixels[16], const void* alphaBlock);
void ImgDxtEncodeAlpha3(void* alphaBlock, const ArgbColor pixels[16]);
void ImgDxtDecodeAlpha3(ArgbColor pixels[16], const void* alphaBlock);

// A colour half whose 16 texels decode to the nearest blend of 565 end points to
// `colour` (alpha ignored); three-colour mode only when allowed.
void ImgDxtSolidColor(uint32_t block[2], ArgbColor colour, bool allowThreeColour);
// An interpolated alpha half of one value (0..255; more is fatal).
void ImgDxtSolidAlpha(uint32_t block[2], uint32_t alpha);

// The alpha of the texel at uv (each 0..1) of one "DXT5" level; wrong arguments are fatal.
uint32_t ImgSampleAlpha(const void* data, ImgFormat format, const ImgSize* size, const float uv[2]);

// Whole-half tests on an alpha half (explicit or interpolated) that let converters
// skip the codec: every texel 255, or every texel 0, by the half's own encoding.
bool ImgDxtAlphaHalfOpaque(const void* alphaBlock, DxtAlphaType alphaType);
bool ImgDxtAlphaHalfTransparent(const void* alphaBlock, DxtAlphaType alphaType);

// The eight values of an interpolated half with end values a0, a1 (entry k for index k).
void ImgDxtAlphaTable(uint32_t a0, uint32_t a1, uint32_t table[8]);
// The four colours of a colour half with 565 end points c0, c1, each with alpha 255;
// three-colour mode (c0 <= c1) repeats the midpoint as entry 3.
void ImgDxtColorTable(uint32_t c0, uint32_t c1, ArgbColor table[4]);
