/*
 * Reads and writes flat 8-bit PSD images. Layout validates the header and finds the sections; the
 * probe, the size estimate and the reader all start from it, so they accept the same headers.
 * Reading spreads the file's separate colour planes into interleaved pixels in a buffer the caller
 * supplies, either from raw planes or from PackBits rows. Writing does the reverse and produces
 * raw planes only.
 */
#include "image/psd/imgpsd.h"

#include <cstring>

#include "image/bytes/imgbytes.h"

// Header (big-endian): 0 "8BPS"  4 version 1  6 reserved[6]  12 channels  14 height
// 18 width  22 depth 8  24 mode (1 grey, 2 indexed, 3 RGB)  26 mode data length and
// bytes, then image resources and layer information the same way, then u16
// compression (0 raw, 1 PackBits) and the planes, red, green, blue, alpha.
namespace {

constexpr uint32_t kHeaderBytes = 26;
constexpr uint32_t kModeGrey = 1, kModeIndexed = 2, kModeRgb = 3;
// Pixels are stored blue first, so the red plane, first in the file, lands in byte 2.
constexpr uint32_t kPlaneByte[4] = {2, 1, 0, 3};  // red, green, blue, alpha in a pixel

struct PsdLayout {
    ImgFormat format;
    ImgSize size;
    uint32_t channels;
    uint32_t modeData;     // offset of the colour mode data
    uint32_t modeLength;
    uint32_t compression;
    uint32_t data;         // offset of the image data
};

// Fills *out only after the last check has passed; on false it is left as it was.
bool Layout(const uint8_t* b, uint32_t length, PsdLayout* out) {
    if (!b || length < kHeaderBytes || std::memcmp(b, "8BPS", 4) != 0) return false;
    if (ImgRdBe16(b + 4) != 1 || ImgRdBe16(b + 22) != 8) return false;
    const uint32_t channels = ImgRdBe16(b + 12), mode = ImgRdBe16(b + 24);
    ImgFormat format;
    // Extra channels are accepted for grey, and beyond four for RGB, but their planes are not
    // read. Indexed images must have exactly one.
    if (mode == kModeGrey && channels >= 1) format = ImgFormatL8;
    else if (mode == kModeIndexed && channels == 1) format = ImgFormatP8;
    else if (mode == kModeRgb && channels == 3) format = ImgFormatRgb888;
    else if (mode == kModeRgb && channels >= 4) format = ImgFormatArgb8888;
    else return false;
    // The file stores height before width, so the offsets are taken in reverse order.
    const ImgSize size{ImgRdBe32(b + 18), ImgRdBe32(b + 14)};
    if (!ImgMemFits(format, &size, 1, false)) return false;
    // Three length-prefixed sections, each inside the data.
    uint64_t at = kHeaderBytes;
    // The running offset is 64 bits wide, so a section length near 4 GB cannot wrap it back into
    // the data.
    uint32_t sectionStart[3], sectionLength[3];
    for (int i = 0; i < 3; ++i) {
        // This also catches a previous section that ran past the end; the check after the loop
        // does so for the last one. With three empty sections the offset moves 26, 30, 34, 38 and
        // the image data starts at 40.
        if (at + 4 > length) return false;
        sectionLength[i] = ImgRdBe32(b + at);
        sectionStart[i] = uint32_t(at + 4);
        at += 4 + uint64_t(sectionLength[i]);
    }
    if (at + 2 > length) return false;
    const uint32_t compression = ImgRdBe16(b + at);
    if (compression > 1) return false;
    // The palette is 256 reds, 256 greens and 256 blues, so an indexed image needs exactly 768
    // bytes.
    if (format == ImgFormatP8 && sectionLength[0] != 768) return false;
    *out = {format, size, channels, sectionStart[0], sectionLength[0], compression, uint32_t(at + 2)};
    return true;
}

// One PackBits row into every `step`-th byte from `dst`; true when it fills exactly
// `width` bytes with exactly `count` coded bytes.
bool UnpackRow(const uint8_t* src, uint32_t count, uint8_t* dst, uint32_t width, uint32_t step) {
    // A control byte below 128 announces n + 1 literal bytes, a larger one repeats the next byte
    // 257 - n times. The bytes 254, 7, 1, 5, 6 unpack to 7, 7, 7, 5, 6.
    uint32_t in = 0, outCount = 0;
    while (in < count) {
        const uint8_t n = src[in++];
        if (n < 128) {
            const uint32_t run = n + 1u;
            // in never passes count and outCount never passes width, so the subtractions cannot
            // wrap; a run that would spill into the next row fails instead.
            if (run > count - in || run > width - outCount) return false;
            for (uint32_t i = 0; i < run; ++i) dst[uint64_t(outCount++) * step] = src[in++];
        } else {
            const uint32_t run = 257u - n;
            if (in >= count || run > width - outCount) return false;
            const uint8_t v = src[in++];
            for (uint32_t i = 0; i < run; ++i) dst[uint64_t(outCount++) * step] = v;
        }
    }
    return outCount == width;
}

}  // namespace

