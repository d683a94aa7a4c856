/*
 * Reads and writes BMP files of a single image level, with 8-bit run-length coding in both
 * directions. Probing and reading share one layout check, which tests the headers against the file
 * length and yields the format, size and data range that the later steps build on. The reader then
 * either decodes runs or copies rows, turning bottom-up files so that the top row comes first in
 * memory. The writer settles the file size before it touches the output array and emits the bottom
 * row first; its two wrappers differ only in the run-length switch.
 */
#include "image/bmp/imgbmp.h"

#include <cstring>
#include <vector>

#include "image/bytes/imgbytes.h"

// File header: 0 "BM"  2 file size  6 reserved  10 pixel data offset. Info header at
// 14: size, width, height (negative: top row first), planes, bits, compression
// (0 none, 1 run-length 8-bit, 3 bit fields), image size, resolutions, colours used
// and important; masks red, green, blue at 54 (after a 40-byte header or inside a
// larger one), alpha at 66 in a header of 56 bytes or more. Rows pad to 4 bytes.
namespace {

constexpr uint32_t kNone = 0, kRle8 = 1, kBitFields = 3;

// offset and dataEnd count from the start of the file and bound the pixel data; dataEnd is the
// file length when the header gives no image size.
struct BmpLayout {
    ImgFormat format;
    ImgSize size;
    bool topDown;
    uint32_t bits, compression, header, offset, dataEnd;
};

// Bytes in one padded file row: 5 pixels of 24 bits take 15 bytes and become 16. The width is
// widened first so that the product does not wrap in 32 bits.
uint64_t Stride(uint32_t width, uint32_t bits) { return (uint64_t(width) * bits / 8 + 3) & ~uint64_t(3); }

bool Layout(const uint8_t* b, uint32_t length, BmpLayout* out) {
    if (!b || length < 30 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t header = ImgRdLe32(b + 14), offset = ImgRdLe32(b + 10), bits = ImgRdLe16(b + 28);
    // The 64-bit comparison keeps 14 + header from wrapping in the next test. A header of 40 or
    // more then implies at least 54 bytes, enough for the fields read below up to offset 49.
    if (header <= 15 || uint64_t(header) + 14 > length || ImgRdLe32(b + 2) != length || ImgRdLe32(b + 6) != 0)
        return false;
    if (offset < 14 + header || offset > length || ImgRdLe16(b + 26) != 1) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const bool full = header >= 40;
    const uint32_t compression = full ? ImgRdLe32(b + 30) : kNone;
    if (compression != kNone && compression != kBitFields && !(compression == kRle8 && bits == 8)) return false;
    const int32_t width = int32_t(ImgRdLe32(b + 18)), height = int32_t(ImgRdLe32(b + 22));
    const uint32_t used = full ? ImgRdLe32(b + 46) : 0, imageSize = full ? ImgRdLe32(b + 34) : 0;
    // Top-down files are the standard's negative height; run-length files cannot be.
    if (width <= 0 || height == 0 || height == INT32_MIN || (height < 0 && compression == kRle8)) return false;
    // INT32_MIN was refused above because its negation does not fit an int32_t; a height of -20
    // becomes 20 here.
    const ImgSize size{uint32_t(width), uint32_t(height < 0 ? -height : height)};

    uint32_t extra = 0;
    ImgFormat format;
    // The three masks end at byte 65, so the length is tested before they are read; a shorter file
    // gets the format its bit count implies.
    if (full && compression == kBitFields && length > 65) {
        if (header == 40) extra = 12;
        ImgChannelMasks masks{ImgRdLe32(b + 62), ImgRdLe32(b + 58), ImgRdLe32(b + 54), 0};
        if (header >= 56 && length >= 70) masks.alpha = ImgRdLe32(b + 66);
        if (bits == 8 && masks == ImgChannelMasks{} && used != 0) format = ImgFormatP8;
        else format = ImgFmtFromMasks(&masks, false);
        if (format >= ImgFormatCount) return false;
        // The reader copies pixels of the file's size, or drops a 32-bit pixel's fourth byte.
        const uint32_t fb = ImgFmtBitsPerPixel(format);
        if (fb != bits && !(bits == 32 && fb == 24)) return false;
    } else {
        format = bits == 8 ? ImgFormatP8 : bits == 16 ? ImgFormatRgb555 : ImgFormatRgb888;
    }
    if (format == ImgFormatP8) {
        // The colours the header declares must fit between the headers and the pixel data: with a
        // 40-byte header, no masks and 16 colours, offset must be at least 118.
        if (!full || uint64_t(offset) < 14ull + header + extra + 4ull * used) return false;
    }
    if (uint64_t(offset) + imageSize > length) return false;
    if (compression != kRle8) {
        // The header's image size may be 0; the rows must be there either way.
        const uint64_t rows = uint64_t(size.height) * Stride(size.width, bits);
        if (imageSize != 0 && imageSize < rows) return false;
        if (offset + rows > length) return false;
    }
    if (!ImgMemFits(format, &size, 1, false)) return false;
    *out = {format, size, height < 0, bits, compression, header, offset, imageSize ? offset + imageSize : length};
    return true;
}

// Run-length 8-bit data into a bottom-up image of one byte per pixel. Bytes past
// the data read as 0; runs, literals and deltas never leave the image.
class Rle8Decoder {
public:
    Rle8Decoder(uint8_t* pixels, ImgSize size) : pixels_(pixels), w_(size.width), h_(size.height) {}

    void Run(const uint8_t* p, const uint8_t* end) {
        // Reads past the end give 0 0 pairs, which EndOfLine turns into finished rows, so the loop
        // ends even on cut-off data and the pixels left over become 255.
        auto next = [&]() -> uint8_t { return p < end ? *p++ : 0; };
        while (y_ < h_) {
            const uint8_t n = next(), v = next();
            if (n > 0) {
                for (uint32_t i = 0; i < n; ++i) Put(v);
            } else if (v == 0) {
                EndOfLine();
            } else if (v == 1) {
                EndOfBitmap();
                return;
            } else if (v == 2) {
                const uint32_t dx = next(), dy = next();
                Delta(dx, dy);
            } else {
                for (uint32_t i = 0; i < v; ++i) Put(next());
                if (v & 1) next();
            }
        }
    }

private:
    uint8_t& At(uint32_t x, uint32_t y) { return pixels_[uint64_t(h_ - 1 - y) * w_ + x]; }
    // A full row waits for its end of line: pixels until then land on the next row's first.
    void Put(uint8_t v) {
        // A run or literal can go on after the last row is full, so y_ is tested for each pixel
        // and not just once per code in Run.
        if (y_ >= h_) return;
        if (wrapped_) {
            At(0, y_) = v;
            return;
        }
        At(x_, y_) = v;
        if (++x_ == w_) {
            x_ = 0;
            ++y_;
            wrapped_ = true;
        }
    }
    void EndOfBitmap() {
        if (wrapped_) x_ = 0;
        for (; y_ < h_; ++y_, x_ = 0)
            while (x_ < w_) At(x_++, y_) = 255;
    }
    void EndOfLine() {
        // Put has already moved y_ on when it filled the row, so the end-of-line code only clears
        // the flag; advancing again would insert an extra row.
        if (wrapped_) {
            wrapped_ = false;
            return;
        }
        while (x_ < w_) At(x_++, y_) = 255;
        x_ = 0;
        ++y_;
    }
    // Skipped pixels become 0; a move up keeps the column (the published definition).
    void Delta(uint32_t dx, uint32_t dy) {
        if (dy == 0) {
            for (uint32_t i = 0; i < dx; ++i) Put(0);
            return;
        }
        wrapped_ = false;
        y_ += dy;
        // The column stops at the last pixel: x_ 2 with dx 3 in a row of 4 gives 3. y_ may pass
        // h_, which ends the loop in Run.
        x_ = x_ + dx < w_ ? x_ + dx : w_ - 1;
    }

    uint8_t* pixels_;
    uint32_t w_, h_, x_ = 0, y_ = 0;
    bool wrapped_ = false;
};

// Runs of 4 or more as (count, value); other bytes gathered as literals.
void EncodeRle8(const uint8_t* pixels, ImgSize size, std::vector<uint8_t>* out) {
    std::vector<uint8_t> pending;
    auto flush = [&] {
        // After a 0 byte, counts 1 and 2 would mean end of bitmap and delta, so one or two
        // literals go out as runs of 1: 7 9 becomes 1 7 1 9.
        if (pending.size() < 3) {
            for (uint8_t v : pending) out->insert(out->end(), {1, v});
        } else {
            out->insert(out->end(), {0, uint8_t(pending.size())});
            out->insert(out->end(), pending.begin(), pending.end());
            if (pending.size() & 1) out->push_back(0);
        }
        pending.clear();
    };
    // The file stores the bottom row first, so row 0 comes last and carries the end-of-bitmap
    // code.
    for (uint32_t y = size.height; y-- > 0;) {
        const uint8_t* row = pixels + uint64_t(y) * size.width;
        for (uint32_t x = 0; x < size.width;) {
            uint32_t run = 1;
            while (run < 255 && x + run < size.width && row[x + run] == row[x]) ++run;
            // The row 5 5 5 5 7 gives 4 5 here, then 1 7 from the flush at the row's end, then 0
            // 0, or 0 1 on the last row. Flushing first keeps gathered bytes ahead of the run.
            if (run >= 4) {
                flush();
                out->insert(out->end(), {uint8_t(run), row[x]});
                x += run;
            } else {
                pending.push_back(row[x++]);
                if (pending.size() == 254) flush();
            }
        }
        flush();
        out->insert(out->end(), {0, uint8_t(y == 0 ? 1 : 0)});
    }
}

}  // namespace

uint32_t ImgBmpProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount) {
    BmpLayout layout;
    if (!Layout(static_cast<const uint8_t*>(bytes), length, &layout)) return 0;
    if (format) *format = layout.format;
    if (size) *size = layout.size;
    if (levelCount) *levelCount = 1;
    return 1;
}

