// The archive file system: stored forms of written streams, expansion on the first
// read, damaged streams and their repair, streams deleted while open, sharing by
// path, copies between archives and a mutation loop over stored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/compress/cmp.h"
#include "support/loglines.h"
#include "base/file/fileid.h"
#include "platform/file/file_test_util.h"
#include "platform/archive/archivefs_internal.h"
#include "platform/exec/exe_internal.h"
#include "platform/file/file.h"

namespace {

class ArchiveFsTest : public testing::Test {
protected:
    TempFolder folder;
    std::u16string path = folder.Wide("data.vla");
    std::string native = folder.Native("data.vla");

    HArchive Open(bool write = true, const std::u16string* at = nullptr) {
        uint32_t error = 99;
        HArchive archive = ArchiveOpen((at ? *at : path).c_str(), write ? FileFlagWrite : 0, &error, nullptr);
        EXPECT_EQ(error, archive ? 0u : 6u);
        return archive;
    }
    void Close(HArchive archive, const std::u16string* at = nullptr) {
        HandleClose(archive);
        ExeFileWaitClosed((at ? *at : path).c_str());
    }
    void Put(HArchive archive, uint32_t id, uint32_t stream, const std::string& bytes) {
        HFile file = FileOpenInArchive(archive, id, stream, FileFlagWrite, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // The content, or "<missing>".
    std::string Get(HArchive archive, uint32_t id, uint32_t stream = 0) {
        HFile file = FileOpenInArchive(archive, id, stream, FileFlagRead, nullptr);
        if (!file) return "<missing>";
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        std::string out(static_cast<const char*>(data), size);
        FileFreeBuffer(file, data);
        HandleClose(file);
        return out;
    }
    ArchiveStreamRecord Record(HArchive archive, uint32_t id, uint32_t stream) {
        TArray<ArchiveStreamRecord> records;
        ExeFileListStreams(FileArchiveFs(archive), &records);
        for (const ArchiveStreamRecord& r : records)
            if (r.smallestId <= id && id <= r.largestId && r.stream == stream) return r;
        ADD_FAILURE() << "no record of " << id;
        return {};
    }
};

uint32_t CompressedSize(const std::string& data) {
    std::string out(data.size(), '\0');
    uint32_t size = 0;
    CmpCompress(out.data(), &size, data.data(), uint32_t(data.size()), nullptr, 0, 0);
    return size;
}

// 100 bytes whose compressed form has exactly `target` bytes.
std::string HundredCompressingTo(uint32_t target, int from = 0) {
    std::mt19937 rng(7);
    for (int attempt = from; attempt < 20000; ++attempt) {
        std::string data(100, 'a');
        const int random = attempt % 100;
        for (int i = 0; i < random; ++i) data[i] = char('a' + rng() % (2 + attempt / 100 % 24));
        if (CompressedSize(data) == target) return data;
    }
    return {};
}

TEST_F(ArchiveFsTest, StoredFormsOfWrittenStreams) {
    const std::string sixty = HundredCompressingTo(60, 60);
    ASSERT_EQ(sixty.size(), 100u) << "no 100-byte input compresses to 60";
    const std::string repetitive(4000, 'z');
    std::string noisy(300, 0);
    std::mt19937 rng(3);
    for (char& c : noisy) c = char(rng());
    // Saving fewer than the trailer's 8 bytes stores the bytes as they are.
    std::string almost;
    for (uint32_t target = 93; target < 100 && almost.empty(); ++target) almost = HundredCompressingTo(target, 1790);
    ASSERT_FALSE(almost.empty());

    HArchive archive = Open();
    ASSERT_NE(archive, nullptr);
    Put(archive, 1, 0, sixty);
    Put(archive, 2, 0, almost);
    Put(archive, 3, 0, noisy);
    ArchiveHeld held = nullptr;
    ExeFileWriteEntry(FileArchiveFs(archive), 4, 0, repetitive.data(), 4000, ArchiveWriteRaw, &held);
    ExeFileReleaseEntry(FileArchiveFs(archive), &held);
    const struct {
        uint32_t id;
        uint32_t stored;
        uint32_t trailer;
    } expected[] = {{1, 68, 8}, {2, 100, 0}, {3, 300, 0}, {4, 4000, 0}};
    std::map<uint32_t, uint64_t> positions;
    for (const auto& e : expected) {
        uint32_t stored = 0, trailer = 99;
        EXPECT_TRUE(ExeFileStreamInfo(FileArchiveFs(archive), e.id, 0, &stored, &trailer));
        EXPECT_EQ(stored, e.stored) << e.id;
        EXPECT_EQ(trailer, e.trailer) << e.id;
        positions[e.id] = Record(archive, e.id, 0).position;
    }
    Close(archive);
    // The trailer on disk: u16 8, u16 0x8001, u32 100.
    const std::string disk = ReadWholeFile(native);
    EXPECT_EQ(disk.substr(positions[1] + 60, 8), std::string("\x08\x00\x01\x80\x64\x00\x00\x00", 8));
    EXPECT_EQ(disk.substr(positions[4], 4000), repetitive);  // store-raw never compresses

    archive = Open(false);
    EXPECT_EQ(Get(archive, 2), almost);
    EXPECT_EQ(Get(archive, 3), noisy);
    EXPECT_EQ(Get(archive, 4), repetitive);
    // The first read expands; the second gets the expanded buffer itself.
    HFile file = FileOpenInArchive(archive, 1, 0, FileFlagRead, nullptr);
    uint32_t size1 = 0, size2 = 0;
    const void* first = FileReadAll(file, &size1);
    const void* second = FileReadAll(file, &size2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(static_cast<const char*>(first), size1), sixty);
    EXPECT_EQ(size2, 100u);
    FileFreeBuffer(file, first);
    FileFreeBuffer(file, second);
    HandleClose(file);
    Close(archive);
}

TEST_F(ArchiveFsTest, DamagedStreamIsReportedAndItsFileDroppedAtTheNextOpen) {
    HArchive archive = Open();
    const std::string text(3000, 'x');
    Put(archive, 7, 0, text + "seven");
    Put(archive, 7, 1, text + "second stream");
    Put(archive, 8, 0, "untouched");
    const uint64_t position = Record(archive, 7, 0).position;
    Close(archive);
    std::string disk = ReadWholeFile(native);
    disk[position + 3] ^= 0x40;
    WriteWholeFile(native, disk);

    archive = Open();
    LogLines log;
    HFile file = FileOpenInArchive(archive, 7, 0, FileFlagRead, nullptr);
    uint32_t size = 99;
    const void* data = FileReadAll(file, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(static_cast<const char*>(data)[0], 0);
    FileFreeBuffer(file, data);
    HandleClose(file);
    EXPECT_EQ(log.Count("File 0x7 stream 0x0 is corrupt"), 1);
    Close(archive);
    uint32_t flags;
    std::memcpy(&flags, ReadWholeFile(native).data() + 28, 4);
    EXPECT_EQ(flags & kArchiveFlagRepair, kArchiveFlagRepair);

    archive = Open();
    EXPECT_FALSE(FileArchiveHasStream(archive, 7, 0));
    EXPECT_FALSE(FileArchiveHasStream(archive, 7, 1));  // the whole chain goes
    EXPECT_EQ(Get(archive, 8), "untouched");
    Close(archive);
}

TEST_F(ArchiveFsTest, SharedByPathAndAWriterAfterAReaderIsRefused) {
    HArchive archive = Open();
    Put(archive, 1, 0, "one");
    Close(archive);
    HArchive reader = Open(false);
    HArchive again = Open(false);
    EXPECT_EQ(HFileGetArchive(reader), HFileGetArchive(again));
    uint32_t error = 0;
    EXPECT_EQ(ArchiveOpen(path.c_str(), FileFlagWrite, &error, nullptr), nullptr);
    EXPECT_EQ(error, FileErrInUse);
    // As an OS file the name is in use too.
    EXPECT_EQ(FileOpen(path.c_str(), FileFlagRead, &error), nullptr);
    EXPECT_EQ(error, FileErrInUse);
    HandleClose(again);
    Close(reader);
    // A file that is no archive is refused and left alone.
    const std::u16string other = folder.Wide("notes.txt");
    WriteWholeFile(folder.Native("notes.txt"), "not an archive");
    EXPECT_EQ(ArchiveOpen(other.c_str(), FileFlagWrite, &error, nullptr), nullptr);
    EXPECT_EQ(error, FileErrNotArchive);
    EXPECT_EQ(ReadWholeFile(folder.Native("notes.txt")), "not an archive");
}

TEST_F(ArchiveFsTest, StreamDeletedWhileOpenFailsItsReaderCleanly) {
    HArchive archive = Open();
    Put(archive, 3, 0, std::string(500, 'o'));
    HFile old = FileOpenInArchive(archive, 3, 0, FileFlagRead, nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(FileArchiveDeleteId(archive, 3));
    Put(archive, 3, 0, "new content");  // may reuse the freed entry
    LogLines log;
    EXPECT_TRUE(FileIsReady(old));
    uint32_t size = 99;
    const void* data = FileReadAll(old, &size);
    EXPECT_EQ(size, 0u);
    FileFreeBuffer(old, data);
    EXPECT_EQ(log.Count("File 0x3 stream 0x0 deleted while open for reading"), 2);
    EXPECT_EQ(Get(archive, 3), "new content");
    HandleClose(old);
    // A writer whose stream was deleted writes a new one.
    HFile writer = FileOpenInArchive(archive, 5, 0, FileFlagRead | FileFlagWrite, nullptr);
    FileWrite(writer, "v1", 2);
    EXPECT_TRUE(FileArchiveDeleteId(archive, 5));
    FileWrite(writer, "v2", 2);
    HandleClose(writer);
    EXPECT_EQ(Get(archive, 5), "v2");
    Close(archive);
    archive = Open(false);
    EXPECT_EQ(Get(archive, 3), "new content");
    Close(archive);
}

TEST_F(ArchiveFsTest, DefaultArchiveAndIdNames) {
    HArchive archive = Open();
    ArchiveSetDefault(archive);
    char16_t name[4];
    FileIdStreamToName(70000, 2, name);
    uint32_t error = 0;
    HFile file = FileOpen(name, FileFlagWrite, &error);
    ASSERT_NE(file, nullptr);
    FileWrite(file, "by name", 7);
    HandleClose(file);  // the stream the write opened is released with the handle
    EXPECT_TRUE(FileArchiveHasName(nullptr, name));
    EXPECT_TRUE(FileArchiveHasStream(nullptr, 70000, 2));
    EXPECT_TRUE(ExeFileLinkId(FileArchiveFs(nullptr), 70005, 70000));
    uint32_t first = 0, last = 0;
    EXPECT_TRUE(FileArchiveGetInfo(nullptr, 70005, &first, &last));
    EXPECT_EQ(first, 70000u);
    EXPECT_EQ(last, 70005u);
    file = FileOpen(name, FileFlagRead, &error);
    ASSERT_NE(file, nullptr);
    uint32_t bytes = 0;
    const char16_t* text = FileLoadText(file, &bytes);
    EXPECT_EQ(std::u16string(text, bytes / 2), u"\uFEFFby name");
    FileFreeBuffer(file, text);
    HandleClose(file);
    FileIdToName(12, name);
    EXPECT_EQ(FileOpen(name, FileFlagRead, &error), nullptr);
    EXPECT_EQ(error, FileErrNotFound);
    EXPECT_TRUE(FileDelete(u"\u0100\u0100", &error) == false && error == FileErrNotFound);
    FileIdToName(70005, name);
    EXPECT_TRUE(FileDelete(name, &error));
    EXPECT_FALSE(FileArchiveHasStream(nullptr, 70005, 2));
    Close(archive);  // closing the default makes it none
    EXPECT_EQ(FileOpenId(1, FileFlagRead, &error), nullptr);
    EXPECT_EQ(error, FileErrMissing);
}

class ArchiveCopyTest : public ArchiveFsTest {
protected:
    std::u16string destPath = folder.Wide("dest.vla");

    // Source: file 10..12 with two streams, file 20, file 30 (corrupt-free).
    HArchive MakeSource() {
        HArchive source = Open();
        Put(source, 10, 0, std::string(2000, 'a') + "ten");
        Put(source, 10, 1, "ten, stream one");
        EXPECT_TRUE(ExeFileLinkId(FileArchiveFs(source), 12, 10));
        EXPECT_TRUE(ExeFileLinkId(FileArchiveFs(source), 11, 10));
        Put(source, 20, 0, "twenty");
        Put(source, 30, 0, std::string(5000, 'c'));
        return source;
    }
    static TArray<ArchiveStreamRecord> All(HArchive archive) {
        TArray<ArchiveStreamRecord> records;
        ExeFileListStreams(FileArchiveFs(archive), &records);
        return records;
    }
};

TEST_F(ArchiveCopyTest, CopiesFilesWithTheirOutermostIds) {
    HArchive source = MakeSource();
    HArchive dest = Open(true, &destPath);
    Put(dest, 10, 0, "old ten");  // part of file 10 is there: the whole file is replaced
    Put(dest, 20, 0, "kept twenty");
    TArray<ArchiveStreamRecord> wanted = All(source);
    std::vector<uint64_t> progress;
    bool cancelled = true;
    ExeFileCopyArchive(FileArchiveFs(source), FileArchiveFs(dest), &wanted,
                       [](void* context, uint64_t done, uint64_t) {
                           static_cast<std::vector<uint64_t>*>(context)->push_back(done);
                           return true;
                       },
                       &progress, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(progress.size(), 3u);  // 10:0, 10:1 and 30; 20 is there already
    EXPECT_EQ(Get(dest, 10, 0), std::string(2000, 'a') + "ten");
    EXPECT_EQ(Get(dest, 12, 1), "ten, stream one");
    EXPECT_FALSE(FileArchiveHasStream(dest, 11, 0));  // ids between are not linked
    EXPECT_EQ(Get(dest, 20), "kept twenty");
    EXPECT_EQ(Get(dest, 30), std::string(5000, 'c'));
    // Stored bytes travel as they are.
    EXPECT_EQ(Record(dest, 30, 0).length, Record(source, 30, 0).length);
    for (const ArchiveStreamRecord& r : All(dest)) EXPECT_EQ(r.largestId & kArchiveTempIdBit, 0u);
    Close(dest, &destPath);
    Close(source);
}

// Workers slow to let go of a finished request: a close waits for the file itself,
// so the next writable open of the archive always gets its lock.
std::atomic<int> g_finishes{0};
void SlowToLetGo() {
    // Every other request: the one after it is quick, and would finish first if it could.
    if (g_finishes.fetch_add(1) % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(ArchiveFsTest, AClosedArchiveReopensAtOnceWhileWorkersAreSlowToLetGo) {
    ExeSetBeforeFinishHookForTest(&SlowToLetGo);
    for (int round = 0; round < 3; ++round) {
        HArchive archive = Open();
        ASSERT_NE(archive, nullptr) << round;
        Put(archive, 1 + round, 0, "round " + std::to_string(round));
        Close(archive);
    }
    ExeSetBeforeFinishHookForTest(nullptr);
    HArchive archive = Open(false);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(Get(archive, 3), "round 2");
    Close(archive);
}

// A wait names the archive as its opener did, which need not be the form the registry
// keeps (here '/' between the steps, then the program's own form). While queued writes
// keep the closed archive alive, the wait must last: else the path, removed and opened
// again, shares the closing object and its writes go to the removed file. Workers are
// held until the wait has returned or, when it does wait, a moment has passed.
TEST_F(ArchiveFsTest, WaitClosedLastsWhileQueuedWritesHoldTheArchive) {
    for (const std::u16string& spelling : {std::u16string(native.begin(), native.end()), path}) {
        HArchive archive = Open();
        ASSERT_NE(archive, nullptr);
        ExeHoldWorkersForTest(true);
        Put(archive, 4, 0, "queued");
        HandleClose(archive);
        std::mutex lock;
        std::condition_variable returned;
        bool waited = false;
        std::thread release([&] {
            std::unique_lock hold(lock);
            returned.wait_for(hold, std::chrono::milliseconds(50), [&] { return waited; });
            ExeHoldWorkersForTest(false);
        });
        ExeFileWaitClosed(spelling.c_str());
        std::remove(native.c_str());
        archive = Open();
        struct stat st;
        EXPECT_EQ(stat(native.c_str(), &st), 0) << "a reopened archive has no file";
        {
            std::lock_guard hold(lock);
            waited = true;
        }
        returned.notify_all();
        release.join();
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(Get(archive, 4), "<missing>");
        Put(archive, 5, 0, "after");
        Close(archive, &spelling);
        archive = Open(false);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(Get(archive, 5), "after");
        Close(archive, &spelling);
    }
}

TEST_F(ArchiveCopyTest, ACancelledCopyLeavesNoTemporaryIds) {
    HArchive source = MakeSource();
    HArchive dest = Open(true, &destPath);
    TArray<ArchiveStreamRecord> wanted = All(source);
    bool cancelled = false;
    int calls = 0;
    // Stops after the first stream: file 10 has a stream under its temporary id.
    ExeFileCopyArchive(FileArchiveFs(source), FileArchiveFs(dest), &wanted,
                       [](void* context, uint64_t, uint64_t) { return ++*static_cast<int*>(context) < 1; }, &calls,
                       &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(All(dest).Count(), 0u);
    Put(dest, 40, 0, "after");  // auto-flush is back on
    Close(dest, &destPath);
    dest = Open(false, &destPath);
    EXPECT_EQ(Get(dest, 40), "after");
    EXPECT_EQ(All(dest).Count(), 1u);
    Close(dest, &destPath);
    Close(source);
}

// Stored bytes and trailers chosen at random, with valid CRCs, so that every read
// reaches the trailer walk and the decompressor.
TEST_F(ArchiveFsTest, MutatedStoredStreamsReadAsDataOrAsDamaged) {
    HArchive archive = Open();
    ArchiveFs* fs = FileArchiveFs(archive);
    std::string seed = std::string(3000, 'm') + "tail";
    ArchiveHeld held = nullptr;
    ExeFileWriteEntry(fs, 1, 0, seed.data(), uint32_t(seed.size()), 0, &held);
    ExeFileReleaseEntry(fs, &held);
    uint32_t storedLength = 0, trailerLength = 0;
    ASSERT_TRUE(ExeFileStreamInfo(fs, 1, 0, &storedLength, &trailerLength));
    HFile original = FileOpenInArchive(archive, 1, 0, FileFlagRead, nullptr);
    ASSERT_NE(original, nullptr);
    HandleClose(original);
    std::string stored;
    {
        // The stored form, read back raw.
        FileLockGuard guard;
        OpenStream* open = ArchiveFsOpenRead(fs, 1, 0);
        FileBufferHold(open->buffer);
        FileBufferWaitRead(open->buffer);
        stored.assign(reinterpret_cast<char*>(open->buffer->Data()), open->buffer->size);
        FileBufferUnhold(open->buffer);
        ArchiveFsReleaseStream(open);
    }
    ASSERT_EQ(stored.size(), storedLength);
    std::mt19937 rng(2024);
    for (int i = 0; i < 300; ++i) {
        std::string bytes = stored;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = char(rng());
        if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
        uint32_t trailer = rng() % 3 == 0 ? rng() % 20 : 8;
        if (trailer > bytes.size()) trailer = uint32_t(bytes.size());
        const uint32_t id = 100 + i;
        {
            FileLockGuard guard;
            ArchiveFsWriteRaw(fs, id, 0, bytes.data(), uint32_t(bytes.size()), trailer);
        }
        const std::string back = Get(archive, id);
        // A believable size is at most 65536 times the stored bytes, and at least 1 MiB.
        EXPECT_LE(back.size(), std::max<size_t>(bytes.size() * 65536, 1u << 20));
    }
    Close(archive);
}

// Allows `headroom` bytes of address space beyond what the process holds now (the
// sanitizers' reservations included), as a small machine or a 32-bit process would.
void LimitAddressSpace(uint64_t headroom) {
    uint64_t pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%lu", &pages) != 1) pages = 0;
        fclose(f);
    }
    const rlim_t limit = rlim_t(pages * uint64_t(sysconf(_SC_PAGESIZE)) + headroom);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
}

// A trailer naming 0x7FFF0000 expanded bytes over 34 KB stored was believed (under
// 65536:1) and allocated before the decompressor saw a byte; under an address-space
// limit that ended in the fatal "Out of memory". It now reads as damaged.
class ArchiveFsLimitTest : public ArchiveFsTest {
protected:
    bool TwoGiBTrailerReadsAsDamaged() {
        LimitAddressSpace(uint64_t{1} << 30);
        HArchive archive = Open();
        std::string bytes(34000, 'z');
        const uint16_t trailer[2] = {kTrailerLengthUncompressed, kTrailerTagUncompressed};
        const uint32_t claimed = 0x7FFF0000;
        bytes.append(reinterpret_cast<const char*>(trailer), 4);
        bytes.append(reinterpret_cast<const char*>(&claimed), 4);
        {
            FileLockGuard guard;
            ArchiveFsWriteRaw(FileArchiveFs(archive), 9, 0, bytes.data(), uint32_t(bytes.size()), 8);
        }
        LogLines log(2);
        const bool refused = Get(archive, 9).empty() && log.Count("claims 2147418112 expanded bytes") == 1;
        Close(archive);
        return refused;
    }
};

TEST_F(ArchiveFsLimitTest, ATrailerClaimingTwoGiBReadsAsDamagedUnderAnAddressSpaceLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(TwoGiBTrailerReadsAsDamaged() ? 0 : 3), testing::ExitedWithCode(0), "");
}

// A stream write the system refuses (past the process's file size limit, in a child
// process) is reported by FileWrite: at once to a writer that waits, and to a later
// write through a stream handle opened before it.
class ArchiveFsWriteLimitTest : public ArchiveFsTest {
protected:
    int RefusedStreamWritesAreReported() {
        signal(SIGXFSZ, SIG_IGN);
        HArchive archive = Open();
        Put(archive, 1, 0, "first");
        FileObject* object = ExeFileObject(FileArchiveFs(archive));
        ExeFileWaitWrites(object);
        HFile waiting = FileOpenInArchive(archive, 2, 0, FileFlagWrite | FileFlagWaitWrite, nullptr);
        HFile plain = FileOpenInArchive(archive, 3, 0, FileFlagWrite, nullptr);
        if (!waiting || !plain) return 1;
        struct stat st;
        if (stat(native.c_str(), &st) != 0) return 2;
        const rlim_t size = rlim_t(st.st_size) + 4096;
        const rlimit limit{size, size};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        std::string noise(65536, 0);
        std::mt19937 random(53);
        for (char& c : noise) c = char(random());
        if (!FileWrite(waiting, "small", 5)) return 4;
        if (FileWrite(waiting, noise.data(), uint32_t(noise.size()))) return 5;
        if (FileWrite(plain, "small", 5)) return 6;
        HandleClose(waiting);
        HandleClose(plain);
        Close(archive);
        return 0;
    }
};

TEST_F(ArchiveFsWriteLimitTest, RefusedStreamWritesAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(RefusedStreamWritesAreReported()), testing::ExitedWithCode(0), "");
}

// The archive's budget bounds the expanded bytes held at once; a stream beyond it
// reads empty with a line, is not marked damaged, and reads once the others let go.
TEST_F(ArchiveFsTest, ExpandedStreamsHeldAtOnceStayWithinTheArchivesBudget) {
    HArchive archive = Open();
    ArchiveFs* fs = FileArchiveFs(archive);
    const std::string plain(40000, 'e');
    Put(archive, 1, 0, plain);
    Put(archive, 2, 0, plain);
    fs->expandedBudget = 60000;
    HFile first = FileOpenInArchive(archive, 1, 0, FileFlagRead, nullptr);
    ASSERT_NE(first, nullptr);
    uint32_t size = 0;
    const void* held = FileReadAll(first, &size);
    EXPECT_EQ(size, plain.size());
    {
        LogLines log(2);
        EXPECT_EQ(Get(archive, 2), "");
        EXPECT_EQ(log.Count("would expand past the archive's budget"), 1);
    }
    FileFreeBuffer(first, held);
    HandleClose(first);
    EXPECT_EQ(Get(archive, 2), plain);
    EXPECT_EQ(fs->expandedHeld, 0u);
    Close(archive);
}

}  // namespace
