// The terrain's bit store: a most-significant-bit-first reader over a byte range
// that never loads past the range's end (bits past it read as 0 and do not count
// as valid), and the matching writer that never writes at or past its limit.
// Plain values; no state beyond the record.
#pragma once
#include <cstdint>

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
void TrnBitSkip(TrnBitReader* r, uint32_t n);          // n < 32
uint32_t TrnBitRead(TrnBitReader* r, uint32_t n);      // 1 <= n <= 31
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