// Runs the layout check itself, so no earlier probe is needed, and returns false before anything
// is written to image or palette. image[0] must hold width x height packed pixels.
bool ImgBmpRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    BmpLayout l;
    if (!Layout(b, length, &l) || levelCount != 1 || !image || !size || format != l.format ||
        size->width != l.size.width || size->height != l.size.height)
        return false;
    if (palette) {
        const uint32_t start = 14 + l.header + (l.header == 40 && l.compression == kBitFields ? 12 : 0);
        const uint32_t tableBytes = l.offset > start ? l.offset - start : 0;
        // The entry count comes from the gap before the pixel data, not from the header's colour
        // count: offset 118 after a 40-byte header without masks leaves 64 bytes, so 16 entries,
        // and the rest become opaque black.
        const uint32_t count = tableBytes > 1027 ? 256 : tableBytes / 4;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t* e = b + start + 4 * i;
            palette->entries[i] = i < count ? 0xFF000000 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]
                                            : 0xFF000000;
        }
    }
    uint8_t* pixels = static_cast<uint8_t*>(image[0]);
    const uint32_t ps = ImgFmtBitsPerPixel(format) / 8, fileBytes = l.bits / 8;
    const uint64_t rowBytes = uint64_t(size->width) * ps;
    if (l.compression == kRle8) {
        // Pixels skipped by an upward Delta are never written by the decoder, so this clear is
        // what makes them 0.
        std::memset(pixels, 0, rowBytes * size->height);
        Rle8Decoder(pixels, *size).Run(b + l.offset, b + l.dataEnd);
        return true;
    }
    const uint64_t stride = Stride(size->width, l.bits);
    for (uint32_t y = 0; y < size->height; ++y) {
        const uint8_t* src = b + l.offset + y * stride;
        uint8_t* dst = pixels + (l.topDown ? y : size->height - 1 - y) * rowBytes;
        if (fileBytes == ps) {
            std::memcpy(dst, src, rowBytes);
        } else {
            for (uint32_t x = 0; x < size->width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
        }
    }
    return true;
}

