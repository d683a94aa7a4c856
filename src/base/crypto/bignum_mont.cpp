// Modular exponentiation by an odd modulus: Montgomery multiplication on 64-bit limbs
// (unsigned __int128 products) and a left-to-right sliding window over the exponent.
#include <bit>
#include <cstring>

#include "base/crypto/bignum_internal.h"

namespace {

using u128 = unsigned __int128;

using Mont = BnMont;

// lo, hi = x y + z; never overflows.
inline void MulAdd(uint64_t x, uint64_t y, uint64_t z, uint64_t* lo, uint64_t* hi) {
    const u128 p = u128(x) * y;
    uint64_t l = uint64_t(p), h = uint64_t(p >> 64);
    l += z;
    h += l < z;
    *lo = l;
    *hi = h;
}

// lo, hi = x y + z + w; never overflows. lo may be the same limb as z.
inline void MulAdd2(uint64_t x, uint64_t y, uint64_t z, uint64_t w, uint64_t* lo, uint64_t* hi) {
    const u128 p = u128(x) * y;
    uint64_t l = uint64_t(p), h = uint64_t(p >> 64);
    l += z;
    h += l < z;
    l += w;
    h += l < w;
    *lo = l;
    *hi = h;
}

// r = a b / 2^(64 n) mod m, for a, b below m; r may alias a or b. Each step adds
// a[i] b and the multiple of m that clears the low limb in one pass, so the running sum
// stays n + 1 limbs (below 2m, its top limb 0 or 1). N is n when the size is known at
// compile time (the loops then unroll), 0 otherwise.
template <uint32_t N>
void MontMulN(const Mont& c, uint64_t* r, const uint64_t* a, const uint64_t* b) {
    const uint32_t n = N ? N : c.n;
    const uint64_t* m = c.m;
    uint64_t* t = c.t;
    std::memset(t, 0, size_t(n + 1) * 8);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t ai = a[i];
        uint64_t lo, c1, c2;
        MulAdd(ai, b[0], t[0], &lo, &c1);
        const uint64_t q = lo * c.inv;
        uint64_t zero;
        MulAdd(q, m[0], lo, &zero, &c2);  // the low limb is now 0
        for (uint32_t j = 1; j < n; ++j) {
            MulAdd2(ai, b[j], t[j], c1, &lo, &c1);
            MulAdd2(q, m[j], lo, c2, &t[j - 1], &c2);
        }
        const u128 top = u128(t[n]) + c1 + c2;
        t[n - 1] = uint64_t(top);
        t[n] = uint64_t(top >> 64);
    }
    BnMontFinalSubtract(r, t, t[n], m, n);
}

// t[0 .. 2n) = 2 t + the squares of a's limbs at their even positions: turns the cross
// products of a square into the square.
void DoubleAddSquares(uint64_t* t, const uint64_t* a, uint32_t n) {
    uint64_t shifted = 0;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const u128 sq = u128(a[i]) * a[i];
        const uint64_t lo = t[2 * i], hi = t[2 * i + 1];
        const uint64_t dlo = (lo << 1) | shifted, dhi = (hi << 1) | (lo >> 63);
        shifted = hi >> 63;
        u128 x = u128(dlo) + uint64_t(sq) + carry;
        t[2 * i] = uint64_t(x);
        x = u128(dhi) + uint64_t(sq >> 64) + uint64_t(x >> 64);
        t[2 * i + 1] = uint64_t(x);
        carry = uint64_t(x >> 64);
    }
}

