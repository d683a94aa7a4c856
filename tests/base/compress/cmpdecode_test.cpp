// Hand-written streams pin the decoder independently of the encoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/compress/cmp.h"
#include "base/compress/cmpdict.h"
#include "base/diag/log.h"
#include "base/compress/cmp_testutil.h"

using cmptest::Bits;
using cmptest::PutSingle;
using cmptest::PutTable;

namespace {

constexpr uint32_t kSym = 256;   // first match symbol
constexpr uint32_t kRef = 285;   // first reference-copy symbol

struct Result {
    bool ok;
    std::string out;
};

// Decodes into a buffer of exactly outSize bytes so that the sanitizers see any stray
// access. Hand-written streams are often longer than their output, which the entry
// point does not allow, so this goes to the decoders after the mode.
Result DecodeBits(const Bits& bits, uint32_t outSize, const std::string& reference = {}) {
    const std::vector<uint8_t> stream = bits.Bytes();
    std::vector<char> out(outSize);
    std::vector<uint8_t> ref(reference.begin(), reference.end());
    CmpIoReader reader(stream.data(), uint32_t(stream.size()));
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const uint32_t mode = reader.Read(4);
    EXPECT_LT(mode, 2u);
    const bool ok = mode == 0 ? CmpDictDecode(reader, dst, outSize)
                              : CmpDictDecodeRef(reader, dst, outSize,
                                                 ref.empty() ? nullptr : ref.data(), uint32_t(ref.size()));
    return {ok, std::string(out.begin(), out.end())};
}

// Plain header with match bias 2.
Bits Plain() { return Bits().Put(0, 4).Put(2, 4); }
// Reference header with match bias 2 and reference bias 5.
Bits Reference() { return Bits().Put(1, 4).Put(2, 4).Put(5, 4); }

// Literal/length table of two one-bit symbols: `low` is "1", `high` is "0".
void PutPair(Bits& bits, uint32_t low, uint32_t high) {
    PutTable(bits, high + 1, {{low, 1}, {high, 1}});
}

}  // namespace

TEST(CmpDecode, MatchOfDistanceValueZeroRepeatsThePreviousByte) {
    Bits bits = Plain();
    PutPair(bits, 'a', kSym + 7);  // length code 7: 7 + bias 2 + 1 = 10 bytes
    PutSingle(bits, 0);            // distance symbol 0, no extra bits: distance 1
    bits.Put(0, 4);                // one unit of tokens
    bits.Put("1").Put("0");        // 'a', then the match
    const Result r = DecodeBits(bits, 11);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string(11, 'a'));
}

TEST(CmpDecode, BlockCountBeyondTheOutputStopsAtTheOutputSize) {
    // Count 15 promises 65536 tokens; after 100 bytes nothing more is read, so the
    // garbage after the tokens is never taken for a block header.
    Bits bits = Plain();
    PutPair(bits, 'x', 'y');
    PutSingle(bits, 0);
    bits.Put(15, 4);
    for (int i = 0; i < 100; ++i) bits.Put(i % 3 ? "1" : "0");
    bits.Put(0xFFFF, 16);
    const Result r = DecodeBits(bits, 100);
    ASSERT_TRUE(r.ok);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.out[i], i % 3 ? 'x' : 'y');
}

TEST(CmpDecode, LastBlockEndsWithTheOutputAndBlocksChainOtherwise) {
    // First block: one unit (4096 tokens) of 'p'; second block: 4 more bytes of 'q'.
    Bits bits = Plain();
    PutSingle(bits, 'p');
    PutSingle(bits, 0);
    bits.Put(0, 4);
    PutSingle(bits, 'q');
    PutSingle(bits, 0);
    bits.Put(0, 4);
    const Result r = DecodeBits(bits, 4100);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string(4096, 'p') + "qqqq");
}

