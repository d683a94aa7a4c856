// Handler order and walks, the stop word, built-in effects and event timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time/time.h"
#include "platform/event/evt_test_util.h"

namespace {

// Handlers are plain procedures and carry no state of their own, so these globals tell them what
// to do and collect what they did. SetUp clears them for each test.
std::vector<std::string> g_order;
EvtHandlerProc g_toRemove = nullptr;
EvtHandlerProc g_toAdd = nullptr;
bool g_stopAtB = false;

void A(const EvtDispatchInfo*, const void*) { g_order.push_back("a"); }
void C(const EvtDispatchInfo*, const void*) { g_order.push_back("c"); }
void D(const EvtDispatchInfo*, const void*) { g_order.push_back("d"); }
// Changes the handler list from inside the walk that is calling it. The removal is done before the
// addition, and priority -100 puts the added entry behind the handlers registered at 0, in the
// part of the list the walk has yet to reach.
void B(const EvtDispatchInfo* info, const void*) {
    g_order.push_back("b");
    if (g_toRemove) EvtUnregisterHandler(info->type, g_toRemove);
    if (g_toAdd) EvtRegisterHandler(info->type, g_toAdd, -100);
    if (g_stopAtB) *info->stop = 1;
}

class EvtDispatchTest : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        g_order.clear();
        g_toRemove = g_toAdd = nullptr;
        g_stopAtB = false;
    }
    // Runs `setup` inside the started context, then one frame, and returns the order
    // in which the window-move handlers were called.
    std::vector<std::string> WalkOnce(std::function<void()> setup) {
        // Registration goes to the context that is running, so `setup` has to run in the start
        // procedure and not in the test body.
        CallLog::onStart = [setup] { setup(); };
        EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
        // The start procedure has run by the end of this poll and has set CallLog::context, which
        // the dispatch below needs.
        Poll(0);
        const uint32_t xy[2] = {1, 2};
        DispatchIn(CallLog::context, EvtTypeWindowMove, 8, xy, false, true);
        return g_order;
    }
};

TEST_F(EvtDispatchTest, HigherPriorityFirstThenRegistrationOrder) {
    auto order = WalkOnce([] {
        EvtRegisterHandler(EvtTypeWindowMove, &A, 5);
        EvtRegisterHandler(EvtTypeWindowMove, &B, 10);
        EvtRegisterHandler(EvtTypeWindowMove, &C, 5);
        EvtRegisterHandler(EvtTypeWindowMove, &D, -1);
    });
    // The priorities are 5, 10, 5 and -1. B leads with 10, A and C tie at 5 and keep their order
    // of registration, and D comes last.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c", "d"}));
}

TEST_F(EvtDispatchTest, WalkHonoursTheStopWordAndChangesDuringTheWalk) {
    struct Case {
        const char* name;
        bool stop;
        EvtHandlerProc remove;
        EvtHandlerProc add;
        // With all four at priority 0 the plain walk is a, b, c, d. The row that adds C gives it a
        // second entry at -100, so C runs once in its place and again at the end of the same walk.
        std::vector<std::string> order;
    } cases[] = {
        {"stop word", true, nullptr, nullptr, {"a", "b"}},
        {"next handler removed", false, &C, nullptr, {"a", "b", "d"}},
        {"handler behind the cursor added", false, nullptr, &C, {"a", "b", "c", "d", "c"}},
        {"handler already called removed", false, &A, nullptr, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_order.clear();
        // Each switch is set for each row, since B would otherwise repeat what the previous row
        // asked for.
        g_stopAtB = c.stop;
        g_toRemove = c.remove;
        g_toAdd = c.add;
        auto order = WalkOnce([] {
            for (EvtHandlerProc proc : {&A, &B, &C, &D}) EvtRegisterHandler(EvtTypeWindowMove, proc, 0);
        });
        EXPECT_EQ(order, c.order);
        // The row's context has to end before the next row creates one. The quit is followed by a
        // poll so that the scheduler can act on it, and only then is the state reset.
        EvtQuit();
        Poll(0);
        EvtResetForTest();
    }
}

TEST_F(EvtDispatchTest, UnregisterRemovesTheFirstMatchOnly) {
    auto order = WalkOnce([] {
        EvtRegisterHandler(EvtTypeWindowMove, &A, 0);
        // The same procedure may be registered twice and gets two entries. One removal leaves one
        // of them, hence a single "a".
        EvtRegisterHandler(EvtTypeWindowMove, &A, 0);
        EvtUnregisterHandler(EvtTypeWindowMove, &A);
        EvtUnregisterHandler(EvtTypeWindowMove, &C);  // absent: nothing happens
    });
    EXPECT_EQ(order, std::vector<std::string>{"a"});
}

std::vector<EvtTimerCall> g_fired;
std::vector<uint32_t> g_firedAt;
void OnTimer(const EvtDispatchInfo* info, const void* payload) {
    EXPECT_EQ(info->type, EvtTypeTimer);
    // A timer call carries no stop word, so a timer procedure must not write through `stop` as B
    // does.
    EXPECT_EQ(info->stop, nullptr);
    g_fired.push_back(*static_cast<const EvtTimerCall*>(payload));
    g_firedAt.push_back(TimeGetMs());
}

TEST_F(EvtDispatchTest, TimersFireOnSimulatedTimeAtTheAfterRunEvent) {
    g_fired.clear();
    g_firedAt.clear();
    // 1000 / 20 gives 50, so each Poll(50) below advances the clock by exactly one frame.
    EvtSetFramePeriod(20);  // 50 ms frames
    uint32_t startMs = 0;
    CallLog::onStart = [&startMs] {
        startMs = TimeGetMs();
        EvtTimerAdd(&OnTimer, 1, 0.25f);
        EvtTimerAdd(&OnTimer, 2, 0.0004f);
        EvtTimerAdd(&OnTimer, 3, 0.1f);
        EvtTimerAdd(&OnTimer, 4, 0.12f);
        // All four timers share one procedure, so the removal has to match the user value as well.
        EvtTimerRemove(&OnTimer, 4);
    };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
    EXPECT_TRUE(g_fired.empty()) << "timers fire only at after-run events";
    Poll(50);
    ASSERT_EQ(g_fired.size(), 1u) << "0.0004 s is due at once";
    EXPECT_EQ(g_fired[0].user, 2u);
    // These frames reach 200 ms. Timer 3 was due at 100 ms, and timer 4 would have been due at 120
    // ms, so a count of two also shows that its removal worked.
    for (int frame = 0; frame < 3; ++frame) Poll(50);
    ASSERT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_fired[1].user, 3u);
    Poll(50);  // 250 ms after the start
    ASSERT_EQ(g_fired.size(), 3u);
    EXPECT_EQ(g_fired[2].user, 1u);
    EXPECT_EQ(g_fired[2].ms, 250);
    EXPECT_FLOAT_EQ(g_fired[2].seconds, 0.25f);
    EXPECT_EQ(g_firedAt[2] - startMs, 250u);
    for (int frame = 0; frame < 5; ++frame) Poll(50);
    EXPECT_EQ(g_fired.size(), 3u) << "timers are one-shot; the removed one never fires";
}

