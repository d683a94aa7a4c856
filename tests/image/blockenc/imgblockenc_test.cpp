/*
 * Checks the converters that write block formats: encoding pixels, re-packing one block format as
 * another, and masked writes that keep half of the target. Conversions are looked up by key and
 * run through EncConvert, while One wraps it for a single block held in an array. Expected blocks
 * are either assembled by hand from an alpha half and a colour half, or made by calling the codec
 * directly through Encoded. The second kind therefore tests which pixels reach the codec, not how
 * well it compresses. Results that may be encoded in several ways are decoded again and compared
 * as pixels.
 */
#include "image/blockenc/imgblockenc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "image/blockdec/imgblockdec.h"
#include "image/blt/imgblt.h"
#include "image/dxt/imgdxt.h"

namespace {

using EncBlock = std::array<uint8_t, 16>;
using EncHalf = std::array<uint8_t, 8>;

// Nothing is masked, so a component above 255 would spill into the channel to its left.
constexpr uint32_t EncArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// ASSERT_NE leaves this function alone, not the calling test. If the converter is missing, the
// caller goes on with dst unchanged and its later comparisons usually fail as well.
void EncConvert(ImgFormat target, ImgFormat source, uint32_t flags, void* dst, uint32_t dstPitch, const void* src,
             uint32_t srcPitch, ImgSize size) {
    const ImgBlitter* b = ImgBltRegistryGet().Find({target, source, flags});
    ASSERT_NE(b, nullptr) << target << " <- " << source << " flags " << flags;
    b->Convert(dst, nullptr, nullptr, dstPitch, src, nullptr, srcPitch, &size);
}

// One block converted from one block.
template <size_t D, size_t S>
std::array<uint8_t, D> One(ImgFormat target, ImgFormat source, uint32_t flags, const std::array<uint8_t, S>& in,
                           std::array<uint8_t, D> out = {}) {
    // A 4 x 4 level is a single block row, so the array length doubles as the pitch. The parameter
    // out is a copy that the caller may fill beforehand: masked writes pass the existing target
    // there, other calls start from zeros.
    EncConvert(target, source, flags, out.data(), D, in.data(), S, {4, 4});
    return out;
}

// Layout: c0 in bytes 0-1, c1 in bytes 2-3, then two index bits per texel with texel 0 lowest, so
// 3u << 10 gives texel 5 index 3. The memcpy calls store host byte order, which matches the format
// on a little-endian host. The order of c0 and c1 matters: c0 > c1 selects four colours, otherwise
// three with index 3 special.
EncHalf EncColourHalf(uint16_t c0, uint16_t c1, uint32_t indices) {
    EncHalf h;
    std::memcpy(h.data(), &c0, 2);
    std::memcpy(h.data() + 2, &c1, 2);
    std::memcpy(h.data() + 4, &indices, 4);
    return h;
}

// The alpha half comes first in a 16-byte block and the colour half second; Lower and Upper take
// them apart again.
EncBlock EncJoin(const EncHalf& alpha, const EncHalf& colour) {
    EncBlock b;
    std::memcpy(b.data(), alpha.data(), 8);
    std::memcpy(b.data() + 8, colour.data(), 8);
    return b;
}

EncHalf Lower(const EncBlock& b) {
    EncHalf h;
    std::memcpy(h.data(), b.data(), 8);
    return h;
}
EncHalf Upper(const EncBlock& b) {
    EncHalf h;
    std::memcpy(h.data(), b.data() + 8, 8);
    return h;
}

// The end points fill the low 16 bits and texel p has its three index bits at 16 + 3p. indexBits
// has room for 48 bits; higher ones are shifted out. As in the colour half, a0 > a1 selects the
// mode: eight interpolated values, or six plus the constants 0 (index 6) and 255 (index 7).
EncHalf Interpolated(uint8_t a0, uint8_t a1, uint64_t indexBits) {
    const uint64_t v = a0 | uint64_t{a1} << 8 | indexBits << 16;
    EncHalf h;
    std::memcpy(h.data(), &v, 8);
    return h;
}

// Every one of the sixteen 3-bit (or 2-bit) indices equal to k.
constexpr uint64_t All3(uint64_t k) { return k * 0x249249249249ull; }
// The constant has the low bit of all sixteen 2-bit fields set, so k must be 0 to 3; a larger k
// would carry into the next field.
constexpr uint32_t All2(uint32_t k) { return k * 0x55555555u; }

// The block starts as zeros, so for an 8-byte format the upper half stays zero and callers compare
// just the first 8 bytes. The pixels are passed as a writable array, so a test that needs them
// again hands over a copy.
EncBlock Encoded(ArgbColor pixels[16], ImgFormat format) {
    EncBlock b{};
    uint32_t words;
    const DxtCodes c = ImgDxtCodes(format);
    ImgDxtEncodeBlock(b.data(), &words, pixels, c.alphaType, c.mode);
    return b;
}

// ---- encoders --------------------------------------------------------------------

// An edge block repeats the last pixel taken: along its row, then below the last row.
TEST(ImgBlockEnc, EdgeBlocksRepeatTheLastPixelTaken) {
    std::mt19937 rng(3);
    for (ImgFormat f : {ImgFormatDxt1, ImgFormatDxt5}) {
        // 2 x 1 covers less than one row of a block. 6 x 5 makes 2 x 2 blocks, of which the right
        // ones have two visible columns and the lower ones one visible row.
        for (ImgSize size : {ImgSize{2, 1}, ImgSize{6, 5}}) {
            std::vector<ArgbColor> img(size_t{size.width} * size.height);
            for (ArgbColor& p : img) p = rng();
            const uint32_t bytes = f == ImgFormatDxt1 ? 8 : 16;
            const uint32_t bw = (size.width + 3) / 4, bh = (size.height + 3) / 4;
            std::vector<uint8_t> out(size_t{bw} * bh * bytes);
            EncConvert(f, ImgFormatArgb8888, 0, out.data(), bw * bytes, img.data(), size.width * 4, size);
            for (uint32_t by = 0; by < bh; ++by)
                for (uint32_t bx = 0; bx < bw; ++bx) {
                    ArgbColor px[16];
                    ArgbColor last = 0;
                    // Walks the block in raster order and repeats the last visible pixel wherever
                    // the image has none. In block (1,1) of the 6 x 5 image just (4,4) and (5,4)
                    // are visible, so px[0] is img[28] and the other fifteen are img[29]. In block
                    // (1,0) the rows below pick up their own pixels again, because last is
                    // replaced at x = 4.
                    for (uint32_t p = 0; p < 16; ++p) {
                        const uint32_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
                        if (x < size.width && y < size.height) last = img[y * size.width + x];
                        px[p] = last;
                    }
                    // Tests the model above against values written out by hand: one pixel of
                    // img[0], then fifteen of img[1].
                    if (size.width == 2) {
                        EXPECT_EQ(px[0], img[0]);
                        for (uint32_t p = 1; p < 16; ++p) EXPECT_EQ(px[p], img[1]);
                    }
                    const EncBlock want = Encoded(px, f);
                    EXPECT_EQ(0, std::memcmp(want.data(), &out[(by * bw + bx) * bytes], bytes))
                        << f << " block " << bx << "," << by;
                }
        }
    }
}

// "DXTN" hands the codec red as alpha and a fixed red of 0x80.
TEST(ImgBlockEnc, DxtnMovesRedIntoTheAlphaHalf) {
    const ArgbColor pixel = EncArgb(0x10, 0x30, 0x40, 0x50);
    EncBlock out{};
    EncConvert(ImgFormatDxtN, ImgFormatArgb8888, 0, out.data(), 16, &pixel, 4, {1, 1});
    ArgbColor handed[16];
    // The source alpha 0x10 has no place in what the codec receives, since red takes over the
    // alpha channel.
    for (ArgbColor& p : handed) p = EncArgb(0x30, 0x80, 0x40, 0x50);
    EXPECT_EQ(out, Encoded(handed, ImgFormatDxt5));
    ArgbColor back[16];
    ImgBlockDecodePixels(ImgFormatDxtN, back, out.data());
    // The top 16 bits are alpha and red: alpha reads back as 255 rather than the source's 0x10,
    // and red returns exactly because it went through the alpha half.
    EXPECT_EQ(back[0] >> 16, 0xFF30u);
}

TEST(ImgBlockEnc, Dxt5FromArgb4444WidensFirst) {
    std::mt19937 rng(5);
    uint16_t src[16];
    ArgbColor wide[16];
    for (uint32_t i = 0; i < 16; ++i) {
        src[i] = static_cast<uint16_t>(rng());
        const uint32_t v = src[i];
        // Multiplying by 17 repeats the nibble in both halves of the byte: 0xA becomes 0xAA, and
        // 15 becomes 255.
        wide[i] = EncArgb((v >> 12) * 17, (v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17);
    }
    EncBlock out{};
    EncConvert(ImgFormatDxt5, ImgFormatArgb4444, 0, out.data(), 16, src, 8, {4, 4});
    EXPECT_EQ(out, Encoded(wide, ImgFormatDxt5));
}

TEST(ImgBlockEnc, CopiesKeepTheBytesBetweenRows) {
    for (uint32_t bytes : {8u, 16u}) {
        const ImgFormat f = bytes == 8 ? ImgFormatDxt1 : ImgFormatDxtN;
        const ImgSize size{9, 6};  // 3 x 2 blocks
        std::vector<uint8_t> src(3 * bytes * 2);
        // 7 is odd, so the products differ modulo 256 for all of the at most 96 bytes, and a block
        // copied from the wrong place shows up.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
        // Five spare bytes after each block row make the target pitch differ from the source
        // pitch; their 0xEE filling must survive the copy.
        const uint32_t pitch = 3 * bytes + 5;
        std::vector<uint8_t> dst(pitch * 2, 0xEE);
        EncConvert(f, f, 0, dst.data(), pitch, src.data(), 3 * bytes, size);
        for (uint32_t row = 0; row < 2; ++row) {
            EXPECT_EQ(0, std::memcmp(&dst[row * pitch], &src[row * 3 * bytes], 3 * bytes));
            for (uint32_t i = 3 * bytes; i < pitch; ++i) EXPECT_EQ(dst[row * pitch + i], 0xEE);
        }
        std::vector<uint8_t> packed(src.size());
        // Equal pitches without gaps: the target is exactly as large as the data, with no spare
        // bytes after the last row.
        EncConvert(f, f, 0, packed.data(), 3 * bytes, src.data(), 3 * bytes, size);
        EXPECT_EQ(packed, src);
    }
}

// A whole mip chain through the image blit: packed pitches of block rows, levels
// down to 1 x 1, and back to pixels (the search stops once the mean distance is
// below 8 levels, so a blue level may be lost).
TEST(ImgBlockEnc, MipChainThroughTheImageBlit) {
    const ImgSize size{8, 8};
    std::vector<std::vector<ArgbColor>> pixels;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<ArgbColor>> back;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t side = 8 >> i;
        std::vector<ArgbColor> level(side * side);
        const uint32_t blue[4] = {0x84, 0x7B, 0x73, 0x6B};  // 5-bit levels 16, 15, 14, 13
        // Green alternates between 0x82 and 0x86, the neighbouring 6-bit levels 32 and 33, and red
        // 0x84 is 5-bit level 16. All the colours are therefore representable as 565 end points.
        for (uint32_t p = 0; p < level.size(); ++p) level[p] = EncArgb(255, 0x84, 0x82 + (p % 2) * 4, blue[i]);
        pixels.push_back(level);
        // Sides are rounded up to whole blocks: 8 x 8 needs 64 bytes, while 4 x 4, 2 x 2 and 1 x 1
        // each need one block of 16.
        blocks.emplace_back(((side + 3) / 4) * ((side + 3) / 4) * 16, 0);
        back.emplace_back(side * side, 0);
    }
    void* blockLevels[4];
    const void* pixelLevels[4];
    void* backLevels[4];
    const void* constBlockLevels[4];
    for (uint32_t i = 0; i < 4; ++i) {
        blockLevels[i] = blocks[i].data();
        constBlockLevels[i] = blocks[i].data();
        pixelLevels[i] = pixels[i].data();
        backLevels[i] = back[i].data();
    }
    uint32_t passes = 0;
    ImgBltImage(blockLevels, nullptr, ImgFormatDxt5, nullptr, pixelLevels, nullptr, ImgFormatArgb8888, nullptr, &size,
                4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    ImgBltImage(backLevels, nullptr, ImgFormatArgb8888, nullptr, constBlockLevels, nullptr, ImgFormatDxt5, nullptr,
                &size, 4, 0, &passes);
    // All four channels are compared, alpha included.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t p = 0; p < back[i].size(); ++p)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(back[i][p] >> shift & 0xFF, pixels[i][p] >> shift & 0xFF, 8) << "level " << i;
    // The 1 x 1 level: sixteen copies of one colour on exact 565 levels come back exactly.
    EXPECT_EQ(back[3][0], pixels[3][0]);
    // A two-pass pair: "RGB 565" into "DXT1" through "ARGB 8888".
    const uint16_t grey[4] = {0x8410, 0x8410, 0x8410, 0x8410};
    uint8_t dxt1[8];
    void* dst[1] = {dxt1};
    const void* src[1] = {grey};
    const ImgSize two{2, 2};
    ImgBltImage(dst, nullptr, ImgFormatDxt1, nullptr, src, nullptr, ImgFormatRgb565, nullptr, &two, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    ArgbColor px[16];
    ImgBlockDecodePixels(ImgFormatDxt1, px, dxt1);
    // 0x8410 holds red 16, green 32 and blue 16, which widen to 0x84, 0x82 and 0x84. The 565
    // source has no alpha, so the first pass has to supply 255.
    EXPECT_EQ(px[0], 0xFF848284u);
}

// ---- re-packers ------------------------------------------------------------------

TEST(ImgBlockEnc, Dxt3AndDxt5FromDxt1) {
    const EncHalf four = EncColourHalf(0xF800, 0x001F, 0xFFFFFFFF);  // c0 > c1: index 3 is a colour
    EncBlock out = One<16>(ImgFormatDxt3, ImgFormatDxt1, 0, four);
    const EncHalf ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Lower(out), ones);
    EXPECT_EQ(Upper(out), four);
    out = One<16>(ImgFormatDxt5, ImgFormatDxt1, 0, four);
    EXPECT_EQ(Lower(out), ones);

    const EncHalf clear = EncColourHalf(0x8410, 0x8410, 0xFFFFFFFF);
    out = One<16>(ImgFormatDxt3, ImgFormatDxt1, 0, clear);
    EXPECT_EQ(Lower(out), EncHalf{});
    EXPECT_EQ(Upper(out), clear);

    // Three-colour with index 3 on texels 0 and 5: alpha 0 there, opaque elsewhere.
    const EncHalf mixed = EncColourHalf(0x0000, 0xFFFF, 3u | 3u << 10 | 1u << 2);
    // The colour half must be carried over byte for byte, but alpha is compared after decoding:
    // different DXT5 end points and indices can stand for the same alphas.
    for (ImgFormat f : {ImgFormatDxt3, ImgFormatDxt5}) {
        out = One<16>(f, ImgFormatDxt1, 0, mixed);
        EXPECT_EQ(Upper(out), mixed);
        ArgbColor px[16];
        ImgBlockDecodePixels(f, px, out.data());
        for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(px[p] >> 24, p == 0 || p == 5 ? 0u : 255u) << f << " " << p;
    }
}

TEST(ImgBlockEnc, Dxt1FromDxt3) {
    // An opaque alpha half passes the colour half even in three-colour mode.
    const EncHalf three = EncColourHalf(0x1234, 0x5678, 0xFFFFFFFF);
    const EncHalf ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxt3, 0, EncJoin(ones, three)), three);
    // A transparent one: c0 = c1 = the source's c0, every index 3.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxt3, 0, EncJoin(EncHalf{}, three)), EncColourHalf(0x1234, 0x1234, 0xFFFFFFFF));
    // Otherwise the decoded pixels are encoded again.
    const EncBlock mixedSrc = EncJoin(EncHalf{0xF0, 0x0F, 0x77, 0x88, 0xFF, 0, 0x12, 0x34}, EncColourHalf(0xF800, 0x07E0, 0x1B1B1B1B));
    // The first alpha byte, 0xF0, already holds a 0 for texel 0 and a 15 for texel 1, so neither
    // the opaque nor the transparent shortcut can apply.
    ArgbColor px[16];
    ImgBlockDecodePixels(ImgFormatDxt3, px, mixedSrc.data());
    const EncHalf got = One<8>(ImgFormatDxt1, ImgFormatDxt3, 0, mixedSrc);
    const EncBlock want = Encoded(px, ImgFormatDxt1);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), 8));
}

