// ImgTga: Truevision TGA files, one level: the probe, the reader (raw and run-length
// data, either row order, colour maps to palettes) and the writer (bottom-up,
// run-length when shorter, with the TRUEVISION-XFILE footer). Files are untrusted:
// the reader re-probes and never reads past the pixel data (a short file leaves zero
// pixels). No state: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

constexpr uint32_t ImgTgaHeaderBytes = 18;
constexpr uint32_t ImgTgaFooterBytes = 26;

// 1 when the data is a TGA file we read; format, size and a level count of 1.
uint32_t ImgTgaProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount);
// Fills level 0 (and the palette of a colour-mapped file when given). False when the
// data is not the probed file.
bool ImgTgaRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette);
// Writes the whole file from index 0 of `out`; 0 for a format or level count TGA
// cannot hold ("ARGB 8888", "ARGB 1555", "RGB 888", "RGB 555", "L 8", "A 8", "P 8").
uint32_t ImgTgaWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out);
