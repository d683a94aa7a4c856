// Word kernels of the big integers: little-endian 32-bit word spans, no allocation.
// Only bignum*.cpp include this.
#pragma once
#include <cstdint>

#include "base/core/edassert.h"
#include "base/core/mem.h"

// Count without the zero words at the top of the first n.
inline uint32_t BnTrim(const uint32_t* w, uint32_t n) {
    while (n && !w[n - 1]) --n;
    return n;
}

// -1, 0 or 1 as a (na words) is below, equal to or above b (nb words); both trimmed.
int BnCompareWords(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);
// r[0 .. na+nb) = a * b; r overlaps neither operand.
void BnMulWords(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);
// r[0 .. 2na) = a * a; r does not overlap a.
void BnSquareWords(uint32_t* r, const uint32_t* a, uint32_t na);
// r[0 .. n] = a << s (n + 1 words), s 0..31; r may equal a.
void BnShiftLeftWords(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t s);
// r[0 .. n) = a >> s, s 0..31; r may equal a.
void BnShiftRightWords(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t s);
// The core division. r holds the dividend in r[0 .. nr) with r[nr] = 0 as room for the
// running top word; m (nm >= 1 words) has its top bit set. Leaves the remainder in
// r[0 .. nm) with every word above it zero, and, when q is given, the quotient in
// q[0 .. nr - nm + 1) (q[0] alone when nr < nm).
void BnDivCore(uint32_t* q, uint32_t* r, uint32_t nr, const uint32_t* m, uint32_t nm);

// Scratch words on the stack for the sizes in use (key exchange, RSA), from the heap
// beyond; freed when the owner leaves scope, also when a fatal check unwinds in tests.
class BnScratch {
public:
    explicit BnScratch(uint32_t words) : words_(words <= kLocal ? local_ : Take(words)) {}
    ~BnScratch() {
        if (words_ != local_) MemFree(words_);
    }
    BnScratch(const BnScratch&) = delete;
    BnScratch& operator=(const BnScratch&) = delete;
    uint32_t* Words() { return words_; }

private:
    static constexpr uint32_t kLocal = 1024;  // a 2048-bit exponentiation's whole working set
    static uint32_t* Take(uint32_t words) {
        ED_ASSERT_MSG(words < 0x1FFFFFFF, "BigNum too large");
        return static_cast<uint32_t*>(MEM_ALLOC(words * 4u, 0));
    }
    uint32_t local_[kLocal];
    uint32_t* words_;
};