TEST(ImgBlockEnc, Dxt3FromDxt5QuantisesEachAlpha) {
    uint64_t bits = 0;
    // Texel p gets index p % 8, so each of the eight alpha values occurs twice.
    for (uint64_t p = 0; p < 16; ++p) bits |= (p % 8) << (3 * p);
    const EncHalf colour = EncColourHalf(0xABCD, 0x1234, 0x0F0F0F0F);
    const EncBlock out = One<16>(ImgFormatDxt3, ImgFormatDxt5, 0, EncJoin(Interpolated(255, 0, bits), colour));
    EXPECT_EQ(Upper(out), colour);
    // With a0 = 255 and a1 = 0, index k from 2 to 7 gives 255 * (8 - k) / 7, rounded: index 2 is
    // 1530 / 7 = 219.
    const uint32_t table[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    uint64_t nibbles;
    std::memcpy(&nibbles, out.data(), 8);
    // Adding 128 before the division rounds to the nearest of the sixteen levels: 219 gives (3285
    // + 128) / 255 = 13.
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(nibbles >> (4 * p) & 15, (table[p % 8] * 15 + 128) / 255);
}

TEST(ImgBlockEnc, Dxt1FromDxtL) {
    const EncHalf colour = EncColourHalf(0xFFFF, 0x0000, 0x1B1B1B1B);
    // Brightness 255 everywhere, by either encoding: the colour half as it is.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxtL, 0, EncJoin(Interpolated(255, 3, All3(0)), colour)), colour);
    // 20 < 30 selects the six-value mode, where index 7 means 255 although neither end point does.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxtL, 0, EncJoin(Interpolated(20, 30, All3(7)), colour)), colour);
    // Brightness 0 everywhere: black, c0 = 1, c1 = 0, every index 1.
    const EncHalf black = EncColourHalf(1, 0, All2(1));
    // In the expected block c0 = 1 is above c1 = 0, so it stays in four-colour mode and opaque,
    // and index 1 picks the pure black c1.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxtL, 0, EncJoin(Interpolated(9, 0, All3(1)), colour)), black);
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxtL, 0, EncJoin(Interpolated(0, 9, All3(0)), colour)), black);
    // Otherwise the scaled colour, opaque.
    const EncBlock src = EncJoin(Interpolated(128, 128, 0), EncColourHalf(0xFFFF, 0xFFFF, 0));
    const EncHalf out = One<8>(ImgFormatDxt1, ImgFormatDxtL, 0, src);
    ArgbColor px[16];
    ImgBlockDecodePixels(ImgFormatDxt1, px, out.data());
    for (ArgbColor p : px) {
        EXPECT_EQ(p >> 24, 255u);
        // White scaled by 128 is 0x80, which no 5-bit level hits: its neighbours widen to 0x7B and
        // 0x84, both more than 2 away. Red and blue pass only through an interpolated colour, such
        // as (2 * 132 + 123) / 3 = 129.
        for (uint32_t shift = 0; shift < 24; shift += 8) EXPECT_NEAR(p >> shift & 0xFF, 0x80, 2);
    }
}

