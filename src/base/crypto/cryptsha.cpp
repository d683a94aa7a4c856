/*
 * Computes SHA-1 over a message fed in pieces. CptShaInit resets the length and the state,
 * CptShaUpdate compresses full 64-byte blocks and parks the remainder in the context, and
 * CptShaFinal pads and compresses what is left; they run in that order on the same context and
 * state. The bit count also tells how many bytes are parked, so there is no separate fill count.
 * CptShaFiveRounds stands apart, with neither context nor padding.
 */
#include "base/crypto/cryptsha.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/crypto/crypt_internal.h"
#include "base/core/edassert.h"

namespace {

constexpr uint32_t kInitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

inline uint32_t LoadBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void Compress(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(block + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    auto step = [&](uint32_t f, uint32_t k, uint32_t wt) {
        const uint32_t temp = std::rotl(a, 5) + f + e + k + wt;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    };
    // The round function is an argument, so it is evaluated from b, c and d before step shifts the
    // five variables along.
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999, w[t]);
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1, w[t]);
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6, w[t]);
    // The state still holds the values the rounds began with; adding to them chains this block
    // onto those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

void CptShaInit(CptShaContext* context, uint32_t state[5]) {
    ED_ASSERT(context && state);
    context->bitsLow = 0;
    context->bitsHigh = 0;
    std::memcpy(state, kInitialState, sizeof kInitialState);
}

void CptShaUpdate(CptShaContext* context, uint32_t state[5], const void* data, uint32_t size) {
    ED_ASSERT(context && state);
    ED_ASSERT(data || !size);
    if (!size) return;
    // Taken before the length advances: after 70 bytes bitsLow is 560, and 560 / 8 mod 64 gives 6
    // parked bytes.
    uint32_t used = (context->bitsLow >> 3) & 63;
    const uint32_t oldLow = context->bitsLow;
    context->bitsLow += size << 3;
    // The high word gets the three bits that size << 3 drops, plus a carry when the low word
    // wrapped. A size of 0x20000000 adds 0 to the low word and 1 here.
    context->bitsHigh += (size >> 29) + (context->bitsLow < oldLow ? 1 : 0);

    const auto* p = static_cast<const uint8_t*>(data);
    if (used) {
        const uint32_t take = std::min<uint32_t>(64 - used, size);
        std::memcpy(context->block + used, p, take);
        p += take;
        size -= take;
        used += take;
        if (used < 64) return;
        Compress(state, context->block);
    }
    for (; size >= 64; p += 64, size -= 64) Compress(state, p);
    // Any parked bytes were compressed above, so the tail goes at the start of the block.
    if (size) std::memcpy(context->block, p, size);
}

void CptShaFinal(CptShaContext* context, uint32_t state[5]) {
    ED_ASSERT(context && state);
    uint32_t used = (context->bitsLow >> 3) & 63;
    context->block[used++] = 0x80;
    // The length needs the last 8 bytes. With 55 parked bytes the marker makes 56 and all fits in
    // one block; with 56 it makes 57, so this block is zero-filled and the length goes into
    // another.
    if (used > 56) {
        std::memset(context->block + used, 0, 64 - used);
        Compress(state, context->block);
        used = 0;
    }
    std::memset(context->block + used, 0, 56 - used);
    StoreBigEndian(context->block + 56, context->bitsHigh);
    StoreBigEndian(context->block + 60, context->bitsLow);
    Compress(state, context->block);
}

void CptShaFiveRounds(const uint32_t words[5], uint32_t out[5]) {
    uint32_t a = kInitialState[0], b = kInitialState[1], c = kInitialState[2];
    uint32_t d = kInitialState[3], e = kInitialState[4];
    for (int t = 0; t < 5; ++t) {
        const uint32_t temp = std::rotl(a, 5) + ((b & c) | (~b & d)) + e + 0x5A827999 + words[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    // Message words are added where Compress adds its starting state, so the result is not a SHA-1
    // digest of the words.
    out[0] = a + words[0];
    out[1] = b + words[1];
    out[2] = c + words[2];
    out[3] = d + words[3];
    out[4] = e + words[4];
}
