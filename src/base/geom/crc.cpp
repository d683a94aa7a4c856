#include "base/geom/crc.h"

#include "base/core/cpufeat.h"

#include <array>
#include <bit>
#include <cstring>

// Long buffers fold with carry-less multiplication where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define CRC_CLMUL 1
#include <immintrin.h>
#endif

#include "base/core/edassert.h"

namespace {

// Table 0 is the standard byte table; table k advances a byte by k further zero
// bytes, so sixteen input bytes fold in with sixteen independent lookups.
constexpr int kSlices = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr CrcTables BuildTables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < kSlices; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

static_assert(std::endian::native == std::endian::little, "the sliced loops read words little-endian");
constexpr CrcTables kTables = BuildTables();
static_assert(kTables[0][1] == 0x77073096u && kTables[0][255] == 0x2D02EF8Du);

inline uint32_t CrcWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline uint32_t Slice4(uint32_t w, int table) {
    return kTables[table + 3][w & 0xFF] ^ kTables[table + 2][(w >> 8) & 0xFF] ^
           kTables[table + 1][(w >> 16) & 0xFF] ^ kTables[table][w >> 24];
}

// The running register c (already inverted) over length bytes.
uint32_t Sliced(uint32_t c, const uint8_t* p, size_t length) {
    for (; length >= 16; length -= 16, p += 16)
        c = Slice4(CrcWord(p) ^ c, 12) ^ Slice4(CrcWord(p + 4), 8) ^ Slice4(CrcWord(p + 8), 4) ^ Slice4(CrcWord(p + 12), 0);
    if (length >= 8) {
        c = Slice4(CrcWord(p) ^ c, 4) ^ Slice4(CrcWord(p + 4), 0);
        p += 8;
        length -= 8;
    }
    while (length--) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return c;
}

#if CRC_CLMUL
// Below this the tables are as fast as folding's set-up.
constexpr uint32_t kFoldFrom = 64;

// x^n mod P, bit-reflected and shifted one place, for the folding distances: a
// 128-bit lane moves 512 bits ahead (four lanes at once) or 128 bits ahead.
constexpr uint64_t kFold512Lo = 0x154442BD4, kFold512Hi = 0x1C6E41596;
constexpr uint64_t kFold128Lo = 0x1751997D0, kFold128Hi = 0x0CCAA009E;

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folds the whole 16-byte blocks into one lane that stands for everything read so
// far, then finishes that lane and the rest with the tables. length >= kFoldFrom.
__attribute__((target("pclmul,sse4.1"))) uint32_t Folded(uint32_t c, const uint8_t* p, size_t length) {
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    length -= 64;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi), static_cast<long long>(kFold512Lo));
    for (; length >= 64; length -= 64, p += 64) {
        x0 = Fold(x0, k512, load(p));
        x1 = Fold(x1, k512, load(p + 16));
        x2 = Fold(x2, k512, load(p + 32));
        x3 = Fold(x3, k512, load(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi), static_cast<long long>(kFold128Lo));
    __m128i x = Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3);
    for (; length >= 16; length -= 16, p += 16) x = Fold(x, k128, load(p));
    // The lane read as 16 bytes of message, from a register of zero, is the register.
    alignas(16) uint8_t lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
    return Sliced(Sliced(0, lane, 16), p, length);
}

bool g_clmul = CpuHasCarrylessMultiply();
#endif

}  // namespace

void CrcUseCarrylessMultiply(bool on) {
#if CRC_CLMUL
    g_clmul = on && CpuHasCarrylessMultiply();
#else
    (void)on;
#endif
}

uint32_t CrcCalc(uint32_t crc, const void* data, uint32_t length) {
    ED_ASSERT(data || !length);
    const auto* p = static_cast<const uint8_t*>(data);
#if CRC_CLMUL
    if (length >= kFoldFrom && g_clmul) return ~Folded(~crc, p, length);
#endif
    return ~Sliced(~crc, p, length);
}