TEST(ImgBlockEnc, Dxt5FromDxtADecodesToWhite) {
    const EncHalf alpha = Interpolated(200, 10, 0x123456789ABull);
    const EncBlock out = One<16>(ImgFormatDxt5, ImgFormatDxtA, 0, alpha);
    EXPECT_EQ(Lower(out), alpha);
    ArgbColor dxt5[16], dxta[16];
    ImgBlockDecodePixels(ImgFormatDxt5, dxt5, out.data());
    ImgBlockDecodePixels(ImgFormatDxtA, dxta, alpha.data());
    // Comparing whole pixels also covers the colour half, which must decode to white whichever
    // bytes encode it.
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(dxt5[p], dxta[p]);
}

// ---- masked writes ---------------------------------------------------------------

TEST(ImgBlockEnc, AlphaOnlyWritesKeepTheColourHalf) {
    std::mt19937 rng(9);
    ArgbColor pixels[16];
    for (ArgbColor& p : pixels) p = rng();
    EncBlock target;
    for (uint8_t& b : target) b = static_cast<uint8_t>(rng());
    for (ImgFormat f : {ImgFormatDxt3, ImgFormatDxt5}) {
        EncBlock out = target;
        EncConvert(f, ImgFormatArgb8888, ImgBltPreserveRgb, out.data(), 16, pixels, 16, {4, 4});
        EXPECT_EQ(Upper(out), Upper(target));
        // Encoded takes a writable array, and both formats must start from the same pixels.
        ArgbColor copy[16];
        std::memcpy(copy, pixels, sizeof copy);
        EXPECT_EQ(Lower(out), Lower(Encoded(copy, f))) << f;
    }
    // From "DXTA": "DXT5" takes the half as it is, "DXT3" quantises it.
    const EncHalf dxta = Interpolated(255, 0, 0x0FEDCBA98765ull);
    EncBlock out = One<16>(ImgFormatDxt5, ImgFormatDxtA, ImgBltPreserveRgb, dxta, target);
    EXPECT_EQ(out, EncJoin(dxta, Upper(target)));
    out = One<16>(ImgFormatDxt3, ImgFormatDxtA, ImgBltPreserveRgb, dxta, target);
    EXPECT_EQ(Upper(out), Upper(target));
    ArgbColor a[16], b[16];
    ImgBlockDecodePixels(ImgFormatDxtA, a, dxta.data());
    ImgBlockDecodePixels(ImgFormatDxt3, b, out.data());
    // Quantises to 0-15 with rounding and widens back as the decoder does: 182 becomes 11, then
    // 187.
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(b[p] >> 24, ((a[p] >> 24) * 15 + 128) / 255 * 17);
    // A block format into itself: the source's alpha half, the target's colour half.
    const EncBlock source = EncJoin(Interpolated(1, 2, 3), EncColourHalf(4, 5, 6));
    // Neither half may be decoded and encoded again on the way, so the comparison is of bytes.
    for (ImgFormat f : {ImgFormatDxt3, ImgFormatDxt5})
        EXPECT_EQ(One<16>(f, f, ImgBltPreserveRgb, source, target), EncJoin(Lower(source), Upper(target)));
}

