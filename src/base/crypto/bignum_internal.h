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
template <typename Word, uint32_t kLocal>
class BnScratchOf {
public:
    explicit BnScratchOf(uint32_t words) : words_(words <= kLocal ? local_ : Take(words)) {}
    ~BnScratchOf() {
        if (words_ != local_) MemFree(words_);
    }
    BnScratchOf(const BnScratchOf&) = delete;
    BnScratchOf& operator=(const BnScratchOf&) = delete;
    Word* Words() { return words_; }

private:
    static Word* Take(uint32_t words) {
        ED_ASSERT_MSG(words < 0x7FFFFFFF / sizeof(Word), "BigNum too large");
        return static_cast<Word*>(MEM_ALLOC(words * uint32_t(sizeof(Word)), 0));
    }
    Word local_[kLocal];
    Word* words_;
};

// 1024 words: a 2048-bit exponentiation's whole working set.
using BnScratch = BnScratchOf<uint32_t, 1024>;
// 64-bit limbs for the Montgomery kernels: a 2048-bit exponentiation's window table and
// temporaries.
using BnLimbScratch = BnScratchOf<uint64_t, 1280>;

// r[0 .. nm) = base ^ e mod m for an odd m above 1, by Montgomery multiplication on 64-bit
// limbs with a sliding window. base (nm words) is already below m; rr (nm words) is
// 2^(128 ceil(nm / 2)) mod m; e has ne words, the top one nonzero. r may alias no input.
void BnModExpOdd(uint32_t* r, const uint32_t* base, const uint32_t* e, uint32_t ne, const uint32_t* m,
                 uint32_t nm, const uint32_t* rr);

// The Montgomery setting of one odd modulus: m (n limbs), -m^-1 mod 2^64 and 2n + 1
// limbs of work.
struct BnMont {
    const uint64_t* m;
    uint64_t inv;
    uint32_t n;
    uint64_t* t;
};
// -m0^-1 mod 2^64 for an odd m0.
uint64_t BnNegInverse(uint64_t m0);
// r = a b / 2^(64 n) mod m and r = a a / 2^(64 n) mod m for a, b below m; r may alias
// an operand. The ADX kernels where the processor has them (and tests allow), else the
// portable ones.
void BnMontMul(const BnMont& c, uint64_t* r, const uint64_t* a, const uint64_t* b);
void BnMontSquare(const BnMont& c, uint64_t* r, const uint64_t* a);
// r = t - m when t (n limbs and a top carry) is at least m, else t.
void BnMontFinalSubtract(uint64_t* r, const uint64_t* t, uint64_t top, const uint64_t* m, uint32_t n);

// Kernels on the processor's MULX, ADCX and ADOX, when it has them (x86-64); the same
// results as the portable ones. r may alias a or b.
bool BnAdxAvailable();
void BnAdxMontMul(const BnMont& c, uint64_t* r, const uint64_t* a, const uint64_t* b);
void BnAdxMontSquare(const BnMont& c, uint64_t* r, const uint64_t* a);
// Tests run both kernels: off keeps the portable ones even where ADX is available.
void BnSetAdxForTest(bool on);
