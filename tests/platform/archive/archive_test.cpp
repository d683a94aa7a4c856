// Archive operations and the flush protocol, over the in-memory disk.
#include <gtest/gtest.h>

#include <string>

#include "platform/archive/archive_internal.h"
#include "platform/archive/archive_testutil.h"
#include "support/fatal.h"

namespace {

using Contents = std::map<uint32_t, std::map<int, std::string>>;

// Gives each test a newly created writable archive on its own disk. Requests queue until the disk
// is pumped, so a test can stop between any two of them; TearDown closes only an archive that is
// still open.
class ArchiveOps : public testing::Test {
protected:
    MemDisk disk;
    void SetUp() override { ASSERT_NE(disk.Open(true), nullptr); }
    void TearDown() override {
        if (disk.archive) disk.Close();
    }
    DataArchive* A() { return disk.archive; }
    uint32_t Write(uint32_t id, uint8_t stream, const std::string& data, uint16_t trailer = 0) {
        return ArchiveWriteStream(A(), id, stream, data.data(), uint32_t(data.size()), trailer);
    }
    void Reopen(bool writable = true) {
        // Close pumps the queue first, so requests already issued reach the disk; changes that no
        // flush has picked up are dropped.
        disk.Close();
        ASSERT_NE(disk.Open(false, writable), nullptr);
    }
};

TEST_F(ArchiveOps, StreamsIdsAndLinksSurviveReopening) {
    Write(7, 2, "seven-two");
    Write(7, 0, "seven-zero");
    Write(7, 5, std::string(3000, 'x'));
    Write(9, 0, "");
    Write(0x80000009, 1, "temporary");
    // 11 becomes a second name for 7's file, which is why the expected contents repeat all three
    // streams under it.
    EXPECT_TRUE(ArchiveLinkId(A(), 11, 7));
    EXPECT_FALSE(ArchiveLinkId(A(), 12, 99));  // the existing id must exist
    disk.Pump();
    const Contents expected = {
        {7, {{0, "seven-zero"}, {2, "seven-two"}, {5, std::string(3000, 'x')}}},
        {9, {{0, ""}}},
        {11, {{0, "seven-zero"}, {2, "seven-two"}, {5, std::string(3000, 'x')}}},
        {0x80000009, {{1, "temporary"}}},
    };
    EXPECT_EQ(disk.Contents(), expected);
    // The first comparison reads the tables in memory; this one proves the same state can be
    // rebuilt from the disk.
    Reopen();
    EXPECT_EQ(disk.Contents(), expected);

    // The head keeps the first stream written; followers come newest first.
    const uint32_t head = ArchiveFindStream(A(), 7, 2);
    const TArray<MftEntry>& e = A()->mft.entries;
    // Streams were written in the order 2, 0, 5, so the chain runs 2, 5, 0.
    EXPECT_EQ(e[head].flags, kMftFlagsHead);
    EXPECT_EQ(e[e[head].next].stream, 5);
    EXPECT_EQ(e[e[e[head].next].next].stream, 0);

    uint32_t lo, hi;
    ASSERT_TRUE(ArchiveIdRange(A(), 11, &lo, &hi));
    EXPECT_EQ(lo, 7u);
    EXPECT_EQ(hi, 11u);
    EXPECT_FALSE(ArchiveIdRange(A(), 8, &lo, &hi));
    // The failed lookup must clear both outputs, which still held 7 and 11 from the call before.
    EXPECT_EQ(lo + hi, 0u);

    // Two names, one file: removing one keeps the data, removing both frees it.
    EXPECT_TRUE(ArchiveDeleteId(A(), 7));
    EXPECT_FALSE(ArchiveDeleteId(A(), 7));
    std::string data;
    ASSERT_TRUE(disk.Read(11, 2, &data));
    EXPECT_EQ(data, "seven-two");
    EXPECT_TRUE(ArchiveDeleteId(A(), 11));
    EXPECT_FALSE(disk.Read(11, 2, &data));
    Reopen();
    EXPECT_EQ(disk.Contents(), (Contents{{9, {{0, ""}}}, {0x80000009, {{1, "temporary"}}}}));
}

TEST_F(ArchiveOps, LinkingReplacesTheNewIdsFile) {
    Write(1, 0, "one");
    Write(2, 0, "two");
    disk.Pump();
    EXPECT_TRUE(ArchiveLinkId(A(), 2, 1));  // 2's old file had no other name: freed
    disk.Pump();
    Reopen();
    EXPECT_EQ(disk.Contents(), (Contents{{1, {{0, "one"}}}, {2, {{0, "one"}}}}));
    // Linking an id to itself changes nothing and writes nothing.
    disk.trace.clear();
    EXPECT_TRUE(ArchiveLinkId(A(), 1, 1));
    EXPECT_FALSE(ArchiveIsDirty(A()));
    EXPECT_TRUE(disk.trace.empty());
}

TEST_F(ArchiveOps, ListsEveryStreamOnceWithItsIdRange) {
    Write(20, 0, "a");
    Write(20, 1, "bb");
    Write(30, 0, "ccc", 1);
    // The links widen the file's range from 20..20 to 15..25. Its two streams are still listed
    // once each, so with id 30 there are three records, not seven.
    ArchiveLinkId(A(), 25, 20);
    ArchiveLinkId(A(), 15, 20);
    disk.Pump();
    TArray<ArchiveStreamRecord> records;
    ArchiveListStreams(A(), &records);
    ASSERT_EQ(records.Count(), 3u);
    std::map<std::pair<uint32_t, int>, ArchiveStreamRecord> byKey;
    // Keyed by the smallest id, so the streams written under 20 are found under 15.
    for (const auto& r : records) byKey[{r.smallestId, r.stream}] = r;
    const ArchiveStreamRecord& a = byKey.at({15, 0});
    EXPECT_EQ(a.largestId, 25u);
    EXPECT_EQ(a.length, 1u);
    EXPECT_EQ(a.position % 512, 0u);
    EXPECT_EQ(byKey.at({15, 1}).length, 2u);
    // "ccc" is 3 bytes and the trailer 1, giving 4.
    EXPECT_EQ(byKey.at({30, 0}).length, 4u);  // stored size plus trailer length
    EXPECT_EQ(byKey.at({30, 0}).largestId, 30u);
}

TEST_F(ArchiveOps, RewritesGoToFreshSpaceNotReusedBeforeTheNextFlush) {
    // Keeps both writes of id 5 within one unflushed period, so the first copy is released but not
    // yet free.
    ArchiveSetAutoFlush(A(), false);
    Write(5, 0, std::string(512, 'a'));
    const uint64_t first = A()->mft.entries[ArchiveFindStream(A(), 5, 0)].position;
    Write(5, 0, std::string(512, 'b'));
    const uint64_t second = A()->mft.entries[ArchiveFindStream(A(), 5, 0)].position;
    EXPECT_NE(first, second);
    ArchiveSetAutoFlush(A(), true);  // flush: the first copy is still held
    Write(6, 0, std::string(512, 'c'));
    // The flush just started has not completed, as nothing has been pumped, so the table on disk
    // may still point at the first copy.
    EXPECT_NE(A()->mft.entries[ArchiveFindStream(A(), 6, 0)].position, first);
    // Once the flush that followed the release has completed, the space is free
    // again (or already holds the metadata of the flush after it).
    disk.Pump();
    TArray<ArchiveExtent> free;
    ArchiveSpaceList(&A()->space, &free);
    bool reusable = false;
    // Extents are half-open: the position at e.position + e.size belongs to the next one.
    for (const ArchiveExtent& e : free) reusable |= e.position <= first && first < e.position + e.size;
    for (uint32_t i : {kMftEntryDir, kMftEntryTable}) reusable |= A()->mft.entries[i].position == first;
    EXPECT_TRUE(reusable);
}

TEST_F(ArchiveOps, DirtyBitFollowsTheFlush) {
    EXPECT_EQ(disk.DiskFlags(), 0u);
    disk.trace.clear();
    Write(1, 0, "x");  // header tail with the dirty bit, the data, then the flush
    ASSERT_GE(disk.trace.size(), 4u);
    // The 16 bytes at offset 16 cover the flags word at offset 28, which DiskFlags reads.
    EXPECT_EQ(disk.trace[0], "w 16 16");
    EXPECT_EQ(ArchiveFlushState(A()), 1u);
    // Runs just the oldest write, showing that the dirty bit reaches the disk before the data
    // does.
    disk.StepThrough('w');
    EXPECT_EQ(disk.DiskFlags(), kArchiveFlagDirty);

    // A change while the table is being written: the bit stays, the next flush
    // starts when the marker completes.
    disk.StepThrough('f');
    EXPECT_EQ(ArchiveFlushState(A()), 2u);
    // The flush in progress no longer covers this change, so the archive turns dirty again and
    // needs another one.
    Write(2, 0, "y");
    EXPECT_TRUE(ArchiveIsDirty(A()));
    disk.StepThrough('m');
    EXPECT_EQ(ArchiveFlushState(A()), 1u);
    // The new flush has taken over the change, so memory is clean, yet the disk keeps the bit
    // until that flush ends.
    EXPECT_FALSE(ArchiveIsDirty(A()));
    EXPECT_EQ(disk.DiskFlags(), kArchiveFlagDirty);
    disk.Pump();
    EXPECT_EQ(ArchiveFlushState(A()), 0u);
    EXPECT_EQ(disk.DiskFlags(), 0u);
}

TEST_F(ArchiveOps, AutoFlushOffWritesOnlyDataAndTheDirtyBit) {
    ArchiveSetAutoFlush(A(), false);
    disk.trace.clear();
    // These 8 bytes lie inside the header tail that the dirty write rewrites, so the later
    // comparison shows they were written back unchanged.
    const uint64_t tableBefore = disk.U64(16);
    Write(1, 0, std::string(600, 'q'));
    Write(2, 0, "r");
    EXPECT_TRUE(ArchiveDeleteId(A(), 1));
    disk.Pump();
    // One header tail and two data writes; the second Write and the delete find the archive
    // already dirty, and the delete issues no request.
    ASSERT_EQ(disk.trace.size(), 3u);
    EXPECT_EQ(disk.trace[0], "w 16 16");
    EXPECT_EQ(disk.DiskFlags(), kArchiveFlagDirty);
    EXPECT_EQ(disk.U64(16), tableBefore);
    disk.trace.clear();
    ArchiveSetAutoFlush(A(), true);
    disk.Pump();
    int flushes = 0;
    // Each flush ends in one marker request, so counting "m" counts flushes: one covers all three
    // pending changes.
    for (const auto& t : disk.trace) flushes += t == "m";
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(disk.DiskFlags(), 0u);
    Reopen();
    EXPECT_EQ(disk.Contents(), (Contents{{2, {{0, "r"}}}}));
}

TEST_F(ArchiveOps, ClosingWithoutFlushKeepsTheLastFlushedTable) {
    Write(1, 0, "kept");
    disk.Pump();
    ArchiveSetAutoFlush(A(), false);
    // The rewrite lands in fresh space, so the flushed table still finds "kept" intact after
    // reopening.
    Write(1, 0, "lost");
    Write(2, 0, "lost too");
    Reopen();
    EXPECT_EQ(disk.Contents(), (Contents{{1, {{0, "kept"}}}}));
}

TEST_F(ArchiveOps, FreeingTheLastEntriesShrinksTheTable) {
    Write(1, 0, "a");
    Write(2, 0, "b");
    Write(3, 0, "c");
    const uint32_t count = A()->mft.entries.Count();
    ArchiveDeleteId(A(), 2);  // a hole before the last entry
    EXPECT_EQ(A()->mft.entries.Count(), count);
    // The hole left by id 2 is now the last entry, but it is not trimmed along with id 3's.
    ArchiveDeleteId(A(), 3);  // only the last entry goes
    EXPECT_EQ(A()->mft.entries.Count(), count - 1);
    // Ids 1, 2 and 3 held indexes count - 3 to count - 1, so the hole sits at count - 2.
    EXPECT_EQ(Write(4, 0, "d"), count - 2);  // the hole is reused
    disk.Pump();
    Reopen();
    EXPECT_EQ(disk.Contents(), (Contents{{1, {{0, "a"}}}, {4, {{0, "d"}}}}));
}

TEST_F(ArchiveOps, RepairRequestMakesTheNextOpenVerify) {
    Write(1, 0, "a");
    disk.Pump();
    ArchiveRequestRepair(A());
    disk.Pump();
    // Only the repair bit is set, so it alone makes the next open verify.
    EXPECT_EQ(disk.DiskFlags(), kArchiveFlagRepair);
    LogLines log;
    Reopen();
    const auto lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Repairing corrupt archive");
    EXPECT_EQ(disk.DiskFlags(), 0u);  // the repair's flush carries neither bit
    EXPECT_EQ(disk.Contents(), (Contents{{1, {{0, "a"}}}}));
}

TEST_F(ArchiveOps, MisuseIsFatal) {
    EXPECT_FATAL(Write(0, 0, "x"), "File id 0");
    EXPECT_FATAL(Write(1, 0, "x", 2), "Trailer longer than the data");
    // Must come before the first successful write, while the archive is still clean.
    EXPECT_FATAL(ArchiveFlush(A()), "Flushing a clean archive");
    // Without this the write would start a flush and clear the dirty state that the next check
    // depends on.
    ArchiveSetAutoFlush(A(), false);
    Write(1, 0, "x");
    EXPECT_FATAL(ArchiveMarkDirty(A()), "Archive already dirty");
    ArchiveSetAutoFlush(A(), true);
    EXPECT_FATAL(ArchiveReadStream(A(), 3, nullptr), "Bad entry index");
    disk.Pump();
    // A read-only open also leaves the disk's write, flush and marker hooks unset.
    Reopen(false);
    EXPECT_FATAL(Write(2, 0, "y"), "Archive open read-only");
    EXPECT_FATAL(ArchiveDeleteId(A(), 1), "Archive open read-only");
}

}  // namespace
