/*
 * Reads and writes the headers and tightly packed levels of DDS files, copying pixel bytes without
 * converting them. The probe derives a format from either the four-cc or the channel masks, then
 * lowers the level count until the chain fits the data. The readers find the data again from the
 * header size but take format, size and level count from the caller, so those belong to a
 * successful probe of the same bytes. In a cube, the distance between faces follows the announced
 * level count, not the fitted one.
 */
#include "image/dds/imgdds.h"

#include <cstring>

#include "base/diag/log.h"
#include "image/bytes/imgbytes.h"
#include "image/calc/imgcalc.h"

// File layout (little-endian):
//   0 "DDS "          4 header size       8 flags         12 height     16 width
//  20 pitch/linear   24 depth            28 mip count    32 reserved[11]
//  76 pf size (32)   80 pf flags         84 four-cc      88 bits/pixel
//  92 red mask       96 green mask      100 blue mask   104 alpha mask
// 108 caps          112 caps2           116 caps3, caps4, reserved
// Levels follow at 4 + header size; a cube repeats the chain per face.
namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8,
                   kFlagPixelFormat = 0x1000, kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlphaOnly = 0x2, kPfFourCc = 0x4, kPfRgb = 0x40,
                   kPfLuminance = 0x20000, kPfBump = 0x80000;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;
// The standard code for 32-bit float red data: the pixel masks cannot describe it.
constexpr uint32_t kFourCcR32F = 114;
constexpr uint32_t kFaces = 6;

// Codes are read little-endian, so the last letter is the top byte: ImgFormatDxt3 lies two after
// ImgFormatDxt1, which puts '3' above the bytes of "DXT". The loop needs the five numbered formats
// to have consecutive values.
uint32_t FourCcFormat(uint32_t code) {
    if (code == kFourCcR32F) return ImgFormatR32F;
    for (ImgFormat f = ImgFormatDxt1; f <= ImgFormatDxt5; ++f)
        if (code == (0x00545844u | uint32_t('1' + (f - ImgFormatDxt1)) << 24)) return f;
    if (code == 0x41545844) return ImgFormatDxtA;  // "DXTA"
    if (code == 0x4C545844) return ImgFormatDxtL;  // "DXTL"
    if (code == 0x4E545844) return ImgFormatDxtN;  // "DXTN"
    return ImgFormatNone;
}

// The inverse of FourCcFormat, meant for block formats and R32F only: the default case computes a
// digit from the enum value without checking it. ImgDdsWrite calls it under exactly that
// condition.
uint32_t FormatFourCc(ImgFormat format) {
    switch (format) {
    case ImgFormatDxtA: return 0x41545844;
    case ImgFormatDxtL: return 0x4C545844;
    case ImgFormatDxtN: return 0x4E545844;
    case ImgFormatR32F: return kFourCcR32F;
    default: return 0x00545844u | uint32_t('1' + (format - ImgFormatDxt1)) << 24;
    }
}

ImgFormat MaskFormat(const uint8_t* h) {
    uint32_t pfFlags = ImgRdLe32(h + 80), bpp = ImgRdLe32(h + 88);
    ImgChannelMasks masks{};
    // ImgFmtFromMasks is told about luminance but not about the bump flag, so this layout has to
    // be matched here, before the general lookup.
    if (pfFlags & kPfBump) {
        if (bpp != 16 || ImgRdLe32(h + 92) != 0xFF || ImgRdLe32(h + 96) != 0xFF00) return ImgFormatNone;
        return ImgFormatVu88;
    }
    bool luminance = (pfFlags & kPfLuminance) != 0;
    // Luminance uses the red mask alone, and green and blue stay 0 whatever the header holds.
    // Alpha-only data without luminance drops red as well, so leftover masks cannot disturb the
    // match.
    if ((pfFlags & kPfAlphaOnly) || luminance) {
        masks.red = (pfFlags & kPfAlphaOnly) && !luminance ? 0 : ImgRdLe32(h + 92);
    } else {
        masks.red = ImgRdLe32(h + 92);
        masks.green = ImgRdLe32(h + 96);
        masks.blue = ImgRdLe32(h + 100);
    }
    // The alpha mask counts only when a flag declares it; a filled mask without the flag is
    // matched as a format without alpha.
    masks.alpha = (pfFlags & (kPfAlphaPixels | kPfAlphaOnly)) ? ImgRdLe32(h + 104) : 0;
    ImgFormat format = ImgFmtFromMasks(&masks, luminance);
    // 24-bit files share their masks with "XRGB 8888"; their pixels are three bytes.
    if (format == ImgFormatXrgb8888 && bpp == 24) format = ImgFormatRgb888;
    // The masks do not settle the pixel size, yet the readers copy by the format's own bits per
    // pixel. A disagreement would misplace every row and level after the first pixels.
    if (format < ImgFormatCount && bpp != ImgFmtBitsPerPixel(format)) {
        LogPrintfA(2, "ImgDdsProbe: %u bits per pixel do not match the channel masks", bpp);
        return ImgFormatNone;
    }
    return format;
}

