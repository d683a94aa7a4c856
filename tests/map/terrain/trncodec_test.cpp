/*
 * Checks the terrain codecs from the bit level up: bit reader and writer, Huffman tables, height
 * chunks, then run-coded shadow masks and light blocks. Streams are put together bit by bit with
 * Bits or EncodeChunk from the fixture and handed to the decoders, so a height failure may start
 * in the bit or table layer tested before it. A Huffman table must be read, then built, before it
 * can decode, and the reader stays behind the table for what follows. Shadow codes are
 * round-tripped and compared with exact bytes, while light blocks are checked in encoded form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map/terrain/trnbitstore.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnheight.h"
#include "map/terrain/trnshadow.h"

using namespace trntest;

namespace {

TEST(TrnBitStore, ReadsMostSignificantBitFirstAndNeverPastTheEnd) {
    const uint8_t bytes[] = {0x80, 0x00, 0x00, 0x00};
    TrnBitReader r;
    TrnBitReaderStart(&r, bytes, bytes + 4);
    EXPECT_EQ(TrnBitRead(&r, 1), 1u);
    EXPECT_EQ(TrnBitRead(&r, 31), 0u);
    EXPECT_TRUE(TrnBitEmpty(&r));
    EXPECT_EQ(TrnBitBytesConsumed(&r), 4u);

    // Three bytes: the window is partly filled, reads past them give zeros.
    const uint8_t three[] = {0xAB, 0xCD, 0xEF};
    TrnBitReaderStart(&r, three, three + 3);
    EXPECT_EQ(r.windowBits, 24u);
    EXPECT_EQ(TrnBitRead(&r, 12), 0xABCu);
    // The bits left are 0xDEF, which begins 11011, so five of them give 0x1B. That makes 17 bits
    // read; the align skips 7 more to reach bit 24, hence 3 bytes consumed.
    EXPECT_EQ(TrnBitRead(&r, 5), 0x1Bu);
    TrnBitAlign(&r);
    EXPECT_EQ(TrnBitBytesConsumed(&r), 3u);
    EXPECT_EQ(TrnBitRead(&r, 8), 0u);
    EXPECT_TRUE(TrnBitEmpty(&r));
}

TEST(TrnBitStore, WriterAndReaderAgreeOverMixedWidths) {
    Lcg rng{5};
    std::vector<std::pair<uint32_t, uint32_t>> puts;
    for (int i = 0; i < 500; ++i) {
        // Widths run from 1 to 31. A width of 32 would make the shift in the mask below undefined.
        const uint32_t n = 1 + rng.Next() % 31;
        puts.push_back({n, (rng.Next() >> 1) & ((1u << n) - 1)});
    }
    // 500 values of at most 31 bits need at most 1938 bytes, so the writer never reaches the end.
    // The non-zero fill exposes a byte that is merged into instead of overwritten.
    std::vector<uint8_t> buffer(4000, 0xEE);
    TrnBitWriter w;
    TrnBitWriterStart(&w, buffer.data(), buffer.data() + buffer.size());
    Bits ours;
    for (auto [n, v] : puts) {
        TrnBitPut(&w, n, v);
        ours.Put(n, v);
    }
    // The flush must come before w.next is read, or bits of the last, partly filled byte would be
    // missing from the length.
    TrnBitFlush(&w);
    const size_t written = w.next - buffer.data();
    ASSERT_EQ(written, ours.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + written), ours.bytes);
    TrnBitReader r;
    TrnBitReaderStart(&r, buffer.data(), buffer.data() + written);
    for (auto [n, v] : puts) ASSERT_EQ(TrnBitRead(&r, n), v);
}

// Reads and builds the table at the start of the bits; the reader stays after it.
bool ReadTable(const Bits& b, TrnBitReader* r, TrnHuffman* h) {
    TrnBitReaderStart(r, b.bytes.data(), b.bytes.data() + b.bytes.size());
    // 1024 symbols and code lengths up to 18 are fixed here, so streams passed in must carry 18
    // counts and ten-bit symbols.
    TrnHuffmanInit(h, 1024, 18);
    if (!TrnHuffmanRead(h, r)) return false;
    // Building comes after a successful read, because it relies on counts that the read has
    // accepted.
    TrnHuffmanBuild(h);
    return true;
}

TEST(TrnHuffman, TwoOneBitCodesFillHalfTheLookupEach) {
    Bits b;
    // The byte holds the width minus one, so 7 means 8 bits.
    b.Put(8, 7);  // counts of 8 bits
    for (uint32_t n = 1; n <= 18; ++n) b.Put(8, n == 1 ? 2 : 0);
    // Symbols follow in code order: 700 gets code 0 and 12 gets code 1. Indexed by the next 8 bits
    // of the stream, entries 0 to 127 start with 0 and the rest with 1.
    b.Put(10, 700);
    b.Put(10, 12);
    b.Put(32, 0);
    TrnBitReader r;
    TrnHuffman h;
    ASSERT_TRUE(ReadTable(b, &r, &h));
    for (uint32_t e = 0; e < 256; ++e) {
        EXPECT_EQ(h.lookupSymbol[e], e < 128 ? 700 : 12) << e;
        EXPECT_EQ(h.lookupLength[e], 1) << e;
    }
}

// A table header with the given count width and counts, then enough bits.
std::vector<uint8_t> TableBits(uint32_t width, const std::vector<std::pair<uint32_t, uint32_t>>& counts,
                               uint32_t symbols) {
    Bits b;
    b.Put(8, width - 1);
    for (uint32_t n = 1; n <= 18; ++n) {
        uint32_t v = 0;
        for (auto [len, count] : counts)
            if (len == n) v = count;
        // The count goes out in two pieces, leading zeros first, so v is put with at most 31 bits.
        // Width 256 becomes 225 zeros and then 31 bits.
        if (width > 31) {
            b.Put(width - 31, 0);
            b.Put(31, v);
        } else {
            b.Put(width, v);
        }
    }
    for (uint32_t i = 0; i < symbols; ++i) b.Put(10, i);
    b.Put(32, 0);
    return b.bytes;
}

TEST(TrnHuffman, RefusesTablesItCannotDecode) {
    struct Case {
        const char* name;
        uint32_t width;
        std::vector<std::pair<uint32_t, uint32_t>> counts;
        bool ok;
    };
    // A code of length n takes 1/2^n of the space. The first case adds up to 1/2 + 1/4 + 2/8 = 1;
    // two codes of length 1 and one of length 2 give 1.25. 1025 codes of length 18 fit the space
    // easily, so there the symbol limit must refuse. The width cases share one full table, leaving
    // the width to decide.
    const Case cases[] = {
        {"full code space", 11, {{1, 1}, {2, 1}, {3, 2}}, true},
        {"over-subscribed", 11, {{1, 2}, {2, 1}}, false},
        {"over-subscribed at length 8", 11, {{8, 257}}, false},
        {"more symbols than exist", 12, {{18, 1025}}, false},
        {"count width 30", 30, {{10, 1024}}, true},
        {"count width 31, the widest the format gives", 31, {{10, 1024}}, true},
        {"count width 32", 32, {{10, 1024}}, false},
        {"count width 256", 256, {{10, 1024}}, false},
    };
    for (const Case& c : cases) {
        uint32_t total = 0;
        for (auto [len, count] : c.counts) total += count;
        // Symbols stop at 1024 even when the counts claim 1025, since ten bits cannot name another
        // one.
        const std::vector<uint8_t> bytes = TableBits(std::min<uint32_t>(c.width, 256), c.counts, std::min(total, 1024u));
        TrnBitReader r;
        TrnBitReaderStart(&r, bytes.data(), bytes.data() + bytes.size());
        TrnHuffman h;
        TrnHuffmanInit(&h, 1024, 18);
        EXPECT_EQ(TrnHuffmanRead(&h, &r), c.ok) << c.name;
    }
}

TEST(TrnHuffman, ACodeMatchingNoLengthFails) {
    // One code of length 9: 000000000; the stream offers 1 followed by zeros.
    Bits b;
    b.Put(8, 10);
    // An incomplete table is accepted on reading, so the error has to appear in decoding. Length 9
    // is one bit longer than the 256-entry lookup can resolve.
    for (uint32_t n = 1; n <= 18; ++n) b.Put(11, n == 9 ? 1 : 0);
    b.Put(10, 77);
    b.Put(1, 1);
    b.Put(40, 0);
    TrnBitReader r;
    TrnHuffman h;
    ASSERT_TRUE(ReadTable(b, &r, &h));
    uint32_t symbol = 0;
    EXPECT_FALSE(TrnHuffmanDecode(&h, &r, &symbol));
}

TEST(TrnHeightCodec, InverseTransformOfChosenBlocks) {
    int32_t coef[16] = {}, out[16];
    coef[0] = 10;
    coef[4] = 2;
    // The second coefficient is subtracted in the first half and added in the second: 10 - 2 = 8
    // and 10 + 2 = 12.
    TrnHeightInverse(coef, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i < 8 ? 8 : 12) << i;
    // All coefficient symbols 512 (zero): every sample is the DC value.
    ChunkSpec c;
    c.code = &CodeB();
    // The base must not show in the result: samples come out as 77, the coefficient in the spec,
    // and not as 27.
    c.dcBase = -50;
    for (auto& block : c.coef) block[0] = 77;
    Bits b;
    EncodeChunk(b, c);
    TrnBitReader r;
    TrnBitReaderStart(&r, b.bytes.data(), b.bytes.data() + b.bytes.size());
    std::vector<float> page(1024);
    ASSERT_TRUE(TrnHeightDecodeChunk(&r, page.data()));
    for (float v : page) ASSERT_EQ(v, 77.0f);
}

TEST(TrnHeightCodec, F5DecodesExactlyWithBothTablesAndChunksStartOnBytes) {
    const TerrainSpec t = F5();
    Bits all;
    std::vector<size_t> ends;
    for (const ChunkSpec& c : t.chunks) {
        EncodeChunk(all, c);
        ends.push_back(all.bytes.size());
    }
    std::vector<uint8_t> data = all.bytes;
    // The offset must stop at the end of the last chunk, so it has to differ from the size of the
    // data passed in.
    data.push_back(0x5A);  // whatever follows the stream
    std::vector<float> out(64 * 64);
    uint64_t offset = 0;
    ASSERT_TRUE(TrnHeightDecodeAll(64, 64, data.data(), data.size(), &offset, out.data()));
    EXPECT_EQ(offset, all.bytes.size());
    for (int k = 0; k < 4; ++k) {
        // Output is chunk after chunk, 1024 floats each, not rows across the 64 x 64 area.
        // Comparing 4096 raw bytes demands bit-exact floats.
        const std::vector<float> want = ChunkSamples(t.chunks[k]);
        ASSERT_EQ(0, memcmp(out.data() + 1024 * k, want.data(), 4096)) << "chunk " << k;
    }
    // The first chunk ends mid-byte in its own stream, and the next one starts on the next byte.
    Bits one;
    EncodeChunk(one, t.chunks[0]);
    TrnBitReader r;
    TrnBitReaderStart(&r, data.data(), data.data() + data.size());
    std::vector<float> page(1024);
    ASSERT_TRUE(TrnHeightDecodeChunk(&r, page.data()));
    EXPECT_EQ(TrnBitBytesConsumed(&r), ends[0]);
}

TEST(TrnHeightCodec, BrokenChunksFail) {
    ChunkSpec c = MakeChunk(9, &CodeA());
    Bits good;
    EncodeChunk(good, c);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Header of 40 bits, then the table: count width at byte 5.
    std::vector<uint8_t> wide = good.bytes;
    wide[5] = 31;  // width 32
    cases.push_back({"count width 32", wide});
    Bits over;
    static const Code bad = [] {
        Code x = TenBitCode();
        x.counts[1] = 1;  // one more code than the space holds
        return x;
    }();
    // The same 40-bit header, as 16 + 4 + 16 + 4 bits, then 10 in the width byte for counts of 11
    // bits, enough to hold 1024.
    over.Put(16, 0);
    over.Put(4, 7);
    over.Put(16, 0);
    over.Put(4, 12);
    over.Put(8, 10);
    for (uint32_t n = 1; n <= 18; ++n) over.Put(11, bad.counts[n]);
    for (uint32_t i = 0; i < 1024; ++i) over.Put(10, i);
    over.Put(10, 3);
    // Spare bits after the table, so that the refusal comes from its counts and not from data
    // running out.
    over.Put(64, 0);
    cases.push_back({"over-subscribed table", over.bytes});
    cases.push_back({"cut in the blocks", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + good.bytes.size() / 2)});
    cases.push_back({"cut in the table", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 20)});
    // data() of an empty vector may be null, so the length has to be checked before the first byte
    // is read.
    cases.push_back({"empty", {}});
    for (const Case& k : cases) {
        std::vector<float> out(1024);
        uint64_t offset = 0;
        EXPECT_FALSE(TrnHeightDecodeAll(32, 32, k.bytes.data(), k.bytes.size(), &offset, out.data())) << k.name;
    }
}

std::vector<uint8_t> RowMask(const std::vector<std::pair<int, bool>>& runs) {
    std::vector<uint8_t> mask(TrnShadowMaskBytes, 0);
    int bit = 0;
    // Runs are laid end to end from the top bit of byte 0, so bit 10 sets 0x20 in byte 1. Their
    // sum must stay within the mask; 272 fills the first row and leaves the others zero.
    for (auto [n, one] : runs)
        for (int i = 0; i < n; ++i, ++bit)
            if (one) mask[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    return mask;
}

TEST(TrnShadowCodec, RowsCodeAsRunsOfAtMost254Bits) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, bool>> runs;
        std::vector<uint8_t> firstRow;
    };
    // Runs alternate between zeros and ones, and a row starts with zeros, so a row of ones opens
    // with an empty run, 0. A byte up to 254 ends its run; 255 stands for 254 bits with the same
    // value going on. Thus 255 zeros and 17 ones become 255, 1, 17, as 254 + 1 + 17 = 272.
    const Case cases[] = {
        {"all zeros", {{272, false}}, {255, 18}},
        {"all ones", {{272, true}}, {0, 255, 18}},
        {"254 zeros, 18 ones", {{254, false}, {18, true}}, {254, 18}},
        {"255 zeros, 17 ones", {{255, false}, {17, true}}, {255, 1, 17}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> mask = RowMask(c.runs);
        std::vector<uint8_t> code(20000);
        uint32_t length = 0;
        ASSERT_TRUE(TrnShadowEncode(mask.data(), 272, 34, 272, code.data(), code.data() + code.size(), &length));
        const size_t first = c.firstRow.size();
        // Runs do not carry over between rows: the 271 zero rows below cost two bytes apiece,
        // whatever the first row ended with.
        ASSERT_EQ(length, first + 271 * 2) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(code.begin(), code.begin() + first), c.firstRow) << c.name;
        for (uint32_t i = first; i < length; i += 2) ASSERT_TRUE(code[i] == 255 && code[i + 1] == 18) << c.name;
        // Filled with 0xCC so that the decoder must write the zeros as well as the ones.
        std::vector<uint8_t> back(TrnShadowMaskBytes, 0xCC);
        ASSERT_TRUE(TrnShadowDecode(code.data(), length, back.data(), 272, 34, 272)) << c.name;
        EXPECT_EQ(back, mask) << c.name;
    }
    // An all-zero mask is exactly the 544 bytes 255, 18.
    std::vector<uint8_t> code(544);
    uint32_t length = 0;
    const std::vector<uint8_t> zero(TrnShadowMaskBytes, 0);
    TrnShadowEncode(zero.data(), 272, 34, 272, code.data(), code.data() + code.size(), &length);
    EXPECT_EQ(code, EmptyMaskCode());
}

TEST(TrnShadowCodec, RandomMasksRoundTripAndBrokenCodesFail) {
    Lcg rng{17};
    std::vector<uint8_t> mask(TrnShadowMaskBytes);
    for (uint8_t& b : mask) {
        // The top four bits choose: 6 in 16 bytes are 0, 6 are 0xFF and 4 are random. This mixes
        // runs across several bytes with runs of single bits.
        const uint32_t v = rng.Next() >> 28;
        b = v < 6 ? 0 : v < 12 ? 0xFF : static_cast<uint8_t>(rng.Next() >> 24);
    }
    // Enough for this mix. A mask that changes at each bit would need at least 272 * 272 = 73984
    // bytes.
    std::vector<uint8_t> code(40000);
    uint32_t length = 0;
    ASSERT_TRUE(TrnShadowEncode(mask.data(), 272, 34, 272, code.data(), code.data() + code.size(), &length));
    std::vector<uint8_t> back(TrnShadowMaskBytes);
    ASSERT_TRUE(TrnShadowDecode(code.data(), length, back.data(), 272, 34, 272));
    EXPECT_EQ(back, mask);
    // A limit drops what does not fit and counts only what was written.
    uint32_t cut = 0;
    TrnShadowEncode(mask.data(), 272, 34, 272, code.data(), code.data() + 100, &cut);
    EXPECT_EQ(cut, 100u);

    const std::vector<uint8_t> empty = EmptyMaskCode();
    std::vector<uint8_t> overshoot = empty;
    // 254 + 19 = 273 bits, one more than the row holds.
    overshoot[1] = 19;
    struct Case {
        const char* name;
        // Points into the vectors above, which must stay alive and unchanged while the cases run.
        const uint8_t* code;
        uint32_t length;
    };
    // With 543 bytes the last row has its 255 but not its 18, and stops at 254 of 272 bits.
    const Case cases[] = {
        {"length 0", empty.data(), 0},
        {"ends a row early", empty.data(), 543},
        {"overshoots a row", overshoot.data(), 544},
    };
    for (const Case& c : cases) EXPECT_FALSE(TrnShadowDecode(c.code, c.length, back.data(), 272, 34, 272)) << c.name;
}

TEST(TrnLightBlock, EqualAndExtremeValues) {
    uint8_t src[4 * 8], half[2 * 8], out[16];
    memset(src, 90, sizeof src);
    TrnLightBlockEncode(src, 8, 0xAABBCCDD, out, half);
    // Values are stored inverted, 255 - 90 = 165, in two end bytes, followed by six bytes of
    // indices. The colour argument comes next, low byte first, and the last four bytes are zero.
    const uint8_t flat[16] = {165, 165, 0, 0, 0, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(out, flat, 16));
    EXPECT_EQ(half[0], 90);
    // half uses rows of 8 bytes too, so index 9 is row 1, column 1, the far corner of the 2 x 2
    // result.
    EXPECT_EQ(half[9], 90);
    // 0 and 255 in a checkerboard: index 0 for 0, 1 for 255.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) src[r * 8 + c] = (r + c) % 2 ? 255 : 0;
    TrnLightBlockEncode(src, 8, 0, out, half);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    uint64_t bits = 0;
    // The six bytes join, low byte first, into 48 bits: sixteen indices of 3 bits, with pixel i at
    // bit 3 * i, counted row by row.
    for (int i = 0; i < 6; ++i) bits |= uint64_t{out[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((bits >> (3 * i)) & 7, ((i / 4 + i % 4) % 2) ? 1u : 0u) << i;
    EXPECT_EQ(half[0], 127);  // (0 + 255 + 255 + 0) >> 2
}

}  // namespace
