// The archive over the real executive, and its crash safety with a fake executive
// that loses every write after the Nth.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "base/geom/crc.h"
#include "platform/exec/exe_test_util.h"
#include "platform/archive/archivedirect.h"

namespace {

using Contents = std::map<uint32_t, std::map<int, std::string>>;

// A path that cannot be opened reads as an empty string, so a caller that needs content must check
// the size itself.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream truncates the file and closes at the end of the statement, so the bytes are
// in place before the archive is opened again.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads each stream under the lowest and the highest id of its file, so a link shows up as a
// second id with equal content. Ids strictly between are not listed: a file named 1, 2 and 3 would
// appear as 1 and 3 only. The expectations here use at most two ids per file.
Contents Dump(ArchiveDirect* direct) {
    Contents out;
    TArray<ArchiveStreamRecord> records;
    ArchiveDirectList(direct, &records);
    for (const ArchiveStreamRecord& r : records) {
        for (uint32_t id : {r.smallestId, r.largestId}) {
            TArray<uint8_t> data;
            EXPECT_TRUE(ArchiveDirectRead(direct, id, r.stream, &data));
            out[id][r.stream] = std::string(data.begin(), data.end());
        }
    }
    return out;
}

class ArchiveDirectTest : public testing::Test {
protected:
    // Declared first because path and native are initialised from it; both name the same file, one
    // for the archive calls and one for the standard streams.
    TempFolder folder;
    std::u16string path = folder.Wide("data.vla");
    std::string native = folder.Native("data.vla");
    ArchiveDirect* Open(bool write) {
        // Starting from 99 proves that opening sets the error on both outcomes: 0 with an archive,
        // 6 without. A refused open passes this check, so tests that need an archive assert on the
        // pointer themselves.
        uint32_t error = 99;
        ArchiveDirect* direct = ArchiveDirectOpen(path.c_str(), write, &error, nullptr);
        EXPECT_EQ(error, direct ? 0u : 6u);
        return direct;
    }
};

TEST_F(ArchiveDirectTest, RoundTripThroughTheExecutive) {
    ArchiveDirect* direct = Open(true);
    ASSERT_NE(direct, nullptr);
    const std::string big(300000, 'q');
    ArchiveDirectWrite(direct, 1, 0, "hello", 5);
    ArchiveDirectWrite(direct, 1, 3, big.data(), uint32_t(big.size()));
    EXPECT_TRUE(ArchiveDirectLink(direct, 2, 1));
    ArchiveDirectWrite(direct, 5, 0, "gone", 4);
    EXPECT_TRUE(ArchiveDirectDelete(direct, 5));
    const Contents expected = {{1, {{0, "hello"}, {3, big}}}, {2, {{0, "hello"}, {3, big}}}};
    EXPECT_EQ(Dump(direct), expected);
    ArchiveDirectClose(direct);

    const std::string file = ReadFile(native);
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(file.substr(0, 4), std::string("3CV\x1A"));
    // Byte 28 is the low byte of the flags, the header's last word, after 4+4+4+4+8+4 bytes of
    // other fields.
    EXPECT_EQ(file[28], 0);  // clean

    direct = Open(false);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(Dump(direct), expected);
    ArchiveDirectClose(direct);
    EXPECT_EQ(ReadFile(native), file);  // read-only: untouched
}

// The same operations leave the same bytes on disk: every write, rewrite, link and
// deletion, flushed at fixed points, pinned by the whole file's size and CRC-32.
TEST_F(ArchiveDirectTest, TheSameOperationsLeaveTheSameBytes) {
    ArchiveDirect* direct = Open(true);
    ASSERT_NE(direct, nullptr);
    ArchiveDirectSetAutoFlush(direct, false);
    // The generator's output for a seed is fixed by the C++ standard. The draws use plain
    // remainders, not library distributions, whose results may differ between implementations, and
    // no call draws twice, since argument order is unspecified.
    std::mt19937 rng(3);
    std::string data;
    for (int op = 0; op < 400; ++op) {
        const uint32_t id = 1 + rng() % 90;
        // Ids are drawn blindly, so a delete or a link may name an id that does not exist at that
        // moment. The results are ignored, but these operations still belong to the pinned
        // sequence.
        if (op % 37 == 36) {
            ArchiveDirectDelete(direct, id);
        } else if (op % 53 == 52) {
            ArchiveDirectLink(direct, id, 1 + rng() % 90);
        } else {
            data.resize(1 + rng() % (op % 10 == 0 ? 150000 : 3000));
            for (char& c : data) c = char('a' + rng() % 7);
            ArchiveDirectWrite(direct, id, uint8_t(rng() % 3), data.data(), uint32_t(data.size()));
        }
        // Eight times, at operations 49, 99 and so on to 399, the gathered changes are flushed.
        // The wait keeps the next operations from overlapping that flush, so disk timing has no
        // part in the resulting layout.
        if (op % 50 == 49) {
            ArchiveDirectSetAutoFlush(direct, true);
            ArchiveDirectWait(direct);
            ArchiveDirectSetAutoFlush(direct, false);
        }
    }
    ArchiveDirectSetAutoFlush(direct, true);
    ArchiveDirectClose(direct);
    const std::string file = ReadFile(native);
    EXPECT_EQ(file.size(), 1753600u);
    // A deliberate change of layout, allocation order or flush points changes this value, and both
    // constants must then be taken anew.
    EXPECT_EQ(CrcCalc(0, file.data(), uint32_t(file.size())), 0xD252691Eu);
}

TEST_F(ArchiveDirectTest, RefusesAFileThatIsNoArchive) {
    // Both contents are shorter than the 32-byte header, the first by a single byte. A writable
    // open creates an archive where there is no file, so it must also be shown not to do so over
    // foreign content.
    for (const std::string& bytes : {std::string(31, 'x'), std::string("not an archive, just text\n")}) {
        WriteFile(native, bytes);
        EXPECT_EQ(Open(true), nullptr);
        EXPECT_EQ(Open(false), nullptr);
        EXPECT_EQ(ReadFile(native), bytes);
    }
}

TEST_F(ArchiveDirectTest, DamagedStreamIsReportedAndDroppedAtTheNextOpen) {
    ArchiveDirect* direct = Open(true);
    ASSERT_NE(direct, nullptr);
    ArchiveDirectWrite(direct, 7, 0, std::string(4000, 's').data(), 4000);
    ArchiveDirectWrite(direct, 7, 1, "other stream", 12);
    ArchiveDirectWrite(direct, 8, 0, "kept", 4);
    TArray<ArchiveStreamRecord> records;
    // Positions are listed while the archive is open, because the damage below is done to the
    // closed file at a plain byte offset.
    ArchiveDirectList(direct, &records);
    ArchiveDirectClose(direct);
    uint64_t at = 0;
    for (const auto& r : records) {
        if (r.smallestId == 7 && r.stream == 0) at = r.position;
    }
    std::string file = ReadFile(native);
    // One flipped bit leaves the file's size and header as they were, so the archive still opens
    // and the damage comes to light when the stream is read.
    file[at + 100] ^= 0x20;
    WriteFile(native, file);

    direct = Open(true);
    ASSERT_NE(direct, nullptr);
    // Stays alive across the close and the second open, so it sees the read's report first and the
    // repair line later.
    LogLines log;
    TArray<uint8_t> data;
    EXPECT_FALSE(ArchiveDirectRead(direct, 7, 0, &data));
    EXPECT_EQ(log.Count("file 0x7 stream 0x0 is corrupt"), 1);
    ArchiveDirectClose(direct);

    direct = Open(true);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(log.Count("Repairing corrupt archive"), 1);
    // File 7 is gone with both streams, although only stream 0 was damaged.
    EXPECT_EQ(Dump(direct), (Contents{{8, {{0, "kept"}}}}));
    ArchiveDirectClose(direct);
}

// The fake executive: every write after the budget is lost (a queued one still
// completes, as a mark), and closing never cuts the file, as after a crash.
uint64_t g_writes = 0, g_budget = UINT64_MAX;
// The table that was installed before the fake; the two replacements forward to it.
ExeOpTable g_real;

uint32_t LosingWrite(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                     uintptr_t user, ExeIoResult* immediate) {
    // Lost writes are counted too, so g_writes above g_budget means at least one was dropped. With
    // a budget of 3, writes 1 to 3 pass, and the fourth and all later ones are lost.
    if (++g_writes <= g_budget) return g_real.ioWrite(file, buffer, offset, length, flags, user, immediate);
    // An immediate write must claim its full length as written, or the archive would see a failure
    // instead of carrying on unaware.
    if (flags & ExeIoImmediate) {
        if (immediate) *immediate = {ExeIoOk, length};
        return 0;
    }
    return g_real.ioMark(file, flags & ExeIoNotify, user);
}
void CrashClose(ExeIoFile* file, uint64_t) { g_real.ioClose(file, ExeNoTruncate); }

struct FakeExecutive {
    explicit FakeExecutive(uint64_t budget) {
        g_writes = 0;
        g_budget = budget;
        // Starting from the current table keeps every operation but write and close real. The
        // archive must be opened and closed within this object's lifetime to be subject to the
        // budget throughout.
        ExeOpTable fake = ExeCurrentOps();
        fake.ioWrite = &LosingWrite;
        fake.ioClose = &CrashClose;
        g_real = ExeInstallOps(fake);
    }
    ~FakeExecutive() { ExeInstallOps(g_real); }
};

TEST_F(ArchiveDirectTest, EveryLostWriteLeavesTheLastFlushedStateOrTheNext) {
    const std::string big(9000, 'B');
    // Each step flushes once; states[k] is the content after step k.
    auto step = [&](ArchiveDirect* d, int k) {
        switch (k) {
        case 1: ArchiveDirectWrite(d, 1, 0, "one", 3); break;
        case 2: ArchiveDirectWrite(d, 2, 0, big.data(), uint32_t(big.size())); break;
        case 3: ArchiveDirectWrite(d, 1, 0, "one again", 9); break;
        case 4: ArchiveDirectLink(d, 3, 2); break;
        case 5: ArchiveDirectDelete(d, 2); break;
        case 6: ArchiveDirectWrite(d, 4, 1, "four", 4); break;
        }
        // Waiting confines a step's writes to that step, so a lost write can be blamed on one k.
        ArchiveDirectWait(d);
    };
    const std::vector<Contents> states = {
        {},
        {{1, {{0, "one"}}}},
        {{1, {{0, "one"}}}, {2, {{0, big}}}},
        {{1, {{0, "one again"}}}, {2, {{0, big}}}},
        {{1, {{0, "one again"}}}, {2, {{0, big}}}, {3, {{0, big}}}},
        {{1, {{0, "one again"}}}, {3, {{0, big}}}},
        {{1, {{0, "one again"}}}, {3, {{0, big}}}, {4, {{1, "four"}}}},
    };
    // Runs creation (step 0) and the steps; returns the step in which writes began
    // to be lost, or 7.
    auto run = [&](uint64_t budget) {
        FakeExecutive fake(budget);
        ArchiveDirect* d = Open(true);
        // Creation's writes must be finished before the next line reads the counter, or their loss
        // would be charged to step 1.
        ArchiveDirectWait(d);
        int cut = g_writes > budget ? 0 : 7;
        for (int k = 1; k <= 6; ++k) {
            step(d, k);
            // The first test keeps the earliest step, since the counter stays above the budget
            // from then on.
            if (cut == 7 && g_writes > budget) cut = k;
        }
        // Writes lost during the close itself leave cut at 7: step 6 has been waited for, so its
        // content is still required.
        ArchiveDirectClose(d);
        return cut;
    };
    run(UINT64_MAX);
    const uint64_t total = g_writes;
    ASSERT_GT(total, 30u);
    // Includes n equal to total, where nothing is lost.
    for (uint64_t n = 0; n <= total; ++n) {
        SCOPED_TRACE("writes kept: " + std::to_string(n));
        // Without this, the run would open the previous round's archive instead of creating one.
        std::remove(native.c_str());
        const int cut = run(n);
        LogLines log;
        // The fake is gone by now, so this open may write again, as a restarted process would.
        ArchiveDirect* d = Open(true);
        ASSERT_NE(d, nullptr);
        if (cut > 0) {
            EXPECT_EQ(log.Count("Repairing"), 0);  // the named table is whole
        }
        const Contents seen = Dump(d);
        ArchiveDirectClose(d);
        if (cut == 7) {
            EXPECT_EQ(seen, states[6]);
        } else if (cut == 0) {
            EXPECT_EQ(seen, states[0]);
        } else {
            // A cut in step 3, for example, may show file 1 as "one" or "one again", with file 2
            // whole in both cases.
            EXPECT_TRUE(seen == states[size_t(cut - 1)] || seen == states[size_t(cut)]) << "cut in step " << cut;
        }
    }
}

}  // namespace
