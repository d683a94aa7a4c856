/*
 * Checks the parts of the executive around file I/O: how system errors map to its own codes, the
 * statistics words, the operation table, the timer period, fatal messages, the program entry and
 * the argument checks of the I/O calls. The error tests first put a last error in place, which
 * ExeMapWin32Error then reads. The entry tests pass two hooks that append to g_steps, so that list
 * shows the order of start, quit and stop. A quit request outlives the test that made it, so tests
 * that raise one in this process call ExeResetQuitForTest before and after.
 */
#include "platform/exec/exe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/exe_internal.h"
#include "platform/exec/exeentry.h"
#include "platform/os/osfile.h"
#include "platform/exec/exe_test_util.h"
#include "support/fatal.h"

namespace {

struct ErrorCase {
    uint32_t error;
    ExeIoError expected;
    bool logged;
};

TEST(ExeMapWin32Error, MapsToTheSmallSetAndLogsTheRest) {
    const ErrorCase cases[] = {
        {0, ExeIoOk, false},       {2, ExeIoNotFound, false},  {3, ExeIoBadPath, false},
        {53, ExeIoBadPath, false}, {67, ExeIoBadPath, false},  {123, ExeIoBadPath, false},
        {1231, ExeIoBadPath, false}, {1232, ExeIoBadPath, false}, {1351, ExeIoBadPath, false},
        {5, ExeIoDenied, false},   {80, ExeIoDenied, false},   {183, ExeIoDenied, false},
        {32, ExeIoSharing, false}, {87, ExeIoBadPath, true},   {112, ExeIoBadPath, true},
    };
    for (const ErrorCase& c : cases) {
        // A new capture for each case keeps the line logged for one error out of the next case's
        // count. For 87 the expected line ends in [0x57], for 112 in [0x70].
        LogLines log;
        OsSetLastError(c.error);
        EXPECT_EQ(ExeMapWin32Error(), c.expected) << c.error;
        char expectedLine[64];
        snprintf(expectedLine, sizeof expectedLine, "Unexpected Win32 error [%#x]", c.error);
        EXPECT_EQ(log.Count(expectedLine), c.logged ? 1 : 0) << c.error;
    }
}

TEST(ExeMapWin32Error, HostErrorsReachTheSameSet) {
    const std::pair<int, ExeIoError> cases[] = {
        {ENOENT, ExeIoNotFound}, {ENOTDIR, ExeIoBadPath},      {EHOSTUNREACH, ExeIoBadPath},
        {ENETUNREACH, ExeIoBadPath}, {EACCES, ExeIoDenied},    {EEXIST, ExeIoDenied},
        {EWOULDBLOCK, ExeIoSharing}, {EBUSY, ExeIoSharing},
    };
    // The errno value takes two steps: ExeOsSetLastErrorFromHost turns it into a last error, and
    // ExeMapWin32Error maps that. Several expected codes, such as ExeIoBadPath, are also what an
    // unexpected error gives, so the zero log count is what shows that the value was really
    // recognised.
    for (const auto& [host, expected] : cases) {
        LogLines log;
        ExeOsSetLastErrorFromHost(host);
        EXPECT_EQ(ExeMapWin32Error(), expected) << host;
        EXPECT_EQ(log.Count("Unexpected"), 0) << host;
    }
}

TEST(ExeStatistics, SixteenWordsReadAndSeventeenIsFatal) {
    EXPECT_EQ(ExeGetStat(16), 0u);
    EXPECT_EQ(ExeGetStat(4), 0u);  // never written; the random-byte mixer folds it in
    EXPECT_FATAL(ExeGetStat(17), "");
}

TEST(ExeTable, StubsAndUnimplementedWords) {
    const ExeOpTable& ops = ExeCurrentOps();
    EXPECT_EQ(ops.stub31(), 1u);
    EXPECT_EQ(ops.stub44(1, 2, 3), 0u);
    ops.stub42();
    ops.stub45();
    ops.stub46(7);
    EXPECT_FATAL(ops.notImplemented(), "Not implemented");
    EXPECT_FATAL(ops.socketSetNotifyProc(), "SocketSetNotifyProc");
    void* block = ops.alloc(24);
    ASSERT_NE(block, nullptr);
    ops.free(block);
}

TEST(ExeFatal, FormatsTheSystemError) {
    EXPECT_FATAL(ExeFatal("CreateEvent %#x", 5u), "CreateEvent 0x5");
    EXPECT_FATAL(ExeFatal("_beginthreadex %#x", 11u), "_beginthreadex 0xb");
}

TEST(ExeTimerPeriod, OneMillisecondWithinTheDeviceRange) {
    struct Case {
        bool known;
        uint32_t min, max, expected;
    } const cases[] = {
        {true, 1, 1000000, 1}, {true, 0, 1000000, 1}, {true, 5, 1000000, 5},
        {true, 1, 0, 0},  // a maximum below 1 wins
        {false, 1, 10, 0},
    };
    // The range's minimum raises the wished 1 and its maximum then caps the result: a minimum of 0
    // leaves 1, a minimum of 5 gives 5. An unknown range gives 0 even when 1 would lie inside the
    // numbers passed.
    for (const Case& c : cases) EXPECT_EQ(ExeTimerPeriodFor(c.known, c.min, c.max), c.expected);
}

// The program entry runs the hooks around the main wait, in order.
std::vector<std::string> g_steps;
bool g_quitInStart;
std::atomic<bool> g_exeMainStartRan{false};

void StartHook() {
    g_steps.push_back("start");
    // Set after the push: a thread that has seen the flag true can append to g_steps without
    // racing this append.
    g_exeMainStartRan = true;
    if (g_quitInStart) ExeQuit();
}
void StopHook() { g_steps.push_back("stop"); }

TEST(ExeProgramMain, RunsStartWaitsForQuitThenStop) {
    ExeResetQuitForTest();
    g_steps.clear();
    g_quitInStart = true;  // start-up failed: it asked to quit before the main wait
    EXPECT_EQ(ExeProgramMain({&StartHook, &StopHook}), 0);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"start", "stop"}));

    // A quit from another thread releases the wait.
    ExeResetQuitForTest();
    g_steps.clear();
    g_quitInStart = false;
    g_exeMainStartRan = false;
    std::thread quitter([] {
        // After the start hook, however late the main thread gets to it; the pause then
        // most often finds it in the main wait.
        while (!g_exeMainStartRan.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Recorded before ExeQuit, because the main thread may append "stop" as soon as its wait
        // is released.
        g_steps.push_back("quit");
        ExeQuit();
    });
    EXPECT_EQ(ExeProgramMain({&StartHook, &StopHook}), 0);
    // The join must come before quitter is destroyed, since destroying a joinable std::thread
    // terminates the process.
    quitter.join();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"start", "quit", "stop"}));
    ExeResetQuitForTest();
}

