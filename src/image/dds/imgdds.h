// ImgDds: DirectDraw Surface files with whole mip chains: the probe (plain, volume
// and cube kinds), the readers that copy levels or cube faces out of the file, and
// the writer. Files are untrusted: the probe bounds every size and the readers
// re-check it and fail instead of asserting. No state: any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"

enum ImgDdsKind : uint32_t {
    ImgDdsKindPlain = 0,
    ImgDdsKindVolume = 1,  // read as a plain image of its first slice chain
    ImgDdsKindCube = 2,    // all six faces present
};

constexpr uint32_t ImgDdsHeaderBytes = 128;  // magic + the 124-byte header we write

// 1 when the data is a DDS file whose first level fits; format, size, the level
// count fitted to the data (every face's chain for a cube) and the kind. Any output
// may be null.
uint32_t ImgDdsProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size,
                     uint32_t* levelCount, uint32_t* kind);
// Copies `levelCount` levels into `image` (allocated for format and size). False
// when a level does not fit the data; the palette must be null.
bool ImgDdsRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size,
                uint32_t levelCount, ImgImage* image, ImgPalette* palette);
// Copies the six faces' chains into a cube image (ImgMemAllocCube).
bool ImgDdsReadLevels(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size,
                      uint32_t levelCount, ImgImage* const* cube);
// Writes the whole file from index 0 of `out`; 0 for palettized or unknown formats.
uint32_t ImgDdsWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format,
                     const ImgSize* size, uint32_t levelCount, TArray<uint8_t>* out);
