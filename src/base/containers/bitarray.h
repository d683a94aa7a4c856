// Bit arrays: a TArray of 32-bit words used as a set of bit positions (bit i in
// word i / 32, least significant first). Operations keep the array trimmed, so it
// never ends in a zero word; positions past the end read as 0. A two-dimensional
// variant chains rows of word arrays. No lock: the owner guards them.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

using BitArray = TArray<uint32_t>;  // growth step 64

// Makes the array hold exactly these bytes (little-endian within each word).
void BitArraySetBytes(BitArray* array, const void* bytes, uint32_t byteCount);
void BitArrayOr(BitArray* array, const BitArray& other);
// Lowest set (or clear) bit at or after startWord, the start word ANDed with
// firstMask; -1 when none. Clear bits are looked for only below 32 x count.
int32_t BitArrayFindSet(const BitArray& array, uint32_t startWord, uint32_t firstMask);
int32_t BitArrayFindClear(const BitArray& array, uint32_t startWord, uint32_t firstMask);
// Writes a field of up to 32 bits at a bit position; the value must fit the width.
void BitArraySetField(BitArray* array, uint32_t position, uint32_t bitCount, uint32_t value);

// One row of a two-dimensional bit set; a row owns the rows chained after it.
struct BitArray2d {
    BitArray words;
    BitArray2d* next = nullptr;

    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    ~BitArray2d();
};

// Word data of row n (0 is the first row); every step needs an existing row.
uint32_t* BitArray2dRow(BitArray2d* first, uint32_t n);
// Makes sure n rows follow the first, new ones cleared at the first row's width.
void BitArray2dAddRows(BitArray2d* first, uint32_t n);
// Grows every row whose word count is at most w to w + 1 words, cleared.
void BitArray2dSetColumns(BitArray2d* first, uint32_t w);
