/*
 * Crashes, asserts and hangs processes on purpose, then reads back what the reporter left behind.
 * In most tests a forked child fails inside EXPECT_EXIT while the parent matches its exit status
 * and stderr, then opens the log and dump in a temporary folder made before the fork. The other
 * tests run in the test process itself and call the deadlock check, the memory reader or the
 * report writers directly. The report folder and the list of secret ranges outlive a single call,
 * so in-process tests must put them back before their folder or buffer goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/diag/edminidump.h"
#include "base/diag/edreport.h"
#include "base/diag/edreport_internal.h"
#include "base/diag/log.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh report folder, removed with what the report left in it.
struct ReportDir {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[64] = "/tmp/vl_crash_XXXXXX";
    ReportDir() { EXPECT_NE(mkdtemp(path), nullptr); }
    // rmdir only removes an empty folder, so the two files go first. Removing a file that was
    // never written just fails, and that result is ignored.
    ~ReportDir() {
        std::remove(Log().c_str());
        std::remove(Dump().c_str());
        rmdir(path);
    }
    std::string Log() const { return std::string(path) + "/Corvaine.log"; }
    std::string Dump() const { return std::string(path) + "/Crash.dmp"; }
};

// Every report line ends in "\r\n": no line feed stands alone.
bool AllLinesEndInCrLf(const std::string& text) {
    // The test for index 0 comes first so that text[i - 1] never reads before the start.
    // "a\r\nb\n" fails at index 4, where 'b' precedes the line feed; an empty text passes.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return true;
}

std::unique_ptr<EdDumpView> ParseDump(const std::string& bytes) {
    auto view = std::make_unique<EdDumpView>();
    const char* error = nullptr;
    // A failed parse marks the test as failed but does not stop it, so the view is returned to the
    // caller either way.
    EXPECT_TRUE(EdDumpParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), view.get(), &error))
        << error;
    return view;
}

char g_pointedAt[128] = "pointed at";

// Writes to address 0 with rbx pointing at readable memory, so its rows are dumped.
__attribute__((noinline)) void WriteThroughNull() {
    // Assembly keeps the store real: a null write in C++ is undefined and the compiler could drop
    // it. The pointer goes to the middle of the 128-byte buffer, leaving 64 readable bytes on each
    // side of rbx for the dumped rows.
    asm volatile("movq %0, %%rbx\n\tmovl $1, 0" ::"r"(g_pointedAt + 64) : "rbx", "memory");
}

// Endless on purpose: the stack overflow is what the test reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth) {
    // Each level uses at least 4096 bytes, so an 8 MiB stack is gone within 2048 calls. Being
    // volatile keeps the array from being optimised away, and reading it after the inner call
    // keeps that call from becoming a jump that reuses the frame.
    volatile char frame[4096];
    frame[0] = char(depth);
    return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

using EdReportDeathTest = ::testing::Test;

TEST_F(EdReportDeathTest, AssertionReportIsAppendedWholeToTheLog) {
    // The fast style forks without running the test again from its start, so the child writes to
    // the very folder the parent reads. A re-executed child would make a folder of its own and the
    // parent would find no log.
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    // The capture reader is opened before the messages because lines are kept only while a reader
    // exists. The child ends inside EdAssert without unwinding, so the folder is not cleaned up
    // before the parent has read it.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        EdWriteSection("Notes", "line one\nline two");
        LogReader* reader = LogCaptureOpen(1);
        (void)reader;
        LogPrintfA(2, "first");
        LogPrintfA(1, "second");
        LogPrintfA(2, "first");  // repeats one of the last four lines: left out
        LogPrintfA(3, "");       // empty: left out
        LogPrintfA(0, "third");
        EdAssert("bad\nthing", "caller.cpp", 42);
    }, ::testing::ExitedWithCode(1), "Assertion: bad thing\r\ncaller.cpp\\(42\\)");
    const std::string log = ReadAll(dir.Log());
    const std::regex head(
        "\\*--> Crash <--\\*\r\nAssertion: bad thing\r\ncaller.cpp\\(42\\)\r\n"
        "App: Vl.exe\r\nProgramId: 1\r\nBuild: 36688\r\n"
        "When: [0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\nFlags: 0\r\n\r\n"
        "\\*--> System <--\\*\r\nName: [^\r\n]+\r\nIpAddr: [^\r\n]*\r\n"
        "Processors: [0-9]+ \\[.{12}:[0-9]+:[0-9]+:[0-9]+\\]\r\nOSVersion: [0-9]+\\.[0-9]+ \\(64 bit\\)\r\n\r\n"
        "\\*--> Thread 0x[0-9a-f]+ <--\\*\r\nrax=[0-9a-f]{16} ");
    // Only the head is matched: the standard regex recurses per character.
    const std::string start = log.substr(0, log.find("rax=") + 21);
    // The 21 characters taken from "rax=" on are the name and equals sign (4), the hex digits (16)
    // and one space (1), which is exactly where the pattern ends. This matters because regex_match
    // must consume the whole string.
    EXPECT_TRUE(std::regex_match(start, head)) << start;
    EXPECT_NE(log.find("\r\n*--> Code <--*\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n*--> Trace <--*\r\nPc:"), std::string::npos);
    EXPECT_NE(log.find("\r\n*--> Stack <--*\r\n"), std::string::npos);
    // Kept messages appear in logging order with their level in front. The Notes section was
    // written before the assertion but comes after them, with its line feed turned into a space.
    EXPECT_NE(log.find("*--> Error Logs <--*\r\n(2) first\r\n(1) second\r\n(0) third\r\n\r\n"
                       "*--> Notes <--*\r\nline one line two\r\n"),
              std::string::npos)
        << log.substr(log.find("Error Logs"));
    EXPECT_TRUE(AllLinesEndInCrLf(log));

    auto view = ParseDump(ReadAll(dir.Dump()));
    EXPECT_EQ(view->header.kind, uint32_t(EdKindAssertion));
    // This one must stop the test, since the lines below index the first thread.
    ASSERT_GE(view->threadCount, 1u);
    EXPECT_EQ(view->threads[0].flags, 3u);  // registers read, the failing thread
    EXPECT_GT(view->threads[0].frameCount, 0u);
    EXPECT_GT(view->threads[0].stackBytes, 0u);
    EXPECT_GT(view->modulesBytes, 0u);
    // The dump carries the same report text as the log. The sizes agree only because the folder
    // was fresh: the log is appended to, so an older report would make it longer.
    ASSERT_EQ(view->reportBytes, log.size());
}

// Without a folder of the caller's, reports go to the maker's folder under the user's
// state folder (created on the way), and stderr says where.
TEST_F(EdReportDeathTest, ReportsGoToTheStateFolderAndStderrSaysWhere) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir state;
    const std::string folder = std::string(state.path) + "/Corvaine";
    // The variable is set in the child only, so the test process keeps its own environment. The
    // middle of the pattern lets other output stand between the two messages.
    EXPECT_EXIT({
        setenv("XDG_STATE_HOME", state.path, 1);
        EdSetReportDirectory(nullptr);
        EdAssert("where", "w.cpp", 1);
    }, ::testing::ExitedWithCode(1),
                "Crash report written to " + folder + "/Corvaine.log\n(.|\n)*Crash dump written to " + folder +
                    "/Crash.dmp\n");
    EXPECT_NE(ReadAll(folder + "/Corvaine.log").find("Assertion: where"), std::string::npos);
    EXPECT_FALSE(ReadAll(folder + "/Crash.dmp").empty());
    // ReportDir knows only files directly in its own folder, so this subfolder must be emptied and
    // removed here or the outer rmdir would fail.
    std::remove((folder + "/Corvaine.log").c_str());
    std::remove((folder + "/Crash.dmp").c_str());
    rmdir(folder.c_str());
}

TEST_F(EdReportDeathTest, CauseLinesOfAssertions) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* message;
        const char* file;
        int line;
        const char* stderrPattern;
    };
    // A null message prints as empty and a null file as "EdError", while the line number keeps its
    // sign. A lone line feed becomes a space, but one that already follows a carriage return is
    // kept and still breaks the line.
    const Case cases[] = {
        {nullptr, nullptr, 7, "\\*--> Crash <--\\*\r\nAssertion: \r\nEdError\\(7\\)\r\nApp: Vl.exe\r\n"},
        {"", "a.cpp", -3, "Assertion: \r\na.cpp\\(-3\\)\r\n"},
        {"two\nbare\nfeeds", "b.cpp", 1, "Assertion: two bare feeds\r\nb.cpp\\(1\\)\r\n"},
        {"kept\r\nline", "c.cpp", 2, "Assertion: kept\r\nline\r\nc.cpp\\(2\\)\r\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a new folder, so no report is appended to that of the case before.
        ReportDir dir;
        EXPECT_EXIT({
            EdSetReportDirectory(dir.path);
            EdAssert(c.message, c.file, c.line);
        }, ::testing::ExitedWithCode(1), c.stderrPattern);
    }
}

TEST_F(EdReportDeathTest, OverlongReportIsCutAtItsSizeAndStillWritten) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    // The section is 600 * 1024 = 614400 characters, which must stay above EdReportTextBytes for
    // the cut to happen at all.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        const std::string big(600 * 1024, 'x');
        EdWriteSection("Big", big.c_str());
        EdAssert("full", "big.cpp", 1);
    }, ::testing::ExitedWithCode(1), "");
    const std::string log = ReadAll(dir.Log());
    ASSERT_EQ(log.size(), EdReportTextBytes);
    // rfind with position 0 matches only at the very start, so it works as a "starts with" test
    // here and below. The section must not be first: the crash head precedes it and the cut takes
    // the tail of the section.
    EXPECT_EQ(log.rfind("*--> Big <--*\r\nxxx", 0), std::string::npos);
    EXPECT_NE(log.find("*--> Big <--*\r\nxxx"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 3), "xxx");
    EXPECT_EQ(ParseDump(ReadAll(dir.Dump()))->reportBytes, EdReportTextBytes);
}

TEST_F(EdReportDeathTest, NullWriteGivesAnExceptionReportAndADump) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    // The process still has to die from SIGSEGV after the report is written, so whoever started it
    // sees the real cause and not a plain exit code.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        WriteThroughNull();
    }, ::testing::KilledBySignal(SIGSEGV), "Exception: c0000005 SEGV\r\nMemory at address 00000000 could not be written\r\n");
    const std::string log = ReadAll(dir.Log());
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nException: c0000005 SEGV\r\n", 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("\r\nrbx-32 "), std::string::npos);  // register neighbourhoods present
    EXPECT_NE(log.find("*--> Error Logs <--*"), std::string::npos);

    auto view = ParseDump(ReadAll(dir.Dump()));
    EXPECT_EQ(view->header.kind, uint32_t(EdKindException));
    EXPECT_EQ(view->header.code, EdCodeAccessViolation);
    ASSERT_GE(view->threadCount, 1u);
    // The failing thread's instruction pointer lies in the function that wrote.
    const uint64_t rip = view->threads[0].regs[16];
    const uint64_t fn = reinterpret_cast<uint64_t>(&WriteThroughNull);
    // A page fault leaves the instruction pointer on the faulting instruction itself, so it lies
    // at or after the function's first byte. The bound of 64 bytes leaves room for the two moves
    // and the saving of rbx.
    EXPECT_GE(rip, fn);
    EXPECT_LT(rip, fn + 64);

#ifdef VL_CRASHDUMP_TOOL
    // Runs only in builds that define the tool's path, and checks that the separate program can
    // read the dump just written.
    const std::string command = std::string(VL_CRASHDUMP_TOOL) + " " + dir.Dump();
    FILE* tool = popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    std::string printed;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, tool)) > 0) printed.append(chunk, n);
    // The output was read to its end first, so the tool cannot fail on a closed pipe. pclose gives
    // the wait status, which is 0 only for a normal exit with code 0.
    EXPECT_EQ(pclose(tool), 0);
    EXPECT_NE(printed.find("Exception c0000005"), std::string::npos) << printed.substr(0, 400);
    EXPECT_TRUE(std::regex_search(printed, std::regex("Thread 0x[0-9a-f]+ \\(failing\\)\n  rip=")))
        << printed.substr(0, 400);
#endif
}

TEST_F(EdReportDeathTest, StackOverflowReportLeavesOutNeighbourhoods) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    // The signal is SIGSEGV as for the null write, but the report must tell the two apart:
    // c00000fd here, c0000005 there.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        Recurse(0);
    }, ::testing::KilledBySignal(SIGSEGV), "Exception: c00000fd");
    const std::string log = ReadAll(dir.Log());
    EXPECT_NE(log.find("Exception: c00000fd"), std::string::npos);
    EXPECT_EQ(log.find("\r\nrax-32 "), std::string::npos);
    EXPECT_NE(log.find("*--> Stack <--*"), std::string::npos);
}

TEST_F(EdReportDeathTest, BreakpointIsSteppedOverWithoutReport) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    // Unhandled, the trap signal would kill the child. Exit code 7 can come only from the line
    // after the int3, so it proves that execution went on, and it differs from the 1 of a reported
    // assertion.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        asm volatile("int3");
        _exit(7);
    }, ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(access(dir.Log().c_str(), F_OK), -1);
}

// A thread that waits until told to go.
struct Sleeper {
    std::mutex lock;
    std::condition_variable wake;
    bool go = false;
    // Zero means the thread has not started yet; the constructor waits for any other value.
    std::atomic<uint64_t> tid{0};
    // Must stay the last member: members are initialised in declaration order, and the thread uses
    // the lock, the condition, the flag and the id as soon as it starts.
    std::thread thread{[this] {
        tid.store(EdOsThreadId());
        std::unique_lock hold(lock);
        wake.wait(hold, [this] { return go; });
    }};
    // Returns only once the id is published, so callers can read tid straight after construction.
    Sleeper() {
        while (!tid.load()) std::this_thread::yield();
    }
    ~Sleeper() {
        {
            // Setting the flag under the lock closes the gap between the worker's check of it and
            // its going to sleep. A change inside that gap would lose the wake-up, and the join
            // below would never return.
            std::lock_guard hold(lock);
            go = true;
        }
        wake.notify_all();
        thread.join();
    }
};

TEST(EdReport, OnDemandDeadlockCheckAppendsAndTheProcessGoesOn) {
    ReportDir dir;
    EdSetReportDirectory(dir.path);
    {
        Sleeper worker;
        // Linux thread ids stay below 4194304, so 0x7FFFFFF0 cannot belong to a running thread and
        // must be reported as giving no answer.
        const EdThreadInfo threads[] = {{u"Worker", worker.tid.load()}, {u"Gone", 0x7FFFFFF0}};
        // With null as the last argument no thread is named as stuck, so the call reports and
        // returns. Had it left the worker suspended, the Sleeper destructor would hang in its
        // join.
        EdCheckDeadlock(threads, 2, nullptr);
        EdCheckDeadlock(threads, 1, nullptr);
    }  // the worker was resumed: it ends when told
    // Takes the setting back before the folder is removed, since this test runs in the process
    // that later tests share.
    EdSetReportDirectory(nullptr);
    const std::string log = ReadAll(dir.Log());
    const std::string check = "*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vl.exe\r\n";
    ASSERT_EQ(log.rfind(check, 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find(check, 1), std::string::npos);  // the second report was appended
    // The caller's name is put directly before "Thread", with no space between them.
    EXPECT_TRUE(std::regex_search(log, std::regex("\\*--> WorkerThread 0x[0-9a-f]+ <--\\*\r\nrax=")));
    EXPECT_NE(log.find("*--> GoneThread 0x7ffffff0 <--*\r\n(no answer)\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Error Logs"), std::string::npos);
    EXPECT_EQ(access(dir.Dump().c_str(), F_OK), -1);
    EXPECT_TRUE(AllLinesEndInCrLf(log));
}

TEST_F(EdReportDeathTest, StuckThreadIsSentIntoTheCrashStub) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    // Naming the worker as the stuck thread makes the check end the process with code 1, so the
    // Sleeper is neither woken nor deleted.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        Sleeper* worker = new Sleeper;
        EdThreadInfo threads[1];
        threads[0].name = u"Stuck";
        threads[0].osThreadId = worker->tid.load();
        EdCheckDeadlock(threads, 1, &threads[0]);
    }, ::testing::ExitedWithCode(1), "Deadlock\r\n");
    const std::string log = ReadAll(dir.Log());
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nDeadlock\r\n", 0), 0u);
    EXPECT_NE(log.find("*--> THIS ONE IS DEADLOCKED <--*\r\n*--> StuckThread 0x"), std::string::npos);
    EXPECT_EQ(ParseDump(ReadAll(dir.Dump()))->header.kind, uint32_t(EdKindDeadlock));
}

TEST_F(EdReportDeathTest, SecretsNeverReachTheReportOrTheDump) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ReportDir dir;
    static const char kSecret[] = "hunter2-session-key-0123456789ab";
    // The volatile array forces the copy onto the stack, where the report's stack rows would
    // otherwise show it. The text has 32 characters, so 33 bytes are registered with the
    // terminator.
    EXPECT_EXIT({
        EdSetReportDirectory(dir.path);
        volatile char onStack[64];
        for (size_t i = 0; i < sizeof kSecret; ++i) onStack[i] = kSecret[i];
        EdSecretAdd(const_cast<char*>(onStack), sizeof kSecret);
        EdAssert("", "secret.cpp", 1);
    }, ::testing::ExitedWithCode(1), "");
    const std::string log = ReadAll(dir.Log());
    const std::string dump = ReadAll(dir.Dump());
    // Both files must have content, or the searches below would pass on nothing.
    ASSERT_FALSE(log.empty());
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    // The bytes 68 75 6e 74 read as a little-endian word give 746e7568, so a plain search for the
    // text would miss a leak in the hex rows.
    EXPECT_EQ(log.find("746e7568"), std::string::npos);  // "hunt" as a stack word
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
}

TEST(EdReport, SecretRangesReadAsZero) {
    char block[48];
    memset(block, 'k', sizeof block);
    // Covers offsets 8 to 23. The read as a whole still succeeds, with zeros there and the real
    // bytes on both sides.
    EdSecretAdd(block + 8, 16);
    char copy[48];
    ASSERT_TRUE(EdReadMemory(copy, reinterpret_cast<uint64_t>(block), sizeof copy));
    for (size_t i = 0; i < sizeof copy; ++i) EXPECT_EQ(copy[i], i >= 8 && i < 24 ? 0 : 'k') << i;
    // The range is found again by its start address alone. It has to go before the block leaves
    // scope, as other data will later use the same stack addresses.
    EdSecretRemove(block + 8);
    ASSERT_TRUE(EdReadMemory(copy, reinterpret_cast<uint64_t>(block), sizeof copy));
    EXPECT_EQ(copy[10], 'k');
    // Address 16 lies in the unmapped first page: the read must return false and not fault.
    EXPECT_FALSE(EdReadMemory(copy, 16, 8));
}

TEST(EdReport, MailedCopyLeavesOutMemoryRows) {
    EdReportBuffer* report = EdOpenLog();
    ASSERT_NE(report, nullptr);
    EdThreadState* t = &report->threads[0];
    memset(t, 0, sizeof *t);
    EdOsCaptureRegs(&t->regs);
    static char data[256] = "readable";
    // Pointing 64 bytes into the array keeps the rows checked below inside it: -32 is offset 32
    // and +48 is offset 112.
    t->regs.rax = t->regs.rsi = reinterpret_cast<uint64_t>(data + 64);
    t->captured = true;
    EdOsTrace(&t->trace, 0);
    EdWriteHeader(report, "Crash");
    EdDumpThread(report, t, true);
    EdPrintf(report, "tail\r\n");
    // Copied now because the stripping below works on the buffer in place.
    const std::string full = report->text;
    EXPECT_NE(full.find("\r\nrax-32 "), std::string::npos);
    EXPECT_NE(full.find("\r\nrsi+48 "), std::string::npos);
    EdStripMemoryRows(report);
    const std::string mailed = report->text;
    // The stored length must shrink along with the text, or later output would land behind the
    // terminator.
    EXPECT_EQ(mailed.size(), report->used);
    EXPECT_EQ(mailed.find("rax-32"), std::string::npos);
    EXPECT_NE(mailed.find("rax="), std::string::npos);
    EXPECT_NE(mailed.find("*--> Trace <--*\r\nPc:"), std::string::npos);
    // The Stack heading stays while its rows go, and text written after the rows survives.
    EXPECT_NE(mailed.find("*--> Stack <--*\r\n\r\ntail\r\n"), std::string::npos);
    EdCloseLog(report);
}

}  // namespace
