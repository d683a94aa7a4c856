/*
 * Converts rectangles of pixels between formats with plain functions that share one signature. A
 * PixBlitter carries one of these functions and turns the virtual Convert call into an Args bundle
 * for it. Copies end in ImgPixCopyRows; the other routines give Map an operation for a single
 * pixel, taken from ImgPixel or from a local table or formula. The two 565 tables are built on
 * first use and only read afterwards, and registration hands out pointers to blitters that live
 * until the process ends.
 */
#include "image/pixconv/imgpixconv.h"

#include <bit>

#include "base/core/mem.h"
#include "base/geom/math.h"
#include "image/blt/imgblt.h"
#include "image/prec/imgprec.h"

// A stored word is used as a number, so 0xAARRGGBB has to lie in memory as blue, green, red,
// alpha; on a big-endian machine the shifts would pick the wrong channels.
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

// The arguments of one Convert call.
struct Args {
    void* dst;
    // Read by ToP8 alone, which needs it non-null.
    const ImgPalLookup* lookup;
    // Both pitches count bytes from one row start to the next, not pixels.
    uint32_t dstPitch;
    const void* src;
    // Read by the two routines whose source is "P 8"; the others leave it untouched.
    const ImgPalette* srcPalette;
    uint32_t srcPitch;
    ImgSize size;
};
using Routine = void (*)(const Args& a);

// The object holds nothing but its routine and Convert is const, so one instance can serve several
// calls at once. The target palette parameter is unnamed because no routine uses it: "P 8" targets
// go through the lookup.
class PixBlitter final : public ImgBlitter {
public:
    PixBlitter(ImgFormat target, ImgFormat source, Routine routine)
        : ImgBlitter({target, source, 0}), routine_(routine) {}
    void Convert(void* dst, const ImgPalette*, const ImgPalLookup* dstLookup, uint32_t dstPitch,
                 const void* src, const ImgPalette* srcPalette, uint32_t srcPitch,
                 const ImgSize* size) const override {
        // The initialiser is positional and must follow the field order of Args; swapping the two
        // pitches would still compile. The size is dereferenced here, so it may not be null.
        routine_({dst, dstLookup, dstPitch, src, srcPalette, srcPitch, *size});
    }

private:
    Routine routine_;
};

// ---- traversal ----------------------------------------------------------------

template <class Src, class Dst, class Op>
void Map(const Args& a, Op op) {
    // The row offset is widened to size_t before the multiplication: row 70000 at a pitch of 65536
    // starts at byte 4587520000, which 32 bits cannot hold.
    for (uint32_t y = 0; y < a.size.height; ++y) {
        const Src* s = reinterpret_cast<const Src*>(static_cast<const uint8_t*>(a.src) + size_t{y} * a.srcPitch);
        Dst* d = reinterpret_cast<Dst*>(static_cast<uint8_t*>(a.dst) + size_t{y} * a.dstPitch);
        // Pixels are read and written one at a time from left to right. When Dst is wider than
        // Src, a target lying over its own source would overwrite pixels not yet read.
        for (uint32_t x = 0; x < a.size.width; ++x) d[x] = op(s[x]);
    }
}

using Rgb888 = ImgRgb888;

template <uint32_t Bytes>
void Copy(const Args& a) {
    ImgPixCopyRows(a.dst, a.dstPitch, a.src, a.srcPitch, size_t{a.size.width} * Bytes, a.size.height);
}

// One stored pixel widened or narrowed by its format's rule.
template <ImgFormat F>
void Widen(const Args& a) {
    using P = ImgPixel<F>;
    // The null palette is fine for formats whose rule ignores it. "P 8" dereferences it and
    // therefore has its own routine, FromP8.
    Map<typename P::Type, uint32_t>(a, [](typename P::Type v) { return P::Widen(v, nullptr); });
}
template <ImgFormat F>
void Narrow(const Args& a) {
    using P = ImgPixel<F>;
    // The same holds for the null lookup: "P 8" must go through ToP8.
    Map<uint32_t, typename P::Type>(a, [](uint32_t c) { return P::Narrow(c, nullptr); });
}

