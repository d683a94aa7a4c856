// Schoolbook word kernels: the sizes in use (16 and 64 words) are too small for anything
// cleverer to pay off.
#include <cstring>

#include "base/crypto/bignum_internal.h"

int BnCompareWords(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
    if (na != nb) return na > nb ? 1 : -1;
    for (uint32_t k = na; k-- > 0;) {
        if (a[k] != b[k]) return a[k] > b[k] ? 1 : -1;
    }
    return 0;
}

namespace {

using u128 = unsigned __int128;

// The words in 64-bit limbs, the top one zero-padded when the count is odd.
inline uint32_t ToLimbs(uint64_t* limbs, const uint32_t* w, uint32_t n) {
    const uint32_t count = (n + 1) / 2;
    if (n) {
        limbs[count - 1] = 0;
        std::memcpy(limbs, w, size_t(n) * 4);
    }
    return count;
}

// Column products in 64-bit limbs: a quarter of the multiplies of 32-bit words.
void MulLimbs(uint64_t* r, const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb) {
    std::memset(r, 0, size_t(na) * 8);
    for (uint32_t i = 0; i < nb; ++i) {
        const u128 bi = b[i];
        uint64_t carry = 0;
        uint64_t* row = r + i;
        for (uint32_t j = 0; j < na; ++j) {
            const u128 t = a[j] * bi + row[j] + carry;
            row[j] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
        row[na] = carry;
    }
}

// Limb scratch for the kernels: operands and results of up to 2 x 1024 words stay on
// the stack.
class LimbScratch {
public:
    explicit LimbScratch(uint32_t limbs)
        : limbs_(limbs <= kLocal ? local_ : Take(limbs)) {}
    ~LimbScratch() {
        if (limbs_ != local_) MemFree(limbs_);
    }
    LimbScratch(const LimbScratch&) = delete;
    LimbScratch& operator=(const LimbScratch&) = delete;
    uint64_t* Limbs() { return limbs_; }

private:
    static constexpr uint32_t kLocal = 256;
    static uint64_t* Take(uint32_t limbs) {
        ED_ASSERT_MSG(limbs < 0x0FFFFFFF, "BigNum too large");
        return static_cast<uint64_t*>(MEM_ALLOC(limbs * 8u, 0));
    }
    uint64_t local_[kLocal];
    uint64_t* limbs_;
};

}  // namespace

void BnMulWords(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
    if (!na || !nb) {
        std::memset(r, 0, size_t(na + nb) * 4);
        return;
    }
    const uint32_t la = (na + 1) / 2, lb = (nb + 1) / 2;
    LimbScratch scratch(2 * (la + lb));
    uint64_t* pa = scratch.Limbs();
    uint64_t* pb = pa + la;
    uint64_t* pr = pb + lb;
    ToLimbs(pa, a, na);
    ToLimbs(pb, b, nb);
    MulLimbs(pr, pa, la, pb, lb);
    std::memcpy(r, pr, size_t(na + nb) * 4);  // the padded limbs' top words are zero
}

void BnSquareWords(uint32_t* r, const uint32_t* a, uint32_t na) {
    if (!na) return;
    const uint32_t n = (na + 1) / 2;
    LimbScratch scratch(3 * n);
    uint64_t* pa = scratch.Limbs();
    uint64_t* pr = pa + n;
    ToLimbs(pa, a, na);
    std::memset(pr, 0, size_t(n) * 16);
    // Each cross product once, then doubled, then the squares on the diagonal.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const u128 ai = pa[i];
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < n; ++j) {
            const u128 t = ai * pa[j] + pr[i + j] + carry;
            pr[i + j] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
        pr[i + n] = carry;
    }
    for (uint32_t k = 2 * n - 1; k > 0; --k) pr[k] = pr[k] << 1 | pr[k - 1] >> 63;
    pr[0] <<= 1;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const u128 p = u128(pa[i]) * pa[i];
        u128 t = u128(pr[2 * i]) + uint64_t(p) + carry;
        pr[2 * i] = uint64_t(t);
        t = u128(pr[2 * i + 1]) + uint64_t(p >> 64) + uint64_t(t >> 64);
        pr[2 * i + 1] = uint64_t(t);
        carry = uint64_t(t >> 64);
    }
    ED_ASSERT(!carry);
    std::memcpy(r, pr, size_t(na) * 8);
}

void BnShiftLeftWords(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t s) {
    ED_ASSERT(s < 32);
    if (!s) {
        if (n) std::memmove(r, a, size_t(n) * 4);
        r[n] = 0;
        return;
    }
    r[n] = n ? a[n - 1] >> (32 - s) : 0;
    for (uint32_t k = n; k-- > 1;) r[k] = a[k] << s | a[k - 1] >> (32 - s);
    if (n) r[0] = a[0] << s;
}

void BnShiftRightWords(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t s) {
    ED_ASSERT(s < 32);
    if (!n) return;
    if (!s) {
        std::memmove(r, a, size_t(n) * 4);
        return;
    }
    for (uint32_t k = 0; k + 1 < n; ++k) r[k] = a[k] >> s | a[k + 1] << (32 - s);
    r[n - 1] = a[n - 1] >> s;
}

