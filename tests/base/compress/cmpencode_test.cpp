// The encoders' choices, read back as token traces of the streams they write.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/compress/cmpblock.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphash.h"
#include "base/compress/cmp_testutil.h"

using cmptest::Token;
using cmptest::Trace;
using cmptest::TraceStream;

namespace {

using Bytes = std::vector<uint8_t>;

Token Lit(uint8_t b) { return {Token::Literal, b, 0}; }
Token Match(uint32_t length, int64_t distance) { return {Token::Match, length, distance}; }
Token Copy(uint32_t length, int64_t offset) { return {Token::Copy, length, offset}; }

// Encodes with room to spare, so the stream is never cut short.
Bytes Encode(const Bytes& src, const Bytes* ref = nullptr) {
    Bytes out(src.size() * 2 + 1024);
    CmpIoWriter writer(out.data(), uint32_t(out.size()));
    writer.Write(ref ? 1 : 0, 4);
    if (ref)
        CmpDictEncodeRef(writer, src.data(), uint32_t(src.size()), ref->data(), uint32_t(ref->size()));
    else
        CmpDictEncode(writer, src.data(), uint32_t(src.size()));
    writer.Finish();
    out.resize(writer.BytesWritten());
    return out;
}

std::vector<Token> AllTokens(const Trace& trace) {
    std::vector<Token> all;
    for (const auto& block : trace.blocks) all.insert(all.end(), block.begin(), block.end());
    return all;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bytes in which no 3-byte string occurs twice: a de Bruijn sequence of order 3 over
// 64 letters (262144 bytes before it wraps).
const Bytes& Unique() {
    static const Bytes bytes = [] {
        // Lyndon words over 64 letters in order (FKM), those whose length divides 3.
        constexpr int k = 64, n = 3;
        Bytes out;
        int word[n] = {0, 0, 0};
        int length = 1;
        for (;;) {
            if (n % length == 0)
                for (int q = 0; q < length; ++q) out.push_back(uint8_t(0x30 + word[q]));
            for (int q = length; q < n; ++q) word[q] = word[q - length];
            length = n;
            while (length > 0 && word[length - 1] == k - 1) --length;
            if (length == 0) break;
            ++word[length - 1];
        }
        return out;
    }();
    return bytes;
}

// Positions whose 3-byte string occurred earlier: the repeats a fixture contains.
std::vector<size_t> RepeatedTriples(const Bytes& b) {
    std::vector<size_t> at;
    std::vector<bool> seen(1 << 24);
    for (size_t i = 0; i + 3 <= b.size(); ++i) {
        const uint32_t key = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2];
        if (seen[key]) at.push_back(i);
        seen[key] = true;
    }
    return at;
}

std::vector<size_t> Range(size_t from, size_t n) {
    std::vector<size_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(from + i);
    return out;
}

Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(CmpEncode, UniqueBytesHaveNoRepeatedTriples) {
    const Bytes& u = Unique();
    ASSERT_EQ(u.size(), 262144u);
    std::vector<bool> seen(1 << 18);
    for (size_t i = 0; i + 3 <= u.size(); ++i) {
        const uint32_t key = uint32_t(u[i] - 0x30) << 12 | uint32_t(u[i + 1] - 0x30) << 6 | (u[i + 2] - 0x30);
        ASSERT_FALSE(seen[key]) << i;
        seen[key] = true;
    }
}

TEST(CmpEncode, RepeatedTripleIsThreeLiteralsAndOneMatch) {
    const Trace trace = TraceStream(Encode(Text("abcabcabcabc")), 12);
    EXPECT_EQ(trace.matchBias, 2u);
    ASSERT_EQ(trace.blocks.size(), 1u);
    EXPECT_EQ(trace.blockCounts[0], 0u);
    EXPECT_EQ(trace.blocks[0], (std::vector<Token>{Lit('a'), Lit('b'), Lit('c'), Match(9, 3)}));
}

TEST(CmpEncode, LaterLongerMatchTurnsThePendingOneIntoALiteral) {
    // At 'a' the best is "abcd" (4); one byte on, "bcdefg" (6) is longer.
    const std::string text = "xabcdY" "zbcdefgQ" "abcdefgR";
    const std::vector<Token> tokens = AllTokens(TraceStream(Encode(Text(text)), uint32_t(text.size())));
    std::vector<Token> want;
    for (char c : std::string("xabcdYz")) want.push_back(Lit(uint8_t(c)));
    want.push_back(Match(3, 5));  // "bcd", as "cde" has no match
    for (char c : std::string("efgQa")) want.push_back(Lit(uint8_t(c)));
    want.push_back(Match(6, 8));
    want.push_back(Lit('R'));
    EXPECT_EQ(tokens, want);
}

TEST(CmpEncode, MostRecentOfEqualMatchesAndPendingWinsTies) {
    // The third "abcd" matches both earlier ones at length 4: the nearer wins. One byte
    // on, "bcd" is shorter, so the pending match is taken.
    const std::string text = "abcdQabcdRabcdS";
    const std::vector<Token> tokens = AllTokens(TraceStream(Encode(Text(text)), uint32_t(text.size())));
    const std::vector<Token> want = {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('Q'), Match(4, 5),
                                     Lit('R'), Match(4, 5), Lit('S')};
    EXPECT_EQ(tokens, want);
}

TEST(CmpEncode, MatchesReachBack32768BytesAndNoFurther) {
    for (const uint32_t distance : {32768u, 32769u}) {
        const Bytes src = Join({Slice(Unique(), 2991, distance), Slice(Unique(), 2991, 15)});
        ASSERT_EQ(RepeatedTriples(src), Range(distance, 13));
        const std::vector<Token> tokens = AllTokens(TraceStream(Encode(src), uint32_t(src.size())));
        if (distance == 32768) {
            ASSERT_EQ(tokens.size(), distance + 1);
            EXPECT_EQ(tokens[distance], Match(15, 32768));
        } else {
            ASSERT_EQ(tokens.size(), distance + 15);
            EXPECT_EQ(tokens[distance], Lit(src[0]));
        }
    }
}

TEST(CmpEncode, LiteralOnlyInputFillsBlocksOf65536Tokens) {
    const Bytes src = Slice(Unique(), 0, 150000);
    const Trace trace = TraceStream(Encode(src), uint32_t(src.size()));
    ASSERT_EQ(trace.blocks.size(), 3u);
    EXPECT_EQ(trace.blocks[0].size(), 65536u);
    EXPECT_EQ(trace.blocks[1].size(), 65536u);
    EXPECT_EQ(trace.blocks[2].size(), 150000u - 131072u);
    EXPECT_EQ(trace.blockCounts, (std::vector<uint32_t>{15, 15, 4}));
    for (const Token& t : AllTokens(trace)) ASSERT_EQ(t.kind, Token::Literal);
}

namespace {

struct BlockRuleCase {
    const char* name;
    std::vector<uint32_t> matchesPerUnit;  // matches among each 4096 tokens
    std::vector<size_t> blockSizes;
};

class CmpBlockRule : public testing::TestWithParam<BlockRuleCase> {};

}  // namespace

TEST_P(CmpBlockRule, WritesABlockWhenCopiesRiseEnough) {
    const BlockRuleCase& c = GetParam();
    Bytes out(1 << 20);
    CmpIoWriter writer(out.data(), uint32_t(out.size()));
    writer.Write(0, 4);
    writer.Write(2, 4);
    uint32_t produced = 0;
    {
        CmpTokenBlock block(writer, false, 1 << 20);
        for (uint32_t matches : c.matchesPerUnit) {
            for (uint32_t t = 0; t < kCmpBlockUnit; ++t) {
                if (t < matches) {
                    CmpTokenAddMatch(block, 3, 1);
                    produced += 3;
                } else {
                    CmpTokenAddLiteral(block, 'q');
                    produced += 1;
                }
            }
        }
        CmpTokenAddLiteral(block, 'e');
        ++produced;
        CmpTokenBlockFlush(block);
    }
    writer.Finish();
    out.resize(writer.BytesWritten());
    const Trace trace = TraceStream(out, produced);
    std::vector<size_t> sizes;
    for (const auto& b : trace.blocks) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.blockSizes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmpBlockRule,
    testing::Values(BlockRuleCase{"Rise2560", {2560}, {4096, 1}},
                    BlockRuleCase{"Rise2559", {2559}, {4097}},
                    // 2000 then 1600 more: 2 * 3600 - 2000 = 5200 at the second checkpoint.
                    BlockRuleCase{"RiseSinceTheCheckpoint", {2000, 1600, 0}, {8192, 4097}},
                    // 2 * 2500 - 2000 = 3000, then 2 * 2500 - 2500 and on: never enough.
                    BlockRuleCase{"SteadyShare", {2000, 500, 0, 0, 0}, {20481}}),
    [](const testing::TestParamInfo<BlockRuleCase>& info) { return info.param.name; });

TEST(CmpEncodeRef, SourceEqualToItsReferenceIsCopiesOf261WithOffsetZero) {
    for (const uint32_t size : {1000u, 787u}) {
        const Bytes src = Slice(Unique(), 5000, size);
        const Trace trace = TraceStream(Encode(src, &src), size);
        EXPECT_EQ(trace.matchBias, 2u);
        EXPECT_EQ(trace.refBias, 5u);
        std::vector<Token> want = {Copy(261, 0), Copy(261, 0), Copy(261, 0)};
        if (size == 1000) {
            want.push_back(Copy(217, 0));
        } else {
            for (uint32_t i = 783; i < 787; ++i) want.push_back(Lit(src[i]));
        }
        EXPECT_EQ(AllTokens(trace), want) << size;
    }
}

TEST(CmpEncodeRef, OwnMatchWinsATieWithTheReference) {
    const Bytes& u = Unique();
    const Bytes run = Slice(u, 0, 20);
    const Bytes src = Join({run, Slice(u, 20, 80), run, Slice(u, 500, 100)});
    const Bytes ref = Join({Slice(u, 1000, 100), run, Slice(u, 2000, 100)});
    // The fixture: the run is the only repeat, and both candidates end after 20 bytes.
    ASSERT_EQ(RepeatedTriples(src), Range(100, 18));
    ASSERT_NE(src[20], src[120]);
    ASSERT_NE(src[120], ref[120]);
    ASSERT_NE(src[20], ref[120]);
    const std::vector<Token> tokens = AllTokens(TraceStream(Encode(src, &ref), uint32_t(src.size())));
    std::vector<Token> want = {Copy(20, 100)};
    for (size_t i = 20; i < 100; ++i) want.push_back(Lit(src[i]));
    want.push_back(Match(20, 100));
    for (size_t i = 120; i < src.size(); ++i) want.push_back(Lit(src[i]));
    EXPECT_EQ(tokens, want);
}

TEST(CmpEncodeRef, OffsetsFollowThePredictionAcrossEdits) {
    // A new version with an insertion and a deletion: copies re-anchor after each edit,
    // so the copies after an edit are coded with small offsets.
    const Bytes& u = Unique();
    const Bytes ref = Slice(u, 10000, 3000);
    const Bytes src = Join({Slice(ref, 0, 1000), Slice(u, 50000, 40), Slice(ref, 1000, 900),
                            Slice(ref, 2000, 1000)});
    ASSERT_TRUE(RepeatedTriples(src).empty());
    const std::vector<Token> tokens = AllTokens(TraceStream(Encode(src, &ref), uint32_t(src.size())));
    int64_t largest = 0;
    for (const Token& t : tokens) {
        ASSERT_NE(t.kind, Token::Match);
        if (t.kind == Token::Copy) largest = std::max<int64_t>(largest, t.where < 0 ? -t.where : t.where);
    }
    // The insertion shifts the prediction by 40; the deletion skips 100 bytes.
    EXPECT_EQ(largest, 100);
}

TEST(CmpEncode, HeadTablesGiveTheSameHeadsSparseOrDense) {
    // 100 positions take the open-addressed form, a million the full array.
    for (const uint32_t positions : {100u, 1u << 20}) {
        CmpHeadTable table(18, positions, -1);
        std::map<uint32_t, int32_t> model;
        std::mt19937 rng(positions);
        for (uint32_t i = 0; i < std::min(positions, 5000u); ++i) {
            const uint32_t hash = rng() % 300 == 0 ? 0x3FFFF : rng() & 0x3FFFF;
            const int32_t before = model.count(hash) ? model[hash] : -1;
            ASSERT_EQ(table.Get(hash), before);
            int32_t& head = table.At(hash);
            ASSERT_EQ(head, before);
            head = int32_t(i);
            model[hash] = int32_t(i);
            const uint32_t other = rng() & 0x3FFFF;
            ASSERT_EQ(table.Get(other), model.count(other) ? model[other] : -1);
        }
        for (const auto& [hash, head] : model) ASSERT_EQ(table.Get(hash), head);
    }
}

// The finder's per-thread heads: a later call on the thread must see none of what
// earlier calls stored, including when the bases run out and the table is cleared,
// and a second table in use at once on the thread is independent.
TEST(CmpEncode, ThreadHeadsForgetEarlierCalls) {
    constexpr uint32_t kHashes = 1u << CmpThreadHeads::kBits;
    for (const uint32_t firstBase : {0u, 0xFFFFFFFFu - 5000u}) {
        CmpThreadHeads::SetNextBaseForTests(firstBase);
        std::mt19937 rng(firstBase);
        for (const uint32_t positions : {3000u, 40u, 70000u, 1u, 2500u}) {
            CmpThreadHeads heads(positions, -7);
            std::map<uint32_t, int32_t> model;
            for (uint32_t i = 0; i < std::min(positions, 4000u); ++i) {
                const uint32_t hash = rng() % 50 == 0 ? kHashes - 1 : rng() % kHashes;
                ASSERT_EQ(heads.Get(hash), model.count(hash) ? model[hash] : -7) << positions << " at " << i;
                const uint32_t at = positions - 1 - i;  // the largest positions too
                heads.Set(hash, at);
                model[hash] = int32_t(at);
            }
            {
                CmpThreadHeads nested(100, -1);
                for (const auto& [hash, head] : model) ASSERT_EQ(nested.Get(hash), -1);
                nested.Set(model.begin()->first, 99);
            }
            for (uint32_t hash = 0; hash < kHashes; ++hash)
                ASSERT_EQ(heads.Get(hash), model.count(hash) ? model[hash] : -7) << positions << " " << hash;
        }
    }
    CmpThreadHeads::SetNextBaseForTests(0);
}

// The head tables' slots kept on the thread: a later table must see none of what
// earlier ones stored, including when the stamps run out and the slots are cleared,
// when the slots grow, and in a second table in use at once on the thread.
TEST(CmpEncode, HeadTablesForgetEarlierCalls) {
    for (const uint32_t firstStamp : {0u, 0xFFFFFFFFu - (3u << 18)}) {
        CmpHeadTable::SetNextStampForTests(firstStamp);
        std::mt19937 rng(firstStamp);
        for (const uint32_t positions : {1500u, 40u, 3000u, 1u, 900u, 2000u, 10u}) {
            CmpHeadTable table(18, positions, -3);
            std::map<uint32_t, int32_t> model;
            for (uint32_t i = 0; i < positions; ++i) {
                const uint32_t hash = rng() % 40 == 0 ? 0x3FFFF : rng() & 0x3FFFF;
                ASSERT_EQ(table.Get(hash), model.count(hash) ? model[hash] : -3) << positions << " at " << i;
                table.At(hash) = int32_t(i);
                model[hash] = int32_t(i);
            }
            {
                CmpHeadTable nested(18, 100, -1);
                for (const auto& [hash, head] : model) ASSERT_EQ(nested.Get(hash), -1);
                nested.At(model.begin()->first) = 99;
            }
            for (const auto& [hash, head] : model) ASSERT_EQ(table.Get(hash), head);
        }
    }
    CmpHeadTable::SetNextStampForTests(0);
}