uint64_t g_checkValue = 0;
void SetCheck(const EvtDispatchInfo* info, const void*) {
    // The assertion returns from this handler on failure, so the write below is not reached with a
    // null pointer.
    ASSERT_NE(info->extra, nullptr);
    *static_cast<uint64_t*>(info->extra) = g_checkValue;
}

TEST_F(EvtDispatchTest, CheckValueEventComparesWithTheContextsValue) {
    g_checkValue = 0x1122334455667788ull;
    CallLog::onStart = [] {
        EvtRegisterHandler(EvtTypeAfterRun, &SetCheck, 0);
        EvtRegisterHandler(EvtTypeCheckDiffers, &CallLog::Handler, 0);
    };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
    Poll(1);
    // The one logged call is that of the start procedure, which CallLog::Start records too.
    EXPECT_EQ(CallLog::calls.size(), 1u) << "its own check value produces no event 7";
    const uint64_t other = 5;
    // Stands in for a recorded check value of 5 met during replay. It is compared with the value
    // SetCheck supplied at the last after-run event.
    DispatchIn(CallLog::context, EvtTypeCheckValue, 8, &other, true, false);
    ASSERT_EQ(CallLog::calls.size(), 2u);
    EXPECT_EQ(CallLog::calls[1].type, EvtTypeCheckDiffers);
    EXPECT_EQ(CallLog::calls[1].flags, EvtDispatchReplayed);
    EvtCheckDiffersPayload differs;
    ASSERT_EQ(CallLog::calls[1].payload.size(), sizeof differs);
    std::memcpy(&differs, CallLog::calls[1].payload.data(), sizeof differs);
    EXPECT_EQ(differs.recorded, 5u);
    EXPECT_EQ(differs.computed, g_checkValue);
}

TEST_F(EvtDispatchTest, PostPartsGatherIntoOneRecord) {
    StartContext({EvtTypePost});
    Poll(0);
    const char a[] = "abc", b[] = "defgh";
    // An empty part may be a null pointer as long as its size is 0.
    const void* parts[] = {a, nullptr, b};
    const uint32_t sizes[] = {3, 0, 5};
    ASSERT_EQ(EvtPostParts(CallLog::context, 7, 42, 3, parts, sizes), 1u);
    Poll(1);
    ASSERT_EQ(CallLog::calls.size(), 2u);
    const std::vector<uint8_t>& p = CallLog::calls[1].payload;
    // Three head words take 12 bytes and the parts 3 + 0 + 5 = 8, which gives 20. The third head
    // word holds that 8.
    ASSERT_EQ(p.size(), 20u);
    EXPECT_EQ(Word(p, 0), 42u);
    EXPECT_EQ(Word(p, 4), 7u);
    EXPECT_EQ(Word(p, 8), 8u);
    EXPECT_EQ(std::string(p.begin() + 12, p.end()), "abcdefgh");
}

}  // namespace
