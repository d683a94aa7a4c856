/*
 * Runs the executive's file I/O against real files in a temporary folder. A test opens a file with
 * a completion procedure, queues requests that worker threads carry out, waits by request id, then
 * compares what Record stored in g_done and what the file holds on disk. The workers, the
 * operation table and the test hooks belong to the whole process, so a test that stops, holds or
 * replaces them in this process puts them back before it ends. Buffers passed to queued requests
 * have to live until those requests are done.
 */
#include "platform/exec/exe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/exec/exe_internal.h"
#include "platform/os/osmsgbox.h"
#include "platform/exec/exe_test_util.h"
#include "support/fatal.h"

namespace {

// What the completion procedure saw, in the order it ran.
struct Completed {
    uint32_t kind;
    uint32_t id;
    uintptr_t user;
    uint32_t result;
    uint32_t transferred;
    std::thread::id thread;
};

std::mutex g_lock;
std::vector<Completed> g_done;

// Completions can arrive on a worker while the test thread reads the list, so both sides take
// g_lock. The fields are copied one by one, so nothing in g_done depends on the completion record
// after the call.
uintptr_t Record(ExeIoFile*, uint32_t kind, ExeIoCompletion* rec, uintptr_t*) {
    std::lock_guard lock(g_lock);
    g_done.push_back({kind, rec->id, rec->user, rec->result, rec->transferred, std::this_thread::get_id()});
    return 0;
}

class ExeIoTest : public testing::Test {
protected:
    void SetUp() override {
        // g_done is global and keeps the entries of the test before, which would upset the checks
        // on its size.
        std::lock_guard lock(g_lock);
        g_done.clear();
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_.Native(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) {
        std::ifstream in(dir_.Native(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ExeIoFile* Open(const std::string& name, uint32_t flags, ExeIoError* error, uint64_t* length = nullptr,
                    uint64_t* lastWrite = nullptr) {
        const std::u16string path = dir_.Wide(name);
        // The record and the path live just for the call; the error, length and time go straight
        // into the caller's variables through the pointers in it.
        ExeIoOpenRecord rec{error, flags, 0x5eed, length, lastWrite};
        return ExeIoOpen(path.c_str(), &Record, &rec);
    }
    std::vector<Completed> Done() {
        // Returns a copy made under the lock, so a test can index it while workers still append to
        // g_done.
        std::lock_guard lock(g_lock);
        return g_done;
    }

    TempFolder dir_;
};

struct OpenCase {
    const char* what;
    bool exists;
    uint32_t flags;
    bool opened;
    ExeIoError error;
};

// A file and an error do not exclude each other: a read-only open returns a usable file together
// with ExeIoSharing. Callers have to look at the returned pointer to know whether the open worked.
TEST_F(ExeIoTest, OpenFlagsAndTheirErrors) {
    const OpenCase cases[] = {
        {"writable creates a missing file", false, ExeOpenWritable, true, ExeIoOk},
        {"writable and must exist on a missing file", false, ExeOpenWritable | ExeOpenMustExist, false,
         ExeIoNotFound},
        {"no flags on a missing file", false, 0, false, ExeIoNotFound},
        {"no flags on an existing file", true, 0, true, ExeIoOk},
        {"read-only opens and says 5", true, ExeOpenReadOnly, true, ExeIoSharing},
        {"read-only on a missing file", false, ExeOpenReadOnly, false, ExeIoNotFound},
    };
    int n = 0;
    for (const OpenCase& c : cases) {
        const std::string name = "open" + std::to_string(n++);
        if (c.exists) WriteFile(name, "abc");
        // 99 is none of the expected codes, so an open that leaves the error unset fails the
        // comparison below, even where ExeIoOk is expected.
        ExeIoError error = static_cast<ExeIoError>(99);
        ExeIoFile* file = Open(name, c.flags, &error);
        EXPECT_EQ(file != nullptr, c.opened) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (file) ExeIoClose(file, ExeNoTruncate);
        // Looks at the disk as well: a refused open must not leave a new file behind, while a
        // writable open of a missing name must have created it.
        EXPECT_EQ(access(dir_.Native(name).c_str(), F_OK) == 0, c.exists || c.opened) << c.what;
    }
    ExeIoError error;
    EXPECT_FATAL(Open("open0", ExeOpenWritable | ExeOpenReadOnly, &error), "Writable and read-only");
}

TEST_F(ExeIoTest, AFileHeldExclusivelyIsASharingViolation) {
    WriteFile("held", "abc");
    ExeIoError error;
    ExeIoFile* first = Open("held", ExeOpenWritable, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Open("held", ExeOpenWritable, &error), nullptr);
    EXPECT_EQ(error, ExeIoSharing);
    EXPECT_EQ(Open("held", 0, &error), nullptr);  // the read-only fallback conflicts too
    EXPECT_EQ(error, ExeIoSharing);
    // The writable handle has to go first, as it would conflict with the readers opened next.
    ExeIoClose(first, ExeNoTruncate);
    // Two readers share.
    ExeIoFile* a = Open("held", ExeOpenReadOnly, &error);
    ExeIoFile* b = Open("held", ExeOpenReadOnly, &error);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    ExeIoClose(a, ExeNoTruncate);
    ExeIoClose(b, ExeNoTruncate);
}

TEST_F(ExeIoTest, AFifoOrDeviceIsRefusedAsNotFound) {
    ASSERT_EQ(mkfifo(dir_.Native("pipe").c_str(), 0600), 0);
    for (uint32_t flags : {0u, ExeOpenWritable, ExeOpenReadOnly}) {
        ExeIoError error;
        EXPECT_EQ(Open("pipe", flags, &error), nullptr);  // must not hang waiting for a writer
        EXPECT_EQ(error, ExeIoNotFound);
    }
    ExeIoError error;
    // Built by hand because Open only reaches names inside the temporary folder.
    ExeIoOpenRecord rec{&error, 0, 0, nullptr, nullptr};
    EXPECT_EQ(ExeIoOpen(u"\\dev\\null", &Record, &rec), nullptr);
    EXPECT_EQ(error, ExeIoNotFound);
}

TEST_F(ExeIoTest, ReadingPastTheEndZeroFillsAndReportsTheCount) {
    WriteFile("forty", std::string(40, 'x'));
    ExeIoError error;
    uint64_t length = 0;
    ExeIoFile* file = Open("forty", 0, &error, &length);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(length, 40u);

    // The 0xEE filling differs from both 'x' and 0, so the loop at the end can tell bytes the read
    // zeroed from bytes it never touched.
    std::vector<uint8_t> queued(100, 0xEE);
    const uint32_t id = ExeIoRead(file, queued.data(), 0, 100, ExeIoNotify, 77);
    // A queued request returns a non-zero id to wait for and, with ExeIoNotify, reports through
    // the completion procedure. The immediate read further down returns 0 and reports through its
    // result argument instead.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ExeIoWait(file, id, ExeWaitForever), 1u);
    ASSERT_EQ(Done().size(), 1u);
    EXPECT_EQ(Done()[0].kind, ExeIoKindRead);
    EXPECT_EQ(Done()[0].id, id);
    EXPECT_EQ(Done()[0].user, 77u);
    EXPECT_EQ(Done()[0].result, ExeIoOk);
    EXPECT_EQ(Done()[0].transferred, 40u);

    std::vector<uint8_t> immediate(100, 0xEE);
    ExeIoResult result{99, 99};
    // Starts at 30 in a file of 40 bytes, so 10 bytes are transferred and the other 90 of the 100
    // asked for are zeroed. Running short is not an error: the result stays ExeIoOk.
    EXPECT_EQ(ExeIoRead(file, immediate.data(), 30, 100, ExeIoImmediate, 0, &result), 0u);
    EXPECT_EQ(result.error, ExeIoOk);
    EXPECT_EQ(result.transferred, 10u);

    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(queued[i], i < 40 ? 'x' : 0) << i;
        EXPECT_EQ(immediate[i], i < 10 ? 'x' : 0) << i;
    }
    ExeIoClose(file, ExeNoTruncate);
}

TEST_F(ExeIoTest, ReadAndWriteErrorsAreReportedNotZeroFilledSuccess) {
    WriteFile("ro", "0123456789");
    ExeIoError error;
    // The open reports ExeIoSharing here although it succeeds, so the pointer is checked and not
    // the error.
    ExeIoFile* file = Open("ro", ExeOpenReadOnly, &error);
    ASSERT_NE(file, nullptr);
    LogLines log;
    // A write to a read-only handle fails in the system.
    const uint32_t id = ExeIoWrite(file, "zz", 0, 2, ExeIoNotify, 0);
    ExeIoWait(file, id, ExeWaitForever);
    ASSERT_EQ(Done().size(), 1u);
    EXPECT_EQ(Done()[0].result, ExeIoBadPath);
    EXPECT_EQ(Done()[0].transferred, 0u);
    // The system's refusal has no code of its own in the small set, so it arrives as ExeIoBadPath
    // and leaves one log line. The line is the only place where the original error can still be
    // seen.
    EXPECT_EQ(log.Count("Unexpected Win32 error"), 1);
    EXPECT_EQ(ReadFile("ro"), "0123456789");

    ExeIoResult result{};
    EXPECT_EQ(ExeIoWrite(file, "zz", 0, 2, ExeIoImmediate, 0, &result), 0u);
    EXPECT_EQ(result.error, ExeIoBadPath);

    // An offset beyond what the system can address.
    uint8_t buffer[8];
    memset(buffer, 0xEE, sizeof buffer);
    // The offset is 0xFFFFFFFFFFFFFFFD, and adding the 8 bytes would pass the end of 64 bits and
    // wrap to 5. The read has to fail and not land near the start of the file, yet the buffer is
    // still zeroed.
    EXPECT_EQ(ExeIoRead(file, buffer, ~uint64_t{0} - 2, 8, ExeIoImmediate, 0, &result), 0u);
    EXPECT_EQ(result.error, ExeIoBadPath);
    EXPECT_EQ(result.transferred, 0u);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0);
    ExeIoClose(file, ExeNoTruncate);
}

TEST_F(ExeIoTest, WritesOfOneFileCompleteInQueueOrder) {
    ExeIoError error;
    ExeIoFile* file = Open("order", ExeOpenWritable, &error);
    ExeIoFile* other = Open("other", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(other, nullptr);
    // Every write covers the same 16 bytes with its own number, so only the last one
    // queued may remain; the other file's requests interleave with them.
    static uint32_t values[1000][4];
    uint32_t last = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        for (uint32_t& v : values[i]) v = i;
        // Even numbers cover bytes 0 to 15 and odd ones bytes 4 to 19, so neighbouring writes
        // overlap in 12 bytes and any swap would show. Each write has its own row in values, which
        // is static because the write may run long after this call returns.
        last = ExeIoWrite(file, values[i], (i % 2) * 4, sizeof values[i], ExeIoNotify, i);
        // The numbers from 100000 up set these marks apart, so the filter below can drop them and
        // keep the 1000 writes and the final mark of the file under test.
        if (i % 3 == 0) ExeIoMark(other, 1, 100000 + i);
    }
    const uint32_t mark = ExeIoMark(file, 1, 5000);
    EXPECT_EQ(ExeIoWait(file, mark, ExeWaitForever), 1u);
    // The last write's completion ran before the mark's; its request may leave the
    // worker's list a moment after the mark's does, so wait rather than poll.
    EXPECT_EQ(ExeIoWait(file, last, ExeWaitForever), 1u);

    std::vector<uintptr_t> order;
    for (const Completed& c : Done())
        if (c.user < 100000) order.push_back(c.user);
    ASSERT_EQ(order.size(), 1001u);
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(order[1000], 5000u);

    const std::string content = ReadFile("order");
    // Writes 998 and 999 decide the content: 998 fills words 0 to 3, then 999 overwrites words 1
    // to 4, which makes 5 words or 20 bytes.
    ASSERT_EQ(content.size(), 20u);
    uint32_t words[5];
    memcpy(words, content.data(), sizeof words);
    EXPECT_EQ(words[0], 998u);  // the last even write starts at 0
    for (int i = 1; i < 5; ++i) EXPECT_EQ(words[i], 999u);
    ExeIoClose(file, ExeNoTruncate);
    ExeIoClose(other, ExeNoTruncate);
}

TEST_F(ExeIoTest, RequestIdsWrapToOne) {
    ExeIoError error;
    ExeIoFile* file = Open("ids", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    // Ids are 32 bits wide and the counter skips 0 when it wraps, going from 0xFFFFFFFF to 1. Zero
    // has to stay free because immediate requests return it in place of an id.
    ExeSetNextRequestIdForTest(0xFFFFFFFEu);
    EXPECT_EQ(ExeIoMark(file, 0, 0), 0xFFFFFFFEu);
    EXPECT_EQ(ExeIoMark(file, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ExeIoMark(file, 0, 0), 1u);
    EXPECT_EQ(ExeIoMark(file, 0, 0), 2u);
    EXPECT_EQ(ExeIoWait(file, 2, ExeWaitForever), 1u);
    ExeIoClose(file, ExeNoTruncate);
}

TEST_F(ExeIoTest, WaitLooksOrWaitsForOneRequest) {
    ExeIoError error;
    ExeIoFile* file = Open("wait", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    // With the workers held the write cannot finish, so the two waits that follow must run out of
    // time: a timeout of 0 just looks, 20 waits a little. Without the hold a fast worker could
    // finish first and make them return 1.
    ExeHoldWorkersForTest(true);
    const uint32_t id = ExeIoWrite(file, "abcd", 0, 4, ExeIoNotify, 1);
    EXPECT_EQ(ExeIoWait(file, id, 0), 0u);
    EXPECT_EQ(ExeIoWait(file, id, 20), 0u);
    ExeHoldWorkersForTest(false);
    EXPECT_EQ(ExeIoWait(file, id, ExeWaitForever), 1u);
    // The id of a finished request still answers 1, so a late wait does not block.
    EXPECT_EQ(ExeIoWait(file, id, 0), 1u);  // finished
    EXPECT_EQ(ReadFile("wait"), "abcd");
    ExeIoClose(file, ExeNoTruncate);
}

// The first completion takes its time; stopping the workers must still wait for all.
uintptr_t SlowRecord(ExeIoFile* file, uint32_t kind, ExeIoCompletion* rec, uintptr_t* user) {
    // User value 0 is the first write queued. Its delay keeps the other requests pending while the
    // test is already asking the workers to stop.
    if (rec->user == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return Record(file, kind, rec, user);
}

TEST_F(ExeIoTest, StoppingTheWorkersWaitsForPendingRequests) {
    const std::u16string path = dir_.Wide("drain");
    ExeIoError error;
    ExeIoOpenRecord rec{&error, ExeOpenWritable, 0, nullptr, nullptr};
    ExeIoFile* file = ExeIoOpen(path.c_str(), &SlowRecord, &rec);
    ASSERT_NE(file, nullptr);
    static uint32_t values[50];
    for (uint32_t i = 0; i < 50; ++i) {
        values[i] = i;
        ExeIoWrite(file, &values[i], i * 4, 4, ExeIoNotify, i);
    }
    // Returns once the queue is empty: all 50 completions have run and the 50 writes of 4 bytes
    // make 200 bytes. That is why the checks below need no wait of their own.
    ExeCurrentOps().stopWorkers(ExeWaitForever);
    EXPECT_EQ(Done().size(), 50u);
    EXPECT_EQ(ReadFile("drain").size(), 200u);
    // Between a stop and the next ExeIoStart there are no workers to carry a request out, so
    // queueing one is fatal and cannot leave a waiter hanging.
    EXPECT_FATAL(ExeIoMark(file, 0, 0), "Request queued after shut-down");
    ExeIoStart();  // workers again for the tests that follow
    ExeIoClose(file, ExeNoTruncate);
}

// A completion that starts the executive, as a file opened from a completion would.
uintptr_t StartFromCompletion(ExeIoFile* file, uint32_t kind, ExeIoCompletion* rec, uintptr_t* user) {
    // The pause makes it likely that the stop is already under way when ExeIoStart is called from
    // the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ExeIoStart();
    return Record(file, kind, rec, user);
}

TEST_F(ExeIoTest, AStartDuringAStopDoesNotUndoIt) {
    // An earlier test's socket thread would end with the workers: stop it first, so
    // only the two workers leave the count below.
    ExeCurrentOps().stopWorkers(ExeWaitForever);
    ExeIoStart();
    const std::u16string path = dir_.Wide("restart");
    ExeIoError error;
    ExeIoOpenRecord rec{&error, ExeOpenWritable, 0, nullptr, nullptr};
    ExeIoFile* file = ExeIoOpen(path.c_str(), &StartFromCompletion, &rec);
    ASSERT_NE(file, nullptr);
    // Threads of earlier tests may still be ending: count once the number holds still.
    uint32_t alive = ExeGetStat(ExeStatThreadsAlive);
    // Ten equal readings in a row, 5 ms apart, count as settled, and a change starts the count
    // again. After 400 readings, about two seconds, the loop gives up and uses the last number.
    for (int quiet = 0, tries = 0; quiet < 10 && tries < 400; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint32_t now = ExeGetStat(ExeStatThreadsAlive);
        quiet = now == alive ? quiet + 1 : 0;
        alive = now;
    }
    // Each mark's completion calls ExeIoStart, so the stop below meets several starts while it
    // drains the queue. If one of them cancelled the stop, the call would not return or the thread
    // count would not drop by two.
    for (int i = 0; i < 10; ++i) ExeIoMark(file, 1, i);
    ExeCurrentOps().stopWorkers(ExeWaitForever);  // returns: the workers did end
    EXPECT_EQ(Done().size(), 10u);
    EXPECT_EQ(ExeGetStat(ExeStatThreadsAlive), alive - 2);
    ExeIoStart();
    EXPECT_EQ(ExeGetStat(ExeStatThreadsAlive), alive);
    ExeIoClose(file, ExeNoTruncate);
}

TEST_F(ExeIoTest, FlushTruncatesAndCloseCuts) {
    ExeIoError error;
    ExeIoFile* file = Open("cut", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    const std::string hundred(100, 'h');
    // Queued without ExeIoNotify, so it adds no entry to g_done and the flush is the single
    // completion counted below.
    ExeIoWrite(file, hundred.data(), 0, 100, 0, 0);
    // The flush is queued behind the write, so it cuts the 100 bytes to 60 only after they are in
    // the file.
    const uint32_t id = ExeIoFlush(file, 1, 60, 9);
    ExeIoWait(file, id, ExeWaitForever);
    ASSERT_EQ(Done().size(), 1u);
    EXPECT_EQ(Done()[0].kind, ExeIoKindFlush);
    EXPECT_EQ(Done()[0].result, ExeIoOk);
    EXPECT_EQ(ReadFile("cut").size(), 60u);
    // Closing with a length other than ExeNoTruncate cuts the file there, from 60 bytes to 25, and
    // the new size can be seen as soon as the call returns.
    ExeIoClose(file, 25);
    EXPECT_EQ(ReadFile("cut"), std::string(25, 'h'));
}

TEST_F(ExeIoTest, LastWriteTimeRoundTrips) {
    ExeIoError error;
    ExeIoFile* file = Open("time", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    // 2001-02-03 04:05:06.7 UTC in 100 ns units since 1601.
    const uint64_t when = 126256191067000000ull;
    // The last seven digits, 7000000, are the 0.7 seconds. Equality after reopening therefore
    // shows that the fraction of a second survives the trip through the host's file time.
    EXPECT_EQ(ExeIoSetFileTime(file, when), 1u);
    ExeIoClose(file, ExeNoTruncate);
    uint64_t lastWrite = 0;
    file = Open("time", 0, &error, nullptr, &lastWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lastWrite, when);
    ExeIoClose(file, ExeNoTruncate);
}

TEST_F(ExeIoTest, OpenExTakesRawParameters) {
    const std::u16string path = dir_.Wide("raw");
    ExeIoError error;
    // Starts at 1 so that the 0 expected for a new file proves the open wrote it.
    uint64_t length = 1;
    ExeIoOpenExRecord create{&error, 0xC0000000u, 1, 0, 0x80, 0, &length, nullptr};
    ExeIoFile* file = ExeIoOpenEx(path.c_str(), &Record, &create);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(length, 0u);
    ExeIoWrite(file, "data", 0, 4, ExeIoImmediate, 0);
    ExeIoClose(file, ExeNoTruncate);
    EXPECT_EQ(ExeIoOpenEx(path.c_str(), &Record, &create), nullptr);  // create new: exists
    EXPECT_EQ(error, ExeIoDenied);
    // With 5 where the first record has 1, the open takes the existing file and empties it: the
    // length comes back as 0 although "data" was written before.
    ExeIoOpenExRecord truncate{&error, 0x40000000u, 5, 0, 0, 0, &length, nullptr};
    file = ExeIoOpenEx(path.c_str(), &Record, &truncate);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(length, 0u);
    ExeIoClose(file, ExeNoTruncate);
    EXPECT_EQ(ExeIoDelete(path.c_str()), ExeIoOk);
    EXPECT_EQ(ExeIoDelete(path.c_str()), ExeIoNotFound);
}

// The archive's crash-safety tests put a fake executive in place: here one that drops
// every write.
uint32_t DropWrite(ExeIoFile*, const void*, uint64_t, uint32_t, uint32_t, uintptr_t, ExeIoResult* result) {
    // Answers as an immediate write does, with ExeIoOk and a return of 0, so the caller sees no
    // error. The transferred count of 0 is the one sign that nothing was written.
    if (result) *result = {ExeIoOk, 0};
    return 0;
}

TEST_F(ExeIoTest, AFakeExecutiveCanStandInForTheTable) {
    ExeIoError error;
    ExeIoFile* file = Open("fake", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    // Starts from a copy of the current table, so the entries other than ioWrite still reach the
    // real executive.
    ExeOpTable fake = ExeCurrentOps();
    fake.ioWrite = &DropWrite;
    // ExeInstallOps hands back the table it replaces. It has to be installed again before the test
    // ends, or later tests would lose their writes too.
    const ExeOpTable real = ExeInstallOps(fake);
    ExeIoWrite(file, "lost", 0, 4, ExeIoImmediate, 0);
    ExeInstallOps(real);
    ExeIoWrite(file, "kept", 4, 4, ExeIoImmediate, 0);
    ExeIoClose(file, ExeNoTruncate);
    // The dropped write leaves bytes 0 to 3 as a gap, which reads as zeros once "kept" is written
    // at 4. The explicit length of 8 is needed because the literal begins with zero bytes, where a
    // plain C string would end.
    EXPECT_EQ(ReadFile("fake"), std::string("\0\0\0\0kept", 8));
}

long FullDisk(int, const void*, unsigned long, long long) {
    // errno is how the failing call tells its caller the reason; the return of -1 alone would not
    // say that the disk is full.
    errno = ENOSPC;
    return -1;
}

// The window layer's box, as a fake that says what it showed.
bool FakeBox(const char* title, const char* text) {
    // Printed to stderr because EXPECT_EXIT matches its pattern against what the child process
    // writes there.
    fprintf(stderr, "box [%s] [%s]\n", title, text);
    return true;
}

TEST_F(ExeIoTest, ADiskFullWriteEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool box : {false, true}) {
        SCOPED_TRACE(box);
        // Runs in a child process, so the error box and the failing write set there do not stay
        // behind for other tests. If the write did not end the process, std::exit(0) would, and
        // the expected exit code of 1 would not match.
        EXPECT_EXIT(
            {
                if (box) OsSetErrorBox(&FakeBox);
                ExeIoError error;
                ExeIoFile* file = Open("full", ExeOpenWritable, &error);
                ExeSetPwriteForTest(&FullDisk);
                const uint32_t id = ExeIoWrite(file, "abcd", 0, 4, 0, 0);
                ExeIoWait(file, id, ExeWaitForever);
                std::exit(0);
            },
            testing::ExitedWithCode(1), box ? "box \\[Error\\] \\[Disk full!\\]" : "Error: Disk full!");
    }
}

// A worker paused between a request's completion and its release: the next request of
// the file must not finish first, or a wait for it returns with the file still open and
// locked, and the next writable open fails.
std::atomic<int> g_finishes{0};
void PauseFirstFinish() {
    // fetch_add returns the value before the addition, so just the first request to finish after
    // the reset to 0 is delayed.
    if (g_finishes.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(ExeIoTest, AWaitForTheLastRequestReturnsOnlyOnceEveryRequestLetGoOfTheFile) {
    ExeIoError error;
    ExeIoFile* file = Open("reopen", ExeOpenWritable, &error);
    ASSERT_NE(file, nullptr);
    g_finishes = 0;
    ExeSetBeforeFinishHookForTest(&PauseFirstFinish);
    // Holding the workers lets both writes and the close be in place before the first request
    // runs, so the pause falls while the second write is already waiting.
    ExeHoldWorkersForTest(true);
    ExeIoWrite(file, "ab", 0, 2, ExeIoNotify, 1);
    const uint32_t last = ExeIoWrite(file, "cd", 2, 2, ExeIoNotify, 2);
    ExeIoClose(file, ExeNoTruncate);
    ExeHoldWorkersForTest(false);
    // The file has been closed, so its pointer must not be used again; the id alone is enough to
    // wait.
    ExeIoWait(nullptr, last, ExeWaitForever);
    // Opened straight after the wait. If the first request still kept the file during its 50 ms
    // pause, this writable open would conflict with it and return null.
    ExeIoFile* again = Open("reopen", ExeOpenWritable, &error);
    ExeSetBeforeFinishHookForTest(nullptr);
    ASSERT_NE(again, nullptr) << "error " << error;
    ExeIoClose(again, ExeNoTruncate);
    EXPECT_EQ(ReadFile("reopen"), "abcd");
}

}  // namespace
