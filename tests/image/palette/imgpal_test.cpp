/*
 * Checks the table that maps 16-bit 5-6-5 colour codes to palette indices, plus one extra slot for
 * transparent pixels. Each test builds a palette, creates the lookup from it and reads indices
 * back. Entries with alpha 0x80 or more compete for the colour codes, the entry of lowest alpha
 * takes the transparent slot, and ties go to the lower index.
 */
#include "image/palette/imgpal.h"

#include <gtest/gtest.h>

#include <random>

#include "image/prec/imgprec.h"
#include "support/fatal.h"

namespace {

// Frees the table even when an ASSERT leaves the test early. It must not be copied, since both
// copies would free the same table, and p must not be null, because ImgPalLookupFree(nullptr) is
// fatal.
struct LookupPtr {
    ImgPalLookup* p;
    ~LookupPtr() { ImgPalLookupFree(p); }
};

ImgPalette Filled(ArgbColor c) {
    ImgPalette palette;
    for (auto& e : palette.entries) e = c;
    return palette;
}

TEST(ImgPal, HasAlpha) {
    ImgPalette palette = Filled(0xFF102030);
    EXPECT_EQ(ImgPalHasAlpha(&palette), 0u);
    palette.entries[200] = 0xFE102030;
    EXPECT_EQ(ImgPalHasAlpha(&palette), 1u);
}

TEST(ImgPal, OpaquePaletteHasTransparentIndexZero) {
    ImgPalette palette;
    for (uint32_t i = 0; i < 256; ++i) palette.entries[i] = 0xFF000000u | i * 0x010101u;
    LookupPtr lookup{ImgPalLookupCreate(&palette)};
    EXPECT_EQ(lookup.p->index[ImgPalLookupTransparent], 0u);
}

// A colour equal to an opaque entry always lies in that entry's home cell, so it is
// found exactly, whatever the rest of the palette holds.
TEST(ImgPal, ExactColoursAreFoundExactly) {
    std::mt19937 rng(11);
    ImgPalette palette;
    uint32_t codes[256];
    for (uint32_t i = 0; i < 256; ++i) {
        codes[i] = rng() & 0xFFFF;
        const uint32_t alpha = i % 4 == 0 ? 0x20 : 0xFF;
        palette.entries[i] = alpha << 24 | ImgWiden5(codes[i] >> 11) << 16 | ImgWiden6(codes[i] >> 5) << 8 |
                             ImgWiden5(codes[i]);
    }
    LookupPtr lookup{ImgPalLookupCreate(&palette)};
    for (uint32_t i = 0; i < 256; ++i) {
        if (i % 4 == 0) continue;
        const uint32_t found = lookup.p->index[codes[i]];
        // Compares colours, not indices, because random codes may repeat within the palette.
        EXPECT_EQ(palette.entries[found], palette.entries[i]) << i;
        EXPECT_LE(found, i);  // the lowest index of equal colours
    }
}

TEST(ImgPal, SingleOpaqueEntryTakesEveryColour) {
    ImgPalette palette = Filled(0x00000000);
    palette.entries[77] = 0x80FF00FF;
    palette.entries[3] = 0x7FFFFFFF;  // just below the threshold
    LookupPtr lookup{ImgPalLookupCreate(&palette)};
    for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(lookup.p->index[v], 77u) << v;
    EXPECT_EQ(lookup.p->index[ImgPalLookupTransparent], 0u);  // the first of alpha 0
}

TEST(ImgPal, NoOpaqueEntryFallsBackToTheTransparentIndex) {
    ImgPalette palette = Filled(0x40FFFFFF);
    palette.entries[9] = 0x10000000;
    palette.entries[12] = 0x10FFFFFF;
    LookupPtr lookup{ImgPalLookupCreate(&palette)};
    // Entries 9 and 12 share the lowest alpha, 0x10, so the lower index wins although their
    // colours differ. The <= takes in the transparent slot as well.
    for (uint32_t v = 0; v <= ImgPalLookupTransparent; ++v) ASSERT_EQ(lookup.p->index[v], 9u) << v;
}

TEST(ImgPal, NearEntriesWinWithinTheirCell) {
    ImgPalette palette = Filled(0);
    palette.entries[0] = 0xFF000000;  // black
    palette.entries[1] = 0xFFFFFFFF;  // white
    palette.entries[2] = 0xFFFF0000;  // red
    palette.entries[3] = 0xFF000000;  // black again: the lower index wins ties
    LookupPtr lookup{ImgPalLookupCreate(&palette)};
    EXPECT_EQ(lookup.p->index[0x0000], 0u);
    EXPECT_EQ(lookup.p->index[0xFFFF], 1u);
    EXPECT_EQ(lookup.p->index[0xF800], 2u);
    // 0x0841 is red 1, green 2, blue 1: no exact match, but nearest to black.
    EXPECT_EQ(lookup.p->index[0x0841], 0u);
    EXPECT_FATAL(ImgPalLookupFree(nullptr), "");
}

}  // namespace
