/*
 * Edits and searches sets of bit positions held in 32-bit words, and manages a chained form with
 * one word array per row. The one-dimensional writers grow the array with cleared words through
 * Cover, write their bits, then let Trim drop zero words from the end. Both searches share Find.
 * Rows of the chained form are not trimmed, so they can end in zero words.
 */
#include "base/containers/bitarray.h"

#include <bit>
#include <new>

#include "base/geom/math.h"

namespace {

void Trim(BitArray* array) {
    uint32_t count = array->Count();
    while (count && (*array)[count - 1] == 0) --count;
    array->Truncate(count);
}

// Grows to at least `words` words, the new ones cleared.
void Cover(BitArray* array, uint32_t words) { array->SetCount(words, true); }

// A flip of all ones makes clear bits read as set, so one scan serves both searches. firstMask
// applies after the flip, and to the start word only.
int32_t Find(const BitArray& array, uint32_t startWord, uint32_t firstMask, uint32_t flip) {
    for (uint32_t w = startWord; w < array.Count(); ++w) {
        uint32_t bits = array[w] ^ flip;
        if (w == startWord) bits &= firstMask;
        if (bits) return static_cast<int32_t>(w * 32 + std::countr_zero(bits));
    }
    return -1;
}

}  // namespace

void BitArraySetBytes(BitArray* array, const void* bytes, uint32_t byteCount) {
    ED_ASSERT(bytes || !byteCount);
    const uint32_t words = static_cast<uint32_t>((uint64_t{byteCount} * 8 + 31) / 32);
    if (array->Count() < words)
        Cover(array, words);
    else
        array->Truncate(words);
    // The bytes may fill the last word only partly: 5 bytes take 2 words, and without this the
    // upper 3 bytes of the second would keep old bits.
    if (words) {
        (*array)[words - 1] = 0;
        MemCopy(array->Data(), bytes, byteCount);
    }
    Trim(array);
}

void BitArrayOr(BitArray* array, const BitArray& other) {
    Cover(array, other.Count());
    for (uint32_t w = 0; w < other.Count(); ++w) (*array)[w] |= other[w];
    Trim(array);
}

int32_t BitArrayFindSet(const BitArray& array, uint32_t startWord, uint32_t firstMask) {
    return Find(array, startWord, firstMask, 0);
}

int32_t BitArrayFindClear(const BitArray& array, uint32_t startWord, uint32_t firstMask) {
    return Find(array, startWord, firstMask, 0xFFFFFFFFu);
}

void BitArraySetField(BitArray* array, uint32_t position, uint32_t bitCount, uint32_t value) {
    ED_ASSERT(bitCount <= 32);
    ED_ASSERT(bitCount == 32 || (value >> bitCount) == 0);
    if (!bitCount) return;
    const uint64_t lastBit = uint64_t{position} + bitCount - 1;
    ED_ASSERT(lastBit < (uint64_t{1} << 32));
    const uint32_t lastWord = static_cast<uint32_t>(lastBit / 32);
    Cover(array, lastWord + 1);

    const uint32_t word = position / 32, shift = position % 32;
    // For position 28, 8 bits and value 0xAB, lowBits is 4: bits 28 to 31 of word 0 take 0xB, and
    // bits 0 to 3 of word 1 take 0xA.
    const uint32_t lowBits = bitCount < 32 - shift ? bitCount : 32 - shift;
    const uint32_t lowMask = BitMask(lowBits) << shift;
    (*array)[word] = ((*array)[word] & ~lowMask) | ((value << shift) & lowMask);
    if (bitCount > lowBits) {  // the field crosses into the next word
        const uint32_t highMask = BitMask(bitCount - lowBits);
        (*array)[word + 1] = ((*array)[word + 1] & ~highMask) | ((value >> lowBits) & highMask);
    }
    // A field that ends before the last word cannot have made that word zero, so there is nothing
    // to trim.
    if (lastWord + 1 == array->Count()) Trim(array);
}

BitArray2d::~BitArray2d() {
    // Rows are freed iteratively so a long chain cannot exhaust the stack.
    BitArray2d* row = next;
    while (row) {
        BitArray2d* following = row->next;
        // Unlinked first, so that the row's own destructor finds no chain and leaves the following
        // rows to this loop.
        row->next = nullptr;
        row->~BitArray2d();
        MemFree(row);
        row = following;
    }
}

uint32_t* BitArray2dRow(BitArray2d* first, uint32_t n) {
    BitArray2d* row = first;
    for (uint32_t i = 0; i < n; ++i) {
        ED_ASSERT(row->next);
        row = row->next;
    }
    // The pointer holds only until this row's words are reallocated, which widening in
    // BitArray2dSetColumns can do.
    return row->words.Data();
}

void BitArray2dAddRows(BitArray2d* first, uint32_t n) {
    BitArray2d* row = first;
    for (uint32_t i = 0; i < n; ++i) {
        if (!row->next) {
            auto* added = new (MEM_ALLOC(sizeof(BitArray2d), 0)) BitArray2d;
            Cover(&added->words, first->words.Count());
            row->next = added;
        }
        row = row->next;
    }
}

void BitArray2dSetColumns(BitArray2d* first, uint32_t w) {
    ED_ASSERT(w < UINT32_MAX);
    for (BitArray2d* row = first; row; row = row->next)
        if (row->words.Count() <= w) Cover(&row->words, w + 1);
}