TEST(ExeProgramMain, TheProcessExitsAfterTheStopHook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the quit request and g_quitInStart set there do
    // not change this one.
    EXPECT_EXIT(
        {
            ExeResetQuitForTest();
            g_quitInStart = true;
            std::exit(ExeProgramMain({&StartHook, &StopHook}));
        },
        testing::ExitedWithCode(0), "");
}

TEST(ExeQuit, AQuitBeforeTheWorkersRestartIsKept) {
    ExeResetQuitForTest();
    ExeQuit();
    // Starting (and restarting) the workers must not clear the quit request.
    ExeIoStart();
    ExeCurrentOps().stopWorkers(ExeWaitForever);
    ExeIoStart();
    // Had either ExeIoStart cleared the request, the test would hang here.
    ExeMainWait();  // returns at once
    ExeResetQuitForTest();
}

TEST(ExeIoOpen, PathMustBeInFullForm) {
    ExeIoError error;
    ExeIoOpenRecord rec{&error, 0, 0, nullptr, nullptr};
    auto proc = [](ExeIoFile*, uint32_t, ExeIoCompletion*, uintptr_t*) -> uintptr_t { return 0; };
    // Relative, with a parent step, or written with forward slashes.
    for (const char16_t* path : {u"relative\\file", u"\\tmp\\..\\etc\\file", u"\\tmp\\.\\file",
                                 u"/tmp/file", u"\\tmp/file", u""}) {
        EXPECT_FATAL(ExeIoOpen(path, proc, &rec), "Path not in full form");
    }
    EXPECT_FATAL(ExeIoOpen(nullptr, proc, &rec), "");
    EXPECT_FATAL(ExeIoOpen(u"\\tmp\\x", nullptr, &rec), "");
    ExeIoOpenRecord noError{nullptr, 0, 0, nullptr, nullptr};
    EXPECT_FATAL(ExeIoOpen(u"\\tmp\\x", proc, &noError), "");
}

TEST(ExeEntries, CheckTheirArguments) {
    char buffer[4];
    // The pointer only has to be non-null. There is no file object behind it, so the checks on the
    // buffer and the count must stop the call before it uses the file.
    auto* someFile = reinterpret_cast<ExeIoFile*>(buffer);
    EXPECT_FATAL(ExeIoClose(nullptr, ExeNoTruncate), "");
    EXPECT_FATAL(ExeIoRead(nullptr, buffer, 0, 4, 0, 0), "");
    EXPECT_FATAL(ExeIoRead(someFile, nullptr, 0, 4, 0, 0), "");
    EXPECT_FATAL(ExeIoRead(someFile, buffer, 0, 0, 0, 0), "");
    EXPECT_FATAL(ExeIoWrite(someFile, buffer, 0, 0, 0, 0), "");
}

}  // namespace
