/*
 * Checks how converters are found by target, source and flags, and how a whole image is converted
 * with them. The census is the expected list of keys, and the registry is compared with it in both
 * directions. A pair without a direct converter goes through ARGB 8888 in two passes, and a
 * request with no such route must end in a fatal error. Most image calls here look just at the
 * number of passes; the last test follows pixel values through a full mip chain.
 */
#include "image/blt/imgblt.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "base/core/mem.h"
#include "image/mem/imgmem.h"
#include "support/fatal.h"

namespace {

TEST(ImgBlt, CensusByFlags) {
    uint32_t count;
    const ImgBltCensusEntry* census = ImgBltCensus(&count);
    ASSERT_EQ(count, 154u);
    std::map<uint32_t, uint32_t> byFlags;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
    for (uint32_t i = 0; i < count; ++i) {
        ++byFlags[census[i].key.flags];
        // insert reports false for a key already present, which exposes a converter listed twice.
        EXPECT_TRUE(keys.insert({census[i].key.target, census[i].key.source, census[i].key.flags}).second)
            << "duplicate " << census[i].key.target << " <- " << census[i].key.source;
    }
    // The counts add up to the 154 above, and so do the module counts in the next test (45 + 18 +
    // 32 + 59). Adding or removing a converter means updating all three places.
    EXPECT_EQ(byFlags, (std::map<uint32_t, uint32_t>{{0, 86}, {1, 44}, {2, 1}, {3, 14}, {4, 8}, {5, 1}}));
    // Nothing converts into "R 32F" but its own copy.
    for (uint32_t i = 0; i < count; ++i)
        if (census[i].key.target == ImgFormatR32F) {
            EXPECT_EQ(census[i].key.source, ImgFormatR32F);
        }
}

// Every registered key is in the census and every census key is registered: the
// registry holds the census exactly, module by module.
TEST(ImgBlt, RegistryMatchesTheCensus) {
    uint32_t count;
    const ImgBltCensusEntry* census = ImgBltCensus(&count);
    const ImgBltRegistry& registry = ImgBltRegistryGet();
    uint32_t registered = 0;
    for (const ImgBlitter* b = registry.First(); b; b = registry.Next(b)) {
        ++registered;
        bool listed = false;
        // The scan has no early exit; |= keeps a match found at any position.
        for (uint32_t i = 0; i < count; ++i) listed |= census[i].key == b->Key();
        EXPECT_TRUE(listed) << b->Key().target << " <- " << b->Key().source << " flags " << b->Key().flags;
    }
    std::map<ImgBltModule, std::pair<uint32_t, uint32_t>> modules;  // found, listed
    for (uint32_t i = 0; i < count; ++i) {
        const ImgBlitter* b = registry.Find(census[i].key);
        if (b) {
            EXPECT_EQ(b->Key(), census[i].key);
        }
        // operator[] creates a zero pair the first time a module is met, so the counting needs no
        // setup.
        auto& m = modules[census[i].module];
        m.first += b != nullptr;
        ++m.second;
    }
    EXPECT_EQ(modules[ImgBltModule::Pixel], std::make_pair(45u, 45u));
    EXPECT_EQ(modules[ImgBltModule::BlockDecode], std::make_pair(18u, 18u));
    EXPECT_EQ(modules[ImgBltModule::BlockEncode], std::make_pair(32u, 32u));
    EXPECT_EQ(modules[ImgBltModule::Blend], std::make_pair(59u, 59u));
    // Together with the two lookups and the unique census keys, equal totals rule out a key
    // registered twice.
    EXPECT_EQ(registered, count);
    EXPECT_GE(registry.TableSize(), 8u);
    EXPECT_LE(registry.TableSize(), 1024u);
}

struct Image {
    std::vector<uint8_t> bytes;
    void* level;
};

// Returns the number of passes and discards the pixels, so all levels can share one buffer per
// side. 256 bytes exceed what a 4 x 4 level needs even at four bytes per pixel. The level arrays
// have 12 entries.
uint32_t Blt(ImgFormat dst, const ImgPalette* dstPal, ImgFormat src, const ImgPalette* srcPal,
             uint32_t flags, uint32_t levels = 1) {
    std::vector<uint8_t> a(64 * 4), b(64 * 4);
    void* dstLevels[12];
    const void* srcLevels[12];
    for (auto& l : dstLevels) l = a.data();
    for (auto& l : srcLevels) l = b.data();
    const ImgSize size{4, 4};
    uint32_t passes = 0;
    ImgBltImage(dstLevels, dstPal, dst, nullptr, srcLevels, srcPal, src, nullptr, &size, levels, flags,
                &passes);
    return passes;
}

TEST(ImgBlt, PassesOfAPair) {
    ImgPalette one{}, two{};
    EXPECT_EQ(Blt(ImgFormatRgb565, nullptr, ImgFormatAl88, nullptr, 0), 2u);
    EXPECT_EQ(Blt(ImgFormatRgb565, nullptr, ImgFormatL8, nullptr, 0), 1u);
    EXPECT_EQ(Blt(ImgFormatP8, &one, ImgFormatP8, &one, 0), 1u);
    // Both palettes are value-initialised alike, yet two passes are expected: what counts is
    // whether it is the same palette object, not whether the entries match.
    EXPECT_EQ(Blt(ImgFormatP8, &one, ImgFormatP8, &two, 0), 2u);
    // Palettes of other formats are ignored, so two images of one format are one pass.
    EXPECT_EQ(Blt(ImgFormatRgb555, &one, ImgFormatRgb555, &two, 0), 1u);
    EXPECT_EQ(Blt(ImgFormatAl44, nullptr, ImgFormatP8, &two, 0), 2u);
    // No levels: nothing converted, the passes still reported.
    EXPECT_EQ(Blt(ImgFormatRgb565, nullptr, ImgFormatAl88, nullptr, 0, 0), 2u);
    // Twelve levels are accepted even though a 4 x 4 image reaches 1 x 1 at its third.
    EXPECT_EQ(Blt(ImgFormatArgb8888, nullptr, ImgFormatA8, nullptr, 0, 12), 1u);
}

TEST(ImgBlt, ImpossibleRequestsAreFatal) {
    ImgPalette one{};
    // 13 is one more than the pointer arrays in Blt hold, so the count has to be refused before
    // the pointers are read.
    EXPECT_FATAL(Blt(ImgFormatArgb8888, nullptr, ImgFormatA8, nullptr, 0, 13), "");
    EXPECT_FATAL(Blt(ImgFormatR32F, nullptr, ImgFormatArgb8888, nullptr, 0), "");
    // The census has a single converter that preserves alpha, and it does not write this target.
    EXPECT_FATAL(Blt(ImgFormatRgb565, nullptr, ImgFormatArgb8888, nullptr, ImgBltPreserveAlpha), "");
    // A P8 image needs its palette whether it is the target or the source. The same call as the
    // second one succeeds below once a palette is given.
    EXPECT_FATAL(Blt(ImgFormatP8, nullptr, ImgFormatArgb8888, nullptr, 0), "");
    EXPECT_FATAL(Blt(ImgFormatArgb8888, nullptr, ImgFormatP8, nullptr, 0), "");
    EXPECT_EQ(Blt(ImgFormatArgb8888, nullptr, ImgFormatP8, &one, 0), 1u);
    void* none[1] = {nullptr};
    const ImgSize size{4, 4};
    // The format pair itself is fine here; the null level pointers are what must be refused.
    EXPECT_FATAL(ImgBltImage(none, nullptr, ImgFormatA8, nullptr, none, nullptr, ImgFormatA8, nullptr, &size, 1, 0,
                             nullptr), "");
}

TEST(ImgBlt, FindBlittersFallsBackThroughArgb) {
    const ImgBlitter *first, *second;
    ImgBltFindBlitters(ImgFormatRgb565, ImgFormatAl88, 0, true, &first, &second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Key(), (ImgBltKey{ImgFormatArgb8888, ImgFormatAl88, 0}));
    EXPECT_EQ(second->Key(), (ImgBltKey{ImgFormatRgb565, ImgFormatArgb8888, 0}));
    // With the fourth argument false, the registered P8 copy is passed over, because indices
    // cannot be carried from one palette to another unchanged.
    ImgBltFindBlitters(ImgFormatP8, ImgFormatP8, 0, false, &first, &second);
    EXPECT_EQ(first->Key(), (ImgBltKey{ImgFormatArgb8888, ImgFormatP8, 0}));
    EXPECT_EQ(second->Key(), (ImgBltKey{ImgFormatP8, ImgFormatArgb8888, 0}));
    // The same argument makes no difference when just one side is P8: the direct converter is
    // used, and a null second marks a single pass.
    ImgBltFindBlitters(ImgFormatRgb888, ImgFormatP8, 0, false, &first, &second);
    EXPECT_EQ(first->Key(), (ImgBltKey{ImgFormatRgb888, ImgFormatP8, 0}));
    EXPECT_EQ(second, nullptr);
}

TEST(ImgBlt, PackedPitches) {
    uint32_t pitches[12];
    ImgBltCalcPitches(ImgFormatRgb888, 10, 5, pitches);
    // Widths halve, round down and stop at 1: 10, 5, 2, 1, 1 at three bytes per pixel, without
    // padding.
    EXPECT_EQ(std::vector<uint32_t>(pitches, pitches + 5), (std::vector<uint32_t>{30, 15, 6, 3, 3}));
    ImgBltCalcPitches(ImgFormatDxt1, 16, 5, pitches);
    // Block formats count bytes per row of blocks: 16 pixels are 4 blocks of 8 bytes, and levels
    // narrower than 4 still take one whole block.
    EXPECT_EQ(std::vector<uint32_t>(pitches, pitches + 5), (std::vector<uint32_t>{32, 16, 8, 8, 8}));
    ImgBltCalcPitches(ImgFormatDxt5, 16, 3, pitches);
    EXPECT_EQ(std::vector<uint32_t>(pitches, pitches + 3), (std::vector<uint32_t>{64, 32, 16}));
}

// A whole mip chain through two passes: each level converted at its own size.
TEST(ImgBlt, ConvertsEveryLevelOfAnImage) {
    const ImgSize size{8, 4};
    ImgImage* src = ImgMemAlloc(ImgFormatAl88, &size, 0, nullptr);
    ImgImage* dst = ImgMemAlloc(ImgFormatRgb565, &size, 0, nullptr);
    const uint32_t levels = ImgMemLevelCount(src);
    ASSERT_EQ(levels, 4u);
    for (uint32_t i = 0; i < levels; ++i) {
        // The height reaches 0 at the fourth level and is raised to 1, giving 32, 8, 2 and 1
        // pixels.
        const uint32_t n = (8 >> i) * (4 >> i ? 4 >> i : 1);
        auto* p = static_cast<uint16_t*>(src[i]);
        // The low byte is the luminance and the high byte a constant alpha of 0x80. The levels use
        // the separate ranges 0-31, 40-47, 80-81 and 120, all below 256, so no value runs into the
        // alpha.
        for (uint32_t k = 0; k < n; ++k) p[k] = static_cast<uint16_t>(0x8000 | (i * 40 + k));
    }
    uint32_t passes = 0;
    ImgBltImage(dst, nullptr, ImgFormatRgb565, nullptr, src, nullptr, ImgFormatAl88, nullptr, &size, levels, 0,
                &passes);
    EXPECT_EQ(passes, 2u);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t n = (8 >> i) * (4 >> i ? 4 >> i : 1);
        const auto* p = static_cast<const uint16_t*>(dst[i]);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t v = i * 40 + k;
            // Scales 0-255 to 5 and 6 bits with rounding; alpha plays no part. For 120, (121 * 31
            // + 128) >> 8 is 15 and (121 * 63 + 128) >> 8 is 30, which makes 0x7BCF.
            const uint32_t expect = (((v + 1) * 31 + 128) >> 8) << 11 | (((v + 1) * 63 + 128) >> 8) << 5 |
                                    (((v + 1) * 31 + 128) >> 8);
            EXPECT_EQ(p[k], expect) << "level " << i << " pixel " << k;
        }
    }
    // The test owns both images and releases each with one call on the pointer ImgMemAlloc
    // returned.
    MemFree(src);
    MemFree(dst);
}

}  // namespace
