// Division with remainder and modular exponentiation.
#include <bit>
#include <cstring>

#include "base/crypto/bignum.h"
#include "base/crypto/bignum_internal.h"

namespace {

void CheckDivision(const BigNum* a, const BigNum* m) {
    const uint32_t na = a->words.Count(), nm = m->words.Count();
    ED_ASSERT_MSG(!na || a->words.Data()[na - 1], "BigNum not normalized");
    ED_ASSERT_MSG(nm && m->words.Data()[nm - 1], "BigNum divisor zero or not normalized");
}

void Store(BigNum* n, const uint32_t* words, uint32_t count) {
    count = BnTrim(words, count);
    n->words.Resize(count, count);
    if (count) std::memcpy(n->words.Data(), words, size_t(count) * 4);
}

// Divides a by m shifted left by s (top bit set) after shifting a the same way.
void Divide(BigNum* quotient, const BigNum* a, const uint32_t* shiftedM, uint32_t nm, uint32_t s,
            BigNum* remainder) {
    const uint32_t na = a->words.Count();
    const uint32_t nr = na + 1;  // the shifted dividend's words
    BnScratch r(nr + 1);
    BnShiftLeftWords(r.Words(), a->words.Data(), na, s);
    r.Words()[nr] = 0;
    const uint32_t nq = nr >= nm ? nr - nm + 1 : 1;
    BnScratch q(quotient ? nq : 0);
    BnDivCore(quotient ? q.Words() : nullptr, r.Words(), nr, shiftedM, nm);
    // Every input has been read: the outputs may now overwrite a or m.
    if (quotient) Store(quotient, q.Words(), nq);
    if (remainder) {
        const uint32_t count = nr < nm ? nr : nm;
        BnShiftRightWords(r.Words(), r.Words(), count, s);
        Store(remainder, r.Words(), count);
    }
}

// r = (x of nx words) mod m, with M = m << s; r receives nm words. work holds nx + 2.
void Reduce(uint32_t* r, const uint32_t* x, uint32_t nx, const uint32_t* shiftedM, uint32_t nm,
            uint32_t s, uint32_t* work) {
    BnShiftLeftWords(work, x, nx, s);
    work[nx + 1] = 0;
    BnDivCore(nullptr, work, nx + 1, shiftedM, nm);
    const uint32_t count = nx + 1 < nm ? nx + 1 : nm;
    BnShiftRightWords(work, work, count, s);
    std::memset(r, 0, size_t(nm) * 4);
    std::memcpy(r, work, size_t(count) * 4);
}

// BigNumModExp for an odd modulus above 1, through the Montgomery kernels.
void ModExpOdd(BigNum* r, const BigNum* base, const BigNum* exponent, const BigNum* modulus, uint32_t s) {
    const uint32_t nm = modulus->words.Count(), nb = base->words.Count(), ne = exponent->words.Count();
    const uint32_t n = (nm + 1) / 2;
    // 2^(128 n) is one word above 4n zero words.
    const uint32_t nx = 4 * n + 1;
    const uint64_t big64 = (nb > nx ? nb : nx) + 2;
    const uint64_t total = (nm + 1) + 3ull * nm + ne + big64 + nx;
    ED_ASSERT_MSG(total < 0x1FFFFFFF, "BigNum too large");
    BnScratch block{uint32_t(total)};
    uint32_t* shiftedM = block.Words();
    uint32_t* g = shiftedM + nm + 1;
    uint32_t* rr = g + nm;
    uint32_t* out = rr + nm;
    uint32_t* e = out + nm;
    uint32_t* work = e + ne;
    uint32_t* x = work + big64;
    BnShiftLeftWords(shiftedM, modulus->words.Data(), nm, s);
    if (ne) std::memcpy(e, exponent->words.Data(), size_t(ne) * 4);
    Reduce(g, base->words.Data(), nb, shiftedM, nm, s, work);
    std::memset(x, 0, size_t(nx) * 4);
    x[nx - 1] = 1;
    Reduce(rr, x, nx, shiftedM, nm, s, work);
    BnModExpOdd(out, g, e, ne, modulus->words.Data(), nm, rr);
    Store(r, out, nm);
}

}  // namespace

void BigNumDivMod(BigNum* quotient, const BigNum* a, const BigNum* m, BigNum* remainder) {
    ED_ASSERT_MSG(!quotient || quotient != remainder, "BigNumDivMod quotient is the remainder");
    CheckDivision(a, m);
    const uint32_t nm = m->words.Count();
    const uint32_t s = std::countl_zero(m->words.Data()[nm - 1]);
    BnScratch shifted(nm + 1);
    BnShiftLeftWords(shifted.Words(), m->words.Data(), nm, s);
    Divide(quotient, a, shifted.Words(), nm, s, remainder);
}

