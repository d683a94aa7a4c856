// Event contexts and the scheduler on simulated time.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <sys/mman.h>

#include "base/diag/edreport.h"
#include "base/time/prop.h"
#include "platform/event/evt_test_util.h"
#include "support/fatal.h"

// A break routine: the trap byte followed by a return.
asm(".text\n.globl velmora_test_break\n.type velmora_test_break, @function\nvelmora_test_break:\n\tint3\n\tret\n");
// C linkage keeps the name unmangled, so that it matches the label in the assembly above. After
// the trap the instruction pointer stands at the return.
extern "C" void velmora_test_break();

namespace {

TEST(EvtFramePeriod, IsTheCeilingOfOneSecondOverFps) {
    struct Case {
        uint32_t fps, periodMs;
    } cases[] = {{60, 17}, {30, 34}, {0, 0}, {1, 1000}, {1000, 1}, {7, 143}, {2000, 1}};
    for (const Case& c : cases) {
        EvtSetFramePeriod(c.fps);
        EXPECT_EQ(EvtGetFramePeriod(), c.periodMs) << "fps " << c.fps;
    }
    // The period is global, so it is cleared here for the tests that follow.
    EvtSetFramePeriod(0);
}

class EvtSchedTest : public EvtTest {};

TEST_F(EvtSchedTest, ContextStartsRunsFramesAndTheLastEndCallsQuit) {
    EvtSetFramePeriod(60);
    const char param[] = "config";
    // Handlers are registered from the start procedure because registration needs the context's
    // property set on the thread; outside a run it is fatal.
    CallLog::onStart = [] {
        for (uint32_t type : {EvtTypeBeforeRun, EvtTypeAfterRun, EvtTypeShutdown})
            EvtRegisterHandler(type, &CallLog::Handler, 0);
    };
    EvtCreateContext(&CallLog::Start, sizeof param, param, nullptr);
    ASSERT_TRUE(Running()) << "the first context registers the scheduler";
    EXPECT_EQ(FakeExe::quits, 0u);

    const uint32_t created = FakeExe::now;
    Poll(0);  // the start event only
    ASSERT_EQ(CallLog::Types(), std::vector<uint32_t>{EvtTypeStart});
    const std::vector<uint8_t>& start = CallLog::calls[0].payload;
    // The start payload is a 16-byte head, made of a 64-bit file time with the low word first, the
    // creation tick and the parameter size, followed by the parameter bytes. Here these are 7,
    // counting the terminating zero.
    ASSERT_EQ(start.size(), 16 + sizeof param);
    EXPECT_EQ(Word(start, 0) | uint64_t{Word(start, 4)} << 32, FakeExe::fileTime);
    EXPECT_EQ(Word(start, 8), created);
    EXPECT_EQ(Word(start, 12), sizeof param);
    EXPECT_EQ(std::memcmp(start.data() + 16, param, sizeof param), 0);
    EXPECT_EQ(CallLog::calls[0].flags, EvtDispatchLive);

    // Not yet due: the poll runs nothing and asks to sleep until the frame is due.
    CallLog::calls.clear();
    // 60 fps gives a 17 ms period; 16 ms have passed, so 1 ms is left.
    EXPECT_EQ(Poll(16), 1u);
    EXPECT_TRUE(CallLog::calls.empty());
    Poll(1);  // 17 ms after the last run
    EXPECT_EQ(CallLog::Types(), (std::vector<uint32_t>{EvtTypeBeforeRun, EvtTypeAfterRun}));
    EXPECT_EQ(Word(CallLog::calls[0].payload, 0), 17u);

    CallLog::calls.clear();
    EvtQuit();  // wakes the context at once
    EXPECT_EQ(FakeExe::quits, 0u);
    Poll(0);
    // Before-run and after-run handlers are registered as well, so this single entry shows that
    // the closing run calls neither of them.
    EXPECT_EQ(CallLog::Types(), std::vector<uint32_t>{EvtTypeShutdown});
    EXPECT_FALSE(Running()) << "the last context ending removes the scheduler";
    EXPECT_EQ(FakeExe::quits, 1u) << "and calls ExeQuit";
}

TEST_F(EvtSchedTest, PollAnswers) {
    EXPECT_EQ(EvtSchedulerPoll(FakeExe::now, 1), ExeNoWish) << "no context: no wish";
    StartContext({});
    EXPECT_EQ(Poll(0, 2), 0u) << "the first poll binds the context to worker 2";
    EXPECT_EQ(Poll(0, 1), ExeNoWish) << "another worker leaves it to its own";
    EXPECT_EQ(Poll(0, 2), 0u);
    // Worker numbers start at 1; 0 is refused even though a context exists.
    EXPECT_FATAL(EvtSchedulerPoll(FakeExe::now, 0), "Scheduler polled without a worker number");
    EvtQuit();
    // The context is bound to worker 2, so the quit has to be carried out by a poll from that
    // worker.
    Poll(0, 2);
    EXPECT_FALSE(Running());
}

// The worker sleeps until the frame falls due (at most 16 ms, so that wakes and posted
// events wait no longer); it never polls again at once while nothing is due.
TEST_F(EvtSchedTest, PollSleepsUntilTheNextFrameIsDue) {
    // The rows run in order on one context and one clock, so each builds on those before it. At 60
    // fps, 5 + 5 + 7 ms bring the frame due at 17, although the last two steps are polled by
    // worker 2; worker 1 then runs it without further delay.
    struct Case {
        uint32_t fps;
        uint32_t advanceMs, worker, answer;
        const char* what;
    } cases[] = {
        {60, 0, 1, 16, "a run: the next frame 17 ms on, capped at 16"},
        {60, 5, 1, 12, "5 ms later: 12 ms to go"},
        {60, 5, 2, ExeNoWish, "the other worker has nothing to wake for"},
        {60, 7, 2, ExeNoWish, "not even once it is due"},
        {60, 0, 1, 16, "due: its own worker runs it"},
        {10, 0, 1, 16, "17 ms to go: capped at 16"},
        {10, 17, 1, 16, "ran: 100 ms frames, capped at 16"},
        {10, 90, 1, 10, "10 ms to go"},
        {0, 10, 1, 0, "no frame period: run again at once"},
    };
    StartContext({});
    Poll(0, 1);  // the start event binds the context to worker 1
    for (const Case& c : cases) {
        // A new period does not move a due time already set. After the switch to 10 fps the next
        // frame still comes 17 ms after the last run, and only from then on are frames 100 ms
        // apart.
        EvtSetFramePeriod(c.fps);
        EXPECT_EQ(Poll(c.advanceMs, c.worker), c.answer) << c.what;
    }
    EvtQuit();
    Poll(0, 1);
    EXPECT_FALSE(Running());
}

// The steps are measured from the previous run. 15 minutes are 900000 ms and are cut to 600000; a
// clock that went back 5000 ms gives 0. The 600000 after it is counted from the stepped-back time,
// so that run must have moved the base back too; otherwise it would give 595000.
TEST_F(EvtSchedTest, ElapsedTimeIsClampedToTenMinutes) {
    struct Case {
        int32_t stepMs;
        uint32_t elapsed;
    } cases[] = {{40, 40}, {15 * 60 * 1000, 600000}, {-5000, 0}, {600000, 600000}, {0, 0}};
    StartContext({EvtTypeBeforeRun});
    Poll(0);
    for (const Case& c : cases) {
        CallLog::calls.clear();
        // A wake makes the context due even when the clock stepped back.
        FakeExe::now += static_cast<uint32_t>(c.stepMs);
        EvtWake(CallLog::context);
        Poll(0);
        ASSERT_EQ(CallLog::calls.size(), 1u);
        EXPECT_EQ(Word(CallLog::calls[0].payload, 0), c.elapsed) << "step " << c.stepMs;
    }
}

TEST_F(EvtSchedTest, OneRunDispatchesBeforeRunThenPostsThenAfterRun) {
    StartContext({EvtTypeBeforeRun, EvtTypeAfterRun, EvtTypePost});
    Poll(0);
    CallLog::calls.clear();
    const uint32_t data = 0xABCD;
    ASSERT_EQ(EvtPost(CallLog::context, 9, {4, &data, sizeof data}), 1u);
    // The message was posted before this run began, yet before-run comes first: posted events are
    // handed out between the two run events.
    Poll(1);
    // Event 36 is recorded but never given to handlers.
    EXPECT_EQ(CallLog::Types(), (std::vector<uint32_t>{EvtTypeBeforeRun, EvtTypePost, EvtTypeAfterRun}));
    const std::vector<uint8_t>& post = CallLog::calls[1].payload;
    // 12 bytes of post head and 4 of data. The head holds the first field of the message, then the
    // number passed to EvtPost, then the data size.
    ASSERT_EQ(post.size(), 16u);
    EXPECT_EQ(Word(post, 0), 4u);
    EXPECT_EQ(Word(post, 4), 9u);
    EXPECT_EQ(Word(post, 8), 4u);
    EXPECT_EQ(Word(post, 12), data);
}

TEST_F(EvtSchedTest, ShutdownEndsTheContextAndClosesItsQueue) {
    EvtSetFramePeriod(30);
    CallLog::onStart = [] {
        EvtRegisterHandler(EvtTypeShutdown, &CallLog::Handler, 0);
        // Called from the start procedure, so the queue is already closed when the first poll
        // returns.
        EvtShutdown();
    };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
    EvtContext* context = CallLog::context;
    const uint32_t word = 1;
    EXPECT_EQ(EvtPost(context, 0, {1, &word, 4}), 0u) << "the queue closed with the shut-down event";
    // 30 fps gives 34 ms, so the next frame falls due by itself, with no wake.
    Poll(34);
    EXPECT_EQ(CallLog::Types(), (std::vector<uint32_t>{EvtTypeStart, EvtTypeShutdown}));
    EXPECT_FALSE(Running());
    EXPECT_EQ(FakeExe::quits, 1u);
}

TEST_F(EvtSchedTest, WakeOnlyMovesTheDueTimeEarlier) {
    EvtSetFramePeriod(10);  // 100 ms
    StartContext({EvtTypeBeforeRun});
    Poll(0);
    CallLog::calls.clear();
    // The next frame is due in 100 ms, so a wake at 500 must not delay it. The later wake at 20
    // does bring the following frame forward: nothing runs at 19 ms, and the frame runs at 20.
    EvtWakeAt(CallLog::context, FakeExe::now + 500);  // later than due: ignored
    Poll(100);
    EXPECT_EQ(CallLog::calls.size(), 1u);
    EvtWakeAt(CallLog::context, FakeExe::now + 20);
    Poll(19);
    EXPECT_EQ(CallLog::calls.size(), 1u);
    Poll(1);
    EXPECT_EQ(CallLog::calls.size(), 2u);
    EvtWake(CallLog::context);
    Poll(0);
    EXPECT_EQ(CallLog::calls.size(), 3u);
}

EvtContext* g_hooked = nullptr;
int g_hookCalls = 0;
// The hook is a plain function pointer and can carry no state, so it leaves what it saw in the two
// globals, which the test resets first.
void DestroyHook(EvtContext* context) {
    g_hooked = context;
    ++g_hookCalls;
}

TEST_F(EvtSchedTest, DestroyHookIsCalledOnceWithTheContext) {
    g_hooked = nullptr;
    g_hookCalls = 0;
    CallLog::onStart = [] { EvtSetDestroyHook(&DestroyHook); };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
    EvtQuit();
    Poll(0);
    EXPECT_EQ(g_hookCalls, 1);
    // Only the addresses are compared; the context has already ended.
    EXPECT_EQ(g_hooked, CallLog::context);
}

TEST_F(EvtSchedTest, QuitWithoutContextsCallsExeQuitAndLaterContextsEndAtOnce) {
    // With no context to wait for, the quit reaches ExeQuit at once instead of on a later poll.
    EvtQuit();
    EXPECT_EQ(FakeExe::quits, 1u);
    StartContext({});
    // The program stays in its quitting state, so the new context ends inside its creation. That
    // counts as the last context ending and calls ExeQuit a second time, before any start event is
    // dispatched.
    EXPECT_FALSE(Running()) << "a context created while quitting is not kept";
    EXPECT_EQ(FakeExe::quits, 2u);
    EXPECT_TRUE(CallLog::calls.empty());
}

TEST_F(EvtSchedTest, MisuseIsFatal) {
    EXPECT_FATAL(EvtCreateContext(nullptr, 0, nullptr, nullptr), "No start procedure");
    // The two checks for a missing property set must come before a set is put on the thread below.
    EXPECT_FATAL(EvtGetContext(), "Thread has no property set");
    EXPECT_FATAL(EvtRegisterHandler(1, &CallLog::Handler, 0), "Thread has no property set");
    EXPECT_FATAL(EvtPost(nullptr, 0, {}), "Post to no context");
    PropSet* set = PropThreadCreate(PropFlagNoCreators);
    ExeSetThreadProps(set);
    EXPECT_FATAL(EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr), "Thread already has a property set");
    // Asking for the context is allowed with a foreign set and answers null, while the calls below
    // need a context and are fatal without one.
    EXPECT_EQ(EvtGetContext(), nullptr) << "a set not made by the event system has no context";
    EXPECT_FATAL(EvtQuit(), "No event context");
    EXPECT_FATAL(EvtSetMapId(3), "No event context");
    PropThreadDestroy(set);
}

