// Schoolbook word kernels: the sizes in use (16 and 64 words) are too small for anything
// cleverer to pay off.
#include <cstring>

#include "base/bignum_internal.h"

// Lengths decide first, so both numbers must come without leading zero words: {5, 0} would rank
// above {7}. BnDivCore trims its dividend for this reason.
int BnCompareWords(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
    if (na != nb) return na > nb ? 1 : -1;
    for (uint32_t k = na; k-- > 0;) {
        if (a[k] != b[k]) return a[k] > b[k] ? 1 : -1;
    }
    return 0;
}

// r needs na + nb words and must not overlap a or b. Clearing the low na words is enough, because
// each row stores its top word before the next row reads it.
void BnMulWords(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
    std::memset(r, 0, size_t(na) * 4);
    for (uint32_t i = 0; i < nb; ++i) {
        const uint64_t bi = b[i];
        uint64_t carry = 0;
        uint32_t* row = r + i;
        for (uint32_t j = 0; j < na; ++j) {
            // Cannot overflow: the largest product plus two full words is exactly 2^64 - 1.
            const uint64_t t = a[j] * bi + row[j] + carry;
            row[j] = uint32_t(t);
            carry = t >> 32;
        }
        row[na] = uint32_t(carry);
    }
}

// r takes 2 * na words and must not overlap a. For a = {3, 2} the cross product 6 lands in r[1]
// and doubles to 12; the squares 9 and 4 then give {9, 12, 4, 0}.
void BnSquareWords(uint32_t* r, const uint32_t* a, uint32_t na) {
    if (!na) return;
    std::memset(r, 0, size_t(na) * 8);
    // Each cross product once, then doubled, then the squares on the diagonal.
    for (uint32_t i = 0; i + 1 < na; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < na; ++j) {
            const uint64_t t = ai * a[j] + r[i + j] + carry;
            r[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        r[i + na] = uint32_t(carry);
    }
    // Runs from the top down so that r[k - 1] is still undoubled when its high bit is taken.
    for (uint32_t k = 2 * na - 1; k > 0; --k) r[k] = r[k] << 1 | r[k - 1] >> 31;
    r[0] <<= 1;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < na; ++i) {
        const uint64_t p = uint64_t(a[i]) * a[i];
        uint64_t t = uint64_t(r[2 * i]) + uint32_t(p) + carry;
        r[2 * i] = uint32_t(t);
        t = uint64_t(r[2 * i + 1]) + (p >> 32) + (t >> 32);
        r[2 * i + 1] = uint32_t(t);
        carry = t >> 32;
    }
    // The square of na words always fits in 2 * na words, so nothing is carried out.
    ED_ASSERT(!carry);
}

// r takes n + 1 words, the last for the bits pushed out of the top. Working downwards lets r be a
// itself. {0x80000001} shifted by 1 gives {2, 1}.
void BnShiftLeftWords(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t s) {
    ED_ASSERT(s < 32);
    // Handled apart because the code below would shift a 32-bit word by 32, which is undefined.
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
    // Works upwards so that r may be a: a[k + 1] is read before it is overwritten.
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
    // Equal counts as at least, so the caller subtracts once more and reaches a zero remainder.
    return true;
}

// w[0 .. nm] -= m; returns the borrow out of the top word.
inline uint32_t SubtractWindow(uint32_t* w, const uint32_t* m, uint32_t nm) {
    uint32_t borrow = 0;
    for (uint32_t k = 0; k < nm; ++k) {
        const uint64_t d = uint64_t(w[k]) - m[k] - borrow;
        w[k] = uint32_t(d);
        // A negative difference wraps and sets all the high bits, so one of them is the borrow.
        borrow = uint32_t(d >> 32) & 1;
    }
    const uint64_t d = uint64_t(w[nm]) - borrow;
    w[nm] = uint32_t(d);
    return uint32_t(d >> 32) & 1;
}

// w[0 .. nm] -= q * m; returns the borrow out of the top word.
inline uint32_t SubtractMultiple(uint32_t* w, const uint32_t* m, uint32_t nm, uint32_t q) {
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (uint32_t k = 0; k < nm; ++k) {
        const uint64_t p = uint64_t(q) * m[k] + carry;
        carry = p >> 32;
        const uint64_t d = uint64_t(w[k]) - uint32_t(p) - borrow;
        w[k] = uint32_t(d);
        borrow = uint32_t(d >> 32) & 1;
    }
    const uint64_t d = uint64_t(w[nm]) - carry - borrow;
    w[nm] = uint32_t(d);
    return (d >> 32) ? 1 : 0;
}

}  // namespace

// Divides r in place and leaves the remainder there. r has nr + 1 words with the top one zero, and
// m has its highest bit set. q may be null; otherwise it takes nr - nm + 1 words, or one if nr <
// nm.
void BnDivCore(uint32_t* q, uint32_t* r, uint32_t nr, const uint32_t* m, uint32_t nm) {
    ED_ASSERT(nm >= 1 && (m[nm - 1] >> 31));
    ED_ASSERT(r[nr] == 0);
    if (nr < nm || BnCompareWords(r, BnTrim(r, nr), m, nm) < 0) {
        if (q) q[0] = 0;
        if (q && nr >= nm) std::memset(q, 0, size_t(nr - nm + 1) * 4);
        return;
    }
    const uint32_t top = m[nm - 1];
    // Finds quotient words from the highest down. Each window starts below m * 2^32, so its
    // quotient fits one word.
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
            // With m = {0x80000000} and a window of {0, 1}, this gives 1. 0x80000000 is left,
            // which still equals m, so the loop below raises the estimate to 2 and leaves 0.
            estimate = uint32_t((uint64_t(hi) << 32 | w[nm - 1]) / (uint64_t(top) + 1));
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
        // The window is now below m, which is what the next lower position relies on.
        ED_ASSERT(w[nm] == 0);
        if (q) q[j] = estimate;
    }
}