// Zero levels give zero bytes, which lets ImgDdsWrite size a header-only file with the same
// expression.
uint64_t ChainBytes(ImgFormat format, const ImgSize* size, uint32_t levels) {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < levels; ++i) bytes += ImgCalcLevelBytes(format, size, i);
    return bytes;
}

// Moves the caller's cursor past each level copied. After a failure the earlier levels have
// already been written to the image.
bool CopyChain(const uint8_t*& cursor, const uint8_t* end, ImgFormat format, const ImgSize* size,
               uint32_t levelCount, ImgImage* image) {
    for (uint32_t i = 0; i < levelCount; ++i) {
        uint64_t bytes = ImgCalcLevelBytes(format, size, i);
        // Compares against the bytes left instead of forming cursor + bytes, which could point
        // beyond the buffer. This needs cursor <= end, which LevelData guarantees at the start.
        if (bytes > uint64_t(end - cursor) || !image[i]) {
            LogPrintfA(2, "ImgDdsRead: level %u runs past the data", i);
            return false;
        }
        std::memcpy(image[i], cursor, size_t(bytes));
        cursor += bytes;
    }
    return true;
}

// The levels the header announces, within the size's whole chain: the stride between
// a cube's faces, whatever part of the last face the data holds.
uint32_t AnnouncedLevels(const uint8_t* h, const ImgSize* size) {
    // Without the flag the field at 28 is ignored and there is one level. The clamp below bounds
    // the loops over levels: a 4 x 4 image announcing 10 levels gets 3.
    uint32_t levels = (ImgRdLe32(h + 8) & kFlagMipCount) ? ImgRdLe32(h + 28) : 1;
    const uint32_t chain = ImgCalcMipCount(size);
    return levels > chain ? chain : levels;
}

// The data start of a probed file, or null when the header does not fit.
const uint8_t* LevelData(const void* bytes, uint32_t length) {
    if (!bytes || length < ImgDdsHeaderBytes) return nullptr;
    // Added in 64 bits, because a header size close to the 32-bit limit would otherwise wrap to a
    // small offset and pass the test.
    uint64_t start = 4 + uint64_t(ImgRdLe32(static_cast<const uint8_t*>(bytes) + 4));
    return start <= length ? static_cast<const uint8_t*>(bytes) + start : nullptr;
}

}  // namespace

