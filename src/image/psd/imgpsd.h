// ImgPsd: the flattened image of Photoshop PSD files, 8 bits per channel, one level:
// the probe, the reader (raw and PackBits planes; layers and resources skipped) and
// the writer (raw planes, empty sections). Files are untrusted: the probe walks the
// sections and the reader checks every plane and row against the data and the image.
// No state: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

uint32_t ImgPsdProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount);
// Whether the data after the sections can hold the size the header claims (whole
// planes, or packed rows at their shortest), so a loader may refuse before allocating.
bool ImgPsdDataCanHold(const void* bytes, uint32_t length);
// Fills level 0 (and the palette of an indexed file when given). False when the
// data is not the probed file or a plane does not fit it.
bool ImgPsdRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette);
// "ARGB 8888", "RGB 888", "L 8" or "P 8", one level; 0 for anything else.
uint32_t ImgPsdWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out);
