/*
 * Reads and writes TGA images. One routine checks the header, colour map and footer against the
 * data length and works out format, size and pixel bounds; the probe reports its result, and the
 * reader runs it again before touching pixels and relies on its limits. Pixels are addressed by
 * their index in file order, which lets packets run across row ends and keeps the origin flags in
 * one place. The writer builds bottom-up files, tries run-length packets first and falls back to
 * raw rows when these are not shorter.
 */
#include "image/tga/imgtga.h"

#include <algorithm>
#include <cstring>

#include "image/bytes/imgbytes.h"
#include "image/palette/imgpal.h"

// Header (18 bytes, little-endian):
//   0 id length   1 colour map type   2 image type (low 3 bits kind, 8 = run-length)
//   3 map first   5 map length        7 map entry bits
//   8 x origin   10 y origin         12 width   14 height   16 depth   17 descriptor
// Footer (26 bytes): extension offset, developer offset, "TRUEVISION-XFILE." and 0.
namespace {

constexpr uint8_t kSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                    'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
constexpr uint8_t kDescRightToLeft = 0x10, kDescTopDown = 0x20, kTypeRle = 8;

struct TgaLayout {
    ImgFormat format;
    ImgSize size;
    uint32_t pixelStart;  // after the id field and the colour map
    uint32_t pixelEnd;    // before the footer and the areas it names
    uint32_t minimum;     // the bytes the header promises
};

// Compares the last 18 bytes with the signature, folding lower case letters to upper first.
bool HasFooter(const uint8_t* b, uint32_t length) {
    if (length <= ImgTgaFooterBytes) return false;
    const uint8_t* s = b + length - 18;
    for (uint32_t i = 0; i < 18; ++i) {
        uint8_t c = s[i];
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
        if (c != kSignature[i]) return false;
    }
    return true;
}

// On success pixelStart and minimum lie within the data and the map's entries fit a 256-entry
// palette; ReadColourMap relies on this and does not check again.
bool Layout(const uint8_t* b, uint32_t length, TgaLayout* out) {
    if (!b || length < ImgTgaHeaderBytes) return false;
    const uint32_t kind = b[2] & 7, depth = b[16], desc = b[17];
    const bool mapped = b[1] & 1;
    if (kind == 1) {
        if (!mapped || depth != 8) return false;
    } else if (kind == 2) {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    } else if (kind == 3) {
        if (depth != 8) return false;
    } else {
        return false;
    }
    // A colour map may also come with kinds 2 and 3; its size is then still needed to find the
    // pixels.
    uint32_t mapBytes = 0;
    if (mapped) {
        const uint32_t first = ImgRdLe16(b + 3), count = ImgRdLe16(b + 5), bits = b[7];
        if (count == 0 || first + count > 256) return false;
        if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
        mapBytes = count * ((bits + 7) / 8);
    }
    ImgFormat format;
    // Kind 1 is settled first, so depth 8 at the end of the chain means kind 2 or 3, where a value
    // of 8 in the low four descriptor bits selects A8 over L8.
    if (kind == 1) format = ImgFormatP8;
    else if (depth == 32) format = ImgFormatArgb8888;
    else if (depth == 24) format = ImgFormatRgb888;
    else if (depth == 16) format = desc ? ImgFormatArgb1555 : ImgFormatRgb555;
    else if (depth == 15) format = ImgFormatRgb555;
    else format = (desc & 15) == 8 ? ImgFormatA8 : ImgFormatL8;
    const ImgSize size{ImgRdLe16(b + 12), ImgRdLe16(b + 14)};
    // Sides of 0 are legal TGA but nothing we can hold.
    if (!ImgMemFits(format, &size, 1, false)) return false;
    // Held in 64 bits, because 65535 * 65535 pixels of 4 bytes would overflow 32. The part before
    // the pixels is at most 18 + 255 + 1024 bytes, so pixelStart fits.
    uint64_t minimum = uint64_t(ImgTgaHeaderBytes) + b[0] + mapBytes;
    const uint32_t pixelStart = uint32_t(minimum);
    // Run-length data has no size known in advance, so just the part before the pixels is
    // required, and DecodeRle watches the end itself.
    if (!(b[2] & kTypeRle)) minimum += uint64_t(size.width) * size.height * ((depth + 7) / 8);
    if (length < minimum) return false;
    uint32_t pixelEnd = length;
    if (HasFooter(b, length)) {
        if (length < minimum + ImgTgaFooterBytes) return false;
        const uint32_t ext = ImgRdLe32(b + length - 26), dev = ImgRdLe32(b + length - 22);
        // An offset of 0 means the area is absent; others must lie between the minimum and the
        // file's end. In a 1000-byte file with offsets 900 and 0 the pixels end at 900, before the
        // footer at 974.
        for (uint32_t at : {ext, dev}) {
            if (at > length || (at && at < minimum)) return false;
            if (at) pixelEnd = std::min(pixelEnd, at);
        }
        pixelEnd = std::min(pixelEnd, length - ImgTgaFooterBytes);
    }
    *out = {format, size, pixelStart, pixelEnd, uint32_t(minimum)};
    return true;
}

// Repeats the top bits at the bottom so the full range is reached: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

void ReadColourMap(const uint8_t* b, ImgPalette* palette) {
    const uint32_t first = ImgRdLe16(b + 3), count = ImgRdLe16(b + 5), bits = b[7];
    const uint8_t* p = b + ImgTgaHeaderBytes + b[0];
    // The map may cover part of the palette; entries outside first to first + count - 1 stay
    // opaque black.
    for (ArgbColor& e : palette->entries) e = 0xFF000000;
    for (uint32_t i = 0; i < count; ++i) {
        ArgbColor c;
        if (bits <= 16) {
            const uint32_t v = ImgRdLe16(p);
            p += 2;
            const uint32_t alpha = (bits == 15 || (v & 0x8000)) ? 0xFF000000 : 0;
            c = alpha | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
        } else if (bits == 24) {
            c = 0xFF000000 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            p += 3;
        } else {
            c = ImgRdLe32(p);
            p += 4;
        }
        palette->entries[first + i] = c;
    }
}

// The file's pixel order mapped onto the image: which row and which end of it.
struct Placement {
    uint8_t* pixels;
    uint32_t width, height, pixelBytes;
    bool topDown, rightToLeft;
    // index must be below width * height, or the mirrored row wraps below zero. In a bottom-up
    // image 4 wide and 3 high, index 1 is file row 0, column 1, so image row 2 and pixel 9.
    uint8_t* At(uint64_t index) const {
        const uint32_t fileRow = uint32_t(index / width), fileCol = uint32_t(index % width);
        const uint32_t row = topDown ? fileRow : height - 1 - fileRow;
        const uint32_t col = rightToLeft ? width - 1 - fileCol : fileCol;
        return pixels + (uint64_t(row) * width + col) * pixelBytes;
    }
};

// Run-length packets from `p` to `end`; a packet that reaches past the image's last
// pixel or the data's end stops there.
void DecodeRle(const uint8_t* p, const uint8_t* end, const Placement& place) {
    const uint64_t total = uint64_t(place.width) * place.height;
    const uint32_t ps = place.pixelBytes;
    uint64_t at = 0;
    while (at < total && p < end) {
        const uint8_t h = *p++;
        // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is
        // followed by 4 pixels.
        const uint32_t n = (h & 0x7F) + 1;
        if (h & 0x80) {
            // Data cut off inside a pixel ends decoding; the pixels not reached keep the zeros
            // ImgTgaRead wrote.
            if (uint64_t(end - p) < ps) return;
            for (uint32_t i = 0; i < n && at < total; ++i) std::memcpy(place.At(at++), p, ps);
            p += ps;
        } else {
            for (uint32_t i = 0; i < n && at < total; ++i) {
                if (uint64_t(end - p) < ps) return;
                std::memcpy(place.At(at++), p, ps);
                p += ps;
            }
        }
    }
}

// Packets over the pixels in file order; returns the bytes written, or 0 when they
// would exceed `room` (the raw form is then shorter anyway).
uint32_t EncodeRle(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t ps, uint8_t* out, uint32_t room) {
    const uint64_t total = uint64_t(width) * height;
    // File order is bottom row first; the image's rows are top first.
    auto pixel = [&](uint64_t i) {
        const uint32_t row = height - 1 - uint32_t(i / width), col = uint32_t(i % width);
        return rows + (uint64_t(row) * width + col) * ps;
    };
    // One-byte pixels A A A B C come out as 0x82 A 0x01 B C, 5 bytes.
    uint32_t used = 0;
    uint8_t* literal = nullptr;  // header of the open literal packet
    for (uint64_t i = 0; i < total;) {
        const uint8_t* px = pixel(i);
        // Counts the equal pixels after this one, 127 at most, since a packet holds 128. A pair is
        // enough for a run packet.
        uint32_t same = 0;
        while (same < 127 && i + 1 + same < total && std::memcmp(pixel(i + 1 + same), px, ps) == 0) ++same;
        if (same) {
            if (used + 1 + ps > room) return 0;
            out[used++] = uint8_t(0x80 + same);
            std::memcpy(out + used, px, ps);
            used += ps;
            // A run ends the literal packet, so the next single pixel must open a new header.
            literal = nullptr;
            i += same + 1;
            continue;
        }
        // The open header is raised in place for each pixel added; at 127 it stands for 128 pixels
        // and is full.
        if (literal && *literal < 127) {
            if (used + ps > room) return 0;
            ++*literal;
        } else {
            if (used + 1 + ps > room) return 0;
            literal = out + used;
            out[used++] = 0;
        }
        std::memcpy(out + used, px, ps);
        used += ps;
        ++i;
    }
    return used;
}

}  // namespace

