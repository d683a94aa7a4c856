#include "image/pixconv/imgpixconv.h"

#include <bit>

#include "base/core/mem.h"
#include "base/geom/math.h"
#include "image/blt/imgblt.h"
#include "image/prec/imgprec.h"

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

// The arguments of one Convert call.
struct Args {
    void* dst;
    const ImgPalLookup* lookup;
    uint32_t dstPitch;
    const void* src;
    const ImgPalette* srcPalette;
    uint32_t srcPitch;
    ImgSize size;
};
using Routine = void (*)(const Args& a);

class PixBlitter final : public ImgBlitter {
public:
    PixBlitter(ImgFormat target, ImgFormat source, Routine routine)
        : ImgBlitter({target, source, 0}), routine_(routine) {}
    void Convert(void* dst, const ImgPalette*, const ImgPalLookup* dstLookup, uint32_t dstPitch,
                 const void* src, const ImgPalette* srcPalette, uint32_t srcPitch,
                 const ImgSize* size) const override {
        routine_({dst, dstLookup, dstPitch, src, srcPalette, srcPitch, *size});
    }

private:
    Routine routine_;
};

// ---- traversal ----------------------------------------------------------------

template <class Src, class Dst, class Op>
void Map(const Args& a, Op op) {
    for (uint32_t y = 0; y < a.size.height; ++y) {
        const Src* s = reinterpret_cast<const Src*>(static_cast<const uint8_t*>(a.src) + size_t{y} * a.srcPitch);
        Dst* d = reinterpret_cast<Dst*>(static_cast<uint8_t*>(a.dst) + size_t{y} * a.dstPitch);
        for (uint32_t x = 0; x < a.size.width; ++x) d[x] = op(s[x]);
    }
}

// "RGB 888" pixels are three bytes blue, green, red.
struct Rgb888 {
    uint8_t b, g, r;
};
static_assert(sizeof(Rgb888) == 3);

template <uint32_t Bytes>
void Copy(const Args& a) {
    const size_t row = size_t{a.size.width} * Bytes;
    if (row == 0 || a.size.height == 0) return;
    if (a.dstPitch == row && a.srcPitch == row) {
        MemMove(a.dst, a.src, row * a.size.height);
        return;
    }
    for (uint32_t y = 0; y < a.size.height; ++y)
        MemMove(static_cast<uint8_t*>(a.dst) + size_t{y} * a.dstPitch,
                static_cast<const uint8_t*>(a.src) + size_t{y} * a.srcPitch, row);
}

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t A(uint32_t c) { return c >> 24; }
constexpr uint32_t R(uint32_t c) { return c >> 16 & 0xFF; }
constexpr uint32_t G(uint32_t c) { return c >> 8 & 0xFF; }
constexpr uint32_t B(uint32_t c) { return c & 0xFF; }

// ---- widening into "ARGB 8888" ------------------------------------------------

void FromXrgb8888(const Args& a) { Map<uint32_t, uint32_t>(a, [](uint32_t v) { return v | 0xFF000000u; }); }

void FromArgb4444(const Args& a) {
    Map<uint16_t, uint32_t>(a, [](uint32_t v) {
        return Argb(ImgWiden4(v >> 12), ImgWiden4(v >> 8), ImgWiden4(v >> 4), ImgWiden4(v));
    });
}

void FromArgb1555(const Args& a) {
    Map<uint16_t, uint32_t>(a, [](uint32_t v) {
        return Argb(v & 0x8000 ? 255 : 0, ImgWiden5(v >> 10), ImgWiden5(v >> 5), ImgWiden5(v));
    });
}

void FromRgb888(const Args& a) {
    Map<Rgb888, uint32_t>(a, [](Rgb888 p) { return Argb(255, p.r, p.g, p.b); });
}

// Bit replication splits at the byte boundary: red and the top of green come from
// the high byte, blue and the rest of green from the low one, so a widened pixel is
// the OR of one entry from each of two 256-entry tables built from the channel tables.
struct Rgb565Halves {
    uint32_t high[256];
    uint32_t low[256];
};

