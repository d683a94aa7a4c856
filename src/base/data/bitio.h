// Bit streams: BitWriter packs values of 0 to 32 bits into a byte array and BitReader
// unpacks them, least significant bit first (bit k is bit k % 8 of byte k / 8). The
// reader never fails: reading past the end yields zeros and sets its sticky error
// flag, which callers test once after a whole record. Both are plain values on the
// caller's stack; the writer's array and the reader's bytes belong to the caller.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct BitReader {
    uint32_t error;     // 1 once a read ran past the end; reading never clears it
    uint32_t bitCount;  // valid bits in accumulator, 0..64
    uint64_t accumulator;  // pending bits, the next one in bit 0
    const uint8_t* cursor;
    const uint8_t* begin;
    const uint8_t* end;
};

struct BitWriter {
    uint32_t bitCount;     // pending bits, 0..7 between calls
    uint64_t accumulator;  // pending bits, the oldest in bit 0
    TArray<uint8_t>* output;
};

void BitReaderClear(BitReader* reader);
void BitReaderInit(BitReader* reader, const void* bytes, uint32_t length);
void BitReaderInitArray(BitReader* reader, const TArray<uint8_t>& bytes);
// The next n (at most 32) bits; zeros above whatever remained once past the end.
uint32_t BitReaderRead(BitReader* reader, uint32_t n);
bool BitReaderAtEnd(const BitReader* reader);
// Bytes loaded so far, a partly read last byte included.
uint32_t BitReaderBytesUsed(const BitReader* reader);

void BitWriterClear(BitWriter* writer);
void BitWriterInit(BitWriter* writer, TArray<uint8_t>* output);
// Appends the low n (at most 32) bits of value; value must fit in n bits.
void BitWriterWrite(BitWriter* writer, uint32_t n, uint32_t value);
// Appends the last partial byte, zero-padded above, if any bits are pending.
void BitWriterFlush(BitWriter* writer);
