// GrImage: the door through which the rest of the program reaches images: allocation,
// whole-image conversion, depalettising, scaling and mip building, loading by content
// and saving by extension through one table of file formats (grimageformats.cpp).
// Callers' contract breaches are fatal; file data never is. No state between calls:
// any thread, callers serialise the images they pass.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/mem/imgmem.h"
#include "image/rect/imgbltrect.h"

// One row of the file-format table. Rows with a probe are tried in table order when
// loading; rows with a writer are found by their extension (ASCII case folded).
struct GrImageFormatEntry {
    const char16_t* extension;
    uint32_t (*probe)(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levels);
    bool (*read)(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levels,
                 ImgImage* image, ImgPalette* palette);
    uint32_t (*write)(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                      uint32_t levels, TArray<uint8_t>* out);
};
const GrImageFormatEntry* GrImageFormats(uint32_t* count);

// levelCount 0 = the whole chain; *palette is filled only for "P 8".
ImgImage* GrImageAlloc(ImgFormat format, const ImgSize* size, uint32_t levelCount, ImgPalette** palette);
void GrImageFree(ImgImage* image);
uint32_t GrImageMipCount(const ImgSize* size);

void GrImageBlt(ImgImage* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, const ImgImage* src,
                const ImgPalette* srcPalette, ImgFormat srcFormat, const ImgSize* size, uint32_t maxLevels,
                uint32_t flags);
// Converts the source rectangle into the target at a point, keeping the target's
// smaller levels consistent. Points, sizes and the rectangle lie on the target
// format's blocks and both sizes are powers of two (fatal otherwise).
void GrImageBlt(ImgImage* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, ImgPoint dstPoint,
                const ImgSize* dstSize, const ImgImage* src, const ImgPalette* srcPalette, ImgFormat srcFormat,
                const ImgRect* srcRect, const ImgSize* srcSize, uint32_t maxLevels, uint32_t flags);
// Replaces a "P 8" image by a new whole-chain image of `target` (the old block goes).
void Depalettize(ImgImage** image, const ImgPalette* palette, ImgFormat target, const ImgSize* size,
                 uint32_t levelCount);
void GrImageScale(void* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, const ImgSize* dstSize,
                  const void* src, const ImgPalette* srcPalette, ImgFormat srcFormat, const ImgSize* srcSize,
                  float filter);
void GrImageBuildMips(ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                      uint32_t firstLevel, uint32_t levelLimit, float filter);

// The most bytes an image decoded from a file may take with its whole level chain (a
// 4096 x 4096 "ARGB 8888" chain fits); larger claims are refused with a log line
// before anything is allocated, so a small hostile file never costs much.
constexpr uint64_t GrImageMaxDecodedBytes = 128ull << 20;
// Whether an image of this format and size (whole chain) stays within that cap.
bool GrImageDecodedFits(ImgFormat format, const ImgSize* size, bool withPalette);

// Every output is optional, but a palette needs the image. Unknown data: 0, format
// ImgFormatNone. A palettized file whose palette is not asked for comes back as
// "ARGB 8888" (palette with alpha) or "RGB 888".
uint32_t GrImageLoadMemory(uint32_t length, const void* bytes, ImgImage** image, ImgPalette** palette,
                           ImgFormat* format, ImgSize* size, uint32_t* mipCount);
uint32_t GrImageLoadFile(const char16_t* name, ImgImage** image, ImgPalette** palette, ImgFormat* format,
                         ImgSize* size, uint32_t* mipCount);
// DDS cube maps only; *cube is a face table from ImgMemAllocCube (free with GrImageFree).
uint32_t GrImageLoadCubeMemory(uint32_t length, const void* bytes, ImgImage*** cube, ImgFormat* format,
                               ImgSize* size, uint32_t* mipCount);

// The writer named by the extension of `name` (or by `name` itself when it has no
// dot). 0 for an unknown extension, a refusing writer or a file that cannot be opened.
uint32_t GrImageSaveFile(const char16_t* name, const ImgImage* image, const ImgPalette* palette,
                         ImgFormat format, const ImgSize* size, uint32_t maxLevels);
uint32_t GrImageSaveMemory(TArray<uint8_t>* out, const char16_t* name, const ImgImage* image,
                           const ImgPalette* palette, ImgFormat format, const ImgSize* size, uint32_t maxLevels);
