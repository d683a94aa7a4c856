// ATEX and ATTX textures: files written out by hand for each coding mode, the run
// codes, the cost rule, mirrored ATTX borders, round trips of every block format
// with blocks chosen to meet every mode, refusals of the probe, and a seeded
// mutation loop over files that never reaches a fatal check.
#include "image/atex/imgatex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/core/mem.h"
#include "image/calc/imgcalc.h"
#include "image/dxt/imgdxt.h"
#include "image/support/imgtestbytes.h"
#include "image/support/imgtestlevels.h"

namespace {

uint32_t BlockWords(ImgFormat f) { return f == ImgFormatDxt1 || f == ImgFormatDxtA ? 2 : 4; }
uint32_t* Words(TestLevels& t, uint32_t level) { return reinterpret_cast<uint32_t*>(t.data[level].data()); }

std::vector<uint8_t> Write(TestLevels& t, uint32_t levels, uint32_t tag = ImgAtexTagAtex) {
    TArray<uint8_t> out;
    EXPECT_EQ(ImgAtexWrite(reinterpret_cast<ImgImage*>(t.table.data()), t.format, &t.size, levels, tag, &out), 1u);
    return VectorOf(out);
}

// Probes and reads a file back into new levels of the same shape.
TestLevels ReadBack(const std::vector<uint8_t>& file, const TestLevels& like, uint32_t expectLevels) {
    ImgFormat format = ImgFormatNone;
    ImgSize size{};
    uint32_t count = 0;
    EXPECT_EQ(ImgAtexProbe(file.data(), uint32_t(file.size()), &format, &size, &count), 1u);
    EXPECT_EQ(format, like.format);
    EXPECT_EQ(count, expectLevels);
    TestLevels back(like.format, like.size, expectLevels, 999);
    EXPECT_TRUE(ImgAtexRead(file.data(), uint32_t(file.size()), like.format, &like.size, count,
                            reinterpret_cast<ImgImage*>(back.table.data()), nullptr));
    return back;
}

// Pixels equal; a texel of alpha 0 shows no colour, so only its alpha counts.
void ExpectSamePixels(const TestLevels& a, const TestLevels& b, uint32_t levels) {
    for (uint32_t n = 0; n < levels; ++n) {
        std::vector<uint32_t> pa = a.Decode(n), pb = b.Decode(n);
        for (size_t i = 0; i < pa.size(); ++i) {
            if ((pa[i] >> 24) == 0 && (pb[i] >> 24) == 0) continue;
            ASSERT_EQ(pa[i], pb[i]) << "level " << n << " texel " << i;
        }
    }
}

TEST(ImgAtex, TransparentDxt1BlockBytes) {
    TestLevels t(ImgFormatDxt1, {4, 4}, 1);
    Words(t, 0)[0] = 0x00200010;  // c0 < c1: three colours, index 3 transparent
    Words(t, 0)[1] = 0xFFFFFFFF;
    const std::vector<uint8_t> expect = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', 4, 0, 4, 0,
                                         0x0C, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xC0};
    std::vector<uint8_t> file = Write(t, 1);
    EXPECT_EQ(file, expect);
    TestLevels back = ReadBack(file, t, 1);
    EXPECT_EQ(Words(back, 0)[0], 0xFFFFFFFEu);
    EXPECT_EQ(Words(back, 0)[1], 0xFFFFFFFFu);
    ExpectSamePixels(t, back, 1);
}

TEST(ImgAtex, SolidBlockUsesModeEight) {
    TestLevels t(ImgFormatDxt1, {4, 4}, 1);
    ImgDxtSolidColor(Words(t, 0), 0xFFFF0000u, true);  // red lies on the 565 levels
    std::vector<uint8_t> file = Write(t, 1);
    ASSERT_EQ(file.size(), 24u);
    EXPECT_EQ(Rd32(file, 12), 12u);
    EXPECT_EQ(Rd32(file, 16), 0x8u);
    EXPECT_EQ(Rd32(file, 20), 0xFF0000C0u);  // colour 0xFF0000, run 1 (1), value 1
    ExpectSamePixels(t, ReadBack(file, t, 1), 1);
}

