// The terrain's bit store: a most-significant-bit-first reader over a byte range
// that never loads past the range's end (bits past it read as 0 and do not count
// as valid), and the matching writer that never writes at or past its limit.
// Plain values; no state beyond the record.
#pragma once
#include <cstdint>

#include "base/core/edassert.h"

struct TrnBitReader {
    const uint8_t* next;
    const uint8_t* start;
    const uint8_t* end;
    uint32_t windowBits;
    uint32_t reserveBits;
    uint32_t window;   // the next unread bits, the first in bit 31
    uint32_t reserve;  // the bits after the window, left-aligned
};

void TrnBitReaderStart(TrnBitReader* r, const uint8_t* start, const uint8_t* end);
// The part of a skip that loads the next bytes.
void TrnBitSkipRefill(TrnBitReader* r, uint32_t n);
// n < 32.
inline void TrnBitSkip(TrnBitReader* r, uint32_t n) {
    if (n == 0 || n >= 32) return TrnBitSkipRefill(r, n);
    r->window = (r->window << n) | (r->reserve >> (32 - n));
    r->windowBits -= n < r->windowBits ? n : r->windowBits;
    if (r->reserveBits < n) return TrnBitSkipRefill(r, n);
    r->reserve <<= n;
    r->reserveBits -= n;
    r->windowBits += n;
}
// 1 <= n <= 31.
inline uint32_t TrnBitRead(TrnBitReader* r, uint32_t n) {
    ED_ASSERT(n >= 1 && n <= 31);
    const uint32_t v = r->window >> (32 - n);
    TrnBitSkip(r, n);
    return v;
}
void TrnBitAlign(TrnBitReader* r);
uint64_t TrnBitBytesConsumed(const TrnBitReader* r);
inline bool TrnBitEmpty(const TrnBitReader* r) { return r->windowBits == 0; }

struct TrnBitWriter {
    uint8_t* limit;
    uint8_t* start;
    uint8_t* next;
    uint32_t freeBits;
    uint32_t acc;
};

void TrnBitWriterStart(TrnBitWriter* w, uint8_t* start, uint8_t* limit);
void TrnBitPut(TrnBitWriter* w, uint32_t n, uint32_t value);  // n < 32, value < 2^n
void TrnBitPutRun(TrnBitWriter* w, uint32_t n, bool ones);
void TrnBitFlush(TrnBitWriter* w);
