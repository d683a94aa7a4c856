/*
 * Builds multi-word integers by sizing a word array, filling it and dropping the zero words at its
 * top, which makes zero the empty array. Shifts, products and random numbers are formed in a
 * scratch buffer first and reach the result only through Store, so a shift or product can
 * overwrite its own operand. Byte import and bit ranges write the number's storage directly.
 */
#include "base/crypto/bignum.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/crypto/bignum_internal.h"

static_assert(std::endian::native == std::endian::little, "the byte form is the words' memory");

namespace {

// Fixed only so the generator's first pass differs from a plain read of the seed.
constexpr uint32_t kRandomMask = 0x9E3779B9;

bool IsNormalized(const BigNum* n) {
    const uint32_t count = n->words.Count();
    return !count || n->words.Data()[count - 1];
}

// Stores count words, then drops the zero words at their top.
void Store(BigNum* n, const uint32_t* words, uint32_t count) {
    // Trimming comes before the resize, so a single 0 word gives count 0 and an empty array. The
    // source must not lie in n's own storage, which Resize may change before the copy.
    count = BnTrim(words, count);
    n->words.Resize(count, count);
    if (count) std::memcpy(n->words.Data(), words, size_t(count) * 4);
}

// One step of the seed words' 31-bit generator, in wrapping 32-bit arithmetic.
inline uint32_t RandomStep(uint32_t x) { return (48271u * x + x / 44488u) & 0x7FFFFFFF; }

}  // namespace

BigNum::BigNum(uint32_t value) { BigNumSetU32(this, value); }

BigNum::BigNum(uint32_t size, const void* bytes) { BigNumSetBytes(this, size, bytes); }

void BigNumSetU32(BigNum* n, uint32_t value) { Store(n, &value, 1); }

void BigNumSetBytes(BigNum* n, uint32_t size, const void* bytes) {
    ED_ASSERT(bytes || !size);
    const uint32_t count = size / 4 + (size % 4 ? 1 : 0);
    n->words.Resize(count, count);
    if (!count) return;
    uint32_t* w = n->words.Data();
    // The copy may fill only part of the top word: 5 bytes give two words, and just the low byte
    // of w[1] is written.
    w[count - 1] = 0;
    std::memcpy(w, bytes, size);
    BigNumNormalize(n, count);
}

const void* BigNumGetBytes(const BigNum* n, uint32_t* size) {
    *size = n->words.Count() * 4;
    return n->words.Data();
}

void BigNumCopy(BigNum* n, const BigNum* a) {
    if (n == a) return;
    const uint32_t count = a->words.Count();
    n->words.Resize(count, count);
    if (count) std::memcpy(n->words.Data(), a->words.Data(), size_t(count) * 4);
}

int BigNumCompare(const BigNum* n, const BigNum* a) {
    ED_ASSERT_MSG(IsNormalized(n) && IsNormalized(a), "BigNum not normalized");
    return BnCompareWords(n->words.Data(), n->words.Count(), a->words.Data(), a->words.Count());
}

void BigNumNormalize(BigNum* n, uint32_t count) {
    ED_ASSERT(count <= n->words.Count());
    n->words.Truncate(BnTrim(n->words.Data(), count));
}

void BigNumSetBitRange(BigNum* n, uint32_t start, uint32_t count) {
    if (!count) {
        n->words.Truncate(0);
        return;
    }
    // The sum is taken in 64 bits because a 32-bit one could wrap and pass the check.
    ED_ASSERT(uint64_t(start) + count < 0x100000000ull);
    const uint32_t end = start + count;  // one past the last set bit
    const uint32_t words = end / 32 + (end % 32 ? 1 : 0);
    n->words.Resize(words, words);
    uint32_t* w = n->words.Data();
    // The loop below starts at the word holding the first set bit, so the words under it get their
    // zeros here.
    std::memset(w, 0, size_t(words) * 4);
    for (uint32_t k = start / 32; k < words; ++k) {
        const uint32_t lo = k == start / 32 ? start % 32 : 0;
        const uint32_t hi = k == (end - 1) / 32 ? (end - 1) % 32 : 31;  // inclusive
        // For start 30 and count 5, end is 35: word 0 has lo 30 and hi 31, giving 0xC0000000, and
        // word 1 has lo 0 and hi 2, giving 7. The top word holds bit end - 1, so it is nonzero and
        // needs no trimming.
        w[k] = (0xFFFFFFFFu >> (31 - hi)) & (0xFFFFFFFFu << lo);
    }
}