using imgpix::A;
using imgpix::Argb;
using imgpix::B;
using imgpix::G;
using imgpix::R;

// ---- widening into "ARGB 8888" ------------------------------------------------

// Bit replication splits at the byte boundary: red and the top of green come from
// the high byte, blue and the rest of green from the low one, so a widened pixel is
// the OR of one entry from each of two 256-entry tables built from the channel tables.
struct Rgb565Halves {
    uint32_t high[256];
    uint32_t low[256];
};

// The function-local static is built once, even when several threads arrive together. Callers
// fetch the reference before their pixel loop, so the initialisation check is not repeated per
// pixel.
const Rgb565Halves& Halves565() {
    static const Rgb565Halves halves = [] {
        Rgb565Halves h{};
        for (uint32_t b = 0; b < 256; ++b) {
            // Splitting green is exact because its low three bits never reach the replicated bits.
            // Green 45 is 40 + 5: the high half gives 4 * 40 + 40 / 16 = 162, the low half 4 * 5 =
            // 20, and their OR is 182, the same as widening 45 at once.
            const uint32_t hiGreen = (b & 7) << 3;  // green bits 3..5
            h.high[b] = 0xFF000000u | ImgWiden5(b >> 3) << 16 | ImgWiden6(hiGreen) << 8;
            // ImgWiden5 masks its argument to five bits, so the green bits still in b drop out.
            h.low[b] = ImgWiden6(b >> 5) << 8 | ImgWiden5(b);
        }
        return h;
    }();
    return halves;
}

void FromRgb565(const Args& a) {
    const Rgb565Halves& h = Halves565();
    Map<uint16_t, uint32_t>(a, [&h](uint32_t v) { return h.high[v >> 8] | h.low[v & 0xFF]; });
}

// Values outside 0.0 .. 1.0 (and NaN, as 0) are clamped, so the floor never sees a
// product beyond its range.
void FromR32F(const Args& a) {
    Map<float, uint32_t>(a, [](float v) {
        const float c = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
        // Flooring means that only 1.0 and above reach 255; 0.5 gives 127.5 and so 127, stored as
        // 0xFF7F7F7F.
        const uint32_t g = FloatToUIntFloor(c * 255.0f) & 0xFF;
        return 0xFF000000u | g * 0x010101u;
    });
}

void FromP8(const Args& a) {
    ImgPalette local;
    // Needs a non-null source palette. Working from a copy means writes to the target cannot
    // change the entries during the loop.
    MemCopy(&local, a.srcPalette, sizeof local);
    Map<uint8_t, uint32_t>(a, [&local](uint32_t v) { return local.entries[v]; });
}

void FromVu88(const Args& a) {
    Map<uint16_t, uint32_t>(a, [](uint32_t v) {
        // The low byte becomes red and the high byte green, moved from signed to offset form:
        // stored 0 becomes 128, 0x80 becomes 0 and 0x7F becomes 255. Blue and alpha are constant.
        return Argb(255, (v + 128) & 0xFF, ((v >> 8) + 128) & 0xFF, 255);
    });
}

// ---- narrowing from "ARGB 8888" -----------------------------------------------

void ToXrgb8888(const Args& a) { Copy<4>(a); }

// The narrowing tables with each channel already in its place.
struct Rgb565Fields {
    uint16_t red[256], green[256], blue[256];
};

const Rgb565Fields& Fields565() {
    static const Rgb565Fields fields = [] {
        Rgb565Fields f{};
        for (uint32_t x = 0; x < 256; ++x) {
            // The largest value is 31 << 11 = 63488, so the shifted field still fits 16 bits.
            f.red[x] = static_cast<uint16_t>(ImgNarrow5(x) << 11);
            f.green[x] = static_cast<uint16_t>(ImgNarrow6(x) << 5);
            f.blue[x] = static_cast<uint16_t>(ImgNarrow5(x));
        }
        return f;
    }();
    return fields;
}