// Each output may be null, and none is written when the result is 0.
uint32_t ImgTgaProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount) {
    TgaLayout layout;
    if (!Layout(static_cast<const uint8_t*>(bytes), length, &layout)) return 0;
    if (format) *format = layout.format;
    if (size) *size = layout.size;
    if (levelCount) *levelCount = 1;
    return 1;
}

bool ImgTgaRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    TgaLayout layout;
    // The caller's format and size must match the header again, because the pixel writes below are
    // sized by them.
    if (!Layout(b, length, &layout) || levelCount != 1 || !image || !size || format != layout.format ||
        size->width != layout.size.width || size->height != layout.size.height)
        return false;
    if (palette) {
        if (b[1] & 1) ReadColourMap(b, palette);
        else for (ArgbColor& e : palette->entries) e = 0xFF000000;
    }
    const uint32_t ps = ImgFmtBitsPerPixel(format) / 8;
    uint8_t* pixels = static_cast<uint8_t*>(image[0]);
    const uint64_t count = uint64_t(size->width) * size->height;
    std::memset(pixels, 0, count * ps);
    const Placement place{pixels, size->width, size->height, ps, (b[17] & kDescTopDown) != 0,
                          (b[17] & kDescRightToLeft) != 0};
    const uint8_t* p = b + layout.pixelStart;
    if (b[2] & kTypeRle) {
        DecodeRle(p, b + std::max(layout.pixelEnd, layout.pixelStart), place);
    } else {
        for (uint64_t i = 0; i < count; ++i, p += ps) std::memcpy(place.At(i), p, ps);
    }
    return true;
}