TEST(CmpDecode, LengthAndDistanceExtraBits) {
    // "abcd" then a match of length code 9 (base 10, 1 extra bit = 1: 11 + 3 = 14)
    // at distance code 5 (base 6, 1 extra bit = 1: value 7, distance 8): too far back.
    // Then distance code 4 (base 4, extra 0 -> distance 5) is too far too; distance 4
    // (code 3) repeats "abcd".
    auto stream = [](uint32_t distanceCode, uint32_t extra, uint32_t extraBits) {
        Bits bits = Plain();
        PutTable(bits, kSym + 10, {{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {kSym + 9, 1}});
        PutSingle(bits, distanceCode);
        bits.Put(0, 4);
        const auto codes = cmptest::CanonicalCodes([] {
            std::vector<uint32_t> l(kSym + 10, 0);
            l['a'] = l['b'] = l['c'] = l['d'] = 3;
            l[kSym + 9] = 1;
            return l;
        }());
        for (char ch : std::string("abcd")) bits.Put(codes[uint8_t(ch)].c_str());
        bits.Put(codes[kSym + 9].c_str()).Put(1, 1).Put(extra, extraBits);
        return bits;
    };
    Result r = DecodeBits(stream(3, 0, 0), 18);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "abcdabcdabcdabcdab");
    EXPECT_FALSE(DecodeBits(stream(5, 1, 1), 18).ok);
    EXPECT_FALSE(DecodeBits(stream(4, 0, 1), 18).ok);
    EXPECT_FALSE(DecodeBits(stream(3, 0, 0), 17).ok);  // the match would overrun the output
}

namespace {

// A reference stream: `before` literals 'z' (in one unit), then one copy.
Bits RefCopy(uint32_t lengthCode, uint32_t offsetSymbol, uint32_t extra, uint32_t extraBits) {
    Bits bits = Reference();
    PutPair(bits, 'z', kRef + lengthCode);
    PutSingle(bits, 0);
    PutSingle(bits, offsetSymbol);
    bits.Put(0, 4);
    bits.Put("1").Put("0").Put(extra, extraBits);
    return bits;
}

const std::string kReference = "0123456789abcdefghij";  // 20 bytes

}  // namespace

TEST(CmpDecode, ReferenceCopyEndingAtTheLastByteSucceedsOneFurtherFails) {
    // After one literal P is 1; offset +13 (symbol 2 * 7: base 12, 2 extra bits = 1)
    // puts X at 14, and length code 0 with bias 5 copies 6 bytes: 14..19.
    Result r = DecodeBits(RefCopy(0, 14, 1, 2), 7, kReference);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "zefghij");
    // Length code 1 copies 7 bytes: one past the reference's end.
    EXPECT_FALSE(DecodeBits(RefCopy(1, 14, 1, 2), 8, kReference).ok);
    // Offset -2 (symbol 2 * 2 + 1) puts X at -1.
    EXPECT_FALSE(DecodeBits(RefCopy(0, 5, 0, 0), 7, kReference).ok);
    // Without a reference every copy is out of range.
    EXPECT_FALSE(DecodeBits(RefCopy(0, 14, 1, 2), 7).ok);
}

TEST(CmpDecode, OffsetSymbolOneIsZeroAndCopiesStartAtThePrediction) {
    const Result r = DecodeBits(RefCopy(0, 1, 0, 0), 7, kReference);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "z123456");
}

