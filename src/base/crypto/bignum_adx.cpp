// Montgomery multiplication and squaring on MULX with two carry chains (ADCX for the
// running sum, ADOX for the high halves), a row of limb products at a time. The
// product is formed whole (2n limbs), then reduced a limb per row; the results are
// those of the portable kernels. Other processors keep the portable kernels.
#include <cstring>

#include "base/crypto/bignum_internal.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

// Two limbs of a row: t[a], t[b] += x b[a], x b[b] with the carry limb in hi; ADCX
// carries the running sum, ADOX the high halves.
#define VL_ADX_PAIR(a, b)                                                               \
    "mulx " a "(%[b]), %[lo], %[top]\n\t"                                               \
    "adcx " a "(%[t]), %[lo]\n\t"                                                       \
    "adox %[hi], %[lo]\n\t"                                                             \
    "mov %[lo], " a "(%[t])\n\t"                                                        \
    "mulx " b "(%[b]), %[lo], %[hi]\n\t"                                                \
    "adcx " b "(%[t]), %[lo]\n\t"                                                       \
    "adox %[top], %[lo]\n\t"                                                            \
    "mov %[lo], " b "(%[t])\n\t"
#define VL_ADX_LIMBS_8 VL_ADX_PAIR("0", "8") VL_ADX_PAIR("16", "24") VL_ADX_PAIR("32", "40") VL_ADX_PAIR("48", "56")

// t[0 .. n) += x b[0 .. n); the carry out (one limb, as t + x b < 2^(64 (n + 1))).
// n >= 1. An odd limb first, then pairs up to a multiple of eight, then eight limbs a
// turn (the short rows of a square's cross products spent more on the loop than on
// the products): the flags carry both chains through the loops, so only LEA, MOV and
// JRCXZ move between the additions.
inline uint64_t RowMulAdd(uint64_t* t, const uint64_t* b, uint64_t x, uint64_t n) {
    uint64_t hi, lo, top;
    const uint64_t pairs = (n >> 1) & 3, eights = n >> 3;
    asm volatile(
        "xor %k[hi], %k[hi]\n\t"  // hi = 0, CF = OF = 0
        "test $1, %[n]\n\t"
        "jz 2f\n\t"
        // An odd count: one limb first (the flags are clear again after it).
        "mulx (%[b]), %[lo], %[top]\n\t"
        "add (%[t]), %[lo]\n\t"
        "mov %[lo], (%[t])\n\t"
        "adc $0, %[top]\n\t"
        "mov %[top], %[hi]\n\t"
        "xor %k[lo], %k[lo]\n\t"
        "lea 8(%[b]), %[b]\n\t"
        "lea 8(%[t]), %[t]\n\t"
        "2:\n\t"
        "mov %[pairs], %[n]\n\t"
        "jrcxz 4f\n\t"
        "3:\n\t" VL_ADX_PAIR("0", "8")
        "lea 16(%[b]), %[b]\n\t"
        "lea 16(%[t]), %[t]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n\t"
        "4:\n\t"
        "mov %[eights], %[n]\n\t"
        "jmp 6f\n\t"  // JRCXZ reaches only 127 bytes: the test sits after the body
        "5:\n\t" VL_ADX_LIMBS_8
        "lea 64(%[b]), %[b]\n\t"
        "lea 64(%[t]), %[t]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "6:\n\t"
        "jrcxz 7f\n\t"
        "jmp 5b\n\t"
        "7:\n\t"
        "mov $0, %k[lo]\n\t"
        "adcx %[lo], %[hi]\n\t"
        "adox %[lo], %[hi]\n\t"
        : [t] "+r"(t), [b] "+r"(b), [n] "+c"(n), [hi] "=&r"(hi), [lo] "=&r"(lo), [top] "=&r"(top)
        : "d"(x), [pairs] "r"(pairs), [eights] "r"(eights)
        : "cc", "memory");
    return hi;
}

