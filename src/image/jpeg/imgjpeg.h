// ImgJpeg: the write-only "jpg" and "raw" file entries. JPEG encodes one "XRGB 8888"
// level at quality 95 through libjpeg-turbo into memory; raw dumps level 0's bytes
// with no header. Neither keeps state between calls: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

constexpr int ImgJpegQuality = 95;

// Writes the JPEG file from index 0 of `out`; 0 for another format, more than one
// level, a 0 x 0 image or an encoder failure.
uint32_t ImgJpegWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                      uint32_t levelCount, TArray<uint8_t>* out);
// Level 0's width x height x bits / 8 bytes; 0 for palettized formats or more than one level.
uint32_t ImgRawWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out);
