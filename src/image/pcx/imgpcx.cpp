/*
 * Reads and writes PCX images of 8 bits per plane, and DCX files that hold a mip chain as complete
 * PCX images behind an offset table. Both readers first turn the bytes into a checked layout, and
 * decoding relies on those checks for its sizes and bounds. Probing and reading use the same
 * layout step, so a read accepts exactly the format, size and level count that the probe reports.
 * The DCX functions reuse the PCX ones level by level.
 */
#include "image/pcx/imgpcx.h"

#include <cstring>
#include <vector>

#include "image/bytes/imgbytes.h"

// PCX header (128 bytes, little-endian): 0 manufacturer 10  1 version  2 encoding 1
// 3 bits per plane 8  4 xmin  6 ymin  8 xmax  10 ymax  12, 14 resolutions
// 16 16-colour palette  64 reserved  65 planes  66 bytes per line  68 palette info
// (1 colour, 2 grey)  70 filler. DCX: u32 magic, up to 1024 u32 level offsets, 0.
namespace {

// Stands directly before the 768 palette bytes at the end of a file.
constexpr uint8_t kPaletteMarker = 12;

// What the header says once checked; codedEnd is the offset from the file's start where the run
// data must stop.
struct PcxLayout {
    ImgFormat format;
    ImgSize size;
    uint32_t planes;
    uint32_t codedEnd;
};

// Fills out only when every check passes, so callers may use it only after true.
bool PcxReadLayout(const uint8_t* b, uint32_t length, PcxLayout* out) {
    if (!b || length < ImgPcxHeaderBytes) return false;
    if (b[0] != 10 || b[1] <= 4 || b[2] != 1 || b[3] != 8 || b[64] != 0) return false;
    const uint32_t xmin = ImgRdLe16(b + 4), ymin = ImgRdLe16(b + 6), xmax = ImgRdLe16(b + 8),
                   ymax = ImgRdLe16(b + 10);
    // Both corners are inclusive, so this must come before the subtraction below, which would wrap
    // for reversed corners.
    if (xmax < xmin || ymax < ymin) return false;
    const uint32_t planes = b[65], info = ImgRdLe16(b + 68);
    const ImgSize size{xmax - xmin + 1, ymax - ymin + 1};
    // Bytes per line must equal the width: Decode treats a plane row as exactly width values and
    // knows no padding at its end.
    if ((planes != 1 && planes != 3) || ImgRdLe16(b + 66) != size.width || (info != 1 && info != 2))
        return false;
    // The grey flag matters only for a single plane; three planes are always colour.
    const ImgFormat format = planes == 3 ? ImgFormatRgb888 : info == 2 ? ImgFormatL8 : ImgFormatP8;
    // Each plane row needs at least one coded byte, so a tiny file that claims a huge height is
    // refused before anything is decoded.
    uint64_t minimum = ImgPcxHeaderBytes + uint64_t(planes) * size.height;
    // A grey file may carry a palette too. It need not be cut off here, because Decode stops once
    // all rows are full.
    uint32_t codedEnd = length;
    if (format == ImgFormatP8) {
        // 897 is the 128-byte header plus the marker and 768 palette bytes. The length test comes
        // first so that the index cannot wrap below zero.
        if (length < 897 || b[length - ImgPcxPaletteBytes] != kPaletteMarker) return false;
        minimum += ImgPcxPaletteBytes;
        codedEnd = length - ImgPcxPaletteBytes;
    }
    if (length < minimum || !ImgMemFits(format, &size, 1, false)) return false;
    *out = {format, size, planes, codedEnd};
    return true;
}

// Decodes every plane row of `size` into `pixels` (pixel size = planes; plane 0 is
// red, the pixel's byte 2, when there are three).
void Decode(const uint8_t* p, const uint8_t* end, const ImgSize& size, uint32_t planes, uint8_t* pixels) {
    // Input that ends early reads as zeros, so the remaining pixels are filled with 0 and the loop
    // still finishes, even after a run of length zero, which does not advance x.
    auto next = [&]() -> uint8_t { return p < end ? *p++ : 0; };
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t plane = 0; plane < planes; ++plane) {
            // Three planes come as red, green, blue but are stored as bytes 2, 1, 0 of each pixel.
            // Rows are packed without padding.
            uint8_t* dst = pixels + uint64_t(y) * size.width * planes + (planes == 3 ? 2 - plane : 0);
            for (uint32_t x = 0; x < size.width;) {
                uint8_t v = next();
                uint32_t run = 1;
                // The two top bits mark a run and the low six hold its length: 0xC5 0x20 is five
                // pixels of 0x20. A single value of 0xC0 or more must therefore be coded as a run
                // of one.
                if (v >= 0xC0) {
                    run = v & 0x3F;
                    v = next();
                }
                // A run never continues into the next plane row: the excess is dropped.
                for (; run && x < size.width; --run) dst[uint64_t(x++) * planes] = v;
            }
        }
    }
}