// t[0 .. 2n) = 2 t + the squares of a's limbs at their even positions (as the
// portable square does it): ADCX of a limb to itself shifts the whole number left a bit,
// ADOX adds the squares. n >= 1.
inline void DoubleAddSquares(uint64_t* t, const uint64_t* a, uint64_t n) {
    uint64_t lo, hi, x0, x1;
    asm volatile(
        "xor %k[lo], %k[lo]\n\t"
        "1:\n\t"
        "mov (%[a]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[hi]\n\t"
        "mov (%[t]), %[x0]\n\t"
        "mov 8(%[t]), %[x1]\n\t"
        "adcx %[x0], %[x0]\n\t"
        "adcx %[x1], %[x1]\n\t"
        "adox %[lo], %[x0]\n\t"
        "adox %[hi], %[x1]\n\t"
        "mov %[x0], (%[t])\n\t"
        "mov %[x1], 8(%[t])\n\t"
        "lea 8(%[a]), %[a]\n\t"
        "lea 16(%[t]), %[t]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        : [t] "+r"(t), [a] "+r"(a), [n] "+c"(n), [lo] "=&r"(lo), [hi] "=&r"(hi), [x0] "=&r"(x0), [x1] "=&r"(x1)
        :
        : "rdx", "cc", "memory");
}

// The same row without a loop, for the sizes the key exchange and the common key
// lengths use: eight limbs (512 bits), sixteen (1024) and thirty-two (2048).
#define VL_ADX_LIMBS_16 \
    VL_ADX_LIMBS_8 VL_ADX_PAIR("64", "72") VL_ADX_PAIR("80", "88") VL_ADX_PAIR("96", "104") VL_ADX_PAIR("112", "120")
#define VL_ADX_LIMBS_32                                                                                        \
    VL_ADX_LIMBS_16 VL_ADX_PAIR("128", "136") VL_ADX_PAIR("144", "152") VL_ADX_PAIR("160", "168")              \
        VL_ADX_PAIR("176", "184") VL_ADX_PAIR("192", "200") VL_ADX_PAIR("208", "216") VL_ADX_PAIR("224", "232") \
            VL_ADX_PAIR("240", "248")
#define VL_ADX_ROW(name, limbs)                                                  \
    inline uint64_t name(uint64_t* t, const uint64_t* b, uint64_t x) {           \
        uint64_t hi, lo, top;                                                    \
        asm volatile("xor %k[hi], %k[hi]\n\t" limbs                              \
                     "mov $0, %k[lo]\n\t"                                        \
                     "adcx %[lo], %[hi]\n\t"                                     \
                     "adox %[lo], %[hi]\n\t"                                     \
                     : [hi] "=&r"(hi), [lo] "=&r"(lo), [top] "=&r"(top)          \
                     : [t] "r"(t), [b] "r"(b), "d"(x)                            \
                     : "cc", "memory");                                          \
        return hi;                                                               \
    }
VL_ADX_ROW(RowMulAdd8, VL_ADX_LIMBS_8)
VL_ADX_ROW(RowMulAdd16, VL_ADX_LIMBS_16)
VL_ADX_ROW(RowMulAdd32, VL_ADX_LIMBS_32)
#undef VL_ADX_ROW
#undef VL_ADX_LIMBS_32
#undef VL_ADX_LIMBS_16
#undef VL_ADX_LIMBS_8
#undef VL_ADX_PAIR

// A full row of n limbs.
inline uint64_t Row(uint64_t* t, const uint64_t* b, uint64_t x, uint32_t n) {
    if (n == 8) return RowMulAdd8(t, b, x);
    if (n == 16) return RowMulAdd16(t, b, x);
    if (n == 32) return RowMulAdd32(t, b, x);
    return RowMulAdd(t, b, x, n);
}

