// Chunk files: headers and layouts written by hand, the walk's rules for empty,
// repeated and truncated chunks, writing order, misuse, and a seeded fuzz loop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/data/riff.h"
#include "support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value lowest byte first, whatever the host's byte order: 300 becomes 2C 01 00 00.
void PutU32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// The header and then {id, size, bytes} per chunk; a size above the bytes given
// declares more than is there.
struct ChunkSpec {
    uint32_t id;
    Bytes data;
    // UINT32_MAX means "use the real size"; another value is written as given, which is how a
    // truncated chunk is made.
    uint32_t declared = UINT32_MAX;
};
// Builds a file without using the code under test: five header bytes, then eight bytes plus the
// data for each chunk. Expected sizes in the tests follow from this, as 5 + (8 + n) + ...
Bytes File(uint8_t type, const std::vector<ChunkSpec>& chunks) {
    Bytes b = {'f', 'f', 'v', 'c', type};
    for (const ChunkSpec& c : chunks) {
        PutU32(&b, c.id);
        PutU32(&b, c.declared == UINT32_MAX ? uint32_t(c.data.size()) : c.declared);
        b.insert(b.end(), c.data.begin(), c.data.end());
    }
    return b;
}

Bytes Serialise(HRiff file) {
    TArray<uint8_t> out;
    RiffWrite(file, &out);
    return Bytes(out.begin(), out.end());
}

// Returns a copy of the chunk's bytes, or nothing for an absent or empty chunk. Size starts at 99
// so that the check for 0 proves the call wrote it. A null result counts no reader, so only the
// other path unlocks.
Bytes Chunk(HRiff file, uint32_t id) {
    uint32_t size = 99;
    const auto* p = static_cast<const uint8_t*>(RiffLockChunk(file, id, &size));
    if (!p) {
        EXPECT_EQ(size, 0u);
        return {};
    }
    Bytes b(p, p + size);
    RiffUnlockChunk(file, id);
    return b;
}

// Replaces the chunk's contents. RiffBeginChunk hands out an empty array even when the chunk
// already has bytes, and they count only after RiffEndChunk.
void Fill(HRiff file, uint32_t id, const Bytes& bytes) {
    TArray<uint8_t>* out = RiffBeginChunk(file, id);
    EXPECT_EQ(out->Count(), 0u);
    for (uint8_t b : bytes) out->Add(b);
    RiffEndChunk(file, id);
}

std::vector<std::u16string> Logged(LogReader* reader) {
    std::vector<std::u16string> lines;
    int32_t level;
    while (const char16_t* line = LogCaptureNext(reader, &level)) {
        // Puts the level in front as one digit, so a level 1 line reads "1 Riff: ..." and one
        // string checks both.
        lines.push_back(std::u16string(1, char16_t(u'0' + level)) + u" " + line);
    }
    return lines;
}

TEST(Riff, GetTypeAcceptsTheMagicAndTypesUpToEight) {
    const std::pair<Bytes, uint8_t> cases[] = {
        {{'f', 'f', 'v', 'c', 9}, 0},
        {{'f', 'f', 'v', 'c', 8}, 8},
        {{'f', 'f', 'v', 'c', 3, 1, 2}, 3},
        {{'f', 'f', 'v', 'c'}, 0},
        {{'c', 'v', 'f', 'f', 3}, 0},
        {{'F', 'F', 'V', 'C', 3}, 0},
    };
    // A valid header needs all five bytes, the magic in this exact order and case, and a type from
    // 1 to 8. Zero is free to mean "not a chunk file".
    for (const auto& [bytes, type] : cases) EXPECT_EQ(RiffGetType(uint32_t(bytes.size()), bytes.data()), type);
    EXPECT_FATAL(RiffGetType(5, nullptr), nullptr);
}

TEST(Riff, OpenDropsEmptyChunksWithALogLineAndStopsAtATruncatedOne) {
    LogReader* reader = LogCaptureOpen(0);
    const Bytes data = File(2, {{7, {}}, {1, {0xAA}}, {2, {1, 2, 3}}, {3, {9, 9}, 3}});
    HRiff file = RiffOpen(0, uint32_t(data.size()), data.data());
    EXPECT_EQ(Logged(reader), std::vector<std::u16string>{u"1 Riff: Discarding zero byte chunk 7"});
    LogCaptureClose(reader);
    EXPECT_EQ(Chunk(file, 7), Bytes{});
    EXPECT_EQ(Chunk(file, 1), Bytes{0xAA});
    EXPECT_EQ(Chunk(file, 2), (Bytes{1, 2, 3}));
    EXPECT_EQ(Chunk(file, 3), Bytes{});  // declared 3 bytes, 2 remain
    // Header 5, chunk 1 with 8 + 1 and chunk 2 with 8 + 3. The empty chunk and the truncated one
    // are not counted.
    EXPECT_EQ(RiffGetSize(file), 5u + 9 + 11);
    EXPECT_EQ(RiffGetFileType(file), 2u);
    EXPECT_EQ(Serialise(file), File(2, {{1, {0xAA}}, {2, {1, 2, 3}}}));
    HandleClose(file);
}