namespace {

// The window w[0 .. nm] (nm + 1 words) is at least m.
inline bool WindowAtLeast(const uint32_t* w, const uint32_t* m, uint32_t nm) {
    if (w[nm]) return true;
    for (uint32_t k = nm; k-- > 0;) {
        if (w[k] != m[k]) return w[k] > m[k];
    }
    return true;
}

// w[0 .. nm] -= m; returns the borrow out of the top word.
inline uint32_t SubtractWindow(uint32_t* w, const uint32_t* m, uint32_t nm) {
    uint64_t borrow = 0;
    uint32_t k = 0;
    for (; k + 1 < nm; k += 2) {
        uint64_t mk, wk;
        std::memcpy(&mk, m + k, 8);
        std::memcpy(&wk, w + k, 8);
        const uint64_t take = mk + borrow;  // wraps only when mk is all ones and borrow 1
        const uint64_t next = (take < mk) | (wk < take);
        wk -= take;
        borrow = next;
        std::memcpy(w + k, &wk, 8);
    }
    for (; k < nm; ++k) {
        const uint64_t d = uint64_t(w[k]) - m[k] - borrow;
        w[k] = uint32_t(d);
        borrow = (d >> 32) & 1;
    }
    const uint64_t d = uint64_t(w[nm]) - borrow;
    w[nm] = uint32_t(d);
    return uint32_t(d >> 32) & 1;
}

// w[0 .. nm] -= q * m; returns the borrow out of the top word. Pairs of words go as
// 64-bit limbs, and the borrow rides in the product's carry: one dependency chain.
__attribute__((noinline)) uint32_t SubtractMultiple(uint32_t* w, const uint32_t* m, uint32_t nm, uint32_t q) {
    uint64_t carry = 0;
    uint32_t k = 0;
    for (; k + 1 < nm; k += 2) {
        uint64_t mk, wk;
        std::memcpy(&mk, m + k, 8);
        std::memcpy(&wk, w + k, 8);
        const unsigned __int128 p = (unsigned __int128)q * mk + carry;
        const uint64_t lo = uint64_t(p);
        carry = uint64_t(p >> 64) + (wk < lo);
        wk -= lo;
        std::memcpy(w + k, &wk, 8);
    }
    for (; k < nm; ++k) {
        const uint64_t p = uint64_t(q) * m[k] + carry;
        const uint32_t lo = uint32_t(p);
        carry = (p >> 32) + (w[k] < lo);
        w[k] -= lo;
    }
    const bool borrow = carry > w[nm];
    w[nm] -= uint32_t(carry);
    return borrow ? 1 : 0;
}

// floor(n / d) for a 32-bit d above 2^31 and a quotient that fits 32 bits, by a
// reciprocal worked out once per division instead of a hardware divide per word.
class WordDivider {
public:
    explicit WordDivider(uint64_t d) : d_(d), inverse_(~uint64_t(0) / d) {}
    uint32_t Divide(uint64_t n) const {
        uint64_t q = uint64_t((unsigned __int128)n * inverse_ >> 64);
        uint64_t r = n - q * d_;
        while (r >= d_) {
            ++q;
            r -= d_;
        }
        return uint32_t(q);
    }

private:
    uint64_t d_;
    uint64_t inverse_;
};

}  // namespace

void BnDivCore(uint32_t* q, uint32_t* r, uint32_t nr, const uint32_t* m, uint32_t nm) {
    ED_ASSERT(nm >= 1 && (m[nm - 1] >> 31));
    ED_ASSERT(r[nr] == 0);
    if (nr < nm || BnCompareWords(r, BnTrim(r, nr), m, nm) < 0) {
        if (q) q[0] = 0;
        if (q && nr >= nm) std::memset(q, 0, size_t(nr - nm + 1) * 4);
        return;
    }
    const uint32_t top = m[nm - 1];
    const WordDivider divider(uint64_t(top) + 1);
    for (uint32_t j = nr - nm + 1; j-- > 0;) {
        uint32_t* w = r + j;
        const uint32_t hi = w[nm];
        uint32_t estimate;
        // Dividing the top two words by top + 1 never overshoots, so the estimate only
        // needs correcting upwards; a top of 0xFFFFFFFF divides by 2^32.
        if (top == 0xFFFFFFFF) {
            estimate = hi;
        } else {
            ED_ASSERT(hi <= top);
            estimate = divider.Divide(uint64_t(hi) << 32 | w[nm - 1]);
        }
        if (estimate) {
            const uint32_t borrow = SubtractMultiple(w, m, nm, estimate);
            ED_ASSERT(!borrow);
        }
        while (WindowAtLeast(w, m, nm)) {
            ED_ASSERT(estimate != 0xFFFFFFFF);
            ++estimate;
            const uint32_t borrow = SubtractWindow(w, m, nm);
            ED_ASSERT(!borrow);
        }
        ED_ASSERT(w[nm] == 0);
        if (q) q[j] = estimate;
    }
}