TEST(ImgAtex, RunOfNineteenIsEighteenThenOne) {
    TestLevels t(ImgFormatDxt1, {76, 4}, 1);
    for (uint32_t b = 0; b < 19; ++b) {
        Words(t, 0)[2 * b] = 0xFFFF0000;
        Words(t, 0)[2 * b + 1] = 0xFFFFFFFF;
    }
    std::vector<uint8_t> file = Write(t, 1);
    ASSERT_EQ(file.size(), 24u);
    EXPECT_EQ(Rd32(file, 16), 0x1u);
    EXPECT_EQ(Rd32(file, 20), 0x78000000u);  // 01 1, then 1 1
    ExpectSamePixels(t, ReadBack(file, t, 1), 1);
}

TEST(ImgAtex, OneTransparentBlockInAManyDoesNotPayForModeTwo) {
    TestLevels t(ImgFormatDxt3, {128, 128}, 1);
    Words(t, 0)[0] = Words(t, 0)[1] = 0;  // block 0: alpha 0; the rest random, never uniform
    std::vector<uint8_t> file = Write(t, 1);
    EXPECT_EQ(Rd32(file, 16) & 0x2, 0u);
    EXPECT_EQ(Rd32(file, 12), 8u + 1024 * 16);
    ExpectSamePixels(t, ReadBack(file, t, 1), 1);
}

TEST(ImgAtex, AlternatingAlphaIsNotUniform) {
    TestLevels t(ImgFormatDxt3, {64, 4}, 1);
    for (uint32_t b = 0; b < 16; ++b) Words(t, 0)[4 * b] = Words(t, 0)[4 * b + 1] = 0xF0F0F0F0;
    std::vector<uint8_t> file = Write(t, 1);
    EXPECT_EQ(Rd32(file, 16) & 0x2, 0u);
}

// Fills a level with blocks that each mode codes, among random ones.
void SeedModes(TestLevels& t, uint32_t level, uint32_t seed) {
    std::mt19937 rng(seed);
    const ImgSize s = t.LevelSize(level);
    const uint32_t count = ((s.width + 3) / 4) * ((s.height + 3) / 4), words = BlockWords(t.format);
    const bool dxt1 = t.format == ImgFormatDxt1, alphaOnly = t.format == ImgFormatDxtA;
    uint32_t solid[2];
    // Colours on the 565 levels, which every format's solid blocks show exactly.
    static const uint32_t kBlue[] = {0x42, 0x4A, 0x52, 0x5A};
    ImgDxtSolidColor(solid, 0xFF10C300u | kBlue[seed & 3], dxt1);
    for (uint32_t b = 0; b < count; ++b) {
        uint32_t* w = Words(t, level) + words * b;
        uint32_t kind = rng() % 4;
        uint32_t* colour = dxt1 ? w : w + 2;
        if (kind == 1 && dxt1) {
            colour[0] = 0xFFFF0000;
            colour[1] = 0xFFFFFFFF;
        } else if (kind == 1 && !alphaOnly && t.format != ImgFormatDxtN) {
            w[0] = w[1] = t.format <= ImgFormatDxt3 ? 0x77777777u * (rng() & 1) : 0;
            if (t.format > ImgFormatDxt3) w[0] = (rng() & 1) ? 0x8080 : 0;
        } else if (kind == 2 && !alphaOnly) {
            colour[0] = solid[0];
            colour[1] = solid[1];
        } else if (kind == 2 && alphaOnly) {
            w[0] = 0x4040;
            w[1] = 0;
        }
    }
}

