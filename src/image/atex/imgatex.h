// ImgAtex: the engine's ATEX and ATTX textures: DXT blocks re-coded per mip level so
// transparent, uniform-alpha and solid-colour blocks cost a few bits, and ATTX's tile
// borders are not stored when they mirror the blocks inside (else kept as in ATEX).
// Probe, reader and writer; the files come from the archive and the file servers, so
// every size and chunk is checked and a bad file fails instead of reaching a fatal
// check. No state: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

constexpr uint32_t ImgAtexTagAtex = 0x58455441;  // "ATEX"
constexpr uint32_t ImgAtexTagAttx = 0x58545441;  // "ATTX"

// 1 for an ATEX or ATTX file of a block format with sane sizes and whole chunks;
// the level count is the chunks found, at most the whole chain. Outputs may be null.
uint32_t ImgAtexProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount);
// Decodes the first `levelCount` chunks into `image` (allocated for format and size).
// False when a chunk does not fit the data; the palette must be null.
bool ImgAtexRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                 ImgImage* image, ImgPalette* palette);
// The whole file from index 0 of `out`; 0 (array untouched) for a format that is not
// block-compressed, a side of 65536 or more, or no levels.
uint32_t ImgAtexWrite(const ImgImage* image, ImgFormat format, const ImgSize* size, uint32_t levelCount, uint32_t tag,
                      TArray<uint8_t>* out);
uint32_t ImgAtexWriteAtex(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                          uint32_t levelCount, TArray<uint8_t>* out);
uint32_t ImgAtexWriteAttx(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                          uint32_t levelCount, TArray<uint8_t>* out);

// The alpha that interpolated-alpha index k gives for end points a0, a1.
uint32_t ImgAtexInterpAlphaValue(uint32_t a0, uint32_t a1, uint32_t k);