// Gives a lower bound, not a promise: true means the data is long enough in principle, and
// ImgPsdRead may still reject a broken row.
bool ImgPsdDataCanHold(const void* bytes, uint32_t length) {
    PsdLayout l;
    if (!Layout(static_cast<const uint8_t*>(bytes), length, &l)) return false;
    // Every plane read whole, or packed: its row table and two bytes per run of at most
    // 129 pixels in each row read.
    const uint64_t avail = length - l.data, planes = ImgFmtBitsPerPixel(l.format) / 8;
    const uint64_t w = l.size.width, h = l.size.height;
    // The division rounds up: a row 300 pixels wide needs (300 + 128) / 129 = 3 runs, so at least
    // 6 bytes. The row table counts the file's channels, the packed rows only the planes read.
    const uint64_t least =
        l.compression == 0 ? w * h * planes : uint64_t(l.channels) * h * 2 + planes * h * 2 * ((w + 128) / 129);
    return least <= avail;
}

uint32_t ImgPsdProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levelCount) {
    PsdLayout layout;
    if (!Layout(static_cast<const uint8_t*>(bytes), length, &layout)) return 0;
    // The outputs are optional and stay unchanged when the probe fails.
    if (format) *format = layout.format;
    if (size) *size = layout.size;
    if (levelCount) *levelCount = 1;
    return 1;
}

bool ImgPsdRead(const void* bytes, uint32_t length, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                ImgImage* image, ImgPalette* palette) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    PsdLayout l;
    // Format and size must repeat what the file says, because the loops below write exactly that
    // many bytes into image[0] without a further bound.
    if (!Layout(b, length, &l) || levelCount != 1 || !image || !size || format != l.format ||
        size->width != l.size.width || size->height != l.size.height)
        return false;
    // Without a 768-byte table the palette becomes opaque black. It is filled before the pixel
    // data is checked, so a false return can leave both palette and pixels changed.
    if (palette) {
        const uint8_t* m = b + l.modeData;
        for (uint32_t i = 0; i < 256; ++i)
            palette->entries[i] = l.modeLength == 768
                                      ? 0xFF000000 | uint32_t(m[i]) << 16 | uint32_t(m[256 + i]) << 8 | m[512 + i]
                                      : 0xFF000000;
    }
    const uint32_t ps = ImgFmtBitsPerPixel(format) / 8;  // also the planes read
    const uint32_t w = size->width, h = size->height;
    const uint64_t planeBytes = uint64_t(w) * h;
    uint8_t* pixels = static_cast<uint8_t*>(image[0]);
    const uint8_t* data = b + l.data;
    // Layout guarantees that data lies at or before the end, so this cannot go negative.
    const uint64_t avail = length - l.data;
    if (l.compression == 0) {
        if (planeBytes * ps > avail) return false;
        for (uint32_t plane = 0; plane < ps; ++plane) {
            // A single-plane pixel has only byte 0; the table would send its plane to byte 2.
            uint8_t* dst = pixels + (ps == 1 ? 0 : kPlaneByte[plane]);
            const uint8_t* src = data + plane * planeBytes;
            // Source bytes are contiguous and target rows have no padding. With four bytes per
            // pixel, red fills bytes 2, 6, 10 and so on.
            for (uint64_t i = 0; i < planeBytes; ++i) dst[i * ps] = src[i];
        }
        return true;
    }
    // Every channel of the file has a row count, even those we do not read.
    const uint64_t table = uint64_t(l.channels) * h * 2;
    if (table > avail) return false;
    // Offsets count from the start of the image data; the packed rows begin right after the table.
    uint64_t at = table;
    for (uint32_t plane = 0; plane < ps; ++plane) {
        uint8_t* dst = pixels + (ps == 1 ? 0 : kPlaneByte[plane]);
        for (uint32_t y = 0; y < h; ++y) {
            // Counts are ordered by plane, then row: with 100 rows, row 5 of the second plane is
            // entry 105, at byte 210. The planes read never exceed the file's channels, so the
            // entry is inside the table.
            const uint32_t count = ImgRdBe16(data + (uint64_t(plane) * h + y) * 2);
            // Written as a subtraction because at never exceeds avail; the row must lie wholly
            // inside the data before it is unpacked.
            if (count > avail - at) return false;
            if (!UnpackRow(data + at, count, dst + uint64_t(y) * w * ps, w, ps)) return false;
            at += count;
        }
    }
    return true;
}