void BigNumMod(BigNum* r, const BigNum* a, const BigNum* m) { BigNumDivMod(nullptr, a, m, r); }

void BigNumModNormalized(BigNum* r, const BigNum* a, const BigNum* m) {
    CheckDivision(a, m);
    const uint32_t nm = m->words.Count();
    ED_ASSERT_MSG(m->words.Data()[nm - 1] >> 31, "BigNumModNormalized top bit clear");
    BnScratch copy(nm);
    std::memcpy(copy.Words(), m->words.Data(), size_t(nm) * 4);
    Divide(nullptr, a, copy.Words(), nm, 0, r);
}

void BigNumModExp(BigNum* r, const BigNum* base, const BigNum* exponent, const BigNum* modulus) {
    CheckDivision(base, modulus);
    const uint32_t ne = exponent->words.Count();
    ED_ASSERT_MSG(!ne || exponent->words.Data()[ne - 1], "BigNum not normalized");
    const uint32_t nm = modulus->words.Count();
    const uint32_t nb = base->words.Count();
    const uint32_t s = std::countl_zero(modulus->words.Data()[nm - 1]);
    const uint32_t* m = modulus->words.Data();
    if ((m[0] & 1) && (nm > 1 || m[0] > 1)) {
        ModExpOdd(r, base, exponent, modulus, s);
        return;
    }

    // One block of stack words: M, T1..T3, the running value, the exponent, a product and
    // the division's work area. The exponent is copied so the result may be any operand.
    const uint64_t big64 = (nb > 2ull * nm ? nb : 2ull * nm) + 2;
    const uint64_t total = 5ull * nm + 1 + ne + 2 * big64;
    ED_ASSERT_MSG(total < 0x1FFFFFFF, "BigNum too large");
    const uint32_t big = uint32_t(big64);
    BnScratch block{uint32_t(total)};
    uint32_t* shiftedM = block.Words();
    uint32_t* table[4] = {nullptr, shiftedM + nm + 1, shiftedM + 2 * nm + 1, shiftedM + 3 * nm + 1};
    uint32_t* value = shiftedM + 4 * nm + 1;
    uint32_t* e = value + nm;
    uint32_t* product = e + ne;
    uint32_t* work = product + big;
    BnShiftLeftWords(shiftedM, modulus->words.Data(), nm, s);
    if (ne) std::memcpy(e, exponent->words.Data(), size_t(ne) * 4);

    // The powers are kept reduced below m so every product fits 2 x nm words.
    Reduce(table[1], base->words.Data(), nb, shiftedM, nm, s, work);
    BnSquareWords(product, table[1], nm);
    Reduce(table[2], product, 2 * nm, shiftedM, nm, s, work);
    BnMulWords(product, table[1], nm, table[2], nm);
    Reduce(table[3], product, 2 * nm, shiftedM, nm, s, work);
    uint32_t nt[4] = {0, BnTrim(table[1], nm), BnTrim(table[2], nm), BnTrim(table[3], nm)};

    // The running value is v * 2^s, reduced by M directly. It starts as 1 * 2^s, which
    // is already below M unless m is 1 (then every power is 0).
    std::memset(value, 0, size_t(nm) * 4);
    if (nm > 1 || modulus->words.Data()[0] > 1) value[0] = 1u << s;
    uint32_t nv = BnTrim(value, nm);

    // product holds v * 2^s times x, which fits 2 x nm words; reducing by M keeps the
    // factor 2^s because M = m * 2^s.
    auto reduceProduct = [&](uint32_t count) {
        product[count] = 0;
        BnDivCore(nullptr, product, count, shiftedM, nm);
        const uint32_t kept = count < nm ? count : nm;
        std::memcpy(value, product, size_t(kept) * 4);
        if (kept < nm) std::memset(value + kept, 0, size_t(nm - kept) * 4);
        nv = BnTrim(value, nm);
    };

    bool started = false;
    for (uint32_t k = ne; k-- > 0;) {
        const uint32_t word = e[k];
        for (int shift = 30; shift >= 0; shift -= 2) {
            if (started) {
                for (int twice = 0; twice < 2; ++twice) {
                    BnSquareWords(product, value, nv);
                    // (v 2^s)^2 = v^2 2^2s: one shift leaves v^2 2^s.
                    BnShiftRightWords(product, product, 2 * nv, s);
                    reduceProduct(2 * nv);
                }
            }
            const uint32_t digit = (word >> shift) & 3;
            if (digit) {
                BnMulWords(product, value, nv, table[digit], nt[digit]);
                reduceProduct(nv + nt[digit]);
                started = true;
            }
        }
    }
    BnShiftRightWords(value, value, nm, s);
    Store(r, value, nm);
}