namespace {

struct Op {
    enum Kind { Literal, Match, Copy } kind;
    uint32_t value;   // byte or length
    int64_t where;    // distance of a match, offset of a copy
};

// One block holding the tokens, each table giving its used symbols equal lengths
// (an incomplete but valid code), with the header's biases.
Bits Tokens(bool reference, const std::vector<Op>& ops) {
    std::map<uint32_t, uint32_t> lit, dist, off;
    struct Coded {
        uint32_t symbol, extra, extraBits, where, whereExtra, whereBits;
    };
    std::vector<Coded> coded;
    for (const Op& op : ops) {
        if (op.kind == Op::Literal) {
            coded.push_back({op.value, 0, 0, 0, 0, 0});
            lit[op.value] = 0;
            continue;
        }
        const uint32_t v = op.value - (op.kind == Op::Match ? 3 : 6);
        uint32_t k = 28;
        while (kCmpLengthBase[k] > v) --k;
        const uint32_t magnitude = uint32_t(op.where < 0 ? -op.where : op.where) - (op.kind == Op::Match);
        const uint32_t m = CmpMagnitudeCode(magnitude);
        const uint32_t symbol = op.kind == Op::Match ? m : 2 * m + (op.where <= 0);
        const uint32_t first = op.kind == Op::Match ? kSym : kRef;
        coded.push_back({first + k, v - kCmpLengthBase[k], kCmpLengthExtra[k], symbol,
                         magnitude - CmpMagnitudeBase(m), CmpMagnitudeExtra(m)});
        lit[first + k] = 0;
        (op.kind == Op::Match ? dist : off)[symbol] = 0;
    }
    auto put = [](Bits& bits, std::map<uint32_t, uint32_t>& table) {
        uint32_t length = 0;
        while ((size_t{1} << length) < table.size()) ++length;
        for (auto& [symbol, L] : table) L = length;
        if (table.size() == 1) {
            PutSingle(bits, table.begin()->first);
        } else {
            PutTable(bits, table.empty() ? 0 : table.rbegin()->first + 1, table);
        }
    };
    auto code = [](const std::map<uint32_t, uint32_t>& table, uint32_t symbol) {
        std::vector<uint32_t> lengths(table.rbegin()->first + 1, 0);
        for (auto [s, L] : table) lengths[s] = L;
        return cmptest::CanonicalCodes(lengths)[symbol];
    };
    Bits bits = reference ? Reference() : Plain();
    put(bits, lit);
    put(bits, dist);
    if (reference) put(bits, off);
    bits.Put(0, 4);
    size_t i = 0;
    for (const Op& op : ops) {
        const Coded& c = coded[i++];
        bits.Put(code(lit, c.symbol).c_str());
        if (op.kind == Op::Literal) continue;
        bits.Put(c.extra, c.extraBits);
        bits.Put(code(op.kind == Op::Match ? dist : off, c.where).c_str());
        bits.Put(c.whereExtra, c.whereBits);
    }
    return bits;
}

std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char(' ' + (i * 37 + i / 89) % 90);
    return s;
}

}  // namespace

TEST(CmpDecode, ReferenceCopiesNearTheLastOneReanchorThePrediction) {
    const std::string ref = Pattern(2000);
    // 'z' (P = 1); copy at 100, near Q = 0, so P = 106 and Q = 100.
    const std::vector<Op> start = {{Op::Literal, 'z', 0}, {Op::Copy, 6, 99}};
    // A copy at X = 1000 is 900 from Q: P only advances, to 112.
    std::vector<Op> far = start;
    far.push_back({Op::Copy, 6, 1000 - 106});
    far.push_back({Op::Copy, 6, 0});
    Result r = DecodeBits(Tokens(true, far), 19, ref);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string("z") + ref.substr(100, 6) + ref.substr(1000, 6) + ref.substr(112, 6));
    // A copy at X = 300 is 200 from Q: P becomes 306.
    std::vector<Op> near = start;
    near.push_back({Op::Copy, 6, 300 - 106});
    near.push_back({Op::Copy, 7, 0});
    r = DecodeBits(Tokens(true, near), 20, ref);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string("z") + ref.substr(100, 6) + ref.substr(300, 6) + ref.substr(306, 7));
    // Exactly 261 away still re-anchors; 262 does not.
    for (const int64_t gap : {261, 262}) {
        std::vector<Op> edge = start;
        edge.push_back({Op::Copy, 6, 100 + gap - 106});
        edge.push_back({Op::Copy, 6, 0});
        r = DecodeBits(Tokens(true, edge), 19, ref);
        ASSERT_TRUE(r.ok);
        const size_t next = gap == 261 ? 100 + gap + 6 : 112;
        EXPECT_EQ(r.out.substr(13), ref.substr(next, 6)) << gap;
    }
}

TEST(CmpDecode, LiteralsAndMatchesAdvanceThePrediction) {
    const std::string ref = Pattern(300);
    // 2 literals and a 4-byte match move P to 6; offset 0 then copies ref[6..12).
    const Result r = DecodeBits(Tokens(true, {{Op::Literal, 'a', 0},
                                       {Op::Literal, 'b', 0},
                                       {Op::Match, 4, 2},
                                       {Op::Copy, 6, 0}}),
                         12, ref);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "ababab" + ref.substr(6, 6));
}

