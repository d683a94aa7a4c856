/*
 * Exercises the executive's named threads from their creation to the end of the process. Test
 * threads either record what they were given and return, or block until a shared flag lets them
 * go, which is how a shutdown is made to find a thread still running. Deadlock reports go to a
 * recording callback whose list is kept under its own lock. The limits, periods and callbacks are
 * shared by the whole process, so tests that change them set them again before they end. Cases
 * that depend on a fresh executive or on process exit run in child processes and answer through
 * exit codes.
 */
#include "platform/exec/exethread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "base/diag/edreport.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/exe.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exetimer.h"
#include "platform/exec/exe_test_util.h"
#include "support/fatal.h"

namespace {

// Guards the name and user value that a test thread leaves behind for its test to read.
std::mutex g_threadLock;
std::u16string g_seenName;
uintptr_t g_seenUser;
std::atomic<bool> g_threadRelease{false};

uint32_t RecordAndReturn(ExeThreadRec* rec) {
    std::lock_guard lock(g_threadLock);
    g_seenName = rec->name;
    g_seenUser = rec->user;
    return 0;
}

// Polls the shared flag every millisecond, so a test must clear the flag before it creates the
// thread and set it before it waits without a limit.
uint32_t BlockUntilReleased(ExeThreadRec*) {
    while (!g_threadRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

TEST(ExeThread, AThreadThatReturnsAtOnceIsCountedAndLeavesTheList) {
    // The counters cover the whole process, so the test compares against their values before the
    // thread was made.
    const uint32_t alive = ExeGetStat(ExeStatThreadsAlive);
    const uint32_t started = ExeGetStat(ExeStatThreadsStarted);
    ExeThread* thread = ExeThreadCreate(&RecordAndReturn, 42, u"QuickThreadNameOf20c");
    EXPECT_TRUE(ExeThreadWait(thread, ExeWaitForever));
    ExeThreadClose(thread);
    EXPECT_EQ(ExeGetStat(ExeStatThreadsStarted), started + 1);
    // Checked after the wait and the close: the number alive is back where it was, while the
    // number started stays one higher.
    EXPECT_EQ(ExeGetStat(ExeStatThreadsAlive), alive);
    std::lock_guard lock(g_threadLock);
    EXPECT_EQ(g_seenName, u"QuickThreadName");  // 15 characters and the terminator
    EXPECT_EQ(g_seenUser, 42u);
}

TEST(ExeThread, WaitWithALimitTellsARunningThread) {
    g_threadRelease = false;
    ExeThread* thread = ExeThreadCreate(&BlockUntilReleased, 0, u"Blocked");
    // A wait that runs into its limit returns false and leaves the thread as it was, so it can be
    // waited for again.
    EXPECT_FALSE(ExeThreadWait(thread, 10));
    g_threadRelease = true;
    EXPECT_TRUE(ExeThreadWait(thread, ExeWaitForever));
    ExeThreadClose(thread);
}

std::mutex g_reportLock;
std::vector<std::vector<std::u16string>> g_reports;

// Copies the names out, so the list does not depend on the reporter's array after the call.
void RecordReport(const ExeThreadInfo* threads, uint32_t count) {
    std::lock_guard lock(g_reportLock);
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < count; ++i) {
        names.emplace_back(threads[i].name);
        EXPECT_NE(threads[i].osThreadId, 0u);
    }
    g_reports.push_back(names);
}

// Takes the lock because the watchdog may add a report while a test is polling.
size_t ReportCount() {
    std::lock_guard lock(g_reportLock);
    return g_reports.size();
}

// The shut-down steps before the named threads: the workers and the timer thread
// end, so the threads a test creates are the only ones left.
void QuietExecutive() {
    // Without this the workers or the timer thread could turn up in a report beside the thread a
    // test has left running.
    ExeCurrentOps().stopWorkers(ExeWaitForever);
    ExeTimerStop(ExeWaitForever);
}

TEST(ExeThreadsStop, AThreadThatNeverEndsIsReportedAsDeadlock) {
    QuietExecutive();
    ExeSetDeadlockReporter(&RecordReport);
    ExeSetThreadsStopLimitForTest(150);
    g_reports.clear();
    g_threadRelease = false;
    ExeThread* stuck = ExeThreadCreate(&BlockUntilReleased, 0, u"Stuck");
    LogLines log;
    const auto start = std::chrono::steady_clock::now();
    // Told to wait forever, yet it returns once the shortened limit has passed, with the thread
    // still blocked.
    ExeThreadsStop(ExeWaitForever);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The limit is 150 ms; checking for 140 leaves a little slack for timing.
    EXPECT_GE(waited, std::chrono::milliseconds(140));  // the whole (shortened) limit
    EXPECT_EQ(log.Count("Deadlock on shutdown"), 1);
    ASSERT_EQ(ReportCount(), 1u);
    EXPECT_EQ(g_reports[0], std::vector<std::u16string>{u"Stuck"});

    // Released after the report has been checked; the thread must end before the next stop, which
    // expects an empty list.
    g_threadRelease = true;
    EXPECT_TRUE(ExeThreadWait(stuck, ExeWaitForever));
    ExeThreadClose(stuck);
    // With no named thread left there is no wait and no report.
    ExeThreadsStop(ExeWaitForever);
    // The earlier line was counted above, so this relies on Count starting afresh after each call.
    EXPECT_EQ(log.Count("Deadlock on shutdown"), 0);
    EXPECT_EQ(ReportCount(), 1u);
    // Later tests run in the same process and would otherwise keep the short limit and this
    // reporter.
    ExeSetThreadsStopLimitForTest(10000);
    ExeSetDeadlockReporter(nullptr);
}

TEST(ExeThreadsStop, TheDefaultReportNamesTheThreads) {
    QuietExecutive();
    ExeSetThreadsStopLimitForTest(20);
    g_threadRelease = false;
    char dir[] = "/tmp/vl_exe_report_XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    EdSetReportDirectory(dir);
    ExeThread* stuck = ExeThreadCreate(&BlockUntilReleased, 0, u"Hung");
    LogLines log;
    ExeThreadsStop(ExeWaitForever);
    EXPECT_EQ(log.Count("Deadlock on shutdown"), 1);
    // The crash report's deadlock check: the thread is read while stopped, then goes on.
    const std::string logPath = std::string(dir) + "/Corvaine.log";
    std::ifstream file(logPath, std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nCheck Deadlock\r\n", 0), 0u);
    // The thread's name stands directly in front of "Thread", so "Hung" reads as "HungThread".
    EXPECT_NE(report.find("*--> HungThread 0x"), std::string::npos);
    g_threadRelease = true;
    EXPECT_TRUE(ExeThreadWait(stuck, ExeWaitForever));
    ExeThreadClose(stuck);
    ExeSetThreadsStopLimitForTest(10000);
    EdSetReportDirectory(nullptr);
    // The log goes first, because rmdir removes nothing but an empty folder.
    std::remove(logPath.c_str());
    rmdir(dir);
}

std::atomic<bool> g_chordHeld{false};
// Answers for the key chord, so a test can hold it and let it go without a keyboard.
bool ChordProbe() { return g_chordHeld.load(); }

TEST(ExeWatchdog, ReportsWhileTheKeyChordIsHeldAndArmed) {
    ExeSetDeadlockReporter(&RecordReport);
    ExeSetKeyChordProbe(&ChordProbe);
    ExeSetWatchdogPeriodForTest(5);
    g_reports.clear();

    ExeWatchdogStart(0, 1);  // only clears the bit, starts nothing
    EXPECT_EQ(ExeWatchdogFlags() & 1, 0u);
    // The first argument sets flag bits and the second clears them, so this arms what the call
    // above had cleared.
    ExeWatchdogStart(1, 0);
    EXPECT_EQ(ExeWatchdogFlags() & 1, 1u);
    g_chordHeld = true;
    // Polls for about two seconds at most and stops at the second report, which shows that reports
    // repeat while the chord is held.
    for (int i = 0; i < 2000 && ReportCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(ReportCount(), 2u);  // one per period while held

    ExeWatchdogStart(0, 1);  // disarmed: nothing more
    // A report begun while still armed ends under the thread list's lock, which making a
    // thread takes too: once one is made, any such report is counted.
    ExeThread* settle = ExeThreadCreate(&RecordAndReturn, 0, u"Settle");
    EXPECT_TRUE(ExeThreadWait(settle, ExeWaitForever));
    ExeThreadClose(settle);
    const size_t disarmed = ReportCount();
    // Six periods of 5 ms pass with the chord still held, so the silence is owed to the disarming
    // and not to a released key.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ReportCount(), disarmed);

    g_chordHeld = false;
    ExeThreadsStop(ExeWaitForever);
    ExeSetKeyChordProbe(nullptr);
    ExeSetDeadlockReporter(nullptr);
    ExeSetWatchdogPeriodForTest(5000);
}

TEST(ExeReportDir, TheFirstSetterWinsAndTheFolderIsCreated) {
    // In this style the child runs the program again from its start, so no earlier test has set or
    // asked for the report folder there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir;
    const std::u16string first = dir.Wide("reports/crash");
    const std::u16string second = dir.Wide("other");
    const std::string firstNative = dir.Native("reports/crash");
    // The child exits with 0 if the first folder is the one reported and exists on disk, and with
    // 2 otherwise.
    EXPECT_EXIT(
        {
            ExeSetReportDir(first.c_str());
            ExeSetReportDir(second.c_str());
            char16_t out[260];
            ExeGetReportDir(260, out);
            struct stat st;
            const bool made = stat(firstNative.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            std::exit(out == first && made ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    // Asked before any setter: the executable's folder, for the rest of the run.
    EXPECT_EXIT(
        {
            char16_t out[260];
            ExeGetReportDir(260, out);
            ExeSetReportDir(first.c_str());
            char16_t again[260];
            ExeGetReportDir(260, again);
            std::u16string got(again);
            std::exit(got == out && got.find(u"\\tests") != std::u16string::npos ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ExeAppInfo, KeepsTheFlag) {
    ExeSetAppInfo("Velmora", 0x21);
    EXPECT_EQ(ExeGetAppFlag(), 0x21u);
}

// ---- process exit ----
// Each case runs in a child process of its own (a fresh executive). A handler the child
// registers first runs after the executive's, just before the static destructors.

void NoThreadLeft() {
    // Ends the child with 3 from inside the exit handler, overriding the code given to exit.
    // Handlers run in reverse order of registration, so one registered first sees the state the
    // later ones left.
    if (ExeGetStat(ExeStatThreadsAlive) != 0) _exit(3);
}
// Turns the expected code into 4 if the exit ever gets this far.
void NeverReached() { _exit(4); }
// Raises the flag passed as the user value and asks not to be scheduled again.
int32_t FireOnce(uintptr_t user) {
    reinterpret_cast<std::atomic<bool>*>(user)->store(true);
    return ExeTimerNone;
}
uint32_t NeverEnds(ExeThreadRec*) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
// Replaces the default report, so the child writes no crash log.
void IgnoreReport(const ExeThreadInfo*, uint32_t) {}

TEST(ExeExit, AProcessWithOnlyATimerStopsItsThreadBeforeStaticDestruction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The timer is destroyed with a wait for its callback, since the flag lives on the child's
    // stack. One thread alive at that point is the timer thread, else the code is 2; by the time
    // NoThreadLeft runs it has to be gone, else the code is 3.
    EXPECT_EXIT(
        {
            std::atexit(&NoThreadLeft);
            std::atomic<bool> fired{false};
            ExeTimer* timer;
            ExeTimerCreate(&timer, &FireOnce, 0, reinterpret_cast<uintptr_t>(&fired), nullptr);
            while (!fired.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ExeTimerDestroy(timer, ExeTimerWaitCallback);
            std::exit(ExeGetStat(ExeStatThreadsAlive) == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ExeExit, ANamedThreadOutlivingTheLimitEndsTheProcessWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Closing the handle does not end the thread, so the exit meets it, waits out the 20 ms and
    // ends the process with the 7 it was given. The handler registered first is not reached, or
    // the code would be 4.
    EXPECT_EXIT(
        {
            std::atexit(&NeverReached);
            ExeSetThreadsStopLimitForTest(20);
            ExeSetDeadlockReporter(&IgnoreReport);
            ExeThreadClose(ExeThreadCreate(&NeverEnds, 0, u"Stuck"));
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
