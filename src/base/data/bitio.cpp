/*
 * Moves values of up to 32 bits through a 64-bit accumulator. The reader loads bytes above the
 * bits it holds until there are enough, then takes the value from the low end; the writer adds
 * values above the pending bits and sends full bytes out from the low end. Writing must end with
 * BitWriterFlush, or up to seven bits never reach the array.
 */
#include "base/data/bitio.h"

#include "base/core/edassert.h"

void BitReaderClear(BitReader* reader) { *reader = BitReader{}; }

void BitReaderInit(BitReader* reader, const void* bytes, uint32_t length) {
    ED_ASSERT(bytes || !length);
    const auto* p = static_cast<const uint8_t*>(bytes);
    *reader = BitReader{0, 0, 0, p, p, p + length};
}

void BitReaderInitArray(BitReader* reader, const TArray<uint8_t>& bytes) {
    // The reader keeps raw pointers into the array, which must not be moved or freed while it
    // reads.
    BitReaderInit(reader, bytes.Data(), bytes.Count());
}

uint32_t BitReaderRead(BitReader* reader, uint32_t n) {
    ED_ASSERT(n <= 32);
    if (BitReaderAtEnd(reader)) {
        if (n) reader->error = 1;
        return 0;
    }
    while (reader->bitCount < n) {
        ED_ASSERT(reader->bitCount + 8 <= 64);
        if (reader->cursor == reader->end) {
            // The bits above the accumulator's valid ones are already zero.
            reader->error = 1;
            // Claiming n bits makes the subtraction below end at 0, so later reads see the end.
            // With 3 bits left, a read of 8 returns those 3 under five zeros.
            reader->bitCount = n;
            break;
        }
        reader->accumulator |= uint64_t{*reader->cursor++} << reader->bitCount;
        reader->bitCount += 8;
    }
    // The 64-bit one keeps the shift valid for n = 32.
    const uint32_t value = static_cast<uint32_t>(reader->accumulator & ((uint64_t{1} << n) - 1));
    reader->accumulator >>= n;
    reader->bitCount -= n;
    return value;
}

bool BitReaderAtEnd(const BitReader* reader) {
    return reader->bitCount == 0 && reader->cursor == reader->end;
}

uint32_t BitReaderBytesUsed(const BitReader* reader) {
    return static_cast<uint32_t>(reader->cursor - reader->begin);
}

void BitWriterClear(BitWriter* writer) { *writer = BitWriter{}; }

void BitWriterInit(BitWriter* writer, TArray<uint8_t>* output) {
    ED_ASSERT(output);
    *writer = BitWriter{0, 0, output};
}

void BitWriterWrite(BitWriter* writer, uint32_t n, uint32_t value) {
    ED_ASSERT(n <= 32);
    ED_ASSERT(uint64_t{value} < (uint64_t{1} << n));
    ED_ASSERT(writer->output);
    ED_ASSERT(writer->bitCount + n <= 64);
    writer->accumulator |= uint64_t{value} << writer->bitCount;
    writer->bitCount += n;
    // With 5 bits pending, writing 6 makes 11: one byte goes out and 3 bits stay.
    while (writer->bitCount >= 8) {
        writer->output->Add(static_cast<uint8_t>(writer->accumulator));
        writer->accumulator >>= 8;
        writer->bitCount -= 8;
    }
}

void BitWriterFlush(BitWriter* writer) {
    ED_ASSERT(writer->output);
    ED_ASSERT(writer->bitCount <= 7);
    if (writer->bitCount) writer->output->Add(static_cast<uint8_t>(writer->accumulator));
    writer->accumulator = 0;
    writer->bitCount = 0;
}
