/*
 * Allocates, converts, scales, loads and saves images with their mip levels, on top of the image
 * library. An image is a table of level pointers, and one MemFree of that table releases it
 * together with the palette allocated along with it. Loading tries the probes of the format table,
 * decodes with the row that accepts the bytes and may expand palette indices to colors; saving
 * picks a row by file extension. Scaling and mip building work in ARGB 8888 and convert on the way
 * in and out. Failed loads and saves return 0, while broken preconditions assert.
 */
#include "graphics/image/grimage.h"

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileseam.h"
#include "base/file/pathparts.h"
#include "graphics/diag/grlog.h"
#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/dds/imgdds.h"
#include "image/palette/imgpal.h"
#include "image/rect/imgbltrect.h"
#include "image/scale/imgscale.h"

namespace {

bool IsPalettized(ImgFormat format) { return (ImgFmtFlags(format) & ImgFormatFlagPalettized) != 0; }

// A limit of 0 means the whole chain. For a size with 9 levels, limits of 0, 4 and 20 give 9, 4
// and 9.
uint32_t LevelsOf(const ImgSize* size, uint32_t maxLevels) {
    uint32_t count = ImgCalcMipCount(size);
    return maxLevels && maxLevels < count ? maxLevels : count;
}

// A conversion that took more than one pass had no direct blitter; caller names the operation.
void ReportPasses(uint32_t passes, const char16_t* caller, ImgFormat srcFormat, ImgFormat dstFormat, uint32_t flags) {
    // A null caller keeps the report quiet; GrImageScale and GrImageBuildMips convert that way,
    // through their ARGB 8888 copies.
    if (caller && passes > 1) GrLogNoDirectBlitter(__FILE__, __LINE__, caller, srcFormat, dstFormat, flags);
}

void CheckPalettes(const ImgPalette* dstPalette, ImgFormat dstFormat, const ImgPalette* srcPalette,
                   ImgFormat srcFormat) {
    ED_ASSERT_MSG(!IsPalettized(dstFormat) || dstPalette, "GrImageBlt: a \"P 8\" target needs its palette");
    ED_ASSERT_MSG(!IsPalettized(srcFormat) || srcPalette, "GrImageBlt: a \"P 8\" source needs its palette");
}

// caller names the operation in the report of a conversion without a direct blitter.
void Convert(void* const* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, const void* const* src,
             const ImgPalette* srcPalette, ImgFormat srcFormat, const ImgSize* size, uint32_t levels,
             uint32_t flags, const char16_t* caller = nullptr) {
    uint32_t passes = 0;
    ImgBltImage(dst, dstPalette, dstFormat, nullptr, src, srcPalette, srcFormat, nullptr, size, levels, flags,
                &passes);
    ReportPasses(passes, caller, srcFormat, dstFormat, flags);
}

// v & (v - 1) drops the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8. Zero is refused
// separately.
bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Finds the table row that can write the format a name asks for, or null. Rows without a write
// function, which can only be read, are passed over.
const GrImageFormatEntry* WriterFor(const char16_t* name) {
    const char16_t* ext = OsGetExtension(OsPathGetFileName(name));
    // A name without an extension is taken as the extension itself, so "dds" selects the same row
    // as "shot.dds".
    if (*ext == 0) ext = name;
    if (*ext == u'.') ++ext;
    uint32_t count = 0;
    const GrImageFormatEntry* rows = GrImageFormats(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (rows[i].write && StrCmpIN(rows[i].extension, ext, StrNoLimit) == 0) return &rows[i];
    return nullptr;
}

}  // namespace

ImgImage* GrImageAlloc(ImgFormat format, const ImgSize* size, uint32_t levelCount, ImgPalette** palette) {
    // Cleared up front, so the caller never reads a stale pointer if the allocation sets no
    // palette.
    if (palette) *palette = nullptr;
    return ImgMemAlloc(format, size, levelCount, palette);
}

void GrImageFree(ImgImage* image) {
    if (image) MemFree(image);
}

uint32_t GrImageMipCount(const ImgSize* size) { return ImgCalcMipCount(size); }

// Both images share one size and must each hold the levels converted: maxLevels of them, or the
// whole chain when it is 0 or larger than the chain.
void GrImageBlt(ImgImage* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, const ImgImage* src,
                const ImgPalette* srcPalette, ImgFormat srcFormat, const ImgSize* size, uint32_t maxLevels,
                uint32_t flags) {
    CheckPalettes(dstPalette, dstFormat, srcPalette, srcFormat);
    Convert(dst, dstPalette, dstFormat, src, srcPalette, srcFormat, size, LevelsOf(size, maxLevels), flags,
            u"GrImageBlt()");
}

// Copies a rectangle between images of different sizes, level by level. The point, rectangle and
// sizes are given for level 0.
void GrImageBlt(ImgImage* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, ImgPoint dstPoint,
                const ImgSize* dstSize, const ImgImage* src, const ImgPalette* srcPalette, ImgFormat srcFormat,
                const ImgRect* srcRect, const ImgSize* srcSize, uint32_t maxLevels, uint32_t flags) {
    CheckPalettes(dstPalette, dstFormat, srcPalette, srcFormat);
    ImgSize block;
    ImgFmtBlockSize(&block, dstFormat);
    // Block sizes less one serve as masks, and OR-ing the values tests them together. With blocks
    // 4 wide the mask is 3: x 8 and width 64 give 72 & 3 = 0 and pass, while x 6 gives 70 & 3 = 2
    // and asserts.
    const uint32_t bw = block.width - 1, bh = block.height - 1;
    ED_ASSERT_MSG(!(bw & (dstPoint.x | dstSize->width)) && !(bh & (dstPoint.y | dstSize->height)),
                  "GrImageBlt: the target point or size is not on the target's blocks");
    ED_ASSERT_MSG(!(bw & (srcRect->left | srcRect->right | srcSize->width)) &&
                      !(bh & (srcRect->top | srcRect->bottom | srcSize->height)),
                  "GrImageBlt: the source rectangle or size is not on the target's blocks");
    ED_ASSERT_MSG(PowerOfTwo(dstSize->width) && PowerOfTwo(dstSize->height) && PowerOfTwo(srcSize->width) &&
                      PowerOfTwo(srcSize->height),
                  "GrImageBlt: a size that is not a power of two");
    const uint32_t dstLevels = ImgCalcMipCount(dstSize), srcLevels = ImgCalcMipCount(srcSize);
    // The smaller image has the shorter chain and sets the limit: 9 levels against 7 copy at most
    // 7.
    uint32_t levels = dstLevels < srcLevels ? dstLevels : srcLevels;
    if (maxLevels && maxLevels < levels) levels = maxLevels;
    const ImgBltRectArgs args{dst,     dstPalette, dstFormat, dstPoint, *dstSize, nullptr, src,   srcPalette,
                              srcFormat, *srcRect, *srcSize, nullptr,  levels,   flags};
    uint32_t passes = 0;
    ImgBltRect(args, &passes);
    ReportPasses(passes, u"GrImageBlt()", srcFormat, dstFormat, flags);
}

// Replaces *image with a converted copy and frees the old one. A palette allocated along with the
// old image goes with it and must not be used afterwards.
void Depalettize(ImgImage** image, const ImgPalette* palette, ImgFormat target, const ImgSize* size,
                 uint32_t levelCount) {
    ED_ASSERT_MSG(image && *image && palette, "Depalettize: needs a \"P 8\" image and its palette");
    // Room for the whole chain is allocated, but only levelCount levels receive pixels.
    ImgImage* converted = ImgMemAlloc(target, size, 0, nullptr);
    Convert(converted, nullptr, target, *image, palette, ImgFormatP8, size, levelCount, 0, u"Depalettize()");
    MemFree(*image);
    *image = converted;
}

// Scales one surface, not a chain: src and dst are plain pixel pointers. ImgScale is handed ARGB
// 8888 on both sides, so a side in another format goes through a temporary image, and a side
// already in that format is used directly.
void GrImageScale(void* dst, const ImgPalette* dstPalette, ImgFormat dstFormat, const ImgSize* dstSize,
                  const void* src, const ImgPalette* srcPalette, ImgFormat srcFormat, const ImgSize* srcSize,
                  float filter) {
    ED_ASSERT_MSG(dstFormat < ImgFormatCount && srcFormat < ImgFormatCount, "GrImageScale: bad format");
    ED_ASSERT_MSG(dstSize->width && dstSize->height && srcSize->width && srcSize->height,
                  "GrImageScale: zero dimension");
    ImgImage* srcTemp = nullptr;
    const void* srcPixels = src;
    if (srcFormat != ImgFormatArgb8888) {
        srcTemp = ImgMemAlloc(ImgFormatArgb8888, srcSize, 1, nullptr);
        // Conversion takes a table of level pointers, so the single surface is wrapped in a table
        // of one level.
        const void* levels[] = {src, nullptr};
        Convert(srcTemp, nullptr, ImgFormatArgb8888, levels, srcPalette, srcFormat, srcSize, 1, 0);
        srcPixels = srcTemp[0];
    }
    ImgImage* dstTemp = dstFormat != ImgFormatArgb8888 ? ImgMemAlloc(ImgFormatArgb8888, dstSize, 1, nullptr) : nullptr;
    ImgScale(dstTemp ? dstTemp[0] : dst, dstSize, srcPixels, srcSize, filter);
    if (srcTemp) MemFree(srcTemp);
    if (dstTemp) {
        void* levels[] = {dst, nullptr};
        // The scaled pixels reach dst only here when its format is not ARGB 8888; a "P 8" target
        // is matched to dstPalette in this step.
        Convert(levels, dstPalette, dstFormat, dstTemp, nullptr, ImgFormatArgb8888, dstSize, 1, 0);
        MemFree(dstTemp);
    }
}

// Fills the levels from firstLevel up to, but not including, levelLimit. The levels below
// firstLevel must already hold pixels, and the image must have storage for the ones to be built. A
// levelLimit of 0 or past the chain means the whole chain.
void GrImageBuildMips(ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                      uint32_t firstLevel, uint32_t levelLimit, float filter) {
    ED_ASSERT_MSG(format < ImgFormatCount && firstLevel >= 1, "GrImageBuildMips: bad format or first level");
    uint32_t count = ImgCalcMipCount(size);
    if (levelLimit == 0 || levelLimit > count) levelLimit = count;
    if (firstLevel >= levelLimit) return;
    ImgImage* work = image;
    if (format != ImgFormatArgb8888) {
        work = ImgMemAlloc(ImgFormatArgb8888, size, levelLimit, nullptr);
        // Only the levels that already hold pixels are converted; the loop fills the rest of the
        // copy.
        Convert(work, nullptr, ImgFormatArgb8888, image, palette, format, size, firstLevel, 0);
    }
    // Each level is scaled from the one before it, so the order must go upward: with firstLevel 1
    // and levelLimit 4, level 1 comes from 0, 2 from 1 and 3 from 2.
    for (uint32_t n = firstLevel; n < levelLimit; ++n) {
        ImgSize from = ImgCalcLevelSize(size, n - 1), to = ImgCalcLevelSize(size, n);
        ImgScale(work[n], &to, work[n - 1], &from, filter);
    }
    if (work != image) {
        // Only the new levels are written back, so the given ones keep their exact pixels. The
        // conversion starts at firstLevel and needs that level's size: for 256x256 and firstLevel
        // 2 it is 64x64.
        ImgSize first = ImgCalcLevelSize(size, firstLevel);
        Convert(image + firstLevel, palette, format, work + firstLevel, nullptr, ImgFormatArgb8888, &first,
                levelLimit - firstLevel, 0);
        MemFree(work);
    }
}

// Judges the whole mip chain, since the loaders allocate all of it even when the file holds fewer
// levels. The byte count is asked for only once ImgMemFits has accepted the size.
bool GrImageDecodedFits(ImgFormat format, const ImgSize* size, bool withPalette) {
    return ImgMemFits(format, size, 0, withPalette) &&
           ImgMemBytes(format, size, 0, withPalette) <= GrImageMaxDecodedBytes;
}

// Each output may be null, and the work done depends on which are wanted. On success the caller
// owns *image and frees it with GrImageFree; a returned palette lives as long as that image.
uint32_t GrImageLoadMemory(uint32_t length, const void* bytes, ImgImage** image, ImgPalette** palette,
                           ImgFormat* format, ImgSize* size, uint32_t* mipCount) {
    ED_ASSERT_MSG(!palette || image, "GrImageLoadMemory: the palette comes only with the image");
    // All outputs are emptied first and filled only at the end, so a failure at any point leaves
    // them empty.
    if (image) *image = nullptr;
    if (palette) *palette = nullptr;
    if (format) *format = ImgFormatNone;
    if (size) *size = {0, 0};
    if (mipCount) *mipCount = 0;
    if (length == 0 || !bytes) return 0;

    uint32_t rowCount = 0;
    const GrImageFormatEntry* rows = GrImageFormats(&rowCount);
    const GrImageFormatEntry* row = nullptr;
    ImgFormat fileFormat = ImgFormatNone;
    ImgSize fileSize{};
    uint32_t levels = 0;
    // The first row whose probe accepts the bytes wins, so the table's order decides between
    // formats that both would.
    for (uint32_t i = 0; i < rowCount && !row; ++i)
        if (rows[i].probe && rows[i].probe(bytes, length, &fileFormat, &fileSize, &levels)) row = &rows[i];
    if (!row) return 0;

    bool palettized = IsPalettized(fileFormat);
    ImgImage* decoded = nullptr;
    ImgPalette* filePalette = nullptr;
    // A size or mip count alone needs no decoding. The format of a "P 8" file does when no image
    // is asked for, because the reported format depends on the palette's alpha.
    if (image || (format && palettized)) {
        // The size comes from the file, so it is checked before memory is allocated for it.
        if (!GrImageDecodedFits(fileFormat, &fileSize, palettized)) {
            LogPrintfA(2, "GrImageLoadMemory: a %ux%u image does not fit in memory", fileSize.width, fileSize.height);
            return 0;
        }
        // Storage covers the full chain, but the file fills only its own levels. Those past
        // *mipCount hold no pixels from the file and can be made with GrImageBuildMips.
        decoded = ImgMemAlloc(fileFormat, &fileSize, 0, palettized ? &filePalette : nullptr);
        if (!row->read(bytes, length, fileFormat, &fileSize, levels, decoded, filePalette)) {
            MemFree(decoded);
            return 0;
        }
    }
    ImgFormat reported = fileFormat;
    // A caller that takes no palette could not use the indices, so it gets colors: ARGB 8888 if
    // the palette has alpha, else RGB 888. With a palette output the image stays "P 8".
    if (palettized && !palette && decoded) {
        reported = ImgPalHasAlpha(filePalette) ? ImgFormatArgb8888 : ImgFormatRgb888;
        if (image) Depalettize(&decoded, filePalette, reported, &fileSize, levels);
    }
    if (image) {
        *image = decoded;
        // Null for a file without a palette.
        if (palette) *palette = filePalette;
    } else if (decoded) {
        // Decoded only to learn the format.
        MemFree(decoded);
    }
    if (format) *format = reported;
    if (size) *size = fileSize;
    if (mipCount) *mipCount = levels;
    return 1;
}

uint32_t GrImageLoadFile(const char16_t* name, ImgImage** image, ImgPalette** palette, ImgFormat* format,
                         ImgSize* size, uint32_t* mipCount) {
    uint32_t error = 0;
    Handle file = FileSeamOpen(name, FileSeamFlagsRead, &error);
    // Passing no bytes makes the memory loader empty the outputs and return 0, as for a file that
    // could not be read.
    if (!file) return GrImageLoadMemory(0, nullptr, image, palette, format, size, mipCount);
    uint32_t bytes = 0;
    const void* data = FileSeamReadAll(file, &bytes);
    uint32_t result = GrImageLoadMemory(data ? bytes : 0, data, image, palette, format, size, mipCount);
    // The buffer is given back through the file's handle, so this comes before the close.
    if (data) FileSeamFreeBuffer(file, data);
    HandleClose(file);
    return result;
}

// Accepts DDS cube maps only; a DDS file of another kind returns 0 with the outputs emptied. On
// success *cube holds the six faces, to be freed by the caller in one piece.
uint32_t GrImageLoadCubeMemory(uint32_t length, const void* bytes, ImgImage*** cube, ImgFormat* format,
                               ImgSize* size, uint32_t* mipCount) {
    if (cube) *cube = nullptr;
    if (format) *format = ImgFormatNone;
    if (size) *size = {0, 0};
    if (mipCount) *mipCount = 0;
    ImgFormat fileFormat = ImgFormatNone;
    ImgSize fileSize{};
    uint32_t levels = 0, kind = 0;
    if (!bytes || !ImgDdsProbe(bytes, length, &fileFormat, &fileSize, &levels, &kind) || kind != ImgDdsKindCube)
        return 0;
    // One face is checked by itself first, then all six against the same limit.
    if (!GrImageDecodedFits(fileFormat, &fileSize, false) ||
        6 * ImgMemBytes(fileFormat, &fileSize, 0, false) > GrImageMaxDecodedBytes) {
        LogPrintfA(2, "GrImageLoadCubeMemory: a %ux%u cube does not fit in memory", fileSize.width, fileSize.height);
        return 0;
    }
    ImgImage** faces = ImgMemAllocCube(fileFormat, &fileSize, 0);
    if (!ImgDdsReadLevels(bytes, length, fileFormat, &fileSize, levels, faces)) {
        MemFree(faces);
        return 0;
    }
    // Without a cube output the faces have still been decoded, so a result of 1 means that the
    // levels could be read, not just the header.
    if (cube)
        *cube = faces;
    else
        MemFree(faces);
    if (format) *format = fileFormat;
    if (size) *size = fileSize;
    if (mipCount) *mipCount = levels;
    return 1;
}

// The name only selects the writer; no file is touched. With no writer for it the function returns
// 0 and leaves out as it was; otherwise earlier contents are dropped.
uint32_t GrImageSaveMemory(TArray<uint8_t>* out, const char16_t* name, const ImgImage* image,
                           const ImgPalette* palette, ImgFormat format, const ImgSize* size, uint32_t maxLevels) {
    ED_ASSERT_MSG(out, "GrImageSaveMemory: no output array");
    ED_ASSERT_MSG(!IsPalettized(format) || palette, "GrImageSaveMemory: a \"P 8\" image needs its palette");
    const GrImageFormatEntry* row = WriterFor(name);
    if (!row) return 0;
    out->Truncate(0);
    // Encoded images are large, and a big step keeps the array from growing many times while the
    // writer appends.
    out->SetGrowStep(65536);
    return row->write(image, palette, format, size, LevelsOf(size, maxLevels), out);
}

uint32_t GrImageSaveFile(const char16_t* name, const ImgImage* image, const ImgPalette* palette,
                         ImgFormat format, const ImgSize* size, uint32_t maxLevels) {
    ED_ASSERT_MSG(!IsPalettized(format) || palette, "GrImageSaveFile: a \"P 8\" image needs its palette");
    TArray<uint8_t> bytes(256);
    // The image is encoded in full before the file is opened, so an unknown extension or a failed
    // encoding leaves an existing file untouched.
    if (!GrImageSaveMemory(&bytes, name, image, palette, format, size, maxLevels)) return 0;
    uint32_t error = 0;
    Handle file = FileSeamOpen(name, FileSeamFlagsWriteWait, &error);
    if (!file) {
        LogPrintfA(2, "GrImageSaveFile: cannot open the file for writing (error %u)", error);
        return 0;
    }
    const bool written = FileSeamWrite(file, bytes.Data(), bytes.Count());
    // Closed before the result is looked at, so a failed write does not leave the handle open.
    HandleClose(file);
    if (!written) {
        LogPrintfA(2, "GrImageSaveFile: the image of %u bytes did not reach the file", bytes.Count());
        return 0;
    }
    return 1;
}