uint32_t ImgTgaWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out) {
    if (levelCount != 1 || !image || !size || !out) return 0;
    switch (format) {
        case ImgFormatArgb8888: case ImgFormatArgb1555: case ImgFormatRgb888: case ImgFormatRgb555:
        case ImgFormatL8: case ImgFormatA8: case ImgFormatP8: break;
        default: return 0;
    }
    if (size->width > 0xFFFF || size->height > 0xFFFF || (format == ImgFormatP8 && !palette)) return 0;
    const uint32_t bpp = ImgFmtBitsPerPixel(format), ps = bpp / 8;
    const bool mapped = format == ImgFormatP8;
    const bool mapAlpha = mapped && ImgPalHasAlpha(palette);
    const uint32_t mapBytes = mapped ? 256 * (mapAlpha ? 4 : 3) : 0;
    // The buffer is sized for the raw form, the longest one kept, as packets that do not come out
    // shorter are dropped.
    const uint64_t pixelBytes = uint64_t(size->width) * size->height * ps;
    const uint64_t worst = ImgTgaHeaderBytes + mapBytes + pixelBytes + ImgTgaFooterBytes;
    if (worst >= 0x7FFFFFFF) return 0;
    out->Resize(uint32_t(worst), uint32_t(worst));
    uint8_t* f = out->Data();
    // Clearing the header also sets the direction: with both descriptor flags 0, a reader places
    // rows bottom up and left to right, which is the order written below.
    std::memset(f, 0, ImgTgaHeaderBytes);
    uint8_t type;
    if (mapped) {
        f[1] = 1;
        type = 1;
        ImgWrLe16(f + 5, 256);
        f[7] = mapAlpha ? 32 : 24;
        f[17] = 8;
    } else {
        type = bpp == 8 ? 3 : 2;
        // Layout uses this byte to tell A8 from L8 and Argb1555 from Rgb555.
        f[17] = uint8_t(ImgFmtAlphaBits(format));
    }
    ImgWrLe16(f + 12, size->width);
    ImgWrLe16(f + 14, size->height);
    f[16] = uint8_t(bpp);
    uint8_t* p = f + ImgTgaHeaderBytes;
    if (mapped) {
        for (ArgbColor c : palette->entries) {
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            if (mapAlpha) p[3] = uint8_t(c >> 24);
            p += mapAlpha ? 4 : 3;
        }
    }
    const uint8_t* rows = static_cast<const uint8_t*>(image[0]);
    uint32_t written = EncodeRle(rows, size->width, size->height, ps, p, uint32_t(pixelBytes));
    // A result of 0 means the packets ran out of room, and equal length goes raw too. The raw rows
    // then overwrite what the encoder left.
    if (written && written < pixelBytes) {
        type |= kTypeRle;
    } else {
        const uint32_t rowBytes = size->width * ps;
        for (uint32_t y = size->height; y-- > 0;) {
            std::memcpy(p, rows + uint64_t(y) * rowBytes, rowBytes);
            p += rowBytes;
        }
        written = uint32_t(pixelBytes);
    }
    f[2] = type;
    p = f + ImgTgaHeaderBytes + mapBytes + written;
    // Both offsets are zero, which Layout takes as no extension or developer area.
    std::memset(p, 0, 8);
    std::memcpy(p + 8, kSignature, sizeof kSignature);
    out->Resize(0, uint32_t(p + ImgTgaFooterBytes - f));
    return 1;
}
