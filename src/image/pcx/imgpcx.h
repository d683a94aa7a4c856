// ImgPcx: ZSoft PCX images (8 bits per plane, one or three planes, run-length coded)
// and the DCX container that holds an image's mip levels as one PCX image each:
// probes, readers and writers. Files are untrusted: runs stop at the plane row's
// end, reading past the coded data yields zeros, and a DCX whose levels carry
// different palettes is read as "RGB 888" so each level keeps its own colours.
// No state: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

constexpr uint32_t ImgPcxHeaderBytes = 128;
constexpr uint32_t ImgPcxPaletteBytes = 769;  // the marker 12 and 256 red, green, blue triples
constexpr uint32_t ImgDcxMagic = 987654321;
constexpr uint32_t ImgDcxMaxLevels = 1024;

uint32_t ImgPcxProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount);
bool ImgPcxRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette);
// "RGB 888", "L 8" (grey ramp palette) or "P 8", one level; 0 for anything else.
uint32_t ImgPcxWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out);

uint32_t ImgPcxMipProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size,
                        uint32_t* levelCount);
bool ImgPcxMipRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size,
                   uint32_t levelCount, ImgImage* image, ImgPalette* palette);
// 1..1024 levels, each halved from the one before; 0 when a level is refused.
uint32_t ImgPcxMipWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                        uint32_t levelCount, TArray<uint8_t>* out);