void BigNumShiftLeft(BigNum* r, const BigNum* a, uint32_t s) {
    ED_ASSERT_MSG(s <= 31, "BigNum shift over 31");
    const uint32_t count = a->words.Count();
    // The extra word takes the bits pushed out of the top: 0x80000000 shifted by 1 becomes the
    // words 0, 1. Store drops it when it stays zero.
    BnScratch scratch(count + 1);
    BnShiftLeftWords(scratch.Words(), a->words.Data(), count, s);
    Store(r, scratch.Words(), count + 1);
}

void BigNumShiftRight(BigNum* r, const BigNum* a, uint32_t s) {
    ED_ASSERT_MSG(s <= 31, "BigNum shift over 31");
    const uint32_t count = a->words.Count();
    BnScratch scratch(count);
    BnShiftRightWords(scratch.Words(), a->words.Data(), count, s);
    Store(r, scratch.Words(), count);
}

void BigNumMul(BigNum* r, const BigNum* a, const BigNum* b) {
    const uint32_t na = a->words.Count(), nb = b->words.Count();
    if (!na || !nb) {
        r->words.Truncate(0);
        return;
    }
    BnScratch scratch(na + nb);
    BnMulWords(scratch.Words(), a->words.Data(), na, b->words.Data(), nb);
    Store(r, scratch.Words(), na + nb);
}

void BigNumSquare(BigNum* r, const BigNum* a) {
    const uint32_t na = a->words.Count();
    BnScratch scratch(2 * na);
    BnSquareWords(scratch.Words(), a->words.Data(), na);
    Store(r, scratch.Words(), 2 * na);
}

void BigNumRandom(BigNum* r, uint32_t bits, BigNum* seed) {
    // Store at the end would overwrite the advanced seed words if both were one object.
    ED_ASSERT_MSG(r != seed, "BigNumRandom result is the seed");
    const uint32_t seedCount = seed->words.Count();
    ED_ASSERT_MSG(seedCount > 0, "BigNumRandom seed has no words");
    if (!bits) {
        r->words.Truncate(0);
        return;
    }
    const uint32_t count = bits / 32 + (bits % 32 ? 1 : 0);
    BnScratch out(count);
    uint32_t* s = seed->words.Data();
    uint32_t i = 0;
    for (uint32_t w = 0; w < count; ++w) {
        uint32_t x = s[i];
        // The index i equals w only until it first wraps, so later passes use the seed words
        // unmasked.
        if (i == w) x ^= kRandomMask;
        const uint32_t first = RandomStep(x);
        const uint32_t second = RandomStep(first);
        // The low 16 bits of each step make up the output word, first in the lower half; the shift
        // discards the rest of second.
        out.Words()[w] = (first & 0xFFFF) | second << 16;
        s[i] = second;
        // Four words drawn from a three-word seed leave i at 1, so the rotation below brings s[1]
        // to the front.
        if (++i == seedCount) i = 0;
    }
    // For 40 bits the top word keeps its low 8. A multiple of 32 skips this, as a shift by 32
    // would be undefined.
    if (bits % 32) out.Words()[count - 1] &= 0xFFFFFFFFu >> (32 - bits % 32);
    // The next call continues with the seed word this one would have used next.
    if (i) std::rotate(s, s + i, s + seedCount);
    Store(r, out.Words(), count);
}