// t (2n + 1 limbs, the product in t[0 .. 2n)) times 2^(-64 n) mod m into r.
void Reduce(const BnMont& c, uint64_t* r, uint64_t* t) {
    const uint32_t n = c.n;
    // Row i clears t[i], which then keeps the row's carry out (due at t[i + n]); added
    // all at once after the rows, the carries leave each row independent of the end of
    // the one before, whose last limb it would otherwise wait for.
    for (uint32_t i = 0; i < n; ++i) t[i] = Row(t + i, c.m, t[i] * c.inv, n);
    unsigned long long sum;
    unsigned char over = 0;
    for (uint32_t i = 0; i < n; ++i) {
        over = _addcarry_u64(over, t[i + n], t[i], &sum);
        t[i + n] = sum;
    }
    BnMontFinalSubtract(r, t + n, over, c.m, n);
}

// Eight limbs (512 bits: the key exchange) with the running sum in registers, t0 .. t8
// low to high. Each round adds a[i] b, then the multiple of m that clears the low limb,
// and drops that limb by renaming rather than moving: the next round takes the limbs in
// rotated order. The sum of a round stays below (2^64 + 1) m, so nine limbs hold it while
// m's top limb is not all ones (MontMul8Fits); other moduli keep the rows in memory.
#define VL_ADX_MAC(off, lo, hi)             \
    "mulx " off "(%[v]), %[lo], %[hi]\n\t" \
    "adcx %[lo], %[" lo "]\n\t"            \
    "adox %[hi], %[" hi "]\n\t"
#define VL_ADX_MAC8                                                                                        \
    VL_ADX_MAC("0", "t0", "t1") VL_ADX_MAC("8", "t1", "t2") VL_ADX_MAC("16", "t2", "t3")                  \
        VL_ADX_MAC("24", "t3", "t4") VL_ADX_MAC("32", "t4", "t5") VL_ADX_MAC("40", "t5", "t6")            \
            VL_ADX_MAC("48", "t6", "t7") VL_ADX_MAC("56", "t7", "t8")
#define VL_ADX_SUM8                                                                                         \
    [t0] "+r"(t0), [t1] "+r"(t1), [t2] "+r"(t2), [t3] "+r"(t3), [t4] "+r"(t4), [t5] "+r"(t5), [t6] "+r"(t6), \
        [t7] "+r"(t7), [t8] "+r"(t8), [lo] "=&r"(lo), [hi] "=&r"(hi)

// t0 .. t8 += x v; the sum stays below 2^576.
inline void MulAdd8(uint64_t& t0, uint64_t& t1, uint64_t& t2, uint64_t& t3, uint64_t& t4, uint64_t& t5,
                    uint64_t& t6, uint64_t& t7, uint64_t& t8, const uint64_t* v, uint64_t x) {
    uint64_t lo, hi;
    asm("xor %k[lo], %k[lo]\n\t" VL_ADX_MAC8
        "mov $0, %k[lo]\n\t"  // MOV leaves the flags: CF still to add
        "adcx %[lo], %[t8]\n\t"
        : VL_ADX_SUM8
        : [v] "r"(v), "m"(*(const uint64_t(*)[8])v), "d"(x)
        : "cc");
}

// t0 .. t8 += q m with q = -t0 m^-1 mod 2^64, which clears t0; t0 then takes the carry out
// of t8, the new top limb (0 or 1).
inline void Reduce8(uint64_t& t0, uint64_t& t1, uint64_t& t2, uint64_t& t3, uint64_t& t4, uint64_t& t5,
                    uint64_t& t6, uint64_t& t7, uint64_t& t8, const uint64_t* v, uint64_t q) {
    uint64_t lo, hi;
    asm("xor %k[lo], %k[lo]\n\t" VL_ADX_MAC8
        "mov $0, %k[lo]\n\t"
        "adcx %[lo], %[t8]\n\t"
        "adox %[lo], %[t0]\n\t"
        "adcx %[lo], %[t0]\n\t"
        : VL_ADX_SUM8
        : [v] "r"(v), "m"(*(const uint64_t(*)[8])v), "d"(q)
        : "cc");
}
#undef VL_ADX_SUM8
#undef VL_ADX_MAC8
#undef VL_ADX_MAC

bool MontMul8Fits(const BnMont& c) { return c.n == 8 && c.m[7] != ~uint64_t(0); }

