// ImgBmp: Windows bitmap files, one level: the probe (8, 16, 24 and 32 bits,
// uncompressed, bit fields or 8-bit run-length; bottom-up and top-down), the reader
// and the writer behind the "bmp" (never compressed) and "rle" (run-length when
// shorter) extensions. Files are untrusted: the probe checks that the pixel data is
// there whatever the header's image size says, and run-length runs and deltas stay
// inside the image. No state: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

constexpr uint32_t ImgBmpHeaderBytes = 54;  // file header and the 40-byte info header we write

uint32_t ImgBmpProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount);
bool ImgBmpRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette);
// "XRGB 8888" and "RGB 565" with bit fields, "RGB 888", "RGB 555", "P 8"; one level.
// Run-length coding is used only for "P 8" and only when it makes the file smaller.
uint32_t ImgBmpWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, bool runLength, TArray<uint8_t>* out);
uint32_t ImgBmpWriteBmp(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                        uint32_t levelCount, TArray<uint8_t>* out);
uint32_t ImgBmpWriteRle(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                        uint32_t levelCount, TArray<uint8_t>* out);
