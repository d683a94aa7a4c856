/*
 * Checks two sets of global lookup tables: channel widening and narrowing between 4, 5, 6 and 8
 * bits, and alpha blending in sixteen steps. Spot values come first, then formulas and round trips
 * over the index ranges, and finally the startup checks, which must pass the real tables and stop
 * on copies with one changed entry.
 */
#include "image/prec/imgprec.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fatal.h"

namespace {

TEST(ImgPrec, GivenExamples) {
    EXPECT_EQ(g_imgPrec.p8to5[3], 0u);
    EXPECT_EQ(g_imgPrec.p8to5[4], 1u);
    EXPECT_EQ(g_imgPrec.p8to5[251], 31u);
    EXPECT_EQ(g_imgPrec.p8to6[1], 0u);
    EXPECT_EQ(g_imgPrec.p8to6[2], 1u);
    EXPECT_EQ(g_imgPrec.p8to4[7], 0u);
    EXPECT_EQ(g_imgPrec.p8to4[8], 1u);
    EXPECT_EQ(g_imgPrec.p8to4[247], 15u);
    EXPECT_EQ(g_imgPrec.p5to8[31], 255u);
    EXPECT_EQ(g_imgPrec.p5to8[16], 132u);
    // Rows 7 and 8 are complements, so their entries for 1 must add up to 1; just one of them may
    // round up.
    EXPECT_EQ(g_imgAlpha.blend[7][1], 1u);
    EXPECT_EQ(g_imgAlpha.blend[8][1], 0u);
    EXPECT_EQ(g_imgAlpha.alpha4to8[15], 0xFF000000u);
}

// Narrowing from 8 bits is the rounding rule, and a widened value narrows back.
TEST(ImgPrec, NarrowingRoundsAndUndoesWidening) {
    struct Case {
        const uint32_t* narrow;
        const uint32_t* widen;
        uint32_t bits;
    } cases[] = {{g_imgPrec.p8to4, g_imgPrec.p4to8, 4},
                 {g_imgPrec.p8to5, g_imgPrec.p5to8, 5},
                 {g_imgPrec.p8to6, g_imgPrec.p6to8, 6}};
    for (const Case& c : cases) {
        const uint32_t max = (1u << c.bits) - 1;
        // Entry x is (x + 1) * max / 256 rounded to nearest. For 5 bits, x = 3 gives 252 >> 8 = 0
        // and x = 4 gives 283 >> 8 = 1.
        for (uint32_t x = 0; x < 256; ++x)
            EXPECT_EQ(c.narrow[x], ((x + 1) * max + 128) >> 8) << c.bits << " bits, x " << x;
        for (uint32_t v = 0; v <= max; ++v) EXPECT_EQ(c.narrow[c.widen[v]], v) << c.bits << " bits";
        EXPECT_EQ(c.widen[max], 255u);
    }
    // Between the small widths too.
    for (uint32_t v = 0; v < 16; ++v) {
        EXPECT_EQ(g_imgPrec.p5to4[g_imgPrec.p4to5[v]], v);
        EXPECT_EQ(g_imgPrec.p6to4[g_imgPrec.p4to6[v]], v);
    }
    for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(g_imgPrec.p6to5[g_imgPrec.p5to6[v]], v);
}

TEST(ImgPrec, BlendRowsAreComplements) {
    for (uint32_t k = 0; k < 16; ++k) {
        // 255 / 15 is exactly 17, so the last column has no rounding.
        EXPECT_EQ(g_imgAlpha.blend[k][255], 17 * k);
        for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(g_imgAlpha.blend[k][v] + g_imgAlpha.blend[15 - k][v], v);
    }
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(g_imgAlpha.blend[15][v], v);
        EXPECT_EQ(g_imgAlpha.blend[0][v], 0u);
    }
}

TEST(ImgPrec, StartupCheckCatchesAnyWrongEntry) {
    ImgPrecCheck(g_imgPrec);
    ImgAlphaCheck(g_imgAlpha);

    ImgPrecTables prec = g_imgPrec;
    prec.p8to6[200] += 1;
    EXPECT_FATAL(ImgPrecCheck(prec), "");

    auto alpha = std::make_unique<ImgAlphaTables>(g_imgAlpha);
    alpha->blend[12][77] ^= 1;  // a complement row
    EXPECT_FATAL(ImgAlphaCheck(*alpha), "");
    *alpha = g_imgAlpha;
    // Alpha belongs in the top byte, as in entry 15 above; this value sits in the low one.
    alpha->alpha4to8[3] = 0x33;
    EXPECT_FATAL(ImgAlphaCheck(*alpha), "");
}

}  // namespace