// Returns 1 on success and 0 on refusal. Refusals come before out is resized, so it then keeps its
// old contents.
uint32_t ImgBmpWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, bool runLength, TArray<uint8_t>* out) {
    if (levelCount != 1 || !image || !size || !out) return 0;
    if (format != ImgFormatXrgb8888 && format != ImgFormatRgb888 && format != ImgFormatRgb565 &&
        format != ImgFormatRgb555 && format != ImgFormatP8)
        return 0;
    if ((format == ImgFormatP8 && !palette) || size->width > 0x7FFFFFFF || size->height > 0x7FFFFFFF) return 0;
    const uint32_t bits = ImgFmtBitsPerPixel(format);
    const bool masks = format == ImgFormatXrgb8888 || format == ImgFormatRgb565;
    const uint32_t headerEnd = ImgBmpHeaderBytes + (masks ? 12 : 0) + (format == ImgFormatP8 ? 1024 : 0);
    const uint32_t rawOffset = (headerEnd + 3) & ~3u;
    const uint64_t stride = Stride(size->width, bits);
    const uint64_t rawSize = rawOffset + stride * size->height;
    if (rawSize >= 0x7FFFFFFF) return 0;
    const uint8_t* pixels = static_cast<const uint8_t*>(image[0]);

    std::vector<uint8_t> rle;
    if (runLength && format == ImgFormatP8) {
        EncodeRle8(pixels, *size, &rle);
        // Run-length data is kept only if it makes the file smaller; otherwise the emptied vector
        // selects the raw path below. This also holds the compressed size under the limit tested
        // above.
        if (headerEnd + rle.size() >= rawSize) rle.clear();
    }
    const bool compressed = !rle.empty();
    const uint32_t offset = compressed ? headerEnd : rawOffset;
    const uint32_t fileSize = compressed ? uint32_t(headerEnd + rle.size()) : uint32_t(rawSize);
    out->Resize(fileSize, fileSize);
    uint8_t* f = out->Data();
    std::memset(f, 0, offset);
    f[0] = 'B';
    f[1] = 'M';
    ImgWrLe32(f + 2, fileSize);
    ImgWrLe32(f + 10, offset);
    ImgWrLe32(f + 14, 40);
    ImgWrLe32(f + 18, size->width);
    ImgWrLe32(f + 22, size->height);
    ImgWrLe16(f + 26, 1);
    ImgWrLe16(f + 28, bits);
    ImgWrLe32(f + 30, compressed ? kRle8 : masks ? kBitFields : kNone);
    ImgWrLe32(f + 34, fileSize - offset);
    if (format == ImgFormatP8) {
        ImgWrLe32(f + 46, 256);
        ImgWrLe32(f + 50, 256);
    }
    uint8_t* p = f + ImgBmpHeaderBytes;
    if (masks) {
        ImgChannelMasks m;
        ImgFmtChannelMasks(&m, format);
        ImgWrLe32(p, m.red);
        ImgWrLe32(p + 4, m.green);
        ImgWrLe32(p + 8, m.blue);
        p += 12;
    }
    if (format == ImgFormatP8) {
        for (ArgbColor c : palette->entries) {
            // Little-endian order stores blue, green, red and then 0 in place of alpha; ImgBmpRead
            // sets alpha back to 255.
            ImgWrLe32(p, c & 0xFFFFFF);
            p += 4;
        }
    }
    if (compressed) {
        std::memcpy(f + offset, rle.data(), rle.size());
        return 1;
    }
    const uint64_t rowBytes = uint64_t(size->width) * bits / 8;
    for (uint32_t y = 0; y < size->height; ++y) {
        uint8_t* dst = f + offset + y * stride;
        // The height was written as positive, which marks a bottom-up file, so file row 0 takes
        // the image's last row.
        std::memcpy(dst, pixels + (size->height - 1 - y) * rowBytes, rowBytes);
        std::memset(dst + rowBytes, 0, stride - rowBytes);
    }
    return 1;
}

uint32_t ImgBmpWriteBmp(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                        uint32_t levelCount, TArray<uint8_t>* out) {
    return ImgBmpWrite(image, palette, format, size, levelCount, false, out);
}

uint32_t ImgBmpWriteRle(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                        uint32_t levelCount, TArray<uint8_t>* out) {
    return ImgBmpWrite(image, palette, format, size, levelCount, true, out);
}