uint32_t ImgDdsProbe(const void* bytes, uint32_t length, ImgFormat* formatOut, ImgSize* sizeOut,
                     uint32_t* levelCountOut, uint32_t* kindOut) {
    if (!bytes || length < ImgDdsHeaderBytes) return 0;
    const auto* h = static_cast<const uint8_t*>(bytes);
    uint32_t headerSize = ImgRdLe32(h + 4), flags = ImgRdLe32(h + 8);
    uint32_t pfFlags = ImgRdLe32(h + 80), fourCc = ImgRdLe32(h + 84);
    // The level data starts 4 + headerSize bytes in, so a size of 120 puts it at byte 124, and
    // larger headers just move it further. The fields read here end before byte 116 in either
    // case.
    if (ImgRdLe32(h) != kMagic || (headerSize != 120 && headerSize < 124)) return 0;
    constexpr uint32_t kRequired = kFlagHeight | kFlagWidth | kFlagPixelFormat;
    if ((flags & kRequired) != kRequired) return 0;
    if ((flags & kFlagMipCount) && ImgRdLe32(h + 28) == 0) return 0;
    // The flag and the code must agree, so further down a non-zero code alone is enough to choose
    // between the four-cc and the masks.
    if (ImgRdLe32(h + 76) != 32 || ((pfFlags & kPfFourCc) != 0) != (fourCc != 0)) return 0;

    uint32_t caps2 = ImgRdLe32(h + 112), kind = ImgDdsKindPlain;
    // The cube bit is tested first, so a file with both bits is a cube. One that lacks any of the
    // six face bits is refused, since the readers expect six chains.
    if (caps2 & kCaps2Cube) {
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return 0;
        kind = ImgDdsKindCube;
    } else if (caps2 & kCaps2Volume) {
        kind = ImgDdsKindVolume;
    }
    ImgFormat format = fourCc ? FourCcFormat(fourCc) : MaskFormat(h);
    if (format >= ImgFormatCount || format == ImgFormatP8) return 0;

    ImgSize size{ImgRdLe32(h + 16), ImgRdLe32(h + 12)};
    // Zero sides must be refused before AnnouncedLevels, because ImgCalcMipCount asserts on them.
    if (size.width == 0 || size.height == 0 || size.width > ImgMaxSide || size.height > ImgMaxSide) return 0;
    const uint32_t announced = AnnouncedLevels(h, &size);
    uint32_t levels = announced;
    // A cube's first five faces hold their whole chains (the faces follow one another
    // at that stride); only the last face may be cut short.
    uint64_t start = 4 + uint64_t(headerSize);
    // A 4 x 4 Dxt1 cube with 3 levels has 8 bytes per level and 24 per face. With a 124-byte
    // header the last face starts at 128 + 120 = 248, so a 264-byte file has 16 bytes left for it
    // and the count drops to 2 for all faces.
    if (kind == ImgDdsKindCube) start += (kFaces - 1) * ChainBytes(format, &size, announced);
    while (levels > 0 && start + ChainBytes(format, &size, levels) > length) --levels;
    if (levels == 0) return 0;
    if (kind == ImgDdsKindCube ? !ImgMemCubeFits(format, &size, levels) : !ImgMemFits(format, &size, levels, false))
        return 0;

    // Outputs are written only once every check has passed; a failed probe leaves the caller's
    // values as they were.
    if (formatOut) *formatOut = format;
    if (sizeOut) *sizeOut = size;
    if (levelCountOut) *levelCountOut = levels;
    if (kindOut) *kindOut = kind;
    return 1;
}

// Reads from the start of the data, so a cube file yields its first face. The level count is not
// compared with the header here; the end of the data is what stops it.
bool ImgDdsRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size,
                uint32_t levelCount, ImgImage* image, ImgPalette* palette) {
    ED_ASSERT_MSG(!palette, "ImgDdsRead: DDS formats have no palette");
    const uint8_t* cursor = LevelData(bytes, length);
    if (!cursor || !image) return false;
    return CopyChain(cursor, static_cast<const uint8_t*>(bytes) + length, format, size, levelCount, image);
}

bool ImgDdsReadLevels(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size,
                      uint32_t levelCount, ImgImage* const* cube) {
    const uint8_t* cursor = LevelData(bytes, length);
    if (!cursor || !cube) return false;
    const uint8_t* end = static_cast<const uint8_t*>(bytes) + length;
    const uint32_t announced = AnnouncedLevels(static_cast<const uint8_t*>(bytes), size);
    // Levels beyond the announced ones would come from the next face's bytes, which the length
    // check in CopyChain cannot notice.
    if (levelCount > announced) {
        LogPrintfA(2, "ImgDdsReadLevels: %u levels asked, the file announces %u", levelCount, announced);
        return false;
    }
    // Built from the announced count even when fewer levels are asked for, so the small levels
    // left unread are skipped between faces.
    const uint64_t stride = ChainBytes(format, size, announced);
    for (uint32_t face = 0; face < kFaces; ++face) {
        // Checked before the face pointer is formed, so that pointer stays within the data or at
        // its end.
        if (face * stride > uint64_t(end - cursor)) {
            LogPrintfA(2, "ImgDdsReadLevels: face %u runs past the data", face);
            return false;
        }
        const uint8_t* at = cursor + face * stride;
        if (!CopyChain(at, end, format, size, levelCount, cube[face])) return false;
    }
    return true;
}

