// Opening damaged archives: the table search, the stream check, reconciling the
// directory, refusing to overwrite files that are no archive, and a fuzz loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/geom/crc.h"
#include "platform/archive/archive_internal.h"
#include "platform/archive/archive_testutil.h"
#include "support/fatal.h"

namespace {

using Contents = std::map<uint32_t, std::map<int, std::string>>;

// The table the header names, as bytes to edit and put back with a fresh CRC.
struct DiskTable {
    uint64_t position;
    std::vector<MftEntry> e;
    explicit DiskTable(const MemDisk& disk) : position(disk.U64(16)), e(disk.U32(24) / 24) {
        std::memcpy(e.data(), &disk.bytes[position], e.size() * 24);
    }
    void Store(MemDisk* disk) {
        e[3].crc = ArchiveMftCrc(e.data(), uint32_t(e.size()));
        std::memcpy(&disk->bytes[position], e.data(), e.size() * 24);
    }
};

std::vector<std::pair<uint32_t, uint32_t>> progressSeen;
void RecordProgress(uint32_t step, uint32_t total) { progressSeen.push_back({step, total}); }

class ArchiveRepair : public testing::Test {
protected:
    MemDisk disk;
    const Contents sample = {
        {1, {{0, "first file"}}},
        {2, {{0, std::string(2000, 'b')}, {1, "second, stream 1"}}},
        {3, {{0, std::string(70000, 'c')}}},
    };
    void SetUp() override {
        ASSERT_NE(disk.Open(true), nullptr);
        for (const auto& [id, streams] : sample) {
            for (const auto& [stream, data] : streams) {
                ArchiveWriteStream(disk.archive, id, uint8_t(stream), data.data(), uint32_t(data.size()), 0);
            }
        }
        disk.Close();
        progressSeen.clear();
    }
    void TearDown() override {
        if (disk.archive) disk.Close();
    }
    uint64_t StreamPosition(uint32_t id, uint8_t stream) {
        EXPECT_NE(disk.Open(false, false), nullptr);
        const uint64_t at = disk.archive->mft.entries[ArchiveFindStream(disk.archive, id, stream)].position;
        disk.Close();
        return at;
    }
};

TEST_F(ArchiveRepair, LostTablePointerIsFoundByTheScan) {
    disk.PutU64(16, 0x123456789ull);
    LogLines log;
    ASSERT_NE(disk.Open(false, true, &RecordProgress), nullptr);
    const auto lines = log.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Repairing corrupt archive"), lines.end());
    EXPECT_EQ(disk.Contents(), sample);
    // One chunk to search, at least ten check steps, then (total, total).
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_EQ(progressSeen.front(), std::make_pair(0u, 11u));
    EXPECT_EQ(progressSeen.back(), std::make_pair(11u, 11u));
    for (size_t i = 1; i < progressSeen.size(); ++i) EXPECT_EQ(progressSeen[i].first, progressSeen[i - 1].first + 1);
    disk.Close();
    // The repair was flushed: the next open is clean.
    LogLines again;
    ASSERT_NE(disk.Open(false), nullptr);
    EXPECT_TRUE(again.Take().empty());
    EXPECT_EQ(disk.Contents(), sample);
}

TEST_F(ArchiveRepair, StreamWithBadCrcIsDroppedWithItsWholeFile) {
    disk.bytes[StreamPosition(2, 1) + 3] ^= 0x40;
    disk.PutU32(28, kArchiveFlagRepair);  // as a reader that found the damage leaves it
    LogLines log;
    ASSERT_NE(disk.Open(false), nullptr);
    const auto lines = log.Take();
    EXPECT_EQ(lines[0], "Repairing corrupt archive");
    Contents kept = sample;
    kept.erase(2);
    EXPECT_EQ(disk.Contents(), kept);
    disk.Close();
    ASSERT_NE(disk.Open(false), nullptr);
    EXPECT_EQ(disk.Contents(), kept);
}

TEST_F(ArchiveRepair, NewestOlderTableWinsWhenTheCurrentOneIsGone) {
    ASSERT_NE(disk.Open(false), nullptr);
    ArchiveWriteStream(disk.archive, 4, 0, "four", 4, 0);
    disk.Close();
    // Destroy the current table: the copy of the flush before it remains.
    const uint64_t current = disk.U64(16);
    disk.bytes[current] ^= 0xFF;
    ASSERT_NE(disk.Open(false), nullptr);
    Contents older = disk.Contents();
    EXPECT_EQ(older.count(1), 1u);
    EXPECT_EQ(older.count(4), 0u);  // made after the older table
}

TEST_F(ArchiveRepair, GenerationsCompareAcrossTheWrap) {
    ASSERT_NE(disk.Open(false), nullptr);
    reinterpret_cast<MftHead*>(disk.archive->mft.entries.Data())->generation = 0xFFFFFFFE;
    ArchiveWriteStream(disk.archive, 5, 0, "wrap", 4, 0);  // table 0xFFFFFFFF
    disk.Pump();
    ArchiveWriteStream(disk.archive, 6, 0, "after", 5, 0);  // table 1; the one before stays in the file
    disk.Pump();
    EXPECT_EQ(reinterpret_cast<MftHead*>(disk.archive->mft.entries.Data())->generation, 1u);
    disk.Close();
    // Leave exactly two candidates in the file: generations 0xFFFFFFFF and 1.
    int candidates = 0;
    for (uint64_t at = 0; at + 24 <= disk.bytes.size(); at += 512) {
        if (disk.U32(at) != kMftMagic) continue;
        const uint32_t generation = disk.U32(at + 4);
        if (generation == 0xFFFFFFFF || generation == 1) {
            ++candidates;
        } else {
            disk.PutU32(at, 0);
        }
    }
    ASSERT_EQ(candidates, 2);
    disk.PutU32(24, 0);  // no table named
    ASSERT_NE(disk.Open(false), nullptr);
    EXPECT_EQ(disk.Contents().count(6), 1u);
}

TEST_F(ArchiveRepair, ReadOnlyRepairStaysInMemory) {
    disk.bytes[StreamPosition(3, 0) + 60000] ^= 1;
    disk.PutU32(28, kArchiveFlagRepair);
    const std::vector<uint8_t> before = disk.bytes;
    ASSERT_NE(disk.Open(false, false), nullptr);
    EXPECT_EQ(disk.Contents().count(3), 0u);
    disk.Close(false);
    EXPECT_EQ(disk.bytes, before);
}

TEST_F(ArchiveRepair, TableNamingAnotherPlaceFailsDespiteItsCrc) {
    DiskTable table(disk);
    table.e[3].position += 512;  // entry 3 is outside the table CRC
    table.Store(&disk);
    uint32_t generation;
    ArchiveSpace space;
    ArchiveMft mft;
    mft.space = &space;
    MemDisk* d = &disk;
    EXPECT_FALSE(ArchiveLoadMft(&mft, d->Io(false), table.position, uint32_t(table.e.size() * 24), disk.bytes.size(),
                                &generation));
    table.e[3].position -= 512;
    table.Store(&disk);
    EXPECT_TRUE(ArchiveLoadMft(&mft, d->Io(false), table.position, uint32_t(table.e.size() * 24), disk.bytes.size(),
                               &generation));
}

TEST_F(ArchiveRepair, DirectoryAndTableAreReconciled) {
    DiskTable table(disk);
    const uint64_t dirAt = table.e[2].position;
    std::vector<ArchiveDirSlot> slots(table.e[2].size / 8);
    std::memcpy(slots.data(), &disk.bytes[dirAt], table.e[2].size);
    uint32_t headOf1 = 0;
    for (ArchiveDirSlot& s : slots) {
        if (s.id == 1) {
            headOf1 = s.index;
            s.index = 3;  // names the table entry: not a chain head
        }
    }
    slots.push_back({77, 0});           // names nothing: kept as it is
    slots.push_back({78, 0x80000005});  // top bit: names nothing either
    slots.push_back({79, 100000});      // beyond the table
    std::memcpy(&disk.bytes[dirAt], slots.data(), slots.size() * 8);  // room: the block has it
    table.e[2].size = uint32_t(slots.size() * 8);
    table.e[2].crc = CrcCalc(0, slots.data(), table.e[2].size);
    table.Store(&disk);
    LogLines log;
    ASSERT_NE(disk.Open(false), nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Entry 3 exists in directory but not mft",
                                                    "Entry " + std::to_string(headOf1) + " exists in mft but not directory",
                                                    "Entry 100000 exists in directory but not mft"}));
    Contents kept = sample;
    kept.erase(1);
    EXPECT_EQ(disk.Contents(), kept);
    const TArray<ArchiveDirSlot>& now = disk.archive->dir.slots;
    int inert = 0;
    for (const ArchiveDirSlot& s : now) inert += (s.id == 77 && s.index == 0) + (s.id == 78 && s.index == 0x80000005);
    EXPECT_EQ(inert, 2);
    EXPECT_EQ(ArchiveFindStream(disk.archive, 77, 0), 0u);
}

