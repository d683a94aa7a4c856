/*
 * Writes coverage as page pixels by looking each one up in a colour ramp. An effect's pixel
 * function picks the ramp row from neighbouring coverage, which acts as the shadow, and the column
 * from the pixel's own coverage. Convert is instantiated for each supported pair of pixel size and
 * effect, and the registry maps the pair to that instance. FontConvert picks one instance and runs
 * it on each mip level.
 */
#include "image/font/fntconv.h"

#include <algorithm>
#include <cstring>

#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"

namespace {

struct Converter {
    FntConvKey key;
    FntConvFn fn;
    THashLink<Converter> link;
};

struct ConvEqual {
    bool operator()(const Converter& c, const FntConvKey& key) const { return SizeEquals(c.key, key); }
};

uint32_t ConvHash(const FntConvKey& k) { return k.bytesPerPixel ^ (k.effect << 2); }

// Coverage at (row, col), 0 outside the band.
struct Source {
    const uint8_t* p;
    uint32_t pitch, w, h;
    // Signed coordinates let callers step off the top or left edge: column 0 minus 1 is -1 here,
    // where unsigned arithmetic would wrap.
    uint32_t At(int64_t row, int64_t col) const {
        if (row < 0 || col < 0 || row >= h || col >= w) return 0;
        return p[row * pitch + col];
    }
    // Adds the whole square including the centre, so radius 1 gives at most 9 * 255 = 2295 and
    // radius 2 at most 25 * 255 = 6375.
    uint32_t Sum(int64_t row, int64_t col, int64_t radius) const {
        uint32_t s = 0;
        for (int64_t r = row - radius; r <= row + radius; ++r)
            for (int64_t c = col - radius; c <= col + radius; ++c) s += At(r, c);
        return s;
    }
};

uint32_t Plain(const Source&, const FntRamp& t, uint32_t i, uint32_t j, uint32_t v) {
    (void)i, (void)j;
    return t[0][v];
}
// Taking the larger of the pixel and its left neighbour widens strokes by one column to the right.
uint32_t Bold(const Source& s, const FntRamp& t, uint32_t i, uint32_t j, uint32_t v) {
    return t[0][std::max(s.At(i, int64_t{j} - 1), v)];
}
uint32_t Inverted(const Source&, const FntRamp& t, uint32_t, uint32_t, uint32_t v) { return t[0][255 - v]; }
// The 3 x 3 sum chooses the shadow row: 100 gives 100 / 32 + 1 = 4. Sums from 512 up are held at
// row 16, the last one; 511 also lands there, so the index stays inside the ramp.
uint32_t Outline(const Source& s, const FntRamp& t, uint32_t i, uint32_t j, uint32_t v) {
    const uint32_t sum = s.Sum(i, j, 1);
    return sum >= 512 ? t[16][v] : sum > 1 ? t[sum / 32 + 1][v] : t[0][v];
}
// Looking up and left makes the shadow fall down and right. A neighbour of 100 selects row 7,
// whose shadow coverage is 96, and 255 selects row 16.
uint32_t ShadowDownRight(const Source& s, const FntRamp& t, uint32_t i, uint32_t j, uint32_t v) {
    const uint32_t b = s.At(int64_t{i} - 1, int64_t{j} - 1);
    return b > 0 ? t[b / 16 + 1][v] : t[0][v];
}
uint32_t ShadowUpLeft(const Source& s, const FntRamp& t, uint32_t i, uint32_t j, uint32_t v) {
    const uint32_t b = s.At(int64_t{i} + 1, int64_t{j} + 1);
    return b > 0 ? t[b / 16 + 1][v] : t[0][v];
}
// Uses the 5 x 5 sum with a softer scale: 600 gives 600 / 192 + 1 = 4. The first test catches sums
// from 3072 up, which would index past row 16.
uint32_t Glow(const Source& s, const FntRamp& t, uint32_t i, uint32_t j, uint32_t v) {
    const uint32_t sum = s.Sum(i, j, 2);
    return sum / 12 >= 256 ? t[16][v] : sum / 12 > 0 ? t[sum / 192 + 1][v] : t[0][v];
}

template <uint32_t Bytes, uint32_t (*Pixel)(const Source&, const FntRamp&, uint32_t, uint32_t, uint32_t)>
void Convert(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, const ImgSize* size,
             const FntRamp* ramp) {
    const Source s{src, srcPitch, size->width, size->height};
    for (uint32_t i = 0; i < size->height; ++i, dst += dstPitch) {
        uint8_t* out = dst;
        for (uint32_t j = 0; j < size->width; ++j, out += Bytes) {
            const uint32_t value = Pixel(s, *ramp, i, j, src[i * srcPitch + j]);
            std::memcpy(out, &value, Bytes);  // the entry's low bytes (little-endian)
        }
    }
}

using Registry = THash<Converter, ConvEqual>;

const Registry& TheRegistry() {
    static const Registry* const registry = [] {
        static Registry r;
        r.HashSetup(&Converter::link, 8);
        r.SetMaxTableSize(1024);
        // Static because the registry links to these elements themselves, so they must outlive the
        // lambda.
        static Converter all[] = {
            {{1, 0}, Convert<1, Plain>, {}},           {{1, 4}, Convert<1, Inverted>, {}},
            {{1, 16}, Convert<1, ShadowDownRight>, {}}, {{2, 0}, Convert<2, Plain>, {}},
            {{2, 1}, Convert<2, Bold>, {}},            {{2, 4}, Convert<2, Inverted>, {}},
            {{2, 8}, Convert<2, Outline>, {}},         {{2, 16}, Convert<2, ShadowDownRight>, {}},
            {{2, 32}, Convert<2, ShadowUpLeft>, {}},   {{2, 64}, Convert<2, Glow>, {}},
            {{4, 0}, Convert<4, Plain>, {}},           {{4, 4}, Convert<4, Inverted>, {}},
            {{4, 16}, Convert<4, ShadowDownRight>, {}},
        };
        for (Converter& c : all) {
            // A pair listed twice would make the lookup ambiguous, so it stops here.
            ED_ASSERT(r.Find(c.key, ConvHash(c.key)) == nullptr);
            r.Add(&c, ConvHash(c.key));
        }
        return &r;
    }();
    return *registry;
}

// Fills the registry before main, as every per-format registry does.
[[maybe_unused]] const Registry& kFilled = TheRegistry();

}  // namespace