const Rgb565Halves& Halves565() {
    static const Rgb565Halves halves = [] {
        Rgb565Halves h{};
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t hiGreen = (b & 7) << 3;  // green bits 3..5
            h.high[b] = 0xFF000000u | ImgWiden5(b >> 3) << 16 | ImgWiden6(hiGreen) << 8;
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

void FromRgb555(const Args& a) {
    Map<uint16_t, uint32_t>(a, [](uint32_t v) {
        return Argb(255, ImgWiden5(v >> 10), ImgWiden5(v >> 5), ImgWiden5(v));
    });
}

// Values outside 0.0 .. 1.0 (and NaN, as 0) are clamped, so the floor never sees a
// product beyond its range.
void FromR32F(const Args& a) {
    Map<float, uint32_t>(a, [](float v) {
        const float c = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
        const uint32_t g = FloatToUIntFloor(c * 255.0f) & 0xFF;
        return 0xFF000000u | g * 0x010101u;
    });
}

void FromAl88(const Args& a) {
    Map<uint16_t, uint32_t>(a, [](uint32_t v) { return (v >> 8) << 24 | (v & 0xFF) * 0x010101u; });
}

void FromAl44(const Args& a) {
    Map<uint8_t, uint32_t>(a, [](uint32_t v) { return ImgWiden4(v >> 4) << 24 | ImgWiden4(v) * 0x010101u; });
}

void FromAl8(const Args& a) { Map<uint8_t, uint32_t>(a, [](uint32_t v) { return v * 0x01010101u; }); }

void FromL8(const Args& a) { Map<uint8_t, uint32_t>(a, [](uint32_t v) { return 0xFF000000u | v * 0x010101u; }); }

void FromA8(const Args& a) { Map<uint8_t, uint32_t>(a, [](uint32_t v) { return v << 24 | 0xFFFFFFu; }); }

void FromP8(const Args& a) {
    ImgPalette local;
    MemCopy(&local, a.srcPalette, sizeof local);
    Map<uint8_t, uint32_t>(a, [&local](uint32_t v) { return local.entries[v]; });
}

void FromVu88(const Args& a) {
    Map<uint16_t, uint32_t>(a, [](uint32_t v) {
        return Argb(255, (v + 128) & 0xFF, ((v >> 8) + 128) & 0xFF, 255);
    });
}

// ---- narrowing from "ARGB 8888" -----------------------------------------------

void ToXrgb8888(const Args& a) { Copy<4>(a); }

void ToArgb4444(const Args& a) {
    Map<uint32_t, uint16_t>(a, [](uint32_t c) {
        return static_cast<uint16_t>((ImgNarrow4(A(c)) << 12) + (ImgNarrow4(R(c)) << 8) + (ImgNarrow4(G(c)) << 4) +
                                     ImgNarrow4(B(c)));
    });
}

void ToArgb1555(const Args& a) {
    Map<uint32_t, uint16_t>(a, [](uint32_t c) {
        return static_cast<uint16_t>(((A(c) >> 7) << 15) + (ImgNarrow5(R(c)) << 10) + (ImgNarrow5(G(c)) << 5) +
                                     ImgNarrow5(B(c)));
    });
}

void ToRgb888(const Args& a) {
    Map<uint32_t, Rgb888>(a, [](uint32_t c) {
        return Rgb888{static_cast<uint8_t>(B(c)), static_cast<uint8_t>(G(c)), static_cast<uint8_t>(R(c))};
    });
}

uint32_t To565(uint32_t c) { return (ImgNarrow5(R(c)) << 11) + (ImgNarrow6(G(c)) << 5) + ImgNarrow5(B(c)); }

// The narrowing tables with each channel already in its place.
struct Rgb565Fields {
    uint16_t red[256], green[256], blue[256];
};

const Rgb565Fields& Fields565() {
    static const Rgb565Fields fields = [] {
        Rgb565Fields f{};
        for (uint32_t x = 0; x < 256; ++x) {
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
        return static_cast<uint16_t>(f.red[c >> 16 & 0xFF] | f.green[c >> 8 & 0xFF] | f.blue[c & 0xFF]);
    });
}

void ToRgb555(const Args& a) {
    Map<uint32_t, uint16_t>(a, [](uint32_t c) {
        return static_cast<uint16_t>((ImgNarrow5(R(c)) << 10) + (ImgNarrow5(G(c)) << 5) + ImgNarrow5(B(c)));
    });
}

void ToAl88(const Args& a) {
    Map<uint32_t, uint16_t>(a, [](uint32_t c) { return static_cast<uint16_t>((A(c) << 8) + ImgPixLuminance(c)); });
}

void ToAl44(const Args& a) {
    Map<uint32_t, uint8_t>(a, [](uint32_t c) {
        return static_cast<uint8_t>((ImgNarrow4(A(c)) << 4) + ImgNarrow4(ImgPixLuminance(c)));
    });
}

// "AL 8" and "L 8" alike.
void ToLuminance8(const Args& a) {
    Map<uint32_t, uint8_t>(a, [](uint32_t c) { return static_cast<uint8_t>(ImgPixLuminance(c)); });
}

void ToA8(const Args& a) {
    Map<uint32_t, uint8_t>(a, [](uint32_t c) { return static_cast<uint8_t>(A(c)); });
}

void ToP8(const Args& a) {
    const uint8_t* index = a.lookup->index;
    Map<uint32_t, uint8_t>(a, [index](uint32_t c) {
        return A(c) >= 128 ? index[To565(c)] : index[ImgPalLookupTransparent];
    });
}

void ToVu88(const Args& a) {
    Map<uint32_t, uint16_t>(a, [](uint32_t c) {
        return static_cast<uint16_t>((R(c) ^ 0x80) | (G(c) ^ 0x80) << 8);
    });
}

// ---- direct pairs ---------------------------------------------------------------

void Rgb888FromP8(const Args& a) {
    ImgPalette local;
    MemCopy(&local, a.srcPalette, sizeof local);
    Map<uint8_t, Rgb888>(a, [&local](uint32_t v) {
        const uint32_t c = local.entries[v];
        return Rgb888{static_cast<uint8_t>(B(c)), static_cast<uint8_t>(G(c)), static_cast<uint8_t>(R(c))};
    });
}

void Argb4444FromA8(const Args& a) {
    Map<uint8_t, uint16_t>(a, [](uint32_t v) { return static_cast<uint16_t>((ImgNarrow4(v) << 12) + 0x0FFF); });
}

void Rgb565FromL8(const Args& a) {
    Map<uint8_t, uint16_t>(a, [](uint32_t v) {
        return static_cast<uint16_t>((ImgNarrow5(v) << 11) + (ImgNarrow6(v) << 5) + ImgNarrow5(v));
    });
}

}  // namespace

void ImgPixRegisterBlitters(ImgBltRegistry& registry) {
    constexpr ImgFormat kArgb = ImgFormatArgb8888;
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
        {kArgb, ImgFormatXrgb8888, FromXrgb8888},
        {kArgb, ImgFormatArgb4444, FromArgb4444},
        {kArgb, ImgFormatArgb1555, FromArgb1555},
        {kArgb, ImgFormatRgb888, FromRgb888},
        {kArgb, ImgFormatRgb565, FromRgb565},
        {kArgb, ImgFormatRgb555, FromRgb555},
        {kArgb, ImgFormatR32F, FromR32F},
        {kArgb, ImgFormatAl88, FromAl88},
        {kArgb, ImgFormatAl44, FromAl44},
        {kArgb, ImgFormatAl8, FromAl8},
        {kArgb, ImgFormatL8, FromL8},
        {kArgb, ImgFormatA8, FromA8},
        {kArgb, ImgFormatP8, FromP8},
        {kArgb, ImgFormatVu88, FromVu88},
        // Narrowing.
        {ImgFormatXrgb8888, kArgb, ToXrgb8888},
        {ImgFormatArgb4444, kArgb, ToArgb4444},
        {ImgFormatArgb1555, kArgb, ToArgb1555},
        {ImgFormatRgb888, kArgb, ToRgb888},
        {ImgFormatRgb565, kArgb, ToRgb565},
        {ImgFormatRgb555, kArgb, ToRgb555},
        {ImgFormatAl88, kArgb, ToAl88},
        {ImgFormatAl44, kArgb, ToAl44},
        {ImgFormatAl8, kArgb, ToLuminance8},
        {ImgFormatL8, kArgb, ToLuminance8},
        {ImgFormatA8, kArgb, ToA8},
        {ImgFormatP8, kArgb, ToP8},
        {ImgFormatVu88, kArgb, ToVu88},
        // Direct pairs.
        {ImgFormatRgb888, ImgFormatP8, Rgb888FromP8},
        {ImgFormatArgb4444, ImgFormatA8, Argb4444FromA8},
        {ImgFormatRgb565, ImgFormatL8, Rgb565FromL8},
    };
    static_assert(sizeof blitters / sizeof blitters[0] == 45);
    for (PixBlitter& b : blitters) registry.Add(&b);
}