uint32_t ImgDdsWrite(const ImgImage* image, const ImgPalette*, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out) {
    if (format >= ImgFormatCount || !out || !size) return 0;
    uint32_t fmtFlags = ImgFmtFlags(format);
    if (fmtFlags & ImgFormatFlagPalettized) return 0;
    // With no levels a null image is accepted and the result is a bare header.
    if (levelCount && (!image || size->width == 0 || size->height == 0)) return 0;
    uint64_t total = ImgDdsHeaderBytes + ChainBytes(format, size, levelCount);
    // This limit also makes the narrowing of total to 32 bits lossless.
    if (total >= 0x7FFFFFFF) return 0;
    out->Truncate(0);
    out->SetCount(uint32_t(total), true);
    uint8_t* h = out->Data();
    // Fields not set below stay zero, among them caps2, so the probe sees the file as a plain
    // image.
    std::memset(h, 0, ImgDdsHeaderBytes);

    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat, caps = kCapsTexture;
    uint32_t bpp = ImgFmtBitsPerPixel(format);
    bool block = (fmtFlags & ImgFormatFlagBlock) != 0;
    ImgWrLe32(h, kMagic);
    ImgWrLe32(h + 4, 124);
    ImgWrLe32(h + 12, size->height);
    ImgWrLe32(h + 16, size->width);
    if (block) {
        flags |= kFlagLinearSize;
        ImgWrLe32(h + 20, uint32_t(ImgCalcLevelBytes(format, size, 0)));
    } else {
        flags |= kFlagPitch;
        ImgWrLe32(h + 20, uint32_t(uint64_t(size->width) * bpp / 8));
    }
    // A single level is written without the flag or a count, which AnnouncedLevels reads back as
    // 1.
    if (levelCount > 1) {
        ImgWrLe32(h + 28, levelCount);
        flags |= kFlagMipCount;
        caps |= kCapsComplex | kCapsMipMap;
    }
    // Stored only now, after the branches above have added their bits.
    ImgWrLe32(h + 8, flags);
    ImgWrLe32(h + 108, caps);

    ImgWrLe32(h + 76, 32);
    uint32_t pfFlags = 0;
    if (block || format == ImgFormatR32F) {
        ImgWrLe32(h + 80, kPfFourCc);
        ImgWrLe32(h + 84, FormatFourCc(format));
    } else {
        // Mirrors the tests in MaskFormat: alpha with no colour is alpha-only, while a format with
        // one colour channel and alpha sets both the luminance and the alpha-pixels bit.
        if (format == ImgFormatVu88)
            pfFlags = kPfBump;
        else if ((fmtFlags & ImgFormatFlagAlpha) && !(fmtFlags & (ImgFormatFlagThreeColor | ImgFormatFlagOneColor)))
            pfFlags = kPfAlphaOnly;
        else
            pfFlags = ((fmtFlags & ImgFormatFlagThreeColor) ? kPfRgb : 0) | ((fmtFlags & ImgFormatFlagAlpha) ? kPfAlphaPixels : 0) |
                      ((fmtFlags & ImgFormatFlagOneColor) ? kPfLuminance : 0);
        ImgChannelMasks masks{};
        ImgFmtChannelMasks(&masks, format);
        ImgWrLe32(h + 80, pfFlags);
        ImgWrLe32(h + 88, bpp);
        ImgWrLe32(h + 92, masks.red);
        ImgWrLe32(h + 96, masks.green);
        ImgWrLe32(h + 100, masks.blue);
        ImgWrLe32(h + 104, masks.alpha);
    }

    // Byte 128 matches the stored header size, 4 + 124. Each image[i] must hold a whole packed
    // level, as the copy takes its full size.
    uint8_t* cursor = h + ImgDdsHeaderBytes;
    for (uint32_t i = 0; i < levelCount; ++i) {
        uint64_t bytes = ImgCalcLevelBytes(format, size, i);
        std::memcpy(cursor, image[i], size_t(bytes));
        cursor += bytes;
    }
    return 1;
}