TEST(Riff, ARepeatedIdKeepsItsFirstPlaceWithTheLaterBytes) {
    const Bytes data = File(1, {{5, {1}}, {6, {2}}, {5, {3, 4}}});
    HRiff file = RiffOpen(0, uint32_t(data.size()), data.data());
    EXPECT_EQ(Chunk(file, 5), (Bytes{3, 4}));
    // Chunk 5 counts once with its later bytes, 8 + 2, and chunk 6 adds 8 + 1; the replaced byte
    // is gone.
    EXPECT_EQ(RiffGetSize(file), 5u + 10 + 9);
    EXPECT_EQ(Serialise(file), File(1, {{5, {3, 4}}, {6, {2}}}));
    HandleClose(file);
}

TEST(Riff, CreatedFileSerialisesToTheHandWrittenBytes) {
    HRiff file = RiffCreate(3);
    EXPECT_EQ(RiffGetSize(file), 5u);
    Fill(file, 10, {0xDE, 0xAD, 0xBE, 0xEF});
    Fill(file, 20, {});
    const Bytes want = {'f', 'f', 'v', 'c', 3, 10, 0, 0, 0, 4, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(Serialise(file), want);
    // 5 + 8 + 4: the empty chunk 20 adds neither a header nor data.
    EXPECT_EQ(RiffGetSize(file), 17u);

    // A new size keeps the chunk's place; an empty chunk that gets bytes takes its own.
    Fill(file, 10, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(RiffGetSize(file), 19u);
    Fill(file, 30, {7});
    Fill(file, 20, {8});
    // Chunk 20 was first filled, though empty, before 30 existed, so once it has bytes it is
    // written between 10 and 30.
    EXPECT_EQ(Serialise(file), File(3, {{10, {1, 2, 3, 4, 5, 6}}, {20, {8}}, {30, {7}}}));

    // Appends after what the array already holds.
    TArray<uint8_t> out;
    out.Add(0x55);
    RiffWrite(file, &out);
    EXPECT_EQ(out.Count(), 1u + RiffGetSize(file));
    EXPECT_EQ(out[0], 0x55);
    HandleClose(file);
    EXPECT_FATAL(RiffCreate(0), nullptr);
    EXPECT_FATAL(RiffCreate(9), nullptr);
}

TEST(Riff, AChunkOpenForWritingIsWrittenWithItsLastCommittedBytes) {
    HRiff file = RiffCreate(1);
    Fill(file, 1, {1, 2});
    TArray<uint8_t>* open = RiffBeginChunk(file, 1);
    for (int i = 0; i < 300; ++i) open->Add(uint8_t(i));  // outgrows the committed bytes' array
    RiffBeginChunk(file, 2)->Add(9);
    // Chunk 1 still shows its old two bytes while its replacement is open, and chunk 2 is left out
    // because nothing has been committed for it.
    EXPECT_EQ(Serialise(file), File(1, {{1, {1, 2}}}));
    RiffEndChunk(file, 1);
    RiffEndChunk(file, 2);
    EXPECT_EQ(Chunk(file, 1).size(), 300u);
    EXPECT_EQ(RiffGetSize(file), 5u + 308 + 9);
    HandleClose(file);
}

TEST(Riff, LockingCountsReadersOfChunksWithBytes) {
    const Bytes data = File(1, {{4, {1, 2}}});
    HRiff file = RiffOpen(RiffModeBorrow | RiffModeWrite, uint32_t(data.size()), data.data());
    uint32_t size = 0;
    const void* p = RiffLockChunk(file, 4, &size);
    // The 5-byte file header and the 8-byte chunk header come before the data, hence 13. With
    // RiffModeBorrow the pointer leads into the caller's buffer, which must outlive the file.
    EXPECT_EQ(p, data.data() + 13);  // borrowed: read in place
    EXPECT_EQ(size, 2u);
    EXPECT_FATAL(RiffBeginChunk(file, 4), "chunk is locked by a reader");
    RiffUnlockChunk(file, 4);
    EXPECT_FATAL(RiffUnlockChunk(file, 4), "unlock of an unlocked chunk");
    Fill(file, 8, {});
    EXPECT_EQ(RiffLockChunk(file, 8, &size), nullptr);  // empty: no reader counted
    EXPECT_FATAL(RiffUnlockChunk(file, 8), "unlock of an unlocked chunk");
    EXPECT_FATAL(RiffUnlockChunk(file, 99), "unlock of an absent chunk");
    HandleClose(file);
}

TEST(Riff, MisuseIsFatal) {
    const Bytes data = File(1, {{4, {1}}});
    HRiff readOnly = RiffOpen(0, uint32_t(data.size()), data.data());
    EXPECT_FATAL(RiffBeginChunk(readOnly, 5), "chunk file is read-only");
    EXPECT_FATAL(RiffEndChunk(readOnly, 4), "chunk file is read-only");
    HandleClose(readOnly);

    // In this mode a chunk can be added but never begun a second time, whether it came with the
    // file or was begun since, even if it is still open.
    HRiff newOnly = RiffOpen(RiffModeWriteNewOnly, uint32_t(data.size()), data.data());
    EXPECT_FATAL(RiffBeginChunk(newOnly, 4), "chunk may not be replaced");
    RiffBeginChunk(newOnly, 5);
    EXPECT_FATAL(RiffBeginChunk(newOnly, 5), "chunk may not be replaced");
    uint32_t size;
    EXPECT_FATAL(RiffLockChunk(newOnly, 5, &size), "chunk is open for writing");
    EXPECT_FATAL(RiffEndChunk(newOnly, 6), "chunk is not open for writing");
    RiffEndChunk(newOnly, 5);
    HandleClose(newOnly);

    HRiff writable = RiffCreate(1);
    RiffBeginChunk(writable, 5);
    EXPECT_FATAL(RiffBeginChunk(writable, 5), "chunk is already open for writing");
    // Closing a file while a chunk is still open for writing is allowed.
    HandleClose(writable);

    const Bytes bad = {'f', 'f', 'v', 'c', 9};
    EXPECT_FATAL(RiffOpen(0, 5, bad.data()), "bad chunk file header");
    EXPECT_FATAL(RiffOpen(0, 0, data.data()), nullptr);
}

TEST(StrList, StepsOverPackedStringsUpToTheEnd) {
    const char16_t wide[] = u"ab\0c\0\0d";  // "d" has no terminator inside the 7 characters
    const char16_t* cursor = wide;
    const char16_t* end = wide + 7;
    EXPECT_EQ(std::u16string(StrListNext(&cursor, end)), u"ab");
    EXPECT_EQ(std::u16string(StrListNext(&cursor, end)), u"c");
    EXPECT_EQ(std::u16string(StrListNext(&cursor, end)), u"");
    EXPECT_EQ(StrListNext(&cursor, end), nullptr);
    // The cursor moves 0, 3, 5, 6 as "ab", "c" and the empty string are taken. It stays at the
    // unterminated "d", so an empty string and the end of the list are told apart by the null
    // result.
    EXPECT_EQ(cursor, wide + 6);
    const char narrow[] = {'x', 0, 'y'};
    const char* c = narrow;
    EXPECT_STREQ(StrListNextA(&c, narrow + 3), "x");
    EXPECT_EQ(StrListNextA(&c, narrow + 3), nullptr);
}

// Mutated and cut files: whatever opens reads only inside its exact-size copy, and
// its serialised form opens again to the same bytes.
TEST(RiffFuzz, MutatedFilesOpenInBoundsAndRewriteStably) {
    // The seeds cover a repeated id, the largest and smallest ids, an empty chunk, and a file with
    // no chunks at all.
    const Bytes seeds[] = {
        File(1, {{1, {1, 2, 3}}, {2, Bytes(40, 7)}, {1, {4}}}),
        File(8, {{0xFFFFFFFF, Bytes(300, 1)}, {0, {}}, {3, {5}}}),
        File(4, {}),
    };
    LogReader* quiet = LogCaptureOpen(0);  // keeps the discard lines out of the way
    std::mt19937 rng(1117);
    for (int round = 0; round < 3000; ++round) {
        Bytes data = seeds[round % 3];
        for (int i = 0, n = int(rng() % 6); i < n; ++i) {
            // The data never becomes empty, since the cut below keeps at least one byte, so the
            // remainder is always defined.
            const size_t at = rng() % data.size();
            switch (rng() % 4) {
                case 0: data[at] ^= uint8_t(1u << (rng() % 8)); break;
                case 1: data[at] = uint8_t(rng() % 3 == 0 ? 0xFF : rng()); break;
                case 2: data.resize(at + 1); break;
                default: data.insert(data.begin() + long(at), uint8_t(rng())); break;
            }
        }
        // RiffOpen treats a bad header as fatal, so mutations that broke it are skipped here.
        if (!RiffGetType(uint32_t(data.size()), data.data())) continue;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
        std::copy(data.begin(), data.end(), exact.get());
        // Borrowing makes the file read from the exact-size copy itself, so that copy must stay
        // alive until the handle is closed.
        HRiff file = RiffOpen(RiffModeBorrow, uint32_t(data.size()), exact.get());
        // Dropped, repeated and truncated chunks can only make the file smaller than its input.
        ASSERT_LE(RiffGetSize(file), data.size());
        const Bytes once = Serialise(file);
        ASSERT_EQ(once.size(), RiffGetSize(file));
        HandleClose(file);
        HRiff again = RiffOpen(0, uint32_t(once.size()), once.data());
        ASSERT_EQ(Serialise(again), once);
        HandleClose(again);
        int32_t level;
        // Empties the capture each round so that discard lines do not build up.
        while (LogCaptureNext(quiet, &level)) {
        }
    }
    LogCaptureClose(quiet);
}

}  // namespace