TEST(ImgAtex, EveryBlockFormatRoundTrips) {
    uint32_t modesSeen = 0;
    for (ImgFormat format = ImgFormatDxt1; format <= ImgFormatDxtN; ++format)
        for (ImgSize size : {ImgSize{64, 32}, ImgSize{13, 7}, ImgSize{4, 4}}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " size " << size.width << "x" << size.height);
            // The format keeps floor(log2(largest side)) + 1 levels.
            const uint32_t levels = 32 - __builtin_clz(std::max(size.width, size.height));
            TestLevels t(format, size, levels, format * 7 + size.width);
            for (uint32_t n = 0; n < levels; ++n) SeedModes(t, n, format + n);
            std::vector<uint8_t> file = Write(t, levels);
            uint64_t raw = 12;
            for (uint32_t n = 0; n < levels; ++n) raw += 8 + t.data[n].size();
            EXPECT_LE(file.size(), raw);
            modesSeen |= Rd32(file, 16);
            ExpectSamePixels(t, ReadBack(file, t, levels), levels);
        }
    EXPECT_EQ(modesSeen, 0xFu);
}

// A 256 x 256 "DXT3" level whose tile borders mirror the blocks next to them.
uint32_t FlipNibbles(uint32_t v) {
    uint32_t o = 0;
    for (int i = 0; i < 8; ++i) o |= (v >> (4 * i) & 0xF) << (4 * ((i & ~3) + 3 - (i & 3)));
    return o;
}
uint32_t FlipIndices(uint32_t v) {
    uint32_t o = 0;
    for (int i = 0; i < 16; ++i) o |= (v >> (2 * i) & 3) << (2 * ((i & ~3) + 3 - (i & 3)));
    return o;
}
bool Border(uint32_t i) { return (i & 31) < 2 || (i & 31) >= 30; }
// Makes every border block of a 64 x 64-block level the mirror image of its inner block.
void MirrorBorders(uint32_t* w) {
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t c = 0; c < 64; ++c) {
            if (!Border(r) && !Border(c)) continue;
            const uint32_t* s = w + 4 * ((Border(r) ? r ^ 3 : r) * 64 + (Border(c) ? c ^ 3 : c));
            uint32_t a0 = s[0], a1 = s[1], idx = s[3];
            if (Border(c)) a0 = FlipNibbles(a0), a1 = FlipNibbles(a1), idx = FlipIndices(idx);
            if (Border(r)) std::swap(a0, a1), a0 = a0 << 16 | a0 >> 16, a1 = a1 << 16 | a1 >> 16,
                           idx = __builtin_bswap32(idx);
            uint32_t* d = w + 4 * (r * 64 + c);
            d[0] = a0, d[1] = a1, d[2] = s[2], d[3] = idx;
        }
}

TEST(ImgAtex, AttxStoresOnlyInnerBlocksAndMirrorsTheBorder) {
    TestLevels t(ImgFormatDxt3, {256, 256}, 2);
    MirrorBorders(Words(t, 0));
    // The fixture is right when the pixels themselves mirror across every border.
    std::vector<uint32_t> px = t.Decode(0);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x : {0u, 5u, 120u, 127u, 130u, 255u}) {
            uint32_t m = (x & 127) < 8 ? (x & ~127u) + 15 - (x & 127) : (x & ~127u) + 239 - (x & 127);
            ASSERT_EQ(px[y * 256 + x], px[y * 256 + m]) << x << "," << y;
        }

    std::vector<uint8_t> attx = Write(t, 2, ImgAtexTagAttx);
    EXPECT_EQ(std::memcmp(attx.data(), "ATTX", 4), 0);
    EXPECT_EQ(Rd32(attx, 16) & 0x10, 0x10u);
    EXPECT_LE(Rd32(attx, 12), 8u + 3136 * 16);
    EXPECT_EQ(Rd32(attx, 12 + Rd32(attx, 12) + 4) & 0x10, 0u);  // level 1 is coded as in ATEX
    ExpectSamePixels(t, ReadBack(attx, t, 2), 2);
    // ATEX keeps every block; "DXT5" or 128 x 128 carry no mirroring.
    EXPECT_EQ(Rd32(Write(t, 2), 16) & 0x10, 0u);
    TestLevels dxt5(ImgFormatDxt5, {256, 256}, 1);
    EXPECT_EQ(Rd32(Write(dxt5, 1, ImgAtexTagAttx), 16) & 0x10, 0u);
    TestLevels small(ImgFormatDxt3, {128, 128}, 1);
    EXPECT_EQ(Rd32(Write(small, 1, ImgAtexTagAttx), 16) & 0x10, 0u);
}

