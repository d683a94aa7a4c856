/*
 * Runs the blitters registered under the blend flags and compares their output with expected
 * bytes. The tests hand a target and a source to Convert, directly or through the one-pixel and
 * one-block helpers, and it finds the blitter by target format, source format and flags, then
 * blends into the target in place. Simple cases compare with literal values. The others build the
 * expected result from ImgBlendPixel, or by decoding both blocks, blending the texels and encoding
 * again, so a fault in ImgBlendPixel or the codec can show up in those tests too.
 */
#include "image/blend/imgblend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "image/blockdec/imgblockdec.h"
#include "image/blt/imgblt.h"
#include "image/dxt/imgdxt.h"
#include "image/palette/imgpal.h"
#include "image/prec/imgprec.h"

namespace {

using Block = std::array<uint8_t, 16>;
using Half = std::array<uint8_t, 8>;

// Nothing is masked, so each part must be at most 255; a larger one would spill into the channel
// above it.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// The two keep sets include ImgBltBlend itself, since the flags are part of the registry key and
// must match an entry as a whole.
constexpr uint32_t kBlend = ImgBltBlend, kKeepAlpha = ImgBltBlend | ImgBltPreserveAlpha,
                   kKeepRgb = ImgBltBlend | ImgBltPreserveRgb;

// Target comes before source here, the reverse of ImgBlendPixel. Pitches are in bytes. When no
// blitter is found, ASSERT_NE returns from this helper only, so the caller goes on with an
// unchanged target and usually reports a second failure.
void Convert(ImgFormat target, ImgFormat source, uint32_t flags, void* dst, uint32_t dstPitch, const void* src,
             uint32_t srcPitch, ImgSize size, const ImgPalette* dstPalette = nullptr,
             const ImgPalLookup* lookup = nullptr, const ImgPalette* srcPalette = nullptr) {
    const ImgBlitter* b = ImgBltRegistryGet().Find({target, source, flags});
    ASSERT_NE(b, nullptr) << target << " <- " << source << " flags " << flags;
    b->Convert(dst, dstPalette, lookup, dstPitch, src, srcPalette, srcPitch, &size);
}

// One pixel of a non-block format blended over one pixel.
template <class T, class S>
T OnePixel(ImgFormat target, ImgFormat source, T d, S s, uint32_t flags = kBlend) {
    // The target is a by-value copy that the blitter overwrites, so the caller's value survives
    // and the blended pixel is returned.
    Convert(target, source, flags, &d, sizeof(T), &s, sizeof(S), {1, 1});
    return d;
}

// Fixing T and S lets the tests pass plain integer literals, which would otherwise deduce as int
// and give the blitter four-byte pixels. Both wrappers use kBlend.
uint16_t Pix16(ImgFormat target, ImgFormat source, uint16_t d, uint16_t s) { return OnePixel(target, source, d, s); }
uint8_t Pix8(ImgFormat target, ImgFormat source, uint8_t d, uint8_t s) { return OnePixel(target, source, d, s); }

// Builds the eight colour bytes: two 565 end colours, then two index bits per texel with texel 0
// in the lowest bits. The copies rely on a little-endian host. Read as "DXT1", c0 > c1 gives four
// opaque colours, and any other order gives three colours with index 3 transparent, so the order
// of the arguments matters.
Half ColourHalf(uint16_t c0, uint16_t c1, uint32_t indices) {
    Half h;
    std::memcpy(h.data(), &c0, 2);
    std::memcpy(h.data() + 2, &c1, 2);
    std::memcpy(h.data() + 4, &indices, 4);
    return h;
}

// The 16-byte formats keep alpha in the first eight bytes and colour in the last eight.
Block Join(const Half& alpha, const Half& colour) {
    Block b;
    std::memcpy(b.data(), alpha.data(), 8);
    std::memcpy(b.data() + 8, colour.data(), 8);
    return b;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform and a
// failure can be repeated.
template <size_t N>
std::array<uint8_t, N> Random(uint32_t seed) {
    std::mt19937 rng(seed);
    std::array<uint8_t, N> out;
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Block targets: one 4 x 4 level.
template <size_t D, size_t S>
std::array<uint8_t, D> OneBlock(ImgFormat target, ImgFormat source, uint32_t flags, const std::array<uint8_t, S>& in,
                                std::array<uint8_t, D> out) {
    // A 4 x 4 level is a single block, so the pitch of a block row equals the block's size in
    // bytes.
    Convert(target, source, flags, out.data(), D, in.data(), S, {4, 4});
    return out;
}

// Expected bytes for a block target. The codec writes into a 16-byte buffer whatever the format,
// and the first D bytes are kept: 8 for "DXT1", 16 for formats with an alpha half. The word count
// it returns is not needed.
template <size_t D>
std::array<uint8_t, D> Encoded(ArgbColor pixels[16], ImgFormat format) {
    std::array<uint8_t, 16> b{};
    uint32_t words;
    const DxtCodes c = ImgDxtCodes(format);
    ImgDxtEncodeBlock(b.data(), &words, pixels, c.alphaType, c.mode);
    std::array<uint8_t, D> out;
    std::memcpy(out.data(), b.data(), D);
    return out;
}

// ---- the pixel blend -------------------------------------------------------------

TEST(ImgBlend, PixelBlendRule) {
    // Alpha acts in fifteenths: (128 * 15 + 128) / 255 = 8, so red gets 255 * 8 / 15 = 136 and
    // blue the other seven parts, 119. The result's alpha is the larger of 0x80 and 0x40.
    EXPECT_EQ(ImgBlendPixel(Argb(0x80, 255, 0, 0), Argb(0x40, 0, 0, 255), kBlend), Argb(0x80, 136, 0, 119));
    const ArgbColor target = Argb(0x90, 10, 20, 30);
    // Up to 8 the weight rounds down to none: (8 * 15 + 128) / 255 = 0, while 9 would already give
    // 1.
    for (uint32_t a = 0; a <= 8; ++a) {
        EXPECT_EQ(ImgBlendPixel(Argb(a, 200, 100, 50), target, kBlend), target) << a;
        // The alpha rises to the source's when that is larger.
        EXPECT_EQ(ImgBlendPixel(Argb(a, 200, 100, 50), Argb(2, 10, 20, 30), kBlend), Argb(a > 2 ? a : 2, 10, 20, 30));
    }
    // From 247 the weight is the full 15: (247 * 15 + 128) / 255 = 15, while 246 gives 14.
    for (uint32_t a = 247; a <= 255; ++a)
        EXPECT_EQ(ImgBlendPixel(Argb(a, 200, 100, 50), target, kBlend), Argb(a, 200, 100, 50)) << a;
    // A colour over itself stays for every alpha.
    for (uint32_t a = 0; a < 256; ++a)
        for (ArgbColor c : {Argb(0, 1, 127, 255), Argb(0, 200, 99, 3)})
            EXPECT_EQ(ImgBlendPixel(c | a << 24, c | 0xFF000000u, kBlend), c | 0xFF000000u);
    // Flags 3 keep the target's alpha, flags 5 the target's colour.
    EXPECT_EQ(ImgBlendPixel(Argb(0xFF, 1, 2, 3), Argb(0x40, 9, 9, 9), kKeepAlpha), Argb(0x40, 1, 2, 3));
    EXPECT_EQ(ImgBlendPixel(Argb(0xFF, 1, 2, 3), Argb(0x40, 9, 9, 9), kKeepRgb), Argb(0xFF, 9, 9, 9));
}

// In the "ARGB 4444" case, source alpha 8 widens to 136 and weighs 8 of 15. Red becomes 136 and
// the green below it 119, which narrow to the nibbles 8 and 7, while the larger alpha F stays:
// 0xF870.
TEST(ImgBlend, PixelFormatsOverThemselves) {
    // Whole levels of "ARGB 8888" follow the pixel rule.
    std::mt19937 rng(11);
    std::vector<ArgbColor> s(35), d(35), want(35);
    for (uint32_t i = 0; i < 35; ++i) {
        s[i] = rng(), d[i] = rng();
        // The expected pixels must be worked out before Convert runs, because it overwrites d.
        want[i] = ImgBlendPixel(s[i], d[i], kBlend);
    }
    Convert(ImgFormatArgb8888, ImgFormatArgb8888, kBlend, d.data(), 28, s.data(), 28, {7, 5});
    EXPECT_EQ(d, want);
    // "XRGB 8888": the top bytes act as alpha; 0 leaves the target.
    EXPECT_EQ(OnePixel(ImgFormatXrgb8888, ImgFormatXrgb8888, 0x12345678u, 0x00FFFFFFu), 0x12345678u);
    EXPECT_EQ(OnePixel(ImgFormatXrgb8888, ImgFormatXrgb8888, 0x12345678u, 0xFFABCDEFu), 0xFFABCDEFu);
    // Both colours are black, so only the top byte can change; it keeps the larger of 0x20 and
    // 0x40.
    EXPECT_EQ(OnePixel(ImgFormatXrgb8888, ImgFormatArgb8888, 0x40000000u, Argb(0x20, 0, 0, 0)), 0x40000000u);
    // "ARGB 4444": widened, blended, narrowed.
    EXPECT_EQ(Pix16(ImgFormatArgb4444, ImgFormatArgb4444, 0xF0F0, 0x8F00), 0xF870);
    // "ARGB 1555": the alpha bit decides.
    EXPECT_EQ(Pix16(ImgFormatArgb1555, ImgFormatArgb1555, 0x1234, 0x7FFF), 0x1234);
    // With its top bit set the source pixel counts as opaque and replaces the target whole.
    EXPECT_EQ(Pix16(ImgFormatArgb1555, ImgFormatArgb1555, 0x1234, 0x8421), 0x8421);
    // "A 8" keeps the larger value; "AL 8" blends the grey by itself.
    EXPECT_EQ(Pix8(ImgFormatA8, ImgFormatA8, 0x40, 0x30), 0x40);
    EXPECT_EQ(Pix8(ImgFormatA8, ImgFormatA8, 0x40, 0x90), 0x90);
    EXPECT_EQ(Pix8(ImgFormatAl8, ImgFormatAl8, 0x40, 0xFF), 0xFF);
    // "AL 88": luminance low, alpha high.
    EXPECT_EQ(Pix16(ImgFormatAl88, ImgFormatAl88, 0x4010, 0xFF80), 0xFF80);
    // Source alpha is 0 here, so its luminance 0x80 must not show.
    EXPECT_EQ(Pix16(ImgFormatAl88, ImgFormatAl88, 0x4010, 0x0080), 0x4010);
    // Formats without alpha: plain copies.
    EXPECT_EQ(Pix16(ImgFormatRgb565, ImgFormatRgb565, 0x1234, 0xABCD), 0xABCD);
    EXPECT_EQ(Pix8(ImgFormatL8, ImgFormatL8, 0x12, 0xAB), 0xAB);
}

TEST(ImgBlend, ArgbOverPixelFormats) {
    const ArgbColor opaque = Argb(255, 0xFF, 0, 0), clear = Argb(0, 0xFF, 0, 0);
    EXPECT_EQ(OnePixel<uint16_t>(ImgFormatRgb565, ImgFormatArgb8888, uint16_t{0x07E0}, opaque), 0xF800);
    EXPECT_EQ(OnePixel<uint16_t>(ImgFormatRgb565, ImgFormatArgb8888, uint16_t{0x07E0}, clear), 0x07E0);
    EXPECT_EQ(OnePixel<uint8_t>(ImgFormatL8, ImgFormatArgb8888, uint8_t{77}, clear), 77);
    // Full red turns into grey 56, not the 85 of a plain average, so the channels are weighted
    // when the colour is narrowed to luminance.
    EXPECT_EQ(OnePixel<uint8_t>(ImgFormatL8, ImgFormatArgb8888, uint8_t{77}, opaque), 56);
    EXPECT_EQ(OnePixel<uint8_t>(ImgFormatA8, ImgFormatArgb8888, uint8_t{77}, Argb(90, 0, 0, 0)), 90);
    // The blend gives red 136 and blue 119. Narrowing to five bits rounds: 119 becomes 15, where
    // dropping the low three bits would give 14. Alpha 0x80 is enough to set the alpha bit.
    EXPECT_EQ(OnePixel<uint16_t>(ImgFormatArgb1555, ImgFormatArgb8888, uint16_t{0x001F}, Argb(0x80, 255, 0, 0)),
              0x8000 | (17u << 10) | 15u);
    // "RGB 888": half red over blue.
    const uint8_t blue[3] = {255, 0, 0};
    std::array<uint8_t, 3> out;
    std::memcpy(out.data(), blue, 3);
    const ArgbColor half = Argb(0x80, 255, 0, 0);
    Convert(ImgFormatRgb888, ImgFormatArgb8888, kBlend, out.data(), 3, &half, 4, {1, 1});
    // Bytes lie in the order blue, green, red, so the 119 left of the blue target comes first.
    EXPECT_EQ(out, (std::array<uint8_t, 3>{119, 0, 136}));
}

// Between two palettes there is no mixing: a source entry either replaces the target or leaves it,
// with the limit between alpha 127 and 128. The result is an index into the target palette, found
// through the lookup.
TEST(ImgBlend, PalettizedTargets) {
    ImgPalette src{}, dst{};
    dst.entries[0] = Argb(255, 0, 0, 255);
    dst.entries[1] = Argb(255, 255, 0, 0);
    dst.entries[2] = Argb(0, 0, 0, 0);
    src.entries[5] = Argb(127, 255, 0, 0);  // below half: the target's colour stays
    src.entries[6] = Argb(128, 255, 0, 0);
    // The lookup is made from dst, so the entries are filled in first. It is released by hand at
    // the end of the test.
    ImgPalLookup* lookup = ImgPalLookupCreate(&dst);
    uint8_t d = 0;
    uint8_t s = 5;
    Convert(ImgFormatP8, ImgFormatP8, kBlend, &d, 1, &s, 1, {1, 1}, &dst, lookup, &src);
    // The unchanged index 0 also serves as the target of the next call.
    EXPECT_EQ(d, 0);
    s = 6;
    Convert(ImgFormatP8, ImgFormatP8, kBlend, &d, 1, &s, 1, {1, 1}, &dst, lookup, &src);
    EXPECT_EQ(d, 1);
    // "ARGB 8888" over "P 8": widened through the palette, narrowed through the lookup.
    d = 0;
    const ArgbColor red = Argb(255, 255, 0, 0), none = Argb(0, 255, 0, 0);
    Convert(ImgFormatP8, ImgFormatArgb8888, kBlend, &d, 1, &none, 4, {1, 1}, &dst, lookup);
    EXPECT_EQ(d, 0);
    Convert(ImgFormatP8, ImgFormatArgb8888, kBlend, &d, 1, &red, 4, {1, 1}, &dst, lookup);
    EXPECT_EQ(d, 1);
    ImgPalLookupFree(lookup);
}

// ---- block targets ---------------------------------------------------------------

TEST(ImgBlend, Dxt3OverDxt3Shortcuts) {
    // Every four-bit alpha is 15, which makes the whole source block opaque.
    const Half ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Block source = Join(ones, ColourHalf(0x1234, 0x5678, 0x9ABCDEF0));
    const Block target = Random<16>(1);
    EXPECT_EQ(OneBlock<16>(ImgFormatDxt3, ImgFormatDxt3, kBlend, source, target), source);
    // A fully transparent source leaves even a block the codec would rewrite untouched.
    EXPECT_EQ(OneBlock<16>(ImgFormatDxt3, ImgFormatDxt3, kBlend, Join(Half{}, ColourHalf(1, 2, 3)), target), target);
    // In "DXT5" both end values and all indices are 0, so every texel has alpha 0.
    EXPECT_EQ(OneBlock<16>(ImgFormatDxt5, ImgFormatDxt5, kBlend, Join(Half{0, 0, 0}, ColourHalf(1, 2, 3)), target),
              target);
}

TEST(ImgBlend, Dxt5OpaqueSourceSwapsHalves) {
    Half opaque{};
    opaque[0] = 255;  // first end value 255, every index 0
    const Block source = Join(opaque, ColourHalf(0xAAAA, 0x5555, 0x12345678));
    const Block target = Random<16>(2);
    Half tAlpha, tColour, sColour;
    std::memcpy(tAlpha.data(), target.data(), 8);
    std::memcpy(tColour.data(), target.data() + 8, 8);
    std::memcpy(sColour.data(), source.data() + 8, 8);
    // Alpha and colour lie in separate halves, so keeping one of them for an opaque source is a
    // matter of picking halves. Comparing with the original bytes shows that neither half went
    // through the encoder.
    EXPECT_EQ(OneBlock<16>(ImgFormatDxt5, ImgFormatDxt5, kKeepAlpha, source, target), Join(tAlpha, sColour));
    EXPECT_EQ(OneBlock<16>(ImgFormatDxt5, ImgFormatDxt5, kKeepRgb, source, target), Join(opaque, tColour));
}

TEST(ImgBlend, Dxt1OverDxt1) {
    const Half four = ColourHalf(0xF800, 0x001F, 0xFFFFFF00);  // texels 0..3 index 0 (red), the rest blue
    const Half target = ColourHalf(0x07E0, 0x07E0 + 0, 0x0000FFFF);  // three-colour: texels 0..7 transparent
    // Flag 1: a four-colour source replaces the target; a transparent one leaves it.
    EXPECT_EQ(OneBlock<8>(ImgFormatDxt1, ImgFormatDxt1, kBlend, four, target), four);
    // Equal end colours select the three-colour form, and index 3 everywhere makes all 16 texels
    // transparent.
    EXPECT_EQ(OneBlock<8>(ImgFormatDxt1, ImgFormatDxt1, kBlend, ColourHalf(1, 1, 0xFFFFFFFF), target), target);
    // Flags 3: the source colour (index 3 is its fourth colour) under the target's alpha.
    const Half out = OneBlock<8>(ImgFormatDxt1, ImgFormatDxt1, kKeepAlpha, four, target);
    ArgbColor px[16], want[16];
    ImgBlockDecodePixels(ImgFormatDxt1, want, target.data());
    // Index 3 is one third red and two thirds blue: 255 / 3 = 0x55 and 2 * 255 / 3 = 0xAA. Texels
    // 0 to 7 are left as decoded, since a transparent "DXT1" texel stores no colour.
    for (uint32_t p = 8; p < 16; ++p) want[p] = (want[p] & 0xFF000000u) | 0x5500AA;
    EXPECT_EQ(out, Encoded<8>(want, ImgFormatDxt1));
    ImgBlockDecodePixels(ImgFormatDxt1, px, out.data());
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(px[p] >> 24, p < 8 ? 0u : 255u) << p;
    // Flag 1 with a mixed source: the target shows where the source is transparent.
    const Half mixed = ColourHalf(0x0000, 0xF800, 0x000000FF);  // texels 0..3 transparent, the rest black
    // The second end colour is just one below the first, which keeps the block in the four-colour
    // form and so opaque; index 0 shows pure green in each texel.
    const Half opaqueGreen = ColourHalf(0x07E0, 0x07DF, 0);
    const Half blended = OneBlock<8>(ImgFormatDxt1, ImgFormatDxt1, kBlend, mixed, opaqueGreen);
    ImgBlockDecodePixels(ImgFormatDxt1, px, blended.data());
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(px[p], p < 4 ? 0xFF00FF00u : 0xFF000000u) << p;
}

TEST(ImgBlend, Dxt1FromOpaqueDxt5WithAlphaKept) {
    Half opaque{};
    opaque[0] = 255;
    // Each row holds the indices 3, 2, 1, 0. The first end colour is the larger, so the same eight
    // bytes mean the same four colours when read as "DXT1".
    const Half colour = ColourHalf(0xF800, 0x001F, 0x1B1B1B1B);
    const Block source = Join(opaque, colour);
    // Into a four-colour target: the colour half only.
    const Half fourTarget = ColourHalf(0x07E0, 0x0001, 0);
    // Source and target are both opaque, so keeping the target's alpha changes nothing and the
    // colour half can be copied as it is.
    EXPECT_EQ(OneBlock<8>(ImgFormatDxt1, ImgFormatDxt5, kKeepAlpha, source, fourTarget), colour);
    // Into a three-colour target: blended, so transparent target texels stay transparent.
    const Half threeTarget = ColourHalf(0x0001, 0x07E0, 0x000000FF);
    const Half out = OneBlock<8>(ImgFormatDxt1, ImgFormatDxt5, kKeepAlpha, source, threeTarget);
    ArgbColor want[16], src[16];
    ImgBlockDecodePixels(ImgFormatDxt1, want, threeTarget.data());
    ImgBlockDecodePixels(ImgFormatDxt5, src, source.data());
    // The expected texel takes its alpha from the target and its colour from the source. Copying
    // the colour half would lose the transparent texels 0 to 3.
    for (uint32_t p = 0; p < 16; ++p) want[p] = (want[p] & 0xFF000000u) | (src[p] & 0xFFFFFF);
    EXPECT_EQ(out, Encoded<8>(want, ImgFormatDxt1));
    ArgbColor px[16];
    ImgBlockDecodePixels(ImgFormatDxt1, px, out.data());
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(px[p] >> 24, p < 4 ? 0u : 255u);
}

// Mixed blocks: decode both, blend, encode with the target's codes.
TEST(ImgBlend, MixedBlocksGoThroughTheCodec) {
    struct Case {
        ImgFormat target, source;
        uint32_t flags;
    } cases[] = {
        {ImgFormatDxt3, ImgFormatDxt3, kBlend},     {ImgFormatDxt5, ImgFormatDxt5, kKeepAlpha},
        {ImgFormatDxt5, ImgFormatDxt5, kKeepRgb},   {ImgFormatDxt4, ImgFormatDxt4, kBlend},
        {ImgFormatDxt3, ImgFormatDxt2, kBlend},     {ImgFormatDxt2, ImgFormatDxt2, kKeepAlpha},
        {ImgFormatDxt1, ImgFormatDxt3, kBlend},     {ImgFormatDxt1, ImgFormatDxt2, kBlend},
    };
    for (const Case& c : cases) {
        const Block source = Random<16>(c.target * 7 + c.source);
        // The target's seed is the flags alone, so cases with equal flags start from the same 16
        // bytes.
        const Block target = Random<16>(c.flags);
        const DxtCodes sc = ImgDxtCodes(c.source), tc = ImgDxtCodes(c.target);
        ArgbColor s[16], d[16];
        ImgDxtDecodeBlock(s, source.data(), sc.alphaType, DxtModePlain);  // premultiplied stays as stored
        // A "DXT1" target is the colour half of the random bytes.
        ImgDxtDecodeBlock(d, target.data() + (c.target == ImgFormatDxt1 ? 8 : 0), tc.alphaType, tc.mode);
        for (uint32_t p = 0; p < 16; ++p) {
            // A premultiplied source is worked out by hand, because ImgBlendPixel would weigh its
            // colour by alpha a second time. This branch knows only kBlend and kKeepAlpha; a
            // kKeepRgb case with such a source would need its own rule.
            if (sc.mode == DxtModePremultiplied) {
                const uint32_t sa = s[p] >> 24, da = d[p] >> 24;
                // Source alpha in fifteenths, rounded as in the pixel rule. The target's colour is
                // scaled by the remaining 15 - k parts and the source's is added unscaled, so the
                // sum can pass 255 and has to be clamped.
                const uint32_t k = (sa * 15 + 128) / 255;
                ArgbColor r = (c.flags & ImgBltPreserveAlpha ? da : std::max(sa, da)) << 24;
                for (uint32_t shift = 0; shift < 24; shift += 8)
                    r |= std::min(255u, (s[p] >> shift & 0xFF) + g_imgAlpha.blend[15 - k][d[p] >> shift & 0xFF])
                         << shift;
                d[p] = r;
            } else {
                d[p] = ImgBlendPixel(s[p], d[p], c.flags);
            }
        }
        // A "DXT1" target is only eight bytes, so it gets a block of its own, cut from the same
        // half that was decoded above.
        if (c.target == ImgFormatDxt1) {
            Half t;
            std::memcpy(t.data(), target.data() + 8, 8);
            EXPECT_EQ(OneBlock<8>(c.target, c.source, c.flags, source, t), Encoded<8>(d, c.target))
                << c.target << " <- " << c.source;
            continue;
        }
        EXPECT_EQ(OneBlock<16>(c.target, c.source, c.flags, source, target), Encoded<16>(d, c.target))
            << c.target << " <- " << c.source << " flags " << c.flags;
    }
}

// Pixels over block targets: positions outside the level keep the decoded pixel.
TEST(ImgBlend, PixelsOverBlockTargets) {
    std::mt19937 rng(21);
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt4, ImgFormatDxt5, ImgFormatDxtA, ImgFormatDxtL}) {
        for (uint32_t flags : {kBlend, kKeepAlpha}) {
            const Block target = Random<16>(f + flags);
            ArgbColor src[4];
            for (ArgbColor& p : src) p = rng();
            const DxtCodes tc = ImgDxtCodes(f);
            ArgbColor d[16];
            ImgDxtDecodeBlock(d, target.data(), tc.alphaType, tc.mode);
            // The level is 2 x 2, so source rows are two pixels apart while block rows are four;
            // only texels 0, 1, 4 and 5 are blended.
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) d[4 * j + i] = ImgBlendPixel(src[2 * j + i], d[4 * j + i], flags);
            const Block want = Encoded<16>(d, f);
            Block out = target;
            Convert(f, ImgFormatArgb8888, flags, out.data(), 16, src, 8, {2, 2});
            // "DXT1" and "DXTA" blocks end after eight bytes. Beyond that, out still holds the
            // random target bytes, which say nothing about the blend.
            const size_t bytes = f == ImgFormatDxt1 || f == ImgFormatDxtA ? 8 : 16;
            EXPECT_EQ(0, std::memcmp(out.data(), want.data(), bytes)) << f << " flags " << flags;
        }
    }
    // "ARGB 4444" into "DXT5" widens first.
    const uint16_t src4[16] = {0x8F00, 0xF0F0, 0x0FFF, 0x1234, 0x8F00, 0xF0F0, 0x0FFF, 0x1234,
                               0x8F00, 0xF0F0, 0x0FFF, 0x1234, 0x8F00, 0xF0F0, 0x0FFF, 0x1234};
    ArgbColor wide[16];
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t v = src4[i];
        // Multiplying by 17 repeats the nibble, so 8 becomes 0x88 and 15 becomes 255.
        wide[i] = Argb((v >> 12) * 17, (v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17);
    }
    const Block target = Random<16>(99);
    // Both calls start from the same target, so a difference can only come from how the source
    // pixels were widened.
    Block a = target, b = target;
    Convert(ImgFormatDxt5, ImgFormatArgb4444, kBlend, a.data(), 16, src4, 8, {4, 4});
    Convert(ImgFormatDxt5, ImgFormatArgb8888, kBlend, b.data(), 16, wide, 16, {4, 4});
    EXPECT_EQ(a, b);
}

}  // namespace