struct NotArchiveCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

class ArchiveRefusal : public testing::TestWithParam<NotArchiveCase> {};

TEST_P(ArchiveRefusal, OpenFailsAndTheCreateFlagNeverOverwrites) {
    MemDisk disk;
    disk.bytes = GetParam().bytes;
    EXPECT_EQ(disk.Open(false), nullptr);
    EXPECT_EQ(disk.Open(true), nullptr);
    EXPECT_EQ(disk.bytes, GetParam().bytes);
}

std::vector<uint8_t> HeaderOnly(uint32_t tableSize, uint32_t extra) {
    ArchiveHeader h{kArchiveMagic, 32, 512, 0, 512, tableSize, 1};
    ArchiveHeaderSeal(&h);
    std::vector<uint8_t> b(32 + extra, 0x5A);
    std::memcpy(b.data(), &h, 32);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveRefusal,
    testing::Values(NotArchiveCase{"ThirtyOneBytes", std::vector<uint8_t>(31, 0)},
                    NotArchiveCase{"Text", std::vector<uint8_t>(5000, 'T')},
                    NotArchiveCase{"TableLost", HeaderOnly(384, 2000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveCreation, EmptyFileOrInterruptedCreationBecomesAnArchive) {
    for (const std::vector<uint8_t>& start : {std::vector<uint8_t>{}, HeaderOnly(0, 0)}) {
        MemDisk disk;
        disk.bytes = start;
        ASSERT_NE(disk.Open(true), nullptr);
        disk.Close();
        ASSERT_NE(disk.Open(false), nullptr);
        EXPECT_TRUE(disk.Contents().empty());
        disk.Close();
    }
    MemDisk none;
    EXPECT_EQ(none.Open(false), nullptr);  // an empty file without the create flag
}

// A header naming no table, and in every 512 bytes a table head whose cheap fields
// all pass and whose table runs to the end of the file with a wrong CRC: the search
// read each such table whole and grew with the square of the file. Now it reads a
// bounded multiple of the file, and a block size of 1 (every byte a candidate) the same.
TEST(ArchiveHostileSearch, A64MiBFileOfTableHeadsIsRefusedAfterABoundedRead) {
    constexpr uint32_t kFile = 64u << 20;
    for (const uint32_t blockSize : {512u, 1u}) {
        MemDisk disk;
        disk.bytes.assign(kFile, 0x5A);
        ArchiveHeader h{kArchiveMagic, 32, blockSize, 0, 0, 0, 0};
        ArchiveHeaderSeal(&h);
        std::memcpy(disk.bytes.data(), &h, 32);
        for (uint64_t at = 512; at + kMftHeadSize <= kFile; at += 512) {
            MftEntry e[kMftReservedEntries] = {};
            const uint32_t count = uint32_t((kFile - at) / kMftEntrySize);
            const MftHead head{kMftMagic, uint32_t(at), 0, count, 0};
            std::memcpy(&e[0], &head, sizeof head);
            e[kMftEntryHeader] = {0, kArchiveHeaderSize, 0, kMftFlagsHead, 0, 0, 0};
            e[kMftEntryDir] = {0, 0, 0, kMftFlagsHead, 0, 0, 0};
            e[kMftEntryTable] = {at, count * kMftEntrySize, 0, kMftFlagsHead, 0, 0, 0x1234};
            std::memcpy(&disk.bytes[at], e, sizeof e);
        }
        LogLines log(2);
        EXPECT_EQ(disk.Open(false, false), nullptr) << blockSize;
        EXPECT_LE(disk.bytesRead, 4ull * kFile) << blockSize;
        EXPECT_EQ(log.Count("table search stopped"), 1) << blockSize;
    }
}

// Seeded mutations of a small archive: every open either fails or gives an archive
// whose streams can all be read, and nothing reaches a fatal check.
TEST_F(ArchiveRepair, FuzzOpen) {
    const std::vector<uint8_t> clean = disk.bytes;
    std::mt19937 rng(2024);
    ScopedFatalCatcher catcher;
    for (int round = 0; round < 250; ++round) {
        disk.bytes = clean;
        const int edits = 1 + int(rng() % 6);
        for (int i = 0; i < edits; ++i) {
            const size_t at = rng() % disk.bytes.size();
            switch (rng() % 4) {
            case 0: disk.bytes[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 1: disk.bytes[at] = uint8_t(rng()); break;
            case 2: if (at + 4 <= disk.bytes.size()) disk.PutU32(at, rng() % 2 ? rng() : rng() % 64); break;
            case 3: disk.bytes.resize(std::max<size_t>(at, 1)); break;
            }
        }
        // Header tail and table fields are the likeliest victims.
        if (round % 3 == 0) disk.PutU32(16 + 4 * (rng() % 4), rng());
        // Half the rounds damage only the table and directory and seal them again,
        // so the damage gets past the CRCs to the structural checks.
        if (round % 2 == 0) {
            disk.bytes = clean;
            DiskTable table(disk);
            auto* raw = reinterpret_cast<uint8_t*>(table.e.data());
            static const size_t fields[] = {0, 8, 12, 14, 15, 16};  // position, size, trailer, flags, stream, next
            for (int i = 0; i < edits; ++i) {
                const size_t at = rng() % 2 ? 24 * (1 + rng() % (table.e.size() - 1)) + fields[rng() % 6]
                                            : 24 + rng() % (table.e.size() * 24 - 24);
                raw[at] = rng() % 3 ? uint8_t(raw[at] ^ (1u << (rng() % 8))) : uint8_t(rng() % 20);
            }
            const MftEntry dir = table.e[2];
            if (dir.size && dir.position + dir.size <= disk.bytes.size()) {
                if (rng() % 2) disk.bytes[dir.position + rng() % dir.size] ^= uint8_t(1u << (rng() % 8));
                table.e[2].crc = CrcCalc(0, &disk.bytes[dir.position], dir.size);
            }
            table.Store(&disk);
            if (rng() % 2) {  // a damaged stream and the request to verify
                disk.bytes[1024 + rng() % (disk.bytes.size() - 1024)] ^= 0x10;
                disk.PutU32(28, kArchiveFlagRepair);
            }
        }
        try {
            const bool writable = round % 2;
            if (disk.Open(false, writable)) {
                disk.Contents();
                disk.Close();
            }
        } catch (const EdAssertFailure& failure) {
            FAIL() << "round " << round << ": " << failure.what() << " at " << failure.file << ":" << failure.line;
        }
    }
}

}  // namespace

namespace {

// Tables that pass their CRC but break the chain rules: each is refused with its
// reason, and the open goes on to the repair instead of trusting it.
struct SealedCase {
    const char* name;
    void (*edit)(std::vector<MftEntry>& e, uint32_t head2, uint32_t follower2);
    const char* reason;
};

class ArchiveSealedDamage : public ArchiveRepair, public testing::WithParamInterface<SealedCase> {};

TEST_P(ArchiveSealedDamage, IsRefusedWithItsReason) {
    ASSERT_NE(disk.Open(false, false), nullptr);
    const uint32_t head2 = ArchiveFindStream(disk.archive, 2, 0);
    const uint32_t follower2 = ArchiveFindStream(disk.archive, 2, 1);
    ASSERT_EQ(disk.archive->mft.entries[head2].next, follower2);
    disk.Close();
    DiskTable table(disk);
    GetParam().edit(table.e, head2, follower2);
    table.Store(&disk);
    disk.PutU32(28, kArchiveFlagRepair);
    LogLines log;
    ScopedFatalCatcher catcher;
    try {
        if (disk.Open(false)) disk.Close();
    } catch (const EdAssertFailure& failure) {
        FAIL() << failure.what();
    }
    const auto lines = log.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("ArchiveLoadMft: ") + GetParam().reason), lines.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveSealedDamage,
    testing::Values(
        SealedCase{"Loop", [](auto& e, uint32_t h, uint32_t f) { e[f].next = f; }, "chains cross or loop"},
        SealedCase{"IntoReserved", [](auto& e, uint32_t h, uint32_t f) { e[f].next = 5; }, "chain leaves the table"},
        SealedCase{"BeyondTable", [](auto& e, uint32_t h, uint32_t f) { e[f].next = uint32_t(e.size()); },
                   "chain leaves the table"},
        SealedCase{"SharedFollower", [](auto& e, uint32_t h, uint32_t f) { e[16].next = f; },
                   "chains cross or loop"},
        SealedCase{"TrailerTooLong", [](auto& e, uint32_t h, uint32_t) { e[h].trailerLength = uint16_t(e[h].size + 1); },
                   "entry outside the file or unaligned"},
        SealedCase{"Unaligned", [](auto& e, uint32_t h, uint32_t) { e[h].position += 8; },
                   "entry outside the file or unaligned"},
        SealedCase{"Overlap", [](auto& e, uint32_t h, uint32_t f) { e[f].position = e[h].position; },
                   "owned ranges overlap"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Tables the format accepts though no writer of ours makes them: each opens as the
// newest table, with its files, and no repair; what a lookup cannot reach is free.
struct AcceptedCase {
    const char* name;
    void (*edit)(std::vector<MftEntry>& e, uint32_t head2, uint32_t follower2, uint32_t empty4);
    bool keepsStream21;  // file 2's stream 1 is still found
};

class ArchiveAcceptedTable : public ArchiveRepair, public testing::WithParamInterface<AcceptedCase> {};

TEST_P(ArchiveAcceptedTable, OpensWithItsFiles) {
    ASSERT_NE(disk.Open(false), nullptr);
    ArchiveWriteStream(disk.archive, 4, 0, "", 0, 0);
    disk.Close();
    ASSERT_NE(disk.Open(false, false), nullptr);
    const uint32_t head2 = ArchiveFindStream(disk.archive, 2, 0);
    const uint32_t follower2 = ArchiveFindStream(disk.archive, 2, 1);
    const uint32_t empty4 = ArchiveFindStream(disk.archive, 4, 0);
    ASSERT_EQ(disk.archive->mft.entries[head2].next, follower2);
    disk.Close();
    DiskTable table(disk);
    GetParam().edit(table.e, head2, follower2, empty4);
    table.Store(&disk);

    Contents expected = sample;
    expected[4][0] = "";
    if (!GetParam().keepsStream21) expected[2].erase(1);
    LogLines log;
    ScopedFatalCatcher catcher;
    try {
        ASSERT_NE(disk.Open(false), nullptr);
        EXPECT_EQ(disk.Contents(), expected);
        // Writable: a new stream and a flush keep every file.
        ArchiveWriteStream(disk.archive, 5, 0, "five", 4, 0);
        disk.Close();
        expected[5][0] = "five";
        ASSERT_NE(disk.Open(false, false), nullptr);
        EXPECT_EQ(disk.Contents(), expected);
        disk.Close();
    } catch (const EdAssertFailure& failure) {
        FAIL() << failure.what() << " at " << failure.file << ":" << failure.line;
    }
    for (const std::string& line : log.Take()) {
        EXPECT_EQ(line.find("ArchiveLoadMft"), std::string::npos) << line;
        EXPECT_EQ(line.find("Repairing"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveAcceptedTable,
    testing::Values(
        AcceptedCase{"FollowerFlags5", [](auto& e, uint32_t, uint32_t f, uint32_t) { e[f].flags = 5; }, true},
        AcceptedCase{"HeadFlags0x83", [](auto& e, uint32_t h, uint32_t, uint32_t) { e[h].flags = 0x83; }, true},
        AcceptedCase{"FollowerInNoChain", [](auto& e, uint32_t h, uint32_t, uint32_t) { e[h].next = 0; }, false},
        AcceptedCase{"StreamTwiceInOneChain",
                     [](auto& e, uint32_t h, uint32_t f, uint32_t) { e[f].stream = e[h].stream; }, false},
        AcceptedCase{"ChainReachesAHead", [](auto& e, uint32_t, uint32_t f, uint32_t) { e[f].flags = 3; }, false},
        AcceptedCase{"EmptyEntryWithATrailer",
                     [](auto& e, uint32_t, uint32_t, uint32_t z) { e[z].trailerLength = 12; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
