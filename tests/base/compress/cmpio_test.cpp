/*
 * Checks the bit writer and reader against each other and against words worked out by hand. Fields
 * go most significant bit first into 32-bit words stored in little-endian order, and the same
 * field list serves the packing, truncation and read-back tests. Both sides deal in whole words:
 * the writer drops those that don't fit, and the reader ignores a partial one and supplies zeros
 * past the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/compress/cmpio.h"
#include "base/compress/cmp_testutil.h"
#include "support/fatal.h"

using cmptest::Bits;

namespace {

struct Field {
    // The value has to fit in bits, which may be 0 to 31.
    uint32_t value, bits;
};

// Fields that fill words exactly, straddle word ends, and write nothing.
const std::vector<Field> kFields = {{0xA, 4}, {0x2, 4},       {0x5, 3},        {0, 0},
                                    {0x7FFFFFFF, 31},         {0x1, 1},        {0x1234, 16},
                                    {0x3, 2}, {0x55555, 20},  {0x6ABCDEF1, 31}, {0x1, 1}};

std::vector<uint8_t> WriteFields(const std::vector<Field>& fields, uint32_t room) {
    std::vector<uint8_t> out(room + 8, 0xEE);
    CmpIoWriter writer(out.data(), room);
    for (const Field& f : fields) writer.Write(f.value, f.bits);
    writer.Finish();
    out.resize(writer.BytesWritten());
    return out;
}

}  // namespace

TEST(CmpIo, WriterPacksFieldsMostSignificantFirstInLittleEndianWords) {
    Bits expected;
    for (const Field& f : kFields) expected.Put(f.value, f.bits);
    EXPECT_EQ(WriteFields(kFields, 1024), expected.Bytes());
    // The first word by hand: mode 0xA, bias 2, then 101 and the top 21 bits of 31 ones.
    const std::vector<uint8_t> out = WriteFields(kFields, 1024);
    // The first fields take 4 + 4 + 3 bits, leaving 21 in this word; the other 10 ones open the
    // next.
    EXPECT_EQ(CmpLoadWord(out.data()), 0xA2BFFFFFu);
}

TEST(CmpIo, WriterDropsWordsPastTheSourceSizeRoundedDown) {
    // Room for 11 bytes means two words; the third and fourth are dropped.
    const std::vector<uint8_t> full = WriteFields(kFields, 1024);
    // The fields total 113 bits, which Finish pads to four words.
    ASSERT_EQ(full.size(), 16u);
    const std::vector<uint8_t> cut = WriteFields(kFields, 11);
    ASSERT_EQ(cut.size(), 8u);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
    EXPECT_EQ(WriteFields(kFields, 3).size(), 0u);
}

TEST(CmpIo, WriterChecksFieldWidthAndValue) {
    uint8_t out[8];
    CmpIoWriter writer(out, 8);
    // One case for each rule: 31 bits is the widest field, 4 needs three bits, and a field of no
    // bits can hold only 0.
    EXPECT_FATAL(writer.Write(0, 32), nullptr);
    EXPECT_FATAL(writer.Write(4, 2), nullptr);
    EXPECT_FATAL(writer.Write(1, 0), nullptr);
}

TEST(CmpIo, ReaderReadsBackFieldsAndZerosPastTheEnd) {
    std::vector<uint8_t> stream = WriteFields(kFields, 1024);
    stream.push_back(0xFF);  // trailing bytes short of a word are ignored
    stream.push_back(0xFF);
    CmpIoReader reader(stream.data(), uint32_t(stream.size()));
    for (const Field& f : kFields) {
        // Two shifts are used because a field of 0 bits would need a single shift by 32, which is
        // undefined for a 32-bit value.
        EXPECT_EQ(reader.Peek32() >> 1 >> (31 - f.bits), f.value);
        EXPECT_EQ(reader.Read(f.bits), f.value);
    }
    EXPECT_EQ(reader.Read(15), 0u);  // the padding of the last word
    for (int i = 0; i < 10; ++i) EXPECT_EQ(reader.Read(31), 0u);
}

TEST(CmpIo, ReaderOfShortStreams) {
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89};
    CmpIoReader none(bytes, 3);
    EXPECT_EQ(none.Peek32(), 0u);
    CmpIoReader one(bytes, 7);
    EXPECT_EQ(one.Read(4), 0x1u);
    // Only the word 0x12345678 counts in 7 bytes, so a zero digit moves in at the bottom; with 8
    // bytes it is the 8 of 0x89ABCDEF.
    EXPECT_EQ(one.Peek32(), 0x23456780u);
    CmpIoReader two(bytes, 8);
    EXPECT_EQ(two.Read(4), 0x1u);
    EXPECT_EQ(two.Peek32(), 0x23456788u);
    EXPECT_EQ(two.Read(31), 0x23456788u >> 1);
    // 4 + 31 bits are gone, three of them from the second word, so its low 29 remain.
    EXPECT_EQ(two.Read(29), 0x89ABCDEFu & 0x1FFFFFFFu);
    EXPECT_EQ(two.Read(31), 0u);
}