TEST_F(EvtSchedTest, HandlerMisuseInsideTheContextIsFatal) {
    // The checks run inside the start procedure, where the thread has its context, so they get
    // past the property-set check and reach the argument checks.
    CallLog::onStart = [] {
        EXPECT_FATAL(EvtRegisterHandler(EvtTypeTimer, &CallLog::Handler, 0), "Event type has no handlers");
        EXPECT_FATAL(EvtRegisterHandler(EvtTypeCheckValue, &CallLog::Handler, 0), "Event type has no handlers");
        EXPECT_FATAL(EvtRegisterHandler(EvtTypeChar, nullptr, 0), "No handler procedure");
        EXPECT_FATAL(EvtTimerAdd(nullptr, 0, 1.0f), "No timer procedure");
    };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
    // Shows that the start procedure ran; without this, checks that were never reached would pass
    // unnoticed.
    EXPECT_EQ(CallLog::calls.size(), 1u);
}

// A processor fault inside a run reports the context once and ends the process.
bool g_sendSignal = true;
// Serves as the start procedure, so the fault happens within a run. The map id is set first
// because the report has to show it.
void FaultingHandler(const EvtDispatchInfo*, const void*) {
    EvtSetMapId(77);
    if (g_sendSignal) raise(SIGSEGV);
    // A page no one may touch: the store itself faults.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void ProcessReport(int) { EdReportAssertion("Processor fault", "test", 1, nullptr, nullptr, nullptr); }

TEST_F(EvtSchedTest, FaultInsideARunReportsTheGameContextOnce) {
    // A fresh process, so the guard chains to the handler installed below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool send : {true, false}) {
        SCOPED_TRACE(send ? "sent signal" : "faulting instruction");
        // A threadsafe death test runs this test again in a new process, which passes through this
        // assignment too and so takes the same way of faulting.
        g_sendSignal = send;
        // The poll moves the clock by 3723000 ms, which is 3600000 + 120000 + 3000, or 01:02:03.
        // The reported time is therefore not cut to the ten minutes that limit the elapsed time
        // given to handlers.
        EXPECT_EXIT(
        {
            // The process's own handler, standing in for the crash report.
            EdSetReportDirectory("/tmp");
            signal(SIGSEGV, &ProcessReport);
            EvtCreateContext(&FaultingHandler, 0, nullptr, nullptr);
            Poll(3723000);
        },
        ::testing::ExitedWithCode(1),
        "Processor fault.*Game Context <--\\*.*MapId: 77.*Flags: 0x241.*ElapsedTime: 01:02:03");
    }
}