TEST(ImgBlockEnc, Dxt1MaskedWritesFromPixels) {
    // An opaque grey target; the source is red with alpha 0 on its first row.
    const EncHalf target = EncColourHalf(0x8410, 0x8410 - 1, 0);
    ArgbColor src[16];
    for (uint32_t p = 0; p < 16; ++p) src[p] = EncArgb(p < 4 ? 0 : 255, 255, 0, 0);
    // Flag 2: the colour changes, the target's alpha stays (all opaque).
    EncHalf out = target;
    EncConvert(ImgFormatDxt1, ImgFormatArgb8888, ImgBltPreserveAlpha, out.data(), 8, src, 16, {4, 4});
    ArgbColor px[16];
    ImgBlockDecodePixels(ImgFormatDxt1, px, out.data());
    // The first row must turn red and opaque too, although its source alpha is 0. Red 255 is an
    // exact 5-bit level, so no tolerance is needed.
    for (ArgbColor p : px) EXPECT_EQ(p, 0xFFFF0000u);
    // Flag 4: the alpha changes, the colour stays.
    out = target;
    EncConvert(ImgFormatDxt1, ImgFormatArgb8888, ImgBltPreserveRgb, out.data(), 8, src, 16, {4, 4});
    ImgBlockDecodePixels(ImgFormatDxt1, px, out.data());
    // A transparent DXT1 texel still decodes to the midpoint colour with alpha 0, so the first row
    // has a grey to compare as well.
    for (uint32_t p = 0; p < 16; ++p) {
        EXPECT_EQ(px[p] >> 24, p < 4 ? 0u : 255u);
        EXPECT_NEAR(px[p] >> 16 & 0xFF, 0x84, 4);
        EXPECT_NEAR(px[p] & 0xFF, 0x84, 4);
    }
}