// A 256 x 256 "DXT3" level of translucent blocks (uniform alpha 3, colour not solid)
// whose tile borders need not mirror the blocks inside; `shape` puts opaque or mixed
// alpha into chosen blocks, as a painted shape does near a quarter's edge.
TestLevels TranslucentTile(bool mirrorBorders, uint32_t shapeBlock, uint32_t shapeAlpha0, uint32_t shapeAlpha1) {
    TestLevels t(ImgFormatDxt3, {256, 256}, 1);
    uint32_t* w = Words(t, 0);
    for (uint32_t b = 0; b < 64 * 64; ++b) {
        w[4 * b] = w[4 * b + 1] = 3 * 0x11111111u;
        w[4 * b + 2] = 0xF800001Fu;
        w[4 * b + 3] = 0x14141414u;  // indices 0,1,1,0 on each row: symmetric, and no solid block
    }
    w[4 * shapeBlock] = shapeAlpha0;
    w[4 * shapeBlock + 1] = shapeAlpha1;
    if (mirrorBorders) MirrorBorders(w);
    return t;
}

// ATTX keeps every block: mirroring is used only when the border blocks are the mirror
// images the reader rebuilds; otherwise level 0 is coded as in ATEX.
TEST(ImgAtex, AttxRoundTripKeepsBordersThatDoNotMirror) {
    struct Case {
        const char* name;
        bool mirrorBorders;
        uint32_t block, alpha0, alpha1;
        bool expectMirror;
    } cases[] = {
        // Row 35 (the source of border row 32) opaque, row 32 stays alpha 3.
        {"opaque block behind a border row", false, 35 * 64 + 47, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {"opaque block behind a border column", false, 20 * 64 + 61, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {"mixed alpha on a border corner", false, 63 * 64 + 0, 0x3333FFFFu, 0xF0F0F0F0u, false},
        {"mixed alpha inside, borders mirrored", true, 35 * 64 + 46, 0x3333FFFFu, 0x0123CDEFu, true},
        {"nothing but alpha 3", false, 2095, 3 * 0x11111111u, 3 * 0x11111111u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLevels t = TranslucentTile(c.mirrorBorders, c.block, c.alpha0, c.alpha1);
        std::vector<uint8_t> attx = Write(t, 1, ImgAtexTagAttx);
        EXPECT_EQ(std::memcmp(attx.data(), "ATTX", 4), 0);
        EXPECT_EQ((Rd32(attx, 16) & 0x10) != 0, c.expectMirror);
        TestLevels back = ReadBack(attx, t, 1);
        const uint32_t* a = Words(t, 0);
        const uint32_t* b = Words(back, 0);
        for (uint32_t i = 0; i < 64 * 64; ++i)
            ASSERT_EQ(std::memcmp(a + 4 * i, b + 4 * i, 16), 0)
                << "block " << i << ": alpha " << std::hex << a[4 * i] << " came back as " << b[4 * i];
    }
}

TEST(ImgAtex, InterpolatedAlphaValues) {
    struct Case {
        uint32_t a0, a1, k, v;
    } cases[] = {{200, 100, 0, 200}, {200, 100, 1, 100}, {200, 100, 2, 186}, {200, 100, 7, 114},
                 {100, 200, 2, 120}, {100, 200, 5, 180}, {100, 200, 6, 0},   {100, 200, 7, 255}};
    for (const Case& c : cases) EXPECT_EQ(ImgAtexInterpAlphaValue(c.a0, c.a1, c.k), c.v) << c.a0 << " " << c.k;
}

TEST(ImgAtex, WriterRefusals) {
    TestLevels t(ImgFormatArgb8888, {4, 4}, 1);
    TArray<uint8_t> out;
    auto* image = reinterpret_cast<ImgImage*>(t.table.data());
    EXPECT_EQ(ImgAtexWrite(image, ImgFormatArgb8888, &t.size, 1, ImgAtexTagAtex, &out), 0u);
    const ImgSize wide{65536, 4};
    EXPECT_EQ(ImgAtexWrite(image, ImgFormatDxt1, &wide, 1, ImgAtexTagAtex, &out), 0u);
    EXPECT_EQ(ImgAtexWrite(image, ImgFormatDxt1, &t.size, 0, ImgAtexTagAtex, &out), 0u);
    EXPECT_EQ(out.Count(), 0u);
}

TEST(ImgAtex, ProbeRefusals) {
    TestLevels t(ImgFormatDxt5, {8, 8}, 4);
    const std::vector<uint8_t> good = Write(t, 4);
    uint32_t count = 0;
    ASSERT_EQ(ImgAtexProbe(good.data(), uint32_t(good.size()), nullptr, nullptr, &count), 1u);
    EXPECT_EQ(count, 4u);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {{"tag", 0, 0x58455442},        {"code", 4, 0x36545844},    {"zero width", 8, 0x00080000},
                 {"zero height", 8, 0x00000008}, {"chunk of 8", 12, 8},      {"chunk past the end", 12, 0x7FFFFFF0},
                 {"flag 0x20", 16, 0x20},        {"wide", 8, 0x0008FFFF}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        Wr32(file, c.at, c.value);
        EXPECT_EQ(ImgAtexProbe(file.data(), uint32_t(file.size()), nullptr, nullptr, nullptr), 0u) << c.what;
    }
    EXPECT_EQ(ImgAtexProbe(good.data(), 19, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(ImgAtexProbe(good.data(), 12, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(ImgAtexProbe(good.data(), 0, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(ImgAtexProbe(good.data(), uint32_t(good.size()) - 1, nullptr, nullptr, nullptr), 0u);
    // Chunks past the whole chain are ignored.
    std::vector<uint8_t> extra = good;
    extra.insert(extra.end(), {12, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
    ASSERT_EQ(ImgAtexProbe(extra.data(), uint32_t(extra.size()), nullptr, nullptr, &count), 1u);
    EXPECT_EQ(count, 4u);
}

TEST(ImgAtex, ShortStreamsAndMissingRawWordsReadAsZero) {
    // A mode 0x8 chunk whose stream is cut off: the zeros decode as uncoded runs.
    std::vector<uint8_t> file = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', 8, 0, 8, 0, 12, 0, 0, 0, 8, 0, 0, 0,
                                 0, 0, 0, 0};
    TestLevels like(ImgFormatDxt1, {8, 8}, 1);
    TestLevels back = ReadBack(file, like, 1);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Words(back, 0)[i], 0u) << i;
}

TEST(ImgAtex, MutatedFilesNeverReachAFatalCheck) {
    std::vector<std::vector<uint8_t>> seeds;
    for (ImgFormat format : {ImgFormatDxt1, ImgFormatDxt3, ImgFormatDxt5, ImgFormatDxtA}) {
        TestLevels t(format, {16, 16}, 5, format);
        for (uint32_t n = 0; n < 5; ++n) SeedModes(t, n, n);
        seeds.push_back(Write(t, 5, format == ImgFormatDxt3 ? ImgAtexTagAttx : ImgAtexTagAtex));
    }
    std::mt19937 rng(53);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> file = seeds[round % seeds.size()];
        for (int n = rng() % 6 + 1; n > 0; --n) {
            size_t at = rng() % file.size();
            if (rng() % 3)
                file[at] = uint8_t(rng());
            else if (at + 4 <= file.size())
                Wr32(file, at, rng() % 2 ? rng() % 300 : rng());
        }
        if (rng() % 4 == 0) file.resize(rng() % file.size());
        ImgFormat format = ImgFormatNone;
        ImgSize size{};
        uint32_t count = 0;
        if (!ImgAtexProbe(file.data(), uint32_t(file.size()), &format, &size, &count)) continue;
        if (ImgMemBytes(format, &size, 0, false) > (1u << 22)) continue;
        ImgImage* image = ImgMemAlloc(format, &size, 0, nullptr);
        EXPECT_TRUE(ImgAtexRead(file.data(), uint32_t(file.size()), format, &size, count, image, nullptr));
        MemFree(image);
    }
}

}  // namespace