// "P 8" files carry their palette; the others get the grey ramp they are written with.
void FillPalette(const uint8_t* b, uint32_t length, ImgFormat format, ImgPalette* palette) {
    if (format != ImgFormatP8) {
        // The multiplication repeats the grey level in all three channels: 16 gives 0xFF101010.
        for (uint32_t i = 0; i < 256; ++i) palette->entries[i] = 0xFF000000 | i * 0x010101;
        return;
    }
    // The + 1 steps over the marker byte; the entries follow as red, green, blue, and alpha is set
    // to opaque.
    const uint8_t* t = b + length - ImgPcxPaletteBytes + 1;
    for (uint32_t i = 0; i < 256; ++i, t += 3)
        palette->entries[i] = 0xFF000000 | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
}

// The level offsets of a DCX file; empty when the table is broken.
std::vector<uint32_t> DcxOffsets(const uint8_t* b, uint32_t length) {
    std::vector<uint32_t> offsets;
    // The smallest table is the magic, one offset and the closing zero, 12 bytes.
    if (!b || length < 12 || ImgRdLe32(b) != ImgDcxMagic) return offsets;
    // Entry i occupies bytes 4 + 4i .. 7 + 4i, and the bound keeps the read inside the file.
    for (uint32_t i = 0; i < ImgDcxMaxLevels && 8 + 4 * uint64_t(i) <= length; ++i) {
        const uint32_t at = ImgRdLe32(b + 4 + 4 * i);
        if (at == 0) break;
        // Offsets must rise strictly, because each level is taken to end where the next begins.
        if (!offsets.empty() && at <= offsets.back()) return {};
        offsets.push_back(at);
    }
    return offsets;
}

// The two formats differ only when indexed levels do not share a palette; no single palette could
// then describe the image, so it is offered as colour.
struct DcxLayout {
    ImgFormat format;      // reported: "RGB 888" for "P 8" levels whose palettes differ
    ImgFormat levelFormat;
    ImgSize size;
    std::vector<uint32_t> offsets;
};

// The last level runs to the end of the file.
uint32_t LevelEnd(const DcxLayout& l, uint32_t level, uint32_t length) {
    return level + 1 < l.offsets.size() ? l.offsets[level + 1] : length;
}

// Checks the table, then every level as a PCX file of its own, and demands one format and a proper
// halving chain. As in PcxReadLayout, out is written only on success.
bool DcxLayoutOf(const uint8_t* b, uint32_t length, DcxLayout* out) {
    DcxLayout l;
    l.offsets = DcxOffsets(b, length);
    const uint64_t n = l.offsets.size();
    if (n == 0) return false;
    // A full table of ImgDcxMaxLevels entries has no closing zero, so the extra 4 bytes are
    // counted only below that. This also rejects a table that the file's end cut short.
    const uint64_t tableEnd = 4 + 4 * n + (n < ImgDcxMaxLevels ? 4 : 0);
    if (tableEnd > length) return false;
    ImgSize expect{};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t start = l.offsets[i], end = LevelEnd(l, i, length);
        // A level may not begin inside the offset table, and the range must be valid before end -
        // start is used as a length.
        if (start < 4 + 4 * n || end > length || start >= end) return false;
        PcxLayout level;
        if (!PcxReadLayout(b + start, end - start, &level)) return false;
        if (i == 0) {
            l.levelFormat = level.format;
            l.size = expect = level.size;
        } else {
            // Sides halve rounding down and stop at 1: 5 x 2 is followed by 2 x 1, then 1 x 1.
            expect = {expect.width > 1 ? expect.width / 2 : 1, expect.height > 1 ? expect.height / 2 : 1};
            if (level.format != l.levelFormat || level.size.width != expect.width ||
                level.size.height != expect.height)
                return false;
        }
    }
    if (!ImgMemFits(l.levelFormat, &l.size, uint32_t(n), false)) return false;
    l.format = l.levelFormat;
    if (l.levelFormat == ImgFormatP8) {
        // PcxReadLayout has already confirmed that each indexed level ends with a full palette, so
        // stepping back from its end stays within that level.
        const uint8_t* first = b + LevelEnd(l, 0, length) - ImgPcxPaletteBytes;
        for (uint32_t i = 1; i < n; ++i)
            if (std::memcmp(first, b + LevelEnd(l, i, length) - ImgPcxPaletteBytes, ImgPcxPaletteBytes) != 0)
                l.format = ImgFormatRgb888;
    }
    *out = std::move(l);
    return true;
}

}  // namespace

