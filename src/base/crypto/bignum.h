// BigNum: non-negative integers of any size, in 32-bit words least significant first,
// for the key exchange (512-bit) and the login RSA (2048-bit): little-endian byte import
// and export, schoolbook arithmetic, modular exponentiation and a seeded generator.
// Every operation leaves its result normalized (no zero top word) and a result may be
// one of its operands. A number is not locked: one thread uses it at a time.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

class BigNum {
public:
    // BigNumInit, BigNumInitU32 and BigNumInitBytes; the storage is freed with the number.
    BigNum() = default;                         // zero
    explicit BigNum(uint32_t value);            // the value
    BigNum(uint32_t size, const void* bytes);   // a little-endian byte string
    BigNum(const BigNum&) = delete;
    BigNum& operator=(const BigNum&) = delete;

    TArray<uint32_t> words;  // zero is the empty array
};

void BigNumSetU32(BigNum* n, uint32_t value);
// ceil(size / 4) words from the bytes, zero-padded above, then normalized.
void BigNumSetBytes(BigNum* n, uint32_t size, const void* bytes);
// The words as 4 x count little-endian bytes, valid until the number changes.
const void* BigNumGetBytes(const BigNum* n, uint32_t* size);
void BigNumCopy(BigNum* n, const BigNum* a);
// 1, 0 or -1 as n is above, equal to or below a.
int BigNumCompare(const BigNum* n, const BigNum* a);
// Keeps the first count words, less any zero words at their top.
void BigNumNormalize(BigNum* n, uint32_t count);
// Bits start .. start + count - 1 set, all others clear.
void BigNumSetBitRange(BigNum* n, uint32_t start, uint32_t count);
// Shifts by 0..31 bits.
void BigNumShiftLeft(BigNum* r, const BigNum* a, uint32_t s);
void BigNumShiftRight(BigNum* r, const BigNum* a, uint32_t s);
void BigNumMul(BigNum* r, const BigNum* a, const BigNum* b);
void BigNumSquare(BigNum* r, const BigNum* a);
// quotient = a div m, remainder = a mod m; either may be null, not both the same object.
void BigNumDivMod(BigNum* quotient, const BigNum* a, const BigNum* m, BigNum* remainder);
void BigNumMod(BigNum* r, const BigNum* a, const BigNum* m);
// As BigNumMod for an m whose top bit is set.
void BigNumModNormalized(BigNum* r, const BigNum* a, const BigNum* m);
// r = base ^ exponent mod modulus.
void BigNumModExp(BigNum* r, const BigNum* base, const BigNum* exponent, const BigNum* modulus);
// r = a number below 2^bits drawn from the seed's words, which advance; the seed holds
// at least one word and is a generator state, not a normalized number. Secrets (private
// exponents) need a seed filled from CryptRandomBytes.
void BigNumRandom(BigNum* r, uint32_t bits, BigNum* seed);
