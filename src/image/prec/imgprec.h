// ImgPrec: the constant channel tables every image routine widens, narrows and
// blends with: n-bit to m-bit channel precision, the 16 x 256 blend table of a
// 4-bit alpha and the 4-bit alpha to alpha byte table. Read-only from static
// initialisation on (safe on every thread); a start-up check compares every entry
// with its rule and ends the process on the first mismatch.
#pragma once
#include <cstdint>

// Indexed by the source value. Widening replicates the top bits into the new low
// bits; narrowing from 8 bits equals ((x + 1) * (2^n - 1) + 128) >> 8.
struct ImgPrecTables {
    uint32_t p4to5[16];
    uint32_t p4to6[16];
    uint32_t p4to8[16];
    uint32_t p5to4[32];
    uint32_t p5to6[32];
    uint32_t p5to8[32];
    uint32_t p6to4[64];
    uint32_t p6to5[64];
    uint32_t p6to8[64];
    uint32_t p8to4[256];
    uint32_t p8to5[256];
    uint32_t p8to6[256];
};

struct ImgAlphaTables {
    // blend[k][v]: v scaled by the 4-bit alpha k; blend[k][v] + blend[15 - k][v] == v.
    uint32_t blend[16][256];
    // A 4-bit alpha k as the top byte of an ARGB word: k * 0x11000000.
    uint32_t alpha4to8[16];
};

extern const ImgPrecTables g_imgPrec;
extern const ImgAlphaTables g_imgAlpha;

// The start-up checks, callable on any table pair (the tests corrupt copies).
// Each ends the process through EdAssert at the first entry that breaks its rule.
void ImgPrecCheck(const ImgPrecTables& tables);
void ImgAlphaCheck(const ImgAlphaTables& tables);

// Channel width changes as the converters use them (one table look-up each).
inline uint32_t ImgWiden4(uint32_t v) { return g_imgPrec.p4to8[v & 15]; }
inline uint32_t ImgWiden5(uint32_t v) { return g_imgPrec.p5to8[v & 31]; }
inline uint32_t ImgWiden6(uint32_t v) { return g_imgPrec.p6to8[v & 63]; }
inline uint32_t ImgNarrow4(uint32_t x) { return g_imgPrec.p8to4[x & 255]; }
inline uint32_t ImgNarrow5(uint32_t x) { return g_imgPrec.p8to5[x & 255]; }
inline uint32_t ImgNarrow6(uint32_t x) { return g_imgPrec.p8to6[x & 255]; }
