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

// Eight keystream bytes gathered into a word meet eight input bytes in one load, xor
// and store; the permutation's updates stay in their byte-by-byte order.
void CptRc4Crypt(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size) {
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
    uint32_t k = 0;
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
    for (; k < size; ++k) out[k] = uint8_t(in[k] ^ next());
    state->i = i;
    state->j = j;
}
