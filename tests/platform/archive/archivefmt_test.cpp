// The archive's bytes: header and table of a fresh archive written by hand from the
// format, the header and trailer rules, and the table-head recognition.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/archive/archivefmt.h"
#include "platform/archive/archive_testutil.h"

namespace {

// Checks the archive's stored layout against bytes put together by hand, with checksums from zlib,
// so that the expected side shares no code with the writer. A fresh archive on an in-memory disk
// is compared byte for byte and then reopened read-only. The other tests skip the disk and hand
// headers, trailers and table heads straight to the checking functions, mostly as a good or nearly
// good value with one thing changed. Rec and Cat build the trailers from this byte builder.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& U8(uint8_t x) { v.push_back(x); return *this; }
    Bytes& U16(uint16_t x) { return U8(x & 0xFF).U8(x >> 8); }
    // The low half goes first at every width, so 0x1A74664D is stored as 4D 66 74 1A on any host.
    Bytes& U32(uint32_t x) { return U16(x & 0xFFFF).U16(x >> 16); }
    Bytes& U64(uint64_t x) { return U32(uint32_t(x)).U32(uint32_t(x >> 32)); }
    Bytes& Zero(size_t n) { v.insert(v.end(), n, 0); return *this; }
    // position, size, trailer length, flags, stream, next, CRC
    Bytes& Entry(uint64_t pos, uint32_t size, uint16_t trailer, uint8_t flags, uint8_t stream, uint32_t next,
                 uint32_t crc) {
        // The seven fields fill 8+4+2+1+1+4+4 = 24 bytes, the stride behind the offsets 72 and 96
        // used for the table.
        return U64(pos).U32(size).U16(trailer).U8(flags).U8(stream).U32(next).U32(crc);
    }
};

// Passing an earlier result as crc continues it over a second range, which lets a checksum skip
// bytes in the middle.
uint32_t ZCrc(const uint8_t* p, size_t n, uint32_t crc = 0) { return uint32_t(crc32(crc, p, uInt(n))); }

TEST(ArchiveFormat, FreshArchiveHeaderAndTableAfterFirstFlush) {
    MemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    // The header goes down first, then the table, made durable before the header names it.
    EXPECT_EQ(disk.trace, (std::vector<std::string>{"W 0 32", "w 512 384", "f", "w 16 16", "f", "m", "w 16 16"}));

    Bytes header;
    header.U8('3').U8('C').U8('V').U8(0x1A).U32(32).U32(512);
    // The checksum covers the 12 bytes appended so far and lands at offset 12. The 16 bytes after
    // it can then be rewritten by a flush, the "w 16 16" in the trace, without a new checksum.
    header.U32(ZCrc(header.v.data(), 12)).U64(512).U32(384).U32(0);

    Bytes table;
    // The head is 24 bytes long and counts as one of the 16 entries: head, three used entries and
    // twelve empty ones make 16 * 24 = 384 bytes.
    table.U32(0x1A74664D).U32(1).U32(0).U32(16).Zero(8);  // head: generation 1, 16 entries
    table.Entry(0, 32, 0, 3, 0, 0, 0);                     // 1: the header
    table.Entry(0, 0, 0, 3, 0, 0, 0);                      // 2: the empty directory
    table.Entry(512, 384, 0, 3, 0, 0, 0);                  // 3: the table, CRC below
    table.Zero(12 * 24);
    // The table cannot checksum its own checksum, so its whole entry, bytes 72 to 95, is left out:
    // first 0 to 71, then 96 to 383.
    const uint32_t tableCrc = ZCrc(table.v.data() + 96, 384 - 96, ZCrc(table.v.data(), 72));
    // The checksum is the last field of the entry, 20 bytes in. The copy uses the host's byte
    // order, which agrees with U32 on a little-endian machine.
    std::memcpy(&table.v[72 + 20], &tableCrc, 4);

    ASSERT_EQ(disk.bytes.size(), 896u);
    EXPECT_EQ(std::vector<uint8_t>(disk.bytes.begin(), disk.bytes.begin() + 32), header.v);
    // The rest of the header's block must read as zeros, although only 32 bytes of it were
    // written.
    EXPECT_EQ(std::vector<uint8_t>(disk.bytes.begin() + 32, disk.bytes.begin() + 512), std::vector<uint8_t>(480));
    EXPECT_EQ(std::vector<uint8_t>(disk.bytes.begin() + 512, disk.bytes.end()), table.v);

    // The table's last block is partial (896 < 1024): the file still opens clean,
    // with no repair and nothing written.
    disk.Close();
    EXPECT_EQ(disk.bytes.size(), 896u);
    LogLines log;
    // Drops the operations of the first session, so the empty trace below speaks for the read-only
    // open alone.
    disk.trace.clear();
    ASSERT_NE(disk.Open(false), nullptr);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(disk.trace.empty());
    disk.Close();
}