uint32_t ImgPsdWrite(const ImgImage* image, const ImgPalette* palette, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out) {
    if (levelCount != 1 || !image || !size || !out) return 0;
    uint32_t mode;
    switch (format) {
        case ImgFormatArgb8888: case ImgFormatRgb888: mode = kModeRgb; break;
        case ImgFormatL8: mode = kModeGrey; break;
        case ImgFormatP8: mode = kModeIndexed; break;
        default: return 0;
    }
    if (format == ImgFormatP8 && !palette) return 0;
    const uint32_t ps = ImgFmtBitsPerPixel(format) / 8;
    const uint32_t modeBytes = format == ImgFormatP8 ? 768 : 0;
    const uint64_t planeBytes = uint64_t(size->width) * size->height;
    // The 40 fixed bytes are the 26-byte header, three 4-byte section lengths and the 2-byte
    // compression field.
    const uint64_t total = 40 + modeBytes + planeBytes * ps;
    // Checked in 64 bits before the casts below narrow the total.
    if (total >= 0x7FFFFFFF) return 0;
    out->Resize(uint32_t(total), uint32_t(total));
    uint8_t* f = out->Data();
    // Clears the reserved bytes, empty section lengths and compression field, which are not
    // written again; the pixel loop fills the rest.
    std::memset(f, 0, 40 + modeBytes);
    std::memcpy(f, "8BPS", 4);
    ImgWrBe16(f + 4, 1);
    ImgWrBe16(f + 12, ps);
    ImgWrBe32(f + 14, size->height);
    ImgWrBe32(f + 18, size->width);
    ImgWrBe16(f + 22, 8);
    ImgWrBe16(f + 24, mode);
    ImgWrBe32(f + 26, modeBytes);
    uint8_t* p = f + 30;
    if (modeBytes) {
        for (uint32_t i = 0; i < 256; ++i) {
            const ArgbColor c = palette->entries[i];
            // Palette alpha has no place in the file, so entries read back as opaque.
            p[i] = uint8_t(c >> 16);
            p[256 + i] = uint8_t(c >> 8);
            p[512 + i] = uint8_t(c);
        }
        p += 768;
    }
    p += 10;  // resources, layer information, compression: all zero
    const uint8_t* pixels = static_cast<const uint8_t*>(image[0]);
    for (uint32_t plane = 0; plane < ps; ++plane) {
        const uint8_t* src = pixels + (ps == 1 ? 0 : kPlaneByte[plane]);
        // p runs on through the planes and ends exactly at total.
        for (uint64_t i = 0; i < planeBytes; ++i) *p++ = src[i * ps];
    }
    return 1;
}