struct CorruptCase {
    const char* name;
    bool reference;
    std::vector<Op> ops;
    uint32_t outSize;
};

class CmpDecodeCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(CmpDecodeCorrupt, FailsWithTheLogLine) {
    const CorruptCase& c = GetParam();
    const std::string reference = Pattern(400);
    EXPECT_FALSE(DecodeBits(Tokens(c.reference, c.ops), c.outSize, reference).ok);

    // Through the entry point: the one log line at level 2.
    const std::vector<uint8_t> stream = Tokens(c.reference, c.ops).Bytes();
    ASSERT_LT(stream.size(), c.outSize);
    std::vector<uint8_t> out(c.outSize);
    LogReader* reader = LogCaptureOpen(0);
    EXPECT_FALSE(CmpDecompress(out.data(), c.outSize, stream.data(), uint32_t(stream.size()),
                               reference.data(), uint32_t(reference.size())));
    int32_t level = 0;
    const char16_t* line = LogCaptureNext(reader, &level);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"CmpDecompress(): corrupt data");
    EXPECT_EQ(level, 2);
    EXPECT_EQ(LogCaptureNext(reader, &level), nullptr);
    LogCaptureClose(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmpDecodeCorrupt,
    testing::Values(
        CorruptCase{"MatchBeforeTheFirstByte", false, {{Op::Literal, 'a', 0}, {Op::Match, 3, 2}}, 100},
        CorruptCase{"MatchAtTheStart", false, {{Op::Match, 3, 1}}, 100},
        CorruptCase{"MatchOverrunsTheOutput", false, {{Op::Literal, 'a', 0}, {Op::Match, 258, 1}}, 200},
        CorruptCase{"CopySymbolInPlainMode", false, {{Op::Literal, 'a', 0}, {Op::Copy, 6, 0}}, 100},
        CorruptCase{"CopyOverrunsTheOutput", true, {{Op::Literal, 'a', 0}, {Op::Copy, 261, 0}}, 200},
        CorruptCase{"CopyBeforeTheReference", true, {{Op::Literal, 'a', 0}, {Op::Copy, 6, -2}}, 100},
        CorruptCase{"CopyPastTheReference", true, {{Op::Copy, 6, 395}}, 100}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

TEST(CmpDecode, SymbolsOutsideTheirAlphabetsAreCorrupt) {
    struct Case {
        bool reference;
        uint32_t lit, dist, off;
    };
    for (const Case& c : {Case{false, 285, 0, 0}, Case{true, 314, 0, 0}, Case{false, kSym, 30, 0},
                          Case{true, kRef, 0, 124}, Case{true, 65534, 0, 0}}) {
        Bits bits = c.reference ? Reference() : Plain();
        PutPair(bits, 'a', c.lit);
        PutSingle(bits, c.dist);
        if (c.reference) PutSingle(bits, c.off);
        bits.Put(0, 4).Put("1").Put("0");
        bits.Put(0, 32);  // room for any extra bits
        EXPECT_FALSE(DecodeBits(bits, 200, Pattern(100)).ok) << c.lit << " " << c.dist << " " << c.off;
    }
}

TEST(CmpDecode, UnknownModesAreCorrupt) {
    for (uint32_t mode = 2; mode < 16; ++mode) {
        const uint8_t stream[4] = {0, 0, 0, uint8_t(mode << 4)};
        uint8_t out[8];
        EXPECT_FALSE(CmpDecompress(out, 8, stream, 4, nullptr, 0)) << mode;
    }
}

TEST(CmpDecode, TruncatedStreamsFillTheOutputFromZeroBits) {
    // Zero bits give empty tables: every token is a literal 0 until the output is full.
    Bits bits = Plain();
    bits.Put(0, 24);
    const Result r = DecodeBits(bits, 9000);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string(9000, '\0'));
    // An empty distance table alone gives matches at distance 1.
    Bits only = Plain();
    PutPair(only, 'k', kSym + 2);
    only.Put(0, 16).Put(0, 4).Put("1").Put("0");
    const Result m = DecodeBits(only, 6);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.out, "kkkkkk");
}
