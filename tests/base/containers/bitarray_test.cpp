/*
 * Checks bit sets stored as arrays of 32-bit words, lowest bits first, and chains of such arrays
 * used as rows. Operations that write bits are compared word for word, because they must drop zero
 * words from the end, so that equal sets have equal word lists. Searches take a starting word and
 * a mask and return a bit index, or -1 when nothing is found.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/containers/bitarray.h"
#include "support/fatal.h"

namespace {

std::vector<uint32_t> Words(const BitArray& array) { return {array.begin(), array.end()}; }

BitArray Make(std::initializer_list<uint32_t> words) {
    BitArray array;
    for (uint32_t w : words) array.Add(w);
    return array;
}

}  // namespace

// Bytes fill each word from its low end, and old contents must not show through: three bytes over
// 0xFFFFFFFF leave 0x00FFFFFF. Five bytes need two words, but a zero second word is trimmed.
TEST(BitArray, SetBytesHoldsExactlyTheBytesTrimmed) {
    const struct {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> before, after;
    } cases[] = {
        {{0x01, 0, 0, 0, 0}, {}, {1}},
        {{0, 0, 0, 0, 0}, {}, {}},
        {{0xFF, 0xFF, 0xFF}, {0xFFFFFFFF}, {0x00FFFFFF}},
        {{0x78, 0x56, 0x34, 0x12, 0xAA}, {7, 7, 7, 7}, {0x12345678, 0xAA}},
        {{}, {5, 6}, {}},
    };
    for (const auto& c : cases) {
        BitArray array;
        for (uint32_t w : c.before) array.Add(w);
        BitArraySetBytes(&array, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(Words(array), c.after) << c.bytes.size() << " bytes";
    }
}

TEST(BitArray, OrGrowsAndTrims) {
    BitArray a = Make({1});
    BitArrayOr(&a, Make({0, 2}));
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{1, 2}));
    BitArray b = Make({1, 4});
    BitArrayOr(&b, BitArray());
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{1, 4}));
}

TEST(BitArray, FindSetAndClear) {
    const BitArray a = Make({0, 0x10});
    // Bit 4 of word 1 is 32 + 4 = 36.
    EXPECT_EQ(BitArrayFindSet(a, 0, 0xFFFFFFFF), 36);
    EXPECT_EQ(BitArrayFindSet(a, 2, 0xFFFFFFFF), -1);
    EXPECT_EQ(BitArrayFindSet(a, 1, 0xFFFFFFE0), -1);  // the next set bit after 36

    // For p = 47 below, the mask is 0xFFFF0000 and finds nothing in word 1. It must not apply to
    // word 2, where bit 2 gives 66. Shifting 0xFFFFFFFE also works for bit 31: the mask becomes 0,
    // where a shift by 32 would be undefined.
    const BitArray b = Make({0xFFFFFFFF, 0x0000FFFF, 0x4});
    EXPECT_EQ(BitArrayFindSet(b, 0, 0xFFFFFFFF), 0);
    // The next set bit after p uses (p / 32, 0xFFFFFFFE << p % 32).
    EXPECT_EQ(BitArrayFindSet(b, 47 / 32, 0xFFFFFFFEu << (47 % 32)), 66);
    EXPECT_EQ(BitArrayFindClear(b, 0, 0xFFFFFFFF), 48);
    EXPECT_EQ(BitArrayFindClear(Make({0xFFFFFFFF}), 0, 0xFFFFFFFF), -1);  // nothing past the count
    EXPECT_EQ(BitArrayFindClear(BitArray(), 0, 0xFFFFFFFF), -1);
}

TEST(BitArray, SetFieldAcrossWordsAndTrim) {
    BitArray a;
    BitArraySetField(&a, 30, 4, 0xF);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xC0000000, 0x3}));
    // The value 101 in binary sets bit 31, clears bit 32 and sets bit 33.
    BitArraySetField(&a, 31, 3, 0x5);  // rewrites bits 31..33 only
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xC0000000, 0x2}));
    BitArraySetField(&a, 32, 2, 0);  // clearing the last word trims it
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xC0000000}));
    BitArraySetField(&a, 0, 32, 0xDEADBEEF);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xDEADBEEF}));
    BitArraySetField(&a, 64, 8, 0x81);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xDEADBEEF, 0, 0x81}));
    // The value 8 needs four bits and does not fit a field of three; the next call asks for a
    // field wider than a word.
    EXPECT_FATAL(BitArraySetField(&a, 0, 3, 8), nullptr);
    EXPECT_FATAL(BitArraySetField(&a, 0, 33, 0), nullptr);
}

TEST(BitArray, TwoDimensionalRows) {
    BitArray2d first;
    first.words.SetCount(2, true);
    // The argument is the highest row index, not a number of rows. BitArray2dSetColumns counts its
    // word index the same way, so 2 gives three words.
    BitArray2dAddRows(&first, 1);  // a chain of two rows
    EXPECT_EQ(first.next->words.Count(), 2u);
    BitArray2dRow(&first, 1)[1] = 0x80;
    EXPECT_EQ((*first.next).words[1], 0x80u);
    EXPECT_FATAL(BitArray2dRow(&first, 2), nullptr);

    BitArray2dAddRows(&first, 3);  // keeps the existing rows
    EXPECT_EQ(BitArray2dRow(&first, 1)[1], 0x80u);
    BitArray2dRow(&first, 3);
    BitArray2dSetColumns(&first, 2);
    for (BitArray2d* row = &first; row; row = row->next) EXPECT_EQ(row->words.Count(), 3u);
    BitArray2dSetColumns(&first, 1);  // rows wider than w + 1 are left alone
    EXPECT_EQ(first.words.Count(), 3u);
    EXPECT_EQ(BitArray2dRow(&first, 1)[2], 0u);
}