// r = a a / 2^(64 n) mod m, for a below m; r may alias a. The cross products are
// formed once and doubled, then the 2n-limb square is reduced a limb at a time.
template <uint32_t N>
void MontSquareN(const Mont& c, uint64_t* r, const uint64_t* a) {
    const uint32_t n = N ? N : c.n;
    const uint64_t* m = c.m;
    uint64_t* t = c.t;  // 2n + 1 limbs here
    std::memset(t, 0, size_t(2 * n + 1) * 8);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < n; ++j) MulAdd2(ai, a[j], t[i + j], carry, &t[i + j], &carry);
        t[i + n] = carry;
    }
    DoubleAddSquares(t, a, n);
    // The square is below 2^(128 n), so nothing is left over here.
    // Reduction: each step clears limb i and carries into limb i + n and above.
    uint64_t over = 0;  // the carry out of limb i + n, added at the next step
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t q = t[i] * c.inv;
        uint64_t cy = 0;
        for (uint32_t j = 0; j < n; ++j) MulAdd2(q, m[j], t[i + j], cy, &t[i + j], &cy);
        const u128 top = u128(t[i + n]) + cy + over;
        t[i + n] = uint64_t(top);
        over = uint64_t(top >> 64);
    }
    BnMontFinalSubtract(r, t + n, over, m, n);
}

bool g_adx = BnAdxAvailable();

}  // namespace

void BnMontSquare(const BnMont& c, uint64_t* r, const uint64_t* a) {
    if (g_adx) return BnAdxMontSquare(c, r, a);
    switch (c.n) {
        case 8: MontSquareN<8>(c, r, a); break;
        case 16: MontSquareN<16>(c, r, a); break;
        case 32: MontSquareN<32>(c, r, a); break;
        default: MontSquareN<0>(c, r, a);
    }
}

void BnMontMul(const BnMont& c, uint64_t* r, const uint64_t* a, const uint64_t* b) {
    if (g_adx) return BnAdxMontMul(c, r, a, b);
    switch (c.n) {
        case 8: MontMulN<8>(c, r, a, b); break;     // 512 bits
        case 16: MontMulN<16>(c, r, a, b); break;   // 1024 bits
        case 32: MontMulN<32>(c, r, a, b); break;   // 2048 bits
        default: MontMulN<0>(c, r, a, b);
    }
}

// -m0^-1 mod 2^64 by Newton steps; each doubles the bits that are right (x = m0 is
// right to 3 bits for an odd m0).
uint64_t BnNegInverse(uint64_t m0) {
    uint64_t x = m0;
    for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
    return ~x + 1;
}

namespace {

// Limbs from words: n limbs from nw <= 2n words, zero above.
void ToLimbs(uint64_t* out, uint32_t n, const uint32_t* w, uint32_t nw) {
    std::memset(out, 0, size_t(n) * 8);
    std::memcpy(out, w, size_t(nw) * 4);
}

inline uint32_t ExponentBit(const uint32_t* e, uint32_t i) { return (e[i >> 5] >> (i & 31)) & 1; }

bool IsTwo(const uint32_t* w, uint32_t n) {
    if (w[0] != 2) return false;
    for (uint32_t i = 1; i < n; ++i)
        if (w[i]) return false;
    return true;
}

// x = 2 x mod m for x below m; work holds n limbs. Whether 2 x reaches m is as good as
// random, so the choice between 2 x and 2 x - m is a mask rather than a branch.
void Double(uint64_t* x, uint64_t* work, const uint64_t* m, uint32_t n) {
    uint64_t out = 0, borrow = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t twice = (x[j] << 1) | out;
        out = x[j] >> 63;
        const u128 d = u128(twice) - m[j] - borrow;
        x[j] = twice;
        work[j] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    const uint64_t keep = 0 - (out | (borrow ^ 1));  // all ones when 2 x >= m
    for (uint32_t j = 0; j < n; ++j) x[j] = (work[j] & keep) | (x[j] & ~keep);
}

// Window width by exponent length: the table's cost against the multiplications saved.
uint32_t WindowBits(uint32_t bits) {
    if (bits > 671) return 6;
    if (bits > 239) return 5;
    if (bits > 79) return 4;
    if (bits > 23) return 3;
    return 1;
}

}  // namespace

void BnSetAdxForTest(bool on) { g_adx = on && BnAdxAvailable(); }

