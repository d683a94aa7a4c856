/*
 * Checks Huffman coding from frequencies to decoded symbols. Code is built from frequencies and
 * its lengths are written as a stored table, which is compared with bytes assembled separately by
 * the test helpers. The table is then read back and has to decode messages made from the same
 * codes. Further tests feed hand-made descriptors or lengths straight to the reader and the table,
 * to reach malformed, incomplete and very large alphabets. Marker bits placed after a code or
 * table show whether the reader stopped at the right bit.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "base/compress/cmphuff.h"
#include "base/compress/cmp_testutil.h"

using cmptest::Bits;
using cmptest::PutTable;

namespace {

// Replaces the contents of codes with one entry per frequency and returns the stored table. Finish
// comes before BytesWritten so that the last, partly filled word is counted, and the buffer is
// then cut to that size. A table has to fit in 4096 bytes, since the writer drops whatever goes
// past its room.
std::vector<uint8_t> Written(const std::vector<uint32_t>& freqs, std::vector<CmpHuffCode>* codes) {
    std::vector<uint8_t> out(4096);
    CmpIoWriter writer(out.data(), uint32_t(out.size()));
    codes->assign(freqs.size(), {});
    CmpHuffBuild(codes->data(), freqs.data(), uint32_t(freqs.size()), &writer);
    writer.Finish();
    out.resize(writer.BytesWritten());
    return out;
}

// Gives the code's bits with the most significant first, keeping leading zeros: length 3 and code
// 1 give "001". The condition tests i before decrementing it, so length 0 gives an empty string
// and the unsigned counter does no harm.
std::string CodeText(const CmpHuffCode& c) {
    std::string s;
    for (uint32_t i = c.length; i-- > 0;) s += ((c.code >> i) & 1) ? '1' : '0';
    return s;
}

// Sum of 2^-length over the used symbols, scaled by 2^31.
uint64_t Kraft(const std::vector<uint32_t>& lengthsPerSymbol) {
    // Lengths must lie in 0 to 31. Lengths 1, 2, 2 add 2^30 + 2^29 + 2^29 = 2^31, a complete code.
    // Length 0 marks an unused symbol and is skipped, as it would otherwise count as the whole
    // code space.
    uint64_t sum = 0;
    for (uint32_t L : lengthsPerSymbol)
        if (L) sum += uint64_t{1} << (31 - L);
    return sum;
}

}  // namespace

TEST(CmpHuff, DescriptorCodeIsTheCanonicalCodeOfThePublishedLengths) {
    const CmpHuffCode* code = CmpHuffDescriptorCode();
    EXPECT_EQ(CodeText(code[8]), "111");
    EXPECT_EQ(CodeText(code[10]), "101");
    EXPECT_EQ(CodeText(code[0]), "1001");
    std::vector<uint32_t> lengths;
    for (uint32_t d = 0; d < 256; ++d) {
        EXPECT_EQ(CodeText(code[d]), cmptest::DescriptorCodes()[d]) << d;
        lengths.push_back(code[d].length);
    }
    EXPECT_EQ(Kraft(lengths), uint64_t{1} << 31);  // complete: every bit string decodes
}

struct StoredCase {
    const char* name;
    std::vector<uint32_t> freqs;
    // One more than the highest used symbol, or 0 when none is used: frequencies {9, 0, 0} store a
    // count of 1.
    uint32_t count;                           // the stored alphabet size
    // Empty also for a lone used symbol, whose code has no bits.
    std::map<uint32_t, uint32_t> lengths;     // stored lengths of the used symbols
    std::map<uint32_t, const char*> codes;    // codes worth pinning
};

class CmpHuffStored : public testing::TestWithParam<StoredCase> {};

TEST_P(CmpHuffStored, BuildsWritesAndReadsBack) {
    const StoredCase& c = GetParam();
    std::vector<CmpHuffCode> codes;
    const std::vector<uint8_t> stream = Written(c.freqs, &codes);
    Bits expected;
    PutTable(expected, c.count, c.lengths);
    EXPECT_EQ(stream, expected.Bytes());
    for (const auto& [symbol, text] : c.codes) EXPECT_EQ(CodeText(codes[symbol]), text) << symbol;

    // Reading decodes every used symbol from its own code, consuming exactly its bits.
    CmpIoReader tableReader(stream.data(), uint32_t(stream.size()));
    CmpHuffTable table;
    ASSERT_TRUE(CmpHuffReadTable(table, tableReader));
    for (uint32_t s = 0; s < c.freqs.size(); ++s) {
        if (!c.freqs[s]) continue;
        Bits message;
        // The 12 marker bits directly follow the code, so a decode that takes one bit too many or
        // too few spoils the read of 0x5A5. A lone symbol's code adds nothing here, and the marker
        // must then still be whole after decoding.
        message.Put(codes[s].code, codes[s].length).Put(0x5A5, 12);
        const std::vector<uint8_t> bytes = message.Bytes();
        CmpIoReader reader(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(table.Decode(reader), int32_t(s));
        EXPECT_EQ(reader.Read(12), 0x5A5u);
    }
}

// With a lone symbol the count alone identifies it: 41 with no lengths means symbol 40. Among
// codes of equal length the lower symbol has the higher code, and shorter codes lie above longer
// ones. In the tie case symbols 1, 2, 4 therefore take 11, 10, 01, which leaves the prefix 00 for
// symbols 0 and 3 as 001 and 000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmpHuffStored,
    testing::Values(
        StoredCase{"Empty", std::vector<uint32_t>(32, 0), 0, {}, {}},
        StoredCase{"OnlySymbolZero", {9, 0, 0}, 1, {}, {{0, ""}}},
        StoredCase{"OnlySymbol40", [] { std::vector<uint32_t> f(124); f[40] = 3; return f; }(), 41, {}, {{40, ""}}},
        StoredCase{"TwoSymbolsLowerIsOne", {0, 0, 0, 4, 0, 0, 0, 9}, 8, {{3, 1}, {7, 1}}, {{3, "1"}, {7, "0"}}},
        // Leaves 5,5,6,6,12: the leaf 12 joins the queue (12 <= 6 + 6) before the sixes
        // merge, so it ends at depth 2 beside them; the fives go to depth 3.
        StoredCase{"TiesFollowTheQueueRule", {5, 6, 12, 5, 6}, 5,
                   {{0, 3}, {1, 2}, {2, 2}, {3, 3}, {4, 2}},
                   {{1, "11"}, {2, "10"}, {4, "01"}, {0, "001"}, {3, "000"}}},
        StoredCase{"EqualFrequenciesByLowerSymbol", {1, 1, 1}, 3, {{0, 1}, {1, 2}, {2, 2}},
                   {{0, "1"}, {1, "01"}, {2, "00"}}}),
    [](const testing::TestParamInfo<StoredCase>& info) { return info.param.name; });

TEST(CmpHuff, RunsOfEqualLengthsTakeUpToEightSymbolsPerDescriptor) {
    // All ten codes can have the value 0 because only the lengths are stored.
    std::vector<CmpHuffCode> codes(10, CmpHuffCode{9, 0});
    std::vector<uint8_t> out(64);
    CmpIoWriter writer(out.data(), 64);
    CmpHuffWriteLengths(writer, codes.data(), 10);
    writer.Finish();
    out.resize(writer.BytesWritten());
    Bits expected;
    // The count comes first in 16 bits. A descriptor holds the length in its low five bits and the
    // run minus one in the upper three, so 9 | 7 << 5 covers eight symbols and 9 | 1 << 5 the
    // other two.
    expected.Put(10, 16).Put(cmptest::DescriptorCodes()[9 | 7 << 5].c_str());
    expected.Put(cmptest::DescriptorCodes()[9 | 1 << 5].c_str());
    EXPECT_EQ(out, expected.Bytes());
}

struct MalformedCase {
    const char* name;
    uint32_t count;
    std::vector<uint32_t> descriptors;
};

class CmpHuffMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CmpHuffMalformed, ReadsAsTheEmptyTableAndStopsAtTheFault) {
    const MalformedCase& c = GetParam();
    Bits bits;
    bits.Put(c.count, 16);
    for (uint32_t d : c.descriptors) bits.Put(cmptest::DescriptorCodes()[d].c_str());
    // The last descriptor of each case is the one at fault, so this marker is read back intact
    // only if reading stops right behind it.
    bits.Put(0xABC, 12);
    const std::vector<uint8_t> stream = bits.Bytes();
    CmpIoReader reader(stream.data(), uint32_t(stream.size()));
    CmpHuffTable table;
    EXPECT_FALSE(CmpHuffReadTable(table, reader));
    EXPECT_EQ(reader.Read(12), 0xABCu);
    // A failed read must leave a defined table, with all 256 primary entries cleared and no rows
    // for longer codes.
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(table.Primary(i).length, 0);
        EXPECT_EQ(table.Primary(i).symbol, 0u);
    }
    EXPECT_EQ(table.RowCount(), 0u);
}

// Three one-bit codes claim 3/2 of the code space. Two of them already fill it, so a further code
// of 9 or even 31 bits is too much. The run case describes 1 + 4 symbols where the count allows
// three.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmpHuffMalformed,
    testing::Values(MalformedCase{"ThreeOneBitCodes", 3, {1 | 2 << 5}},
                    MalformedCase{"OverFullLongCode", 3, {1 | 1 << 5, 9}},
                    MalformedCase{"RunPastSymbolZero", 3, {2, 3 | 3 << 5}},
                    MalformedCase{"OverFullAfterACompleteCode", 4, {1 | 1 << 5, 31 | 1 << 5}}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(CmpHuff, CountZeroAndZeroBitsGiveEmptyTables) {
    // The first 16 bits give a count of 0, which is a valid table and reads as true, unlike the
    // malformed ones. Decoding with it returns 0, not -1.
    const uint8_t zeros[8] = {};
    CmpIoReader reader(zeros, 8);
    CmpHuffTable table;
    EXPECT_TRUE(CmpHuffReadTable(table, reader));
    EXPECT_EQ(table.Decode(reader), 0);
    EXPECT_EQ(reader.Peek32(), 0u);
}

TEST(CmpHuff, LongCodeOutsideAnIncompleteTableIsCorrupt) {
    // Symbol 0 takes "1", symbol 1 the 9-bit code 011111111; nothing else is coded.
    const uint8_t lengths[2] = {1, 9};
    CmpHuffTable table;
    // Build accepts these lengths although they fill only 1/2 + 1/512 of the code space.
    ASSERT_TRUE(table.Build(lengths, 2));
    Bits bits;
    // The second string shares its first eight bits with symbol 1's code and differs in the ninth,
    // so the prefix alone can't reject it.
    bits.Put("011111111").Put("011111110").Put("00000000");
    const std::vector<uint8_t> stream = bits.Bytes();
    CmpIoReader reader(stream.data(), uint32_t(stream.size()));
    EXPECT_EQ(table.Decode(reader), 1);
    EXPECT_EQ(table.Decode(reader), -1);  // marked prefix, below the row's limit
    reader.Skip(9);
    EXPECT_EQ(table.Decode(reader), 0);   // unreached entry: symbol 0 from no bits
    EXPECT_EQ(reader.Read(8), 0u);
}

TEST(CmpHuff, LengthsAreLimitedTo31BitsAndStayComplete) {
    // Fibonacci weights make a tree 45 levels deep.
    std::vector<uint64_t> weights;
    uint64_t a = 1, b = 1;
    for (int i = 0; i < 46; ++i) {
        // Inserting at the front leaves the weights in descending order. Their sum exceeds 32
        // bits, hence the 64-bit type.
        weights.insert(weights.begin(), a);
        const uint64_t c = a + b;
        a = b;
        b = c;
    }
    uint32_t counts[kCmpHuffMaxLength + 1];
    CmpHuffLengthCounts(weights.data(), uint32_t(weights.size()), counts);
    uint64_t kraft = 0, total = 0;
    for (uint32_t L = 1; L <= kCmpHuffMaxLength; ++L) {
        kraft += uint64_t{counts[L]} << (31 - L);
        total += counts[L];
    }
    EXPECT_EQ(total, weights.size());
    EXPECT_EQ(kraft, uint64_t{1} << 31);
    // Proves that the limit was really reached, while the heaviest weight still keeps a one-bit
    // code.
    EXPECT_GT(counts[31], 0u);
    EXPECT_EQ(counts[1], 1u);
}

TEST(CmpHuff, RandomAlphabetsRoundTripThroughStoredTables) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        const uint32_t alphabet = std::vector<uint32_t>{32, 124, 285, 314, 512}[round % 5];
        std::vector<uint32_t> freqs(alphabet, 0);
        const uint32_t used = 1 + rng() % alphabet;
        for (uint32_t i = 0; i < used; ++i) {
            const uint32_t shape = rng() % 3;
            // Adding 1 makes many ties, 1 to 50 gives moderate spread, and powers of two up to
            // 32768 give skewed, deeper trees. Repeated draws add up on the same symbol, so fewer
            // than used symbols may occur, but at least one does.
            freqs[rng() % alphabet] += shape == 0 ? 1 : shape == 1 ? 1 + rng() % 50 : 1u << (rng() % 16);
        }
        std::vector<CmpHuffCode> codes;
        const std::vector<uint8_t> stream = Written(freqs, &codes);
        std::vector<uint32_t> lengths;
        Bits message;
        std::vector<uint32_t> sent;
        for (uint32_t s = 0; s < alphabet; ++s) {
            if (!freqs[s]) {
                EXPECT_EQ(codes[s].length, 0u);
                continue;
            }
            lengths.push_back(codes[s].length);
            message.Put(codes[s].code, codes[s].length);
            sent.push_back(s);
        }
        // A lone symbol has length 0 and a sum of 0, so completeness holds only from two symbols
        // on.
        if (lengths.size() > 1) {
            EXPECT_EQ(Kraft(lengths), uint64_t{1} << 31);
        }

        CmpIoReader tableReader(stream.data(), uint32_t(stream.size()));
        CmpHuffTable table;
        ASSERT_TRUE(CmpHuffReadTable(table, tableReader));
        const std::vector<uint8_t> bits = message.Bytes();
        CmpIoReader reader(bits.data(), uint32_t(bits.size()));
        // Stops at the first mismatch, because later symbols would be decoded from the wrong bit.
        for (uint32_t s : sent) ASSERT_EQ(table.Decode(reader), int32_t(s)) << "round " << round;
    }
}

TEST(CmpHuff, LargeDeclaredAlphabetsReadBack) {
    // Alphabets far beyond the encoder's, as a stream may declare them: 2000 symbols
    // of which two are used, and 600 ten-bit codes.
    struct Case {
        uint32_t count;
        std::map<uint32_t, uint32_t> lengths;
    };
    std::map<uint32_t, uint32_t> wide;
    // The highest used symbol is 1797 under a count of 1800, and 600 of 1024 ten-bit codes leave
    // the table incomplete; both must be accepted.
    for (uint32_t s = 0; s < 600; ++s) wide[s * 3] = 10;
    for (const Case& c : {Case{2000, {{0, 1}, {1999, 1}}}, Case{1800, wide}}) {
        Bits bits;
        PutTable(bits, c.count, c.lengths);
        std::vector<uint32_t> lengths(c.count, 0);
        for (auto [s, L] : c.lengths) lengths[s] = L;
        const auto codes = cmptest::CanonicalCodes(lengths);
        // The codes follow the table in the same stream, so decoding works only if reading the
        // table took exactly its own bits.
        for (auto [s, L] : c.lengths) bits.Put(codes[s].c_str());
        const std::vector<uint8_t> stream = bits.Bytes();
        CmpIoReader reader(stream.data(), uint32_t(stream.size()));
        CmpHuffTable table;
        ASSERT_TRUE(CmpHuffReadTable(table, reader));
        for (auto [s, L] : c.lengths) ASSERT_EQ(table.Decode(reader), int32_t(s));
    }
}
