#include "base/crypto/cryptrc4.h"

#include <bit>
#include <cstring>
#include <utility>

#include "base/core/edassert.h"

void CptRc4SetKey(CptRc4State* state, const uint8_t* key, uint32_t size) {
    ED_ASSERT(state && key && size > 0);
    state->i = 0;
    state->j = 0;
    for (uint32_t k = 0; k < 256; ++k) state->s[k] = k;
    uint8_t j = 0;
    uint32_t keyIndex = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        j = uint8_t(j + state->s[k] + key[keyIndex]);
        if (++keyIndex == size) keyIndex = 0;
        std::swap(state->s[k], state->s[j]);
    }
}

static_assert(std::endian::native == std::endian::little, "the keystream word is laid out little-endian");

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// One keystream step inside a block of eight: `a` holds S[i], the entry the step
// reads next goes to `b`. The next entry is read before the swap's stores and taken
// from `a` in the rare step where j == i + 1: read after them, the processor often
// held the load back behind the store to S[j], and the next step's j waited on it.
// The byte-wide adds wrap the indices for free.
#define VL_RC4_STEP(a, b, at, next)             \
    "add %b[" a "], %b[j]\n\t"                  \
    "movl " next "(%[s],%[x],4), %k[" b "]\n\t" \
    "movl (%[s],%[j],4), %k[t]\n\t"             \
    "movl %k[" a "], (%[s],%[j],4)\n\t"         \
    "movl %k[t], " at "(%[s],%[x],4)\n\t"       \
    "lea " next "/4(%[x]), %k[c]\n\t"           \
    "cmp %b[c], %b[j]\n\t"                      \
    "jne 2f\n\t"                                \
    "mov %k[" a "], %k[" b "]\n\t"              \
    "2:\n\t"                                    \
    "add %b[" a "], %b[t]\n\t"                  \
    "movb (%[s],%[t],4), %b[k]\n\t"             \
    "ror $8, %[k]\n\t"

// Blocks of eight bytes (blocks >= 1) from x = i + 1, a multiple of eight, so that a
// block's entries never wrap and are addressed from x alone; a is S[x]. Answers the
// new x, j and S[x] through the references.
inline void Rc4Blocks(uint32_t* s, uint64_t& x, uint64_t& j, uint64_t& a, uint8_t* out, const uint8_t* in,
                      uint64_t blocks) {
    uint64_t b, t, k, c;
    asm volatile(
        "1:\n\t"
        VL_RC4_STEP("a", "b", "0", "4")
        VL_RC4_STEP("b", "a", "4", "8")
        VL_RC4_STEP("a", "b", "8", "12")
        VL_RC4_STEP("b", "a", "12", "16")
        VL_RC4_STEP("a", "b", "16", "20")
        VL_RC4_STEP("b", "a", "20", "24")
        VL_RC4_STEP("a", "b", "24", "28")
        // The last step reads the next block's first entry at x + 8, which may wrap.
        "add %b[b], %b[j]\n\t"
        "movl (%[s],%[j],4), %k[t]\n\t"
        "mov %[x], %[c]\n\t"
        "add $8, %b[c]\n\t"
        "movl (%[s],%[c],4), %k[a]\n\t"
        "movl %k[b], (%[s],%[j],4)\n\t"
        "movl %k[t], 28(%[s],%[x],4)\n\t"
        "mov %[c], %[x]\n\t"
        "cmp %b[x], %b[j]\n\t"
        "jne 2f\n\t"
        "mov %k[b], %k[a]\n\t"
        "2:\n\t"
        "add %b[b], %b[t]\n\t"
        "movb (%[s],%[t],4), %b[k]\n\t"
        "ror $8, %[k]\n\t"
        "xor (%[in]), %[k]\n\t"
        "mov %[k], (%[out])\n\t"
        "add $8, %[in]\n\t"
        "add $8, %[out]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        : [x] "+r"(x), [j] "+r"(j), [a] "+r"(a), [b] "=&r"(b), [t] "=&r"(t), [k] "=&r"(k), [c] "=&r"(c),
          [in] "+r"(in), [out] "+r"(out), [n] "+r"(blocks)
        : [s] "r"(s)
        : "cc", "memory");
}
#undef VL_RC4_STEP

}  // namespace
#endif