// Each output pointer may be null, and none is written when the file is refused.
uint32_t ImgPcxProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount) {
    PcxLayout layout;
    if (!PcxReadLayout(static_cast<const uint8_t*>(bytes), length, &layout)) return 0;
    if (format) *format = layout.format;
    if (size) *size = layout.size;
    if (levelCount) *levelCount = 1;
    return 1;
}

bool ImgPcxRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    PcxLayout l;
    // The arguments must repeat what the probe reported. Nothing is written to the image or
    // palette before all of them match.
    if (!PcxReadLayout(b, length, &l) || levelCount != 1 || !image || !size || format != l.format ||
        size->width != l.size.width || size->height != l.size.height)
        return false;
    if (palette) FillPalette(b, length, format, palette);
    // The destination must hold width * height * planes bytes.
    Decode(b + ImgPcxHeaderBytes, b + l.codedEnd, l.size, l.planes, static_cast<uint8_t*>(image[0]));
    return true;
}

uint32_t ImgPcxWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out) {
    if (levelCount != 1 || !image || !size || !out) return 0;
    if (format != ImgFormatRgb888 && format != ImgFormatL8 && format != ImgFormatP8) return 0;
    // The header stores sides in 16 bits, and a zero side could not be expressed through inclusive
    // corners.
    if ((format == ImgFormatP8 && !palette) || size->width == 0 || size->height == 0 || size->width > 0xFFFF ||
        size->height > 0xFFFF)
        return 0;
    const uint32_t planes = ImgFmtBitsPerPixel(format) / 8;
    const bool eight = planes == 1;
    // A value of 0xC0 or more that does not repeat costs two bytes, so doubling the pixel bytes
    // bounds the output and the loop below needs no space checks.
    const uint64_t worst = ImgPcxHeaderBytes + uint64_t(size->width) * size->height * planes * 2 +
                           (eight ? ImgPcxPaletteBytes : 0);
    if (worst >= 0x7FFFFFFF) return 0;
    out->Resize(uint32_t(worst), uint32_t(worst));
    uint8_t* f = out->Data();
    // The corner at 0, 0, the reserved byte and the filler rely on this clearing; only the other
    // fields are set below.
    std::memset(f, 0, ImgPcxHeaderBytes);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    // The corner is inclusive, so a width of 640 is stored as 639.
    ImgWrLe16(f + 8, size->width - 1);
    ImgWrLe16(f + 10, size->height - 1);
    ImgWrLe16(f + 12, 72);
    ImgWrLe16(f + 14, 72);
    f[65] = uint8_t(planes);
    // Equal to the width even when that is odd, as PcxReadLayout requires.
    ImgWrLe16(f + 66, size->width);
    ImgWrLe16(f + 68, format == ImgFormatL8 ? 2 : 1);
    uint8_t* p = f + ImgPcxHeaderBytes;
    const uint8_t* pixels = static_cast<const uint8_t*>(image[0]);
    for (uint32_t y = 0; y < size->height; ++y) {
        for (uint32_t plane = 0; plane < planes; ++plane) {
            const uint8_t* row = pixels + uint64_t(y) * size->width * planes + (planes == 3 ? 2 - plane : 0);
            // Runs end with the plane row, matching Decode, which drops whatever would pass it.
            for (uint32_t x = 0; x < size->width;) {
                const uint8_t v = row[uint64_t(x) * planes];
                // Six bits hold the length, so longer stretches are split: 100 equal pixels become
                // runs of 63 and 37.
                uint32_t run = 1;
                while (run < 63 && x + run < size->width && row[uint64_t(x + run) * planes] == v) ++run;
                // A lone 0xC8 is written as 0xC1 0xC8, since by itself it would be read as a run
                // length. A lone value below 0xC0 takes one byte.
                if (run > 1 || v >= 0xC0) *p++ = uint8_t(0xC0 | run);
                *p++ = v;
                x += run;
            }
        }
    }
    // Grey images get a palette as well, a plain ramp from black to white, so their indices also
    // give the right colours.
    if (eight) {
        uint8_t* table = p + 1;
        *p = kPaletteMarker;
        for (uint32_t i = 0; i < 256; ++i) {
            const ArgbColor c = format == ImgFormatP8 ? palette->entries[i] : i * 0x010101;
            table[3 * i] = uint8_t(c >> 16);
            table[3 * i + 1] = uint8_t(c >> 8);
            table[3 * i + 2] = uint8_t(c);
        }
        // The header's 16-colour palette receives the last 16 entries, 240 .. 255, as 48 bytes.
        std::memcpy(f + 16, table + 3 * 240, 48);
        p += ImgPcxPaletteBytes;
    }
    // Cuts the worst-case size back to the bytes actually written; the length has to be taken from
    // p while the storage is still the same.
    out->Resize(0, uint32_t(p - out->Data()));
    return 1;
}

