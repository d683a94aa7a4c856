/*
 * Tests the single-instance check, the breakpoint filter and the in-process clipboard. The
 * instance check needs two processes, so a helper forks a child that asks for the lock first,
 * reports its result over one pipe and lives until a second pipe is closed; the test process then
 * plays the later client. Window finders are plain functions, so they reach the helper and their
 * call counter through globals. The lock, the finder and the waiting times belong to the process,
 * and the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/core/str.h"
#include "platform/os/osclip.h"
#include "platform/os/osinstance.h"
#include "platform/os/osinstance_internal.h"
#include "support/fatal.h"

namespace {

using U16 = std::u16string;

// A first client in a child process that holds the instance lock until told to end.
class FirstClient {
public:
    // Returns only after the child has answered, so the question of who holds the lock is settled
    // before the test goes on.
    explicit FirstClient(const char* product) {
        int ready[2], quit[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(quit), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // If the child kept its own copy of this write end, its read below would never see the
            // pipe close.
            close(quit[1]);
            int32_t gaveUp = 0;
            OsSingleInstanceSetTimesForTest(100, 50);  // a second first client gives up soon
            const char result = char(OsCheckSingleInstance(product, &gaveUp));
            (void)!write(ready[1], &result, 1);
            // Nothing is written to this pipe: the read returns once the last write end is closed,
            // which also happens when the parent dies.
            char byte;
            (void)!read(quit[0], &byte, 1);
            _exit(0);
        }
        // The parent's copy must go before the read. Otherwise a child that died early would leave
        // the read waiting instead of returning 0.
        close(ready[1]);
        close(quit[0]);
        quit_ = quit[1];
        EXPECT_EQ(read(ready[0], &result_, 1), 1);
        close(ready[0]);
    }
    ~FirstClient() { End(); }
    char result() const { return result_; }
    void Tell() {  // asks it to end, without waiting
        // Closing the write end is the signal. The -1 keeps a later call from closing a descriptor
        // number that may have been given out again.
        if (quit_ >= 0) close(quit_);
        quit_ = -1;
    }
    void End() {
        Tell();
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int quit_ = -1;
    char result_ = -1;
};

class OsInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time from meeting at one lock.
        product_ = "InstanceTest" + std::to_string(getpid());
        OsSingleInstanceSetTimesForTest(60000, 250);
    }
    void TearDown() override {
        OsSetWindowFinder(nullptr);
        // A test may end with this process holding the lock, which would change the result of the
        // next one.
        OsSingleInstanceReleaseForTest();
        OsSingleInstanceSetTimesForTest(60000, 250);
    }
    std::string product_;
};

int g_finds = 0;
FirstClient* g_first = nullptr;
bool FindsWindow(const char16_t* product) {
    ++g_finds;
    // The prefix test also proves that the product name reached the finder in UTF-16.
    return U16(product).rfind(u"InstanceTest", 0) == 0;
}
bool NoWindowButEndTheFirst(const char16_t*) {
    if (g_first) g_first->Tell();
    return false;
}

TEST_F(OsInstance, SecondProcessSeesTheFirst) {
    FirstClient first(product_.c_str());
    ASSERT_EQ(first.result(), 0);

    // The first client's window is found and brought forward.
    g_finds = 0;
    OsSetWindowFinder(&FindsWindow);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t gaveUp = -1;
    EXPECT_EQ(OsCheckSingleInstance(product_.c_str(), &gaveUp), 1);
    EXPECT_EQ(gaveUp, 0);
    EXPECT_EQ(g_finds, 1);

    // No window within the time: give up.
    OsSetWindowFinder(nullptr);
    OsSingleInstanceSetTimesForTest(120, 40);
    EXPECT_EQ(OsCheckSingleInstance(product_.c_str(), &gaveUp), 1);
    EXPECT_EQ(gaveUp, 1);
}

TEST_F(OsInstance, WithoutAWindowFinderTheAnswerComesAtOnce) {
    FirstClient first(product_.c_str());
    ASSERT_EQ(first.result(), 0);
    // With the full minute to wait: a child that is still waiting after ten seconds is
    // ended by its alarm and fails.
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        int32_t gaveUp = 0;
        const int32_t result = OsCheckSingleInstance(product_.c_str(), &gaveUp);
        _exit(result == 1 && gaveUp == 1 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by the alarm did not exit by itself, so WIFEXITED is false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(OsInstance, TheFirstEndingWhileWaitingLeavesThisOneAlone) {
    FirstClient first(product_.c_str());
    ASSERT_EQ(first.result(), 0);
    g_first = &first;
    OsSetWindowFinder(&NoWindowButEndTheFirst);
    int32_t gaveUp = -1;
    // The finder tells the first client to end and reports no window, so the lock comes free
    // during the wait and the answer turns to 0.
    EXPECT_EQ(OsCheckSingleInstance(product_.c_str(), &gaveUp), 0);
    EXPECT_EQ(gaveUp, 0);
    // The finder stays set until TearDown, so the pointer must not outlive first. The child forked
    // for late inherits the null and its finder just answers no.
    g_first = nullptr;
    first.End();
    // This process now holds the lock: a new first client does not get it.
    FirstClient late(product_.c_str());
    EXPECT_EQ(late.result(), 1);
}

TEST(OsBreakpoint, StrayBreakpointsAreSteppedOver) {
    // On x86 0xCC is int3, 0xC3 is ret and 0x90 is nop. A breakpoint followed by ret or by another
    // int3 goes to the handler with ip unchanged; one followed by nop is skipped by moving ip one
    // byte, from 1000 to 1001.
    static const uint8_t kBreakRoutine[] = {0xCC, 0xC3};
    static const uint8_t kDoubleBreak[] = {0xCC, 0xCC};
    static const uint8_t kStray[] = {0xCC, 0x90};
    uintptr_t ip = 1000;
    OsExceptionInfo info{OsExceptionBreakpoint, kBreakRoutine, &ip};
    EXPECT_EQ(OsBreakpointFilter(&info), OsFilterHandle);
    info.address = kDoubleBreak;
    EXPECT_EQ(OsBreakpointFilter(&info), OsFilterHandle);
    EXPECT_EQ(ip, 1000u);
    info.address = kStray;
    EXPECT_EQ(OsBreakpointFilter(&info), OsFilterContinue);
    EXPECT_EQ(ip, 1001u);
    info.address = reinterpret_cast<const void*>(uintptr_t(16));  // unreadable
    EXPECT_EQ(OsBreakpointFilter(&info), OsFilterContinue);
    EXPECT_EQ(ip, 1002u);
    info.code = 0xC0000005;
    EXPECT_EQ(OsBreakpointFilter(&info), OsFilterHandle);
    EXPECT_TRUE(OsResetStackGuard(OsExceptionStackOverflow));
    EXPECT_FALSE(OsResetStackGuard(0xC0000005));
}

U16 Paste(uint32_t capacity, uint32_t* count) {
    TArray<char16_t> text;
    *count = OsClipboardGetText(capacity, &text);
    return U16(text.Data());
}

TEST(OsClipboard, InProcessExchange) {
    uint32_t count = 0;
    EXPECT_TRUE(OsClipboardSetText(u"copied \u00E9"));
    EXPECT_EQ(Paste(100, &count), u"copied \u00E9");
    // Eight characters and the terminator. With a capacity of 4 the text is cut to three and the
    // count is 4.
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(Paste(4, &count), u"cop");
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Paste(1, &count), u"");
    EXPECT_EQ(count, 1u);

    // The window layer's clipboard takes over.
    static const OsClipboardOps kClosed = {[](TArray<char16_t>*) { return false; },
                                           [](const char16_t*) { return false; }};
    OsClipboardSetOps(&kClosed);
    EXPECT_FALSE(OsClipboardSetText(u"x"));
    EXPECT_EQ(Paste(100, &count), u"");
    EXPECT_EQ(count, 1u);
    OsClipboardSetOps(nullptr);
    // The text set before the other clipboard took over is still there once the ops are null
    // again.
    EXPECT_EQ(Paste(100, &count), u"copied \u00E9");

    TArray<char16_t> notEmpty;
    notEmpty.Add(u'x');
    // The array must arrive empty; anything in it is a fatal error.
    EXPECT_FATAL(OsClipboardGetText(10, &notEmpty), nullptr);
}

}  // namespace