TEST(ImgBlockEnc, Dxt1AlphaFromDxt1) {
    const EncHalf fourA = EncColourHalf(0xF800, 0x001F, 0x12345678);
    const EncHalf fourB = EncColourHalf(0x07E0, 0x0001, 0x9ABCDEF0);
    // Both opaque, or both fully transparent: the target stays.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxt1, ImgBltPreserveRgb, fourA, fourB), fourB);
    // In both blocks c0 < c1 and all indices are 3, so no texel is opaque.
    const EncHalf clearA = EncColourHalf(0x0001, 0x0002, 0xFFFFFFFF), clearB = EncColourHalf(0x0100, 0x0200, 0xFFFFFFFF);
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxt1, ImgBltPreserveRgb, clearA, clearB), clearB);
    // A four-colour source into a three-colour target: every index 0.
    const EncHalf threeB = EncColourHalf(0x0100, 0x0200, 0x1B1B1B1B);
    // The target's index byte 0x1B puts index 3 on the first texel of each row, which would be
    // transparent. Index 0 makes the whole block opaque at the cost of its colour pattern.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxt1, ImgBltPreserveRgb, fourA, threeB), EncColourHalf(0x0100, 0x0200, 0));
    // Transparent source pixels take index 3; the target's end points, smaller first.
    const EncHalf mixedA = EncColourHalf(0x0001, 0x0002, 3u << 6 | 2u);
    // The source has index 3 on texel 3 alone; index 2 on texel 0 is an opaque midpoint. The
    // target's 0x07E0 and 0x0001 trade places because index 3 is transparent only when c0 <= c1,
    // and the opaque texels all take index 0.
    EXPECT_EQ(One<8>(ImgFormatDxt1, ImgFormatDxt1, ImgBltPreserveRgb, mixedA, fourB),
              EncColourHalf(0x0001, 0x07E0, 3u << 6));
}

}  // namespace