FntConvFn FntConvFind(uint32_t bytesPerPixel, uint32_t effect) {
    const FntConvKey key{bytesPerPixel, effect};
    const Converter* c = TheRegistry().Find(key, ConvHash(key));
    return c ? c->fn : nullptr;
}

void FontConvert(void* const* pageLevels, const ImgSize* pos, uint32_t pageWidth, const uint8_t* const* coverage,
                 const ImgSize* bandSize, uint32_t levelCount, uint32_t effects, const FntRamp* ramp,
                 uint32_t bytesPerPixel) {
    ED_ASSERT(pageWidth >= bandSize->width);
    // Drops bit 1 and the bits above 6 before the lookup. What remains must match one registered
    // effect exactly: a combination such as 17 has no entry and falls back to plain.
    const uint32_t masked = effects & 0x7D;
    FntConvFn fn = FntConvFind(bytesPerPixel, masked);
    if (!fn) {
        LogPrintfA(2, "FontConvert(): No converter available for effects 0x%x", masked);
        fn = FntConvFind(bytesPerPixel, 0);
        ED_ASSERT(fn != nullptr);
    }
    for (uint32_t n = 0; n < levelCount; ++n) {
        // Each level halves the page, band and position, with sizes held at 1 or more. For a page
        // 256 wide and a band at column 40, row 20, level 1 has a pitch of 128 and starts at pixel
        // 10 * 128 + 20 = 1300.
        const uint32_t pitch = std::max(1u, pageWidth >> n);
        const ImgSize size{std::max(1u, bandSize->width >> n), std::max(1u, bandSize->height >> n)};
        auto* dst = static_cast<uint8_t*>(pageLevels[n]) +
                    bytesPerPixel * ((pos->height >> n) * pitch + (pos->width >> n));
        // The destination pitch is turned from pixels into bytes, while coverage has one byte per
        // pixel and rows packed to this level's width.
        fn(dst, pitch * bytesPerPixel, coverage[n], size.width, &size, ramp);
    }
}