void ToRgb565(const Args& a) {
    const Rgb565Fields& f = Fields565();
    Map<uint32_t, uint16_t>(a, [&f](uint32_t c) {
        // The three fields share no bits, so the OR equals the sum in ImgPixTo565. Red 255, green
        // 128, blue 64 narrow to 31, 32 and 8, giving 0xFC08. Alpha is dropped.
        return static_cast<uint16_t>(f.red[c >> 16 & 0xFF] | f.green[c >> 8 & 0xFF] | f.blue[c & 0xFF]);
    });
}

// "AL 8" and "L 8" alike.
void ToLuminance8(const Args& a) {
    Map<uint32_t, uint8_t>(a, [](uint32_t c) { return static_cast<uint8_t>(ImgPixLuminance(c)); });
}

void ToP8(const Args& a) {
    const ImgPalLookup* lookup = a.lookup;
    Map<uint32_t, uint8_t>(a, [lookup](uint32_t c) { return ImgPixel<ImgFormatP8>::Narrow(c, lookup); });
}

void ToVu88(const Args& a) {
    Map<uint32_t, uint16_t>(a, [](uint32_t c) {
        // Flipping the top bit equals adding 128 modulo 256, so this undoes FromVu88: red 128 goes
        // back to 0. Blue and alpha are lost.
        return static_cast<uint16_t>((R(c) ^ 0x80) | (G(c) ^ 0x80) << 8);
    });
}

// ---- direct pairs ---------------------------------------------------------------

void Rgb888FromP8(const Args& a) {
    ImgPalette local;
    MemCopy(&local, a.srcPalette, sizeof local);
    Map<uint8_t, Rgb888>(a, [&local](uint32_t v) {
        const uint32_t c = local.entries[v];
        // The initialiser follows the member order blue, green, red. The alpha of the palette
        // entry is dropped.
        return Rgb888{static_cast<uint8_t>(B(c)), static_cast<uint8_t>(G(c)), static_cast<uint8_t>(R(c))};
    });
}

void Argb4444FromA8(const Args& a) {
    // Adding 0x0FFF sets the three colour nibbles to white, which is what "A 8" widens to; alpha
    // 128 narrows to 8 and gives 0x8FFF.
    Map<uint8_t, uint16_t>(a, [](uint32_t v) { return static_cast<uint16_t>((ImgNarrow4(v) << 12) + 0x0FFF); });
}

void Rgb565FromL8(const Args& a) {
    Map<uint8_t, uint16_t>(a, [](uint32_t v) {
        // Grey goes into the three channels at their own widths: 128 becomes 16, 32 and 16, giving
        // 0x8410.
        return static_cast<uint16_t>((ImgNarrow5(v) << 11) + (ImgNarrow6(v) << 5) + ImgNarrow5(v));
    });
}

}  // namespace

void ImgPixCopyRows(void* dst, uint32_t dstPitch, const void* src, uint32_t srcPitch, size_t rowBytes,
                    uint32_t rows) {
    // An empty rectangle returns before either pointer is used.
    if (rowBytes == 0 || rows == 0) return;
    // Both pitches must match, since a gap in either buffer would shift the following rows.
    if (dstPitch == rowBytes && srcPitch == rowBytes) {
        MemMove(dst, src, rowBytes * rows);
        return;
    }
    // Bytes between the end of a row and the next pitch step are neither read nor written, so
    // target padding keeps its contents.
    for (uint32_t y = 0; y < rows; ++y)
        MemMove(static_cast<uint8_t*>(dst) + size_t{y} * dstPitch, static_cast<const uint8_t*>(src) + size_t{y} * srcPitch,
                rowBytes);
}