namespace {

// Whole blocks of eight keystream bytes meet eight input bytes in one load, xor and
// store; the permutation's updates stay in their byte-by-byte order. Assembly picks the
// register block loop where there is one; the C++ block loop is the same keystream.
template <bool Assembly>
void Crypt(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size) {
    ED_ASSERT(state);
    ED_ASSERT((out && in) || !size);
    uint32_t i = state->i & 0xFF, j = state->j & 0xFF;
    uint32_t* s = state->s;
    uint32_t ahead = s[(i + 1) & 0xFF];
    // The entry the next step starts from is read before the swap and mended when
    // the swap hit it: read after, the load waited whenever the processor could not
    // rule out that the store to s[j] feeds it, which made the same code run up to a
    // third slower from run to run.
    const auto next = [&]() -> uint64_t {
        i = (i + 1) & 0xFF;
        const uint32_t si = ahead;
        const uint32_t at = (i + 1) & 0xFF, following = s[at];
        j = (j + si) & 0xFF;
        const uint32_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        ahead = j == at ? si : following;
        return s[(si + sj) & 0xFF];
    };
    uint32_t k = 0;
    if constexpr (Assembly) {
#if defined(__x86_64__) && defined(__GNUC__)
        // Single steps up to a block boundary, then whole blocks.
        while (k < size && ((i + 1) & 7) != 0) {
            out[k] = uint8_t(in[k] ^ next());
            ++k;
        }
        if (const uint32_t blocks = (size - k) / 8) {
            uint64_t x = (i + 1) & 0xFF, j64 = j, a = ahead;
            Rc4Blocks(s, x, j64, a, out + k, in + k, blocks);
            k += 8 * blocks;
            i = uint32_t(x - 1) & 0xFF;
            j = uint32_t(j64);
            ahead = uint32_t(a);
        }
#endif
    } else {
        // While the next nine entries from i lie in order without wrapping, the steps
        // address them from one base, with no index to count and mask.
        uint32_t* base = s + i;
        const auto step = [&](uint32_t n) -> uint64_t {
            const uint32_t si = ahead;
            const uint32_t following = base[n + 1];
            j = (j + si) & 0xFF;
            const uint32_t sj = s[j];
            base[n] = sj;
            s[j] = si;
            ahead = s + j == base + n + 1 ? si : following;
            return s[(si + sj) & 0xFF];
        };
        for (; k + 8 <= size; k += 8) {
            uint64_t stream;
            if (i <= 246) {
                base = s + i;
                stream = step(1);
                stream |= step(2) << 8;
                stream |= step(3) << 16;
                stream |= step(4) << 24;
                stream |= step(5) << 32;
                stream |= step(6) << 40;
                stream |= step(7) << 48;
                stream |= step(8) << 56;
                i += 8;
            } else {
                stream = next();
                stream |= next() << 8;
                stream |= next() << 16;
                stream |= next() << 24;
                stream |= next() << 32;
                stream |= next() << 40;
                stream |= next() << 48;
                stream |= next() << 56;
            }
            uint64_t word;
            std::memcpy(&word, in + k, 8);
            word ^= stream;
            std::memcpy(out + k, &word, 8);
        }
    }
    for (; k < size; ++k) out[k] = uint8_t(in[k] ^ next());
    state->i = i;
    state->j = j;
}

#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool HasAssembly = true;
#else
constexpr bool HasAssembly = false;
#endif

}  // namespace

void CptRc4Crypt(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size) {
    Crypt<HasAssembly>(state, out, in, size);
}

void CptRc4CryptPortable(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size) {
    Crypt<false>(state, out, in, size);
}