// r = t - m when t (n limbs and a top carry) is at least m, else t; r is then below m.
// It branches: t is seldom at least m, and a wide compare ends at its top limb.
void BnMontFinalSubtract(uint64_t* r, const uint64_t* t, uint64_t top, const uint64_t* m, uint32_t n) {
    bool atLeast = top != 0;
    if (!atLeast) {
        atLeast = true;  // equal counts as at least
        for (uint32_t j = n; j-- > 0;) {
            if (t[j] != m[j]) {
                atLeast = t[j] > m[j];
                break;
            }
        }
    }
    if (!atLeast) {
        std::memcpy(r, t, size_t(n) * 8);
        return;
    }
    uint64_t borrow = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const u128 d = u128(t[j]) - m[j] - borrow;
        r[j] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
}


void BnModExpOdd(uint32_t* r, const uint32_t* base, const uint32_t* e, uint32_t ne, const uint32_t* m,
                 uint32_t nm, const uint32_t* rr) {
    const uint32_t n = (nm + 1) / 2;
    const uint32_t bits = ne ? ne * 32 - uint32_t(std::countl_zero(e[ne - 1])) : 0;
    const uint32_t w = WindowBits(bits);
    const uint32_t entries = 1u << (w - 1);

    // m, rr, one, the running value, the work sum, then the odd powers g, g^3, ...
    BnLimbScratch block{n * (7 + entries) + 1};
    uint64_t* ml = block.Words();
    uint64_t* rrl = ml + n;
    uint64_t* one = rrl + n;
    uint64_t* acc = one + n;
    uint64_t* square = acc + n;
    uint64_t* t = square + n;
    uint64_t* table = t + 2 * n + 1;
    ToLimbs(ml, n, m, nm);
    ToLimbs(rrl, n, rr, nm);
    const Mont c{ml, BnNegInverse(ml[0]), n, t};

    std::memset(one, 0, size_t(n) * 8);
    one[0] = 1;
    if (!bits) {
        // x^0 = 1, below every m above 1.
        std::memset(r, 0, size_t(nm) * 4);
        r[0] = 1;
        return;
    }

    if (IsTwo(base, nm)) {
        // The key exchange's generator: a multiplication by 2 is a doubling, so only the
        // squarings cost (R mod m doubled is 2 in the Montgomery form).
        BnMontMul(c, acc, rrl, one);
        Double(acc, square, ml, n);
        for (int64_t i = int64_t(bits) - 2; i >= 0; --i) {
            BnMontSquare(c, acc, acc);
            if (ExponentBit(e, uint32_t(i))) Double(acc, square, ml, n);
        }
        BnMontMul(c, acc, acc, one);
        std::memcpy(r, acc, size_t(nm) * 4);
        return;
    }

    ToLimbs(table, n, base, nm);
    BnMontMul(c, table, table, rrl);  // g R
    if (entries > 1) {
        BnMontSquare(c, square, table);
        for (uint32_t k = 1; k < entries; ++k) BnMontMul(c, table + k * n, table + (k - 1) * n, square);
    }

    bool started = false;
    for (int64_t i = int64_t(bits) - 1; i >= 0;) {
        if (!ExponentBit(e, uint32_t(i))) {
            BnMontSquare(c, acc, acc);  // the top bit is set, so acc has started
            --i;
            continue;
        }
        // The longest window of at most w bits from bit i that ends on a set bit.
        int64_t j = i - int64_t(w) + 1;
        if (j < 0) j = 0;
        while (!ExponentBit(e, uint32_t(j))) ++j;
        uint32_t digit = 0;
        for (int64_t k = i; k >= j; --k) digit = (digit << 1) | ExponentBit(e, uint32_t(k));
        const uint64_t* power = table + (digit >> 1) * n;
        if (started) {
            for (int64_t k = i; k >= j; --k) BnMontSquare(c, acc, acc);
            BnMontMul(c, acc, acc, power);
        } else {
            std::memcpy(acc, power, size_t(n) * 8);
            started = true;
        }
        i = j - 1;
    }
    BnMontMul(c, acc, acc, one);  // out of the Montgomery form, below m
    std::memcpy(r, acc, size_t(nm) * 4);
}