void ImgPixRegisterBlitters(ImgBltRegistry& registry) {
    constexpr ImgFormat kArgb = ImgFormatArgb8888;
    // Static storage is required because the registry receives addresses of these elements.
    static PixBlitter blitters[] = {
        // Copies: one routine per pixel size.
        {ImgFormatArgb8888, ImgFormatArgb8888, Copy<4>},
        {ImgFormatXrgb8888, ImgFormatXrgb8888, Copy<4>},
        {ImgFormatR32F, ImgFormatR32F, Copy<4>},
        {ImgFormatRgb888, ImgFormatRgb888, Copy<3>},
        {ImgFormatArgb4444, ImgFormatArgb4444, Copy<2>},
        {ImgFormatArgb1555, ImgFormatArgb1555, Copy<2>},
        {ImgFormatRgb565, ImgFormatRgb565, Copy<2>},
        {ImgFormatRgb555, ImgFormatRgb555, Copy<2>},
        {ImgFormatAl88, ImgFormatAl88, Copy<2>},
        {ImgFormatVu88, ImgFormatVu88, Copy<2>},
        {ImgFormatAl44, ImgFormatAl44, Copy<1>},
        {ImgFormatAl8, ImgFormatAl8, Copy<1>},
        {ImgFormatL8, ImgFormatL8, Copy<1>},
        {ImgFormatA8, ImgFormatA8, Copy<1>},
        {ImgFormatP8, ImgFormatP8, Copy<1>},
        // Widening.
        {kArgb, ImgFormatXrgb8888, Widen<ImgFormatXrgb8888>},
        {kArgb, ImgFormatArgb4444, Widen<ImgFormatArgb4444>},
        {kArgb, ImgFormatArgb1555, Widen<ImgFormatArgb1555>},
        {kArgb, ImgFormatRgb888, Widen<ImgFormatRgb888>},
        {kArgb, ImgFormatRgb565, FromRgb565},
        {kArgb, ImgFormatRgb555, Widen<ImgFormatRgb555>},
        {kArgb, ImgFormatR32F, FromR32F},
        {kArgb, ImgFormatAl88, Widen<ImgFormatAl88>},
        {kArgb, ImgFormatAl44, Widen<ImgFormatAl44>},
        {kArgb, ImgFormatAl8, Widen<ImgFormatAl8>},
        {kArgb, ImgFormatL8, Widen<ImgFormatL8>},
        {kArgb, ImgFormatA8, Widen<ImgFormatA8>},
        {kArgb, ImgFormatP8, FromP8},
        {kArgb, ImgFormatVu88, FromVu88},
        // Narrowing.
        {ImgFormatXrgb8888, kArgb, ToXrgb8888},
        {ImgFormatArgb4444, kArgb, Narrow<ImgFormatArgb4444>},
        {ImgFormatArgb1555, kArgb, Narrow<ImgFormatArgb1555>},
        {ImgFormatRgb888, kArgb, Narrow<ImgFormatRgb888>},
        {ImgFormatRgb565, kArgb, ToRgb565},
        {ImgFormatRgb555, kArgb, Narrow<ImgFormatRgb555>},
        {ImgFormatAl88, kArgb, Narrow<ImgFormatAl88>},
        {ImgFormatAl44, kArgb, Narrow<ImgFormatAl44>},
        {ImgFormatAl8, kArgb, ToLuminance8},
        {ImgFormatL8, kArgb, ToLuminance8},
        {ImgFormatA8, kArgb, Narrow<ImgFormatA8>},
        {ImgFormatP8, kArgb, ToP8},
        {ImgFormatVu88, kArgb, ToVu88},
        // Direct pairs.
        {ImgFormatRgb888, ImgFormatP8, Rgb888FromP8},
        {ImgFormatArgb4444, ImgFormatA8, Argb4444FromA8},
        {ImgFormatRgb565, ImgFormatL8, Rgb565FromL8},
    };
    // 15 copies, 14 widenings, 13 narrowings and 3 direct pairs; "R32F" has no narrowing, which is
    // why the last two groups of ARGB pairs differ by one.
    static_assert(sizeof blitters / sizeof blitters[0] == 45);
    // The loop variable must be a reference, or the address passed on would be that of a temporary
    // copy.
    for (PixBlitter& b : blitters) registry.Add(&b);
}
