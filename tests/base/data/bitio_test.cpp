// Bit streams: bytes written by hand from the bit order, the reader's end rules,
// round trips and a seeded loop of random reads over random buffers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/data/bitio.h"
#include "support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A field holds a value that must fit in its width of 0 to 32 bits; a width of 0 goes only with
// the value 0.
struct Field {
    uint32_t bits, value;
};

// The writer appends to the array it was given at init, so the array is declared first and read
// only after the flush. Flushing pads the last partial byte with zeros; without it, up to seven
// bits would still be pending and absent from the result.
Bytes Write(const std::vector<Field>& fields, bool flush = true) {
    TArray<uint8_t> out;
    BitWriter w;
    BitWriterInit(&w, &out);
    for (const Field& f : fields) BitWriterWrite(&w, f.bits, f.value);
    if (flush) BitWriterFlush(&w);
    return Bytes(out.begin(), out.end());
}

struct WriteCase {
    const char* name;
    std::vector<Field> fields;
    Bytes bytes;
};

// The expected bytes are worked out by hand: 5 in three bits, then 17 in five, is 5 + (17 << 3) =
// 141 = 0x8D. In the straddling row, 0xA, 0xBC and 0xD stack upwards from bit 0 to 0xDBCA, which
// leaves low byte first as CA DB.
const WriteCase kWrites[] = {
    {"three then five bits share a byte", {{3, 5}, {5, 17}}, {0x8D}},
    {"one bit is padded", {{1, 1}}, {0x01}},
    {"nothing pending writes nothing", {}, {}},
    {"zero bits write nothing", {{0, 0}, {0, 0}}, {}},
    {"low byte first", {{16, 0x1234}}, {0x34, 0x12}},
    {"a field straddles bytes", {{4, 0xA}, {8, 0xBC}, {4, 0xD}}, {0xCA, 0xDB}},
    {"32 bits over 7 pending", {{7, 0x7F}, {32, 0xFFFFFFFF}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST(BitWriter, WritesBitsLeastSignificantFirst) {
    for (const WriteCase& c : kWrites) EXPECT_EQ(Write(c.fields), c.bytes) << c.name;
}

TEST(BitWriter, ThirtyTwoBitsOverSevenPendingKeepSevenPending) {
    TArray<uint8_t> out;
    BitWriter w;
    BitWriterInit(&w, &out);
    BitWriterWrite(&w, 7, 0);
    // Pending and new bits make 39, more than a 32-bit word holds: four whole bytes go out and the
    // top seven bits of the value stay behind until the flush makes a fifth byte of them.
    BitWriterWrite(&w, 32, 0xFFFFFFFF);
    EXPECT_EQ(out.Count(), 4u);
    EXPECT_EQ(w.bitCount, 7u);
    BitWriterFlush(&w);
    EXPECT_EQ(out.Count(), 5u);
    EXPECT_EQ(w.bitCount, 0u);
    EXPECT_EQ(w.accumulator, 0u);
}

TEST(BitWriter, MisuseIsFatal) {
    TArray<uint8_t> out;
    BitWriter w;
    BitWriterInit(&w, &out);
    EXPECT_FATAL(BitWriterWrite(&w, 3, 8), nullptr);   // wider than 3 bits
    EXPECT_FATAL(BitWriterWrite(&w, 0, 1), nullptr);
    // The value 0 fits any width, so it is the width alone that is refused here.
    EXPECT_FATAL(BitWriterWrite(&w, 33, 0), nullptr);
    BitWriterClear(&w);
    EXPECT_FATAL(BitWriterWrite(&w, 1, 1), nullptr);   // no array
    EXPECT_FATAL(BitWriterFlush(&w), nullptr);
}

TEST(BitReader, ReadingPastTheEndYieldsZerosAndSetsTheStickyFlag) {
    const uint8_t bytes[3] = {0x11, 0x22, 0x33};
    BitReader r;
    BitReaderInit(&r, bytes, 3);
    // Only 24 of the 32 bits exist. The bytes arrive low first, the missing top byte reads as
    // zero, and the same read that falls short sets the flag.
    EXPECT_EQ(BitReaderRead(&r, 32), 0x332211u);
    EXPECT_EQ(r.error, 1u);
    EXPECT_TRUE(BitReaderAtEnd(&r));
    EXPECT_EQ(BitReaderBytesUsed(&r), 3u);
    EXPECT_EQ(BitReaderRead(&r, 5), 0u);
    EXPECT_EQ(r.error, 1u);

    // A new init also resets the sticky flag; reading exactly the eight bits there are must leave
    // it at 0.
    BitReaderInit(&r, bytes, 1);
    EXPECT_EQ(BitReaderRead(&r, 8), 0x11u);
    EXPECT_EQ(BitReaderRead(&r, 0), 0u);  // zero bits at the end are no error
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(BitReaderRead(&r, 1), 0u);
    EXPECT_EQ(r.error, 1u);

    // A cleared reader acts like one over an empty buffer: at its end at once, with the first
    // non-empty read setting the flag.
    BitReaderClear(&r);
    EXPECT_TRUE(BitReaderAtEnd(&r));
    EXPECT_EQ(BitReaderRead(&r, 4), 0u);
    EXPECT_EQ(r.error, 1u);
    EXPECT_FATAL(BitReaderRead(&r, 33), nullptr);
}

TEST(BitReader, ReadsTheHandWrittenByteAndCountsLoadedBytes) {
    // 0x8D is 10001 101 in binary: the low three bits give 5 and the upper five give 17, the
    // reverse of the first write case.
    const uint8_t byte = 0x8D;
    BitReader r;
    BitReaderInit(&r, &byte, 1);
    EXPECT_EQ(BitReaderRead(&r, 3), 5u);
    EXPECT_EQ(BitReaderBytesUsed(&r), 1u);  // the partly read byte counts
    EXPECT_FALSE(BitReaderAtEnd(&r));
    EXPECT_EQ(BitReaderRead(&r, 5), 17u);
    EXPECT_TRUE(BitReaderAtEnd(&r));
    EXPECT_EQ(r.error, 0u);
}

TEST(BitStreams, RandomFieldsRoundTrip) {
    std::mt19937 rng(1135);
    for (int round = 0; round < 200; ++round) {
        std::vector<Field> fields;
        uint64_t totalBits = 0;
        for (int i = 0, n = int(rng() % 40); i < n; ++i) {
            const uint32_t bits = rng() % 33;
            // Shifting a 32-bit one by 32 is undefined, so the full width takes the raw number.
            // Width 0 must yield 0, since the writer treats any other value there as fatal.
            const uint32_t value = bits == 32 ? uint32_t(rng()) : bits ? uint32_t(rng()) & ((1u << bits) - 1) : 0;
            fields.push_back({bits, value});
            totalBits += bits;
        }
        const Bytes bytes = Write(fields);
        // The bit total rounds up to whole bytes: 39 bits take 5.
        ASSERT_EQ(bytes.size(), (totalBits + 7) / 8);
        TArray<uint8_t> array;
        for (uint8_t b : bytes) array.Add(b);
        BitReader r;
        BitReaderInitArray(&r, array);
        for (const Field& f : fields) ASSERT_EQ(BitReaderRead(&r, f.bits), f.value);
        EXPECT_EQ(r.error, 0u);
        EXPECT_EQ(BitReaderBytesUsed(&r), bytes.size());
    }
}

// Random read widths over random buffers: the reader stays inside its bytes (the
// sanitizers watch the exact-size heap copy) and flags exactly the reads past the end.
TEST(BitStreams, FuzzReadsStayInBoundsAndFlagOverruns) {
    std::mt19937 rng(20240612);
    for (int round = 0; round < 3000; ++round) {
        const size_t length = rng() % 24;
        // An empty buffer still gets one allocated byte, but the reader is told the true length of
        // 0.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
        for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(rng());
        BitReader r;
        BitReaderInit(&r, bytes.get(), uint32_t(length));
        uint64_t requested = 0;
        uint64_t firstOverrun = UINT64_MAX;
        for (int i = 0, n = int(rng() % 20); i < n; ++i) {
            const uint32_t bits = rng() % 33;
            BitReaderRead(&r, bits);
            requested += bits;
            // This models the sticky flag: once the total asked for exceeds the bits present,
            // every later read must still show the error. With 2 bytes, reads of 10 and 6 bits end
            // exactly at 16 without error, while 10 and 7 set it.
            if (requested > length * 8 && firstOverrun == UINT64_MAX && bits) firstOverrun = requested;
            ASSERT_EQ(r.error, firstOverrun != UINT64_MAX ? 1u : 0u);
            ASSERT_LE(BitReaderBytesUsed(&r), length);
        }
    }
}

}  // namespace