void MontMul8(const BnMont& c, uint64_t* r, const uint64_t* a, const uint64_t* b) {
    const uint64_t* m = c.m;
    const uint64_t inv = c.inv;
    uint64_t x0 = 0, x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0;
#define VL_ROUND(i, t0, t1, t2, t3, t4, t5, t6, t7, t8)   \
    MulAdd8(t0, t1, t2, t3, t4, t5, t6, t7, t8, b, a[i]); \
    Reduce8(t0, t1, t2, t3, t4, t5, t6, t7, t8, m, t0 * inv);
    VL_ROUND(0, x0, x1, x2, x3, x4, x5, x6, x7, x8)
    VL_ROUND(1, x1, x2, x3, x4, x5, x6, x7, x8, x0)
    VL_ROUND(2, x2, x3, x4, x5, x6, x7, x8, x0, x1)
    VL_ROUND(3, x3, x4, x5, x6, x7, x8, x0, x1, x2)
    VL_ROUND(4, x4, x5, x6, x7, x8, x0, x1, x2, x3)
    VL_ROUND(5, x5, x6, x7, x8, x0, x1, x2, x3, x4)
    VL_ROUND(6, x6, x7, x8, x0, x1, x2, x3, x4, x5)
    VL_ROUND(7, x7, x8, x0, x1, x2, x3, x4, x5, x6)
#undef VL_ROUND
    // The sum t is x8, x0 .. x6 and the top limb x7, below 2m. r = t - m or t without a
    // branch on t (at eight limbs a mispredicted branch costs as much as the
    // subtraction): the borrow of t - m picks m or 0 to subtract.
    const uint64_t t[8] = {x8, x0, x1, x2, x3, x4, x5, x6};
    unsigned long long d;
    unsigned char borrow = 0;
    for (uint32_t j = 0; j < 8; ++j) borrow = _subborrow_u64(borrow, t[j], m[j], &d);
    const uint64_t mask = 0 - (x7 | (borrow ^ 1u));  // all ones when t >= m
    borrow = 0;
    for (uint32_t j = 0; j < 8; ++j) {
        borrow = _subborrow_u64(borrow, t[j], m[j] & mask, &d);
        r[j] = d;
    }
}

}  // namespace

bool BnAdxAvailable() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kBmi2 = 1u << 8, kAdx = 1u << 19;
    return (ebx & (kBmi2 | kAdx)) == (kBmi2 | kAdx);
}

void BnAdxMontMul(const BnMont& c, uint64_t* r, const uint64_t* a, const uint64_t* b) {
    if (MontMul8Fits(c)) return MontMul8(c, r, a, b);
    const uint32_t n = c.n;
    uint64_t* t = c.t;
    std::memset(t, 0, size_t(n) * 8);
    // Row i adds a[i] b at limb i; limb i + n is first written by its carry.
    for (uint32_t i = 0; i < n; ++i) t[i + n] = Row(t + i, b, a[i], n);
    Reduce(c, r, t);
}

void BnAdxMontSquare(const BnMont& c, uint64_t* r, const uint64_t* a) {
    const uint32_t n = c.n;
    // At eight limbs a multiplication beats the shorter rows of the cross products,
    // whose loops cost more than the products they save.
    if (n == 8) return BnAdxMontMul(c, r, a, a);
    uint64_t* t = c.t;
    std::memset(t, 0, size_t(2 * n) * 8);
    // Each cross product once: row i adds a[i] a[i+1 ..] at limb 2i + 1.
    for (uint32_t i = 0; i + 1 < n; ++i) t[i + n] = RowMulAdd(t + 2 * i + 1, a + i + 1, a[i], n - 1 - i);
    DoubleAddSquares(t, a, n);
    Reduce(c, r, t);
}

#else

bool BnAdxAvailable() { return false; }
void BnAdxMontMul(const BnMont&, uint64_t*, const uint64_t*, const uint64_t*) { ED_ASSERT_MSG(false, "no ADX kernels here"); }
void BnAdxMontSquare(const BnMont&, uint64_t*, const uint64_t*) { ED_ASSERT_MSG(false, "no ADX kernels here"); }

#endif
