/*
 * Brings in the literal channel tables and recomputes their entries from short formulas while
 * static objects are being constructed. A start-up object calls the two public checks, which can
 * also be called directly on other tables.
 */
#include "image/prec/imgprec.h"

#include "base/core/edassert.h"

// The literal tables (tools/gen_imgprec.py writes them); included here so that the
// tables never link without their start-up check.
#include "image/prec/imgprec_tables.inc"

namespace {

using Rule = uint32_t (*)(uint32_t);

void CheckTable(const uint32_t* table, uint32_t count, Rule rule) {
    for (uint32_t x = 0; x < count; ++x) ED_ASSERT(table[x] == rule(x));
}

// Blend rows 0..7 by their rule.
uint32_t BlendLow(uint32_t k, uint32_t v) { return (k * v + 8) / 15; }

// Runs both checks before main.
struct StartupCheck {
    StartupCheck() {
        ImgPrecCheck(g_imgPrec);
        ImgAlphaCheck(g_imgAlpha);
    }
} g_startupCheck;

}  // namespace

void ImgPrecCheck(const ImgPrecTables& t) {
    CheckTable(t.p4to5, 16, [](uint32_t x) { return 2 * x + x / 8; });
    CheckTable(t.p4to6, 16, [](uint32_t x) { return 4 * x + x / 4; });
    CheckTable(t.p4to8, 16, [](uint32_t x) { return 17 * x; });
    CheckTable(t.p5to4, 32, [](uint32_t x) { return (x - x / 16 + 1) >> 1; });
    CheckTable(t.p5to6, 32, [](uint32_t x) { return 2 * x + x / 16; });
    CheckTable(t.p5to8, 32, [](uint32_t x) { return 8 * x + x / 4; });
    CheckTable(t.p6to4, 64, [](uint32_t x) { return (x - x / 16 + 2) >> 2; });
    CheckTable(t.p6to5, 64, [](uint32_t x) { return (x - x / 32 + 1) >> 1; });
    CheckTable(t.p6to8, 64, [](uint32_t x) { return 4 * x + x / 16; });
    // Subtracting x / 16 keeps the rounded result in range: 255 gives (255 - 15 + 8) >> 4 = 15,
    // where 255 + 8 alone would give 16.
    CheckTable(t.p8to4, 256, [](uint32_t x) { return (x - x / 16 + 8) >> 4; });
    CheckTable(t.p8to5, 256, [](uint32_t x) { return (x - x / 32 + 4) >> 3; });
    CheckTable(t.p8to6, 256, [](uint32_t x) { return (x - x / 64 + 2) >> 2; });
}

void ImgAlphaCheck(const ImgAlphaTables& t) {
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t v = 0; v < 256; ++v) ED_ASSERT(t.blend[k][v] == BlendLow(k, v));
    // The upper rows are the remainders of rows 0..7, checked just above, so each pair sums
    // exactly to v. For v = 1, row 7 holds 1 and row 8 holds 0; rounding both would sum to 2.
    for (uint32_t k = 15; k >= 8; --k)
        for (uint32_t v = 0; v < 256; ++v) ED_ASSERT(t.blend[k][v] == v - t.blend[15 - k][v]);
    for (uint32_t k = 0; k < 16; ++k) ED_ASSERT(t.alpha4to8[k] == k * 0x11000000u);
}