// The format may be "RGB 888" although the levels are indexed; ImgPcxMipRead then expects that
// format and does the conversion.
uint32_t ImgPcxMipProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size,
                        uint32_t* levelCount) {
    DcxLayout l;
    if (!DcxLayoutOf(static_cast<const uint8_t*>(bytes), length, &l)) return 0;
    if (format) *format = l.format;
    if (size) *size = l.size;
    if (levelCount) *levelCount = uint32_t(l.offsets.size());
    return 1;
}

bool ImgPcxMipRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size,
                   uint32_t levelCount, ImgImage* image, ImgPalette* palette) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    DcxLayout l;
    if (!DcxLayoutOf(b, length, &l) || !image || !size || format != l.format || levelCount != l.offsets.size() ||
        size->width != l.size.width || size->height != l.size.height)
        return false;
    // In this case the palette argument is left untouched, since the pixels already carry their
    // colours.
    const bool depalettize = l.format != l.levelFormat;
    std::vector<uint8_t> indices;
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint8_t* level = b + l.offsets[i];
        const uint32_t levelLength = LevelEnd(l, i, length) - l.offsets[i];
        PcxLayout pcx;
        // A null level pointer stops the read here, with the levels before it already filled.
        if (!image[i] || !PcxReadLayout(level, levelLength, &pcx)) return false;
        if (!depalettize) {
            Decode(level + ImgPcxHeaderBytes, level + pcx.codedEnd, pcx.size, pcx.planes,
                   static_cast<uint8_t*>(image[i]));
            // The palettes are identical on this path, so the first level's serves for all.
            if (palette && i == 0) FillPalette(level, levelLength, pcx.format, palette);
            continue;
        }
        // Each level through its own palette.
        const uint64_t count = uint64_t(pcx.size.width) * pcx.size.height;
        indices.assign(count, 0);
        // Decoding as a single plane gives one index per pixel in the temporary buffer.
        Decode(level + ImgPcxHeaderBytes, level + pcx.codedEnd, pcx.size, 1, indices.data());
        const uint8_t* t = level + levelLength - ImgPcxPaletteBytes + 1;
        uint8_t* dst = static_cast<uint8_t*>(image[i]);
        for (uint64_t k = 0; k < count; ++k, dst += 3) {
            const uint8_t* rgb = t + 3 * indices[k];
            // Blue goes first, the same byte order Decode produces for three planes.
            dst[0] = rgb[2];
            dst[1] = rgb[1];
            dst[2] = rgb[0];
        }
    }
    return true;
}

uint32_t ImgPcxMipWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                        uint32_t levelCount, TArray<uint8_t>* out) {
    if (levelCount < 1 || levelCount > ImgDcxMaxLevels || !image || !size || !out) return 0;
    // Includes the closing zero unless the table is full, the same size DcxLayoutOf expects.
    const uint32_t tableBytes = 4 + 4 * levelCount + (levelCount < ImgDcxMaxLevels ? 4 : 0);
    out->Resize(tableBytes, tableBytes);
    // The clearing also supplies that closing zero, which is not written separately.
    std::memset(out->Data(), 0, tableBytes);
    ImgWrLe32(out->Data(), ImgDcxMagic);
    TArray<uint8_t> scratch(256);
    ImgSize levelSize = *size;
    for (uint32_t i = 0; i < levelCount; ++i) {
        scratch.Resize(0, 0);
        void* one[2] = {image[i], nullptr};
        // On failure the output keeps the table and the levels added so far, so callers must
        // discard it.
        if (!ImgPcxWrite(one, palette, format, &levelSize, 1, &scratch)) return 0;
        // The current count is where this level will begin, so the offset has to be stored before
        // the level is appended. Data is fetched anew each time because appending may move the
        // storage.
        ImgWrLe32(out->Data() + 4 + 4 * i, out->Count());
        std::memcpy(out->AddSpace(scratch.Count()), scratch.Data(), scratch.Count());
        // The same halving as in DcxLayoutOf; a different rounding here would make the file
        // unreadable.
        levelSize = {levelSize.width > 1 ? levelSize.width / 2 : 1, levelSize.height > 1 ? levelSize.height / 2 : 1};
    }
    return 1;
}