struct HeaderCase {
    const char* name;
    void (*edit)(ArchiveHeader*);
    uint64_t fileSize;
    bool valid;
};

// Describes the same archive as the first test: table at 512, 384 bytes long. The checksum starts
// as 0 and is filled in by the seal.
ArchiveHeader GoodHeader() {
    ArchiveHeader h{kArchiveMagic, 32, 512, 0, 512, 384, 0};
    ArchiveHeaderSeal(&h);
    return h;
}

class ArchiveHeaderRules : public testing::TestWithParam<HeaderCase> {};

// Edits to checksummed fields seal the header again, so a refusal comes from the field's own rule;
// only the Crc case leaves the checksum wrong. The table's place is not judged here: a 32-byte
// file passes although its header names a table at 512.
TEST_P(ArchiveHeaderRules, Validity) {
    ArchiveHeader h = GoodHeader();
    GetParam().edit(&h);
    EXPECT_EQ(ArchiveHeaderValid(h, GetParam().fileSize), GetParam().valid);
}

// The block size cases mark both ends of the range: powers of two from 1 to 65536 pass, while 0,
// 768 and 131072 do not. A header size may exceed 32 but not fall below it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveHeaderRules,
    testing::Values(
        HeaderCase{"Good", [](ArchiveHeader*) {}, 896, true},
        HeaderCase{"ExactlyOneHeader", [](ArchiveHeader*) {}, 32, true},
        HeaderCase{"ThirtyOneBytes", [](ArchiveHeader*) {}, 31, false},
        HeaderCase{"Magic", [](ArchiveHeader* h) { h->magic ^= 1; ArchiveHeaderSeal(h); }, 896, false},
        HeaderCase{"LargerHeaderSize", [](ArchiveHeader* h) { h->headerSize = 64; ArchiveHeaderSeal(h); }, 896, true},
        HeaderCase{"SmallHeaderSize", [](ArchiveHeader* h) { h->headerSize = 31; ArchiveHeaderSeal(h); }, 896, false},
        HeaderCase{"BlockOne", [](ArchiveHeader* h) { h->blockSize = 1; ArchiveHeaderSeal(h); }, 896, true},
        HeaderCase{"Block64K", [](ArchiveHeader* h) { h->blockSize = 65536; ArchiveHeaderSeal(h); }, 896, true},
        HeaderCase{"Block128K", [](ArchiveHeader* h) { h->blockSize = 131072; ArchiveHeaderSeal(h); }, 896, false},
        HeaderCase{"BlockZero", [](ArchiveHeader* h) { h->blockSize = 0; ArchiveHeaderSeal(h); }, 896, false},
        HeaderCase{"BlockNotPow2", [](ArchiveHeader* h) { h->blockSize = 768; ArchiveHeaderSeal(h); }, 896, false},
        HeaderCase{"Crc", [](ArchiveHeader* h) { h->headerCrc ^= 0x100; }, 896, false},
        // Bytes 16..31 are outside the CRC: rewriting them keeps the header valid.
        HeaderCase{"Tail", [](ArchiveHeader* h) { h->tablePosition = 7; h->flags = 3; }, 896, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrailerCase {
    const char* name;
    std::vector<uint8_t> trailer;
    uint32_t payload;  // stored bytes before the trailer
    bool valid;
    uint32_t uncompressed;
};

class ArchiveTrailer : public testing::TestWithParam<TrailerCase> {};

TEST_P(ArchiveTrailer, Walk) {
    const TrailerCase& c = GetParam();
    // The trailer sits at the end of the stored bytes, so the filler goes in front; its length
    // matters only to the rule on expanded size.
    std::vector<uint8_t> data(c.payload, 0xAB);
    data.insert(data.end(), c.trailer.begin(), c.trailer.end());
    // The odd starting value shows that a valid trailer sets the size even when the answer is 0,
    // as for an empty trailer.
    uint32_t size = 12345;
    EXPECT_EQ(ArchiveTrailerParse(data.data(), uint32_t(data.size()), uint32_t(c.trailer.size()), &size), c.valid);
    if (c.valid) {
        EXPECT_EQ(size, c.uncompressed);
    }
}

// The length is written as given, not computed, so that wrong ones can be built. A right one
// counts its own 4 bytes: Rec(6, 0x0042, {9, 9}) is 6 bytes long, while the Overruns case says 10
// and holds 8.
std::vector<uint8_t> Rec(uint16_t length, uint16_t tag, std::vector<uint8_t> payload = {}) {
    Bytes b;
    b.U16(length).U16(tag);
    b.v.insert(b.v.end(), payload.begin(), payload.end());
    return b.v;
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In SkipsLowTags the walk steps over 6 bytes, then takes 70 from the 8-byte record. A length of 0
// would never advance, and one of 2 would end inside the record's own header. In TailUnder4 the
// first record leaves 3 bytes, too few for another header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveTrailer,
    testing::Values(
        TrailerCase{"Compressed", Rec(8, 0x8001, {100, 0, 0, 0}), 60, true, 100},
        TrailerCase{"RawMarker", Rec(8, 0x8001, {0, 0, 0, 0}), 60, true, 0},
        TrailerCase{"Empty", {}, 60, true, 0},
        TrailerCase{"SkipsLowTags", Cat(Rec(6, 0x0042, {9, 9}), Rec(8, 0x8001, {70, 0, 0, 0})), 60, true, 70},
        TrailerCase{"LengthZero", Rec(0, 0x0042, {0, 0, 0, 0}), 60, false, 0},
        TrailerCase{"LengthBelowHeader", Rec(2, 0x0042, {0, 0}), 60, false, 0},
        TrailerCase{"UnknownHighTag", Rec(8, 0x8002, {100, 0, 0, 0}), 60, false, 0},
        TrailerCase{"SizeRecordNot8", Rec(12, 0x8001, {100, 0, 0, 0, 0, 0, 0, 0}), 60, false, 0},
        TrailerCase{"Overruns", Rec(10, 0x0042, {0, 0, 0, 0}), 60, false, 0},
        TrailerCase{"TailUnder4", Cat(Rec(4, 0x0042), {1, 2, 3}), 60, false, 0},
        // Expanded data never shrinks below what is stored.
        TrailerCase{"ExpandsBelowPayload", Rec(8, 0x8001, {59, 0, 0, 0}), 60, false, 0},
        TrailerCase{"ExpandsToPayload", Rec(8, 0x8001, {60, 0, 0, 0}), 60, true, 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveTrailer, LongerThanData) {
    // The bytes begin like a proper size record, so it is the trailer length of 8 against 4 bytes
    // of data that must be refused, before anything is read ahead of the buffer.
    const uint8_t data[4] = {8, 0, 1, 0x80};
    uint32_t size;
    EXPECT_FALSE(ArchiveTrailerParse(data, 4, 8, &size));
}

// Random trailers of every length: the walk stays inside the data (ASan watches)
// and a valid one always ends exactly at the end.
TEST(ArchiveTrailer, FuzzWalk) {
    std::mt19937 rng(3);
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t size = rng() % 40;
        std::vector<uint8_t> data(size);
        // Three bytes in four stay below 12, which makes short, plausible record lengths common;
        // fully random bytes would mostly be refused at the first record.
        for (auto& b : data) b = uint8_t(rng() % 4 == 0 ? rng() : rng() % 12);
        if (size >= 4 && rng() % 2) data[size - 3] = 0x80, data[size - 4] = 0x01;
        const uint32_t trailer = size ? rng() % (size + 1) : 0;
        std::vector<uint8_t> exact(data.begin(), data.end());  // no slack behind the data
        uint32_t uncompressed;
        valid += ArchiveTrailerParse(exact.data(), size, trailer, &uncompressed);
    }
    // Guards against a walk that refuses everything, which would pass the loop unnoticed.
    EXPECT_GT(valid, 0);
}

TEST(ArchiveFormat, RecognisesTableHeads) {
    Bytes b;
    b.U32(kMftMagic).U32(7).U32(0).U32(16).Zero(8);
    uint64_t size = 0;
    EXPECT_TRUE(ArchiveLooksLikeMft(b.v.data(), 24, &size));
    EXPECT_EQ(size, 384u);
    // One byte short of the 24-byte head.
    EXPECT_FALSE(ArchiveLooksLikeMft(b.v.data(), 23, &size));
    b.v[12] = 15;  // fewer than 16 entries
    EXPECT_FALSE(ArchiveLooksLikeMft(b.v.data(), 24, &size));
    // Bytes 12 to 15 hold the entry count, now at its maximum. The product, 103079215080, is right
    // only if the multiplication is done in 64 bits.
    b.v[12] = 0xFF, b.v[13] = 0xFF, b.v[14] = 0xFF, b.v[15] = 0xFF;
    EXPECT_TRUE(ArchiveLooksLikeMft(b.v.data(), 24, &size));
    EXPECT_EQ(size, 0xFFFFFFFFull * 24);  // beyond 32 bits: the caller bounds it
    // The count left from the step above was just accepted, so this refusal can come only from the
    // third word.
    b.v[8] = 1;  // third word not zero
    EXPECT_FALSE(ArchiveLooksLikeMft(b.v.data(), 24, &size));
}

}  // namespace