// Breakpoint traps inside a run go to the breakpoint filter: a stray trap byte is
// stepped over, a break routine (the trap and a return) is a fault the process's
// own handler sees.
std::atomic<bool> g_pastStray{false};
// A nop follows the trap, so this is not the trap-and-return pair of a break routine. The flag is
// set only if execution goes on past the trap.
void StrayTrapHandler(const EvtDispatchInfo*, const void*) {
    asm volatile("int3\n\tnop");
    g_pastStray = true;
}
void BreakRoutineHandler(const EvtDispatchInfo*, const void*) { velmora_test_break(); }
void ProcessTrap(int) {
    fprintf(stderr, "Break routine reported\n");
    _exit(3);
}

TEST_F(EvtSchedTest, BreakpointTrapsInsideARunAskTheFilter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit codes tell the outcomes apart: 0 when the handler got past the trap, 2 when it did
    // not, and 3 when the trap reached the process's own handler.
    EXPECT_EXIT(
        {
            signal(SIGTRAP, &ProcessTrap);
            EvtCreateContext(&StrayTrapHandler, 0, nullptr, nullptr);
            Poll(0);
            _exit(g_pastStray ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    // Here an exit with 0 would mean that the break routine was stepped over in silence; the
    // process's handler has to end it with 3.
    EXPECT_EXIT(
        {
            signal(SIGTRAP, &ProcessTrap);
            EvtCreateContext(&BreakRoutineHandler, 0, nullptr, nullptr);
            Poll(0);
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "Break routine reported");
}

}  // namespace
