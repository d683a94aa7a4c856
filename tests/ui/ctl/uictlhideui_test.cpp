// The hide-interface button: one at a time, the wait and the countdown, hiding once,
// and every input or the button's end bringing the interface back.
#include "ui/ctl/uictlhideui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/cursor/frcursor.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/timer/frtimer.h"
#include "frame/support/rootfixture.h"

namespace {

// Input handlers registered at the moment, as type and procedure pairs. The button's calls end
// here instead of in the real event system, so tests can inspect the pairs and fire them.
std::vector<std::pair<uint32_t, EvtHandlerProc>> g_hideInputs;

void HideAdd(uint32_t type, EvtHandlerProc proc) { g_hideInputs.emplace_back(type, proc); }
// Removing a pair that was never added fails the test. Just one match is erased, so a handler
// added twice must also be removed twice.
void HideRemove(uint32_t type, EvtHandlerProc proc) {
    auto it = std::find(g_hideInputs.begin(), g_hideInputs.end(), std::make_pair(type, proc));
    ASSERT_NE(it, g_hideInputs.end());
    g_hideInputs.erase(it);
}
const UiCtlHideUiInputOps kHideOps = {&HideAdd, &HideRemove};

class UiCtlHideUiTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_hideInputs.clear();
        // Installed before any button exists, so that every registration lands in the list above.
        UiCtlHideUiSetInputOps(&kHideOps);
        // The starting state is remembered because the cursor count need not be 0 here; later
        // checks are relative to it.
        uiShown_ = FrIsUiShown();
        cursor_ = FrCursorShowCount();
    }
    void TearDown() override {
        // The frames go while the input functions are still installed, so a button left over can
        // still unregister. Only then are the functions withdrawn and the list checked for
        // leftovers.
        FrameRootTest::TearDown();
        UiCtlHideUiSetInputOps(nullptr);
        FrFlushTextureCache();
        EXPECT_TRUE(g_hideInputs.empty());
    }
    static FrameId Make() {
        const FrameId f = FrameCreate(0, 0, 7, &UiCtlHideUi, nullptr, nullptr);
        FrameSetRect(f, 10, 10, 120, 24);
        return f;
    }
    // Time passes as the frame loop passes it: timers on the raw step, then the step
    // broadcast.
    static void Pass(float seconds, float step = 0.25f) {
        // The small slack keeps rounding from adding a step. With steps of 0.25, 10.5 seconds make
        // 42 steps and 11.5 make 46.
        for (float t = 0; t < seconds - 1e-4f; t += step) {
            FrAdvanceTimers(step);
            FrTimeStepMsg m{step, step};
            FrNotifyDispatch(FrNotifyTimeStep, &m, nullptr);
        }
    }
    static void Input(uint32_t type) {
        // Walks a copy, since a handler may register or unregister inputs while it runs and that
        // would invalidate the iterators.
        const auto copy = g_hideInputs;
        for (const auto& [t, proc] : copy)
            if (t == type) proc(nullptr, nullptr);
    }
    // Exactly one below the start: hiding twice would leave the count at two below and fail here.
    bool Hidden() const { return !FrIsUiShown() && FrCursorShowCount() == cursor_ - 1; }
    bool Shown() const { return FrIsUiShown() == uiShown_ && FrCursorShowCount() == cursor_; }
    uint32_t uiShown_ = 0;
    int32_t cursor_ = 0;
};

TEST_F(UiCtlHideUiTest, ASecondButtonDestroysTheFirst) {
    const FrameId first = Make();
    EXPECT_EQ(UiCtlHideUiCurrent(), first);
    const FrameId second = Make();
    // The newer button wins, and the older one is destroyed during the creation, not at some later
    // step.
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(UiCtlHideUiCurrent(), second);
    FrameDestroy(second);
    EXPECT_EQ(UiCtlHideUiCurrent(), 0u);
}

TEST_F(UiCtlHideUiTest, HidesElevenSecondsAfterCheckingAndOnce) {
    const FrameId f = Make();
    CtlSendMsg64(f);  // a click checks it
    ASSERT_NE(CtlQueryMsg66(f), 0u);
    EXPECT_EQ(g_hideInputs.size(), 3u);
    std::vector<uint32_t> types;
    for (const auto& i : g_hideInputs) types.push_back(i.first);
    // Sorted because only the set of input types matters, not the order of registration.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<uint32_t>{20, 24, 26}));
    Pass(10.5f);
    EXPECT_TRUE(Shown());
    // 10.5 seconds was too early; this brings the total to 11.5, past the eleven seconds.
    Pass(1.0f);
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(UiCtlHideUiIsHidden());
    Pass(5.0f);  // stays hidden, hidden once
    EXPECT_TRUE(Hidden());
    FrameDestroy(f);
}

TEST_F(UiCtlHideUiTest, InputShowsAndRestartsTheWait) {
    const FrameId f = Make();
    CtlSendMsg64(f);
    // Each type gets a full round. The last wait of a round leaves the interface shown after 10.5
    // seconds, so the next round's 11.5 seconds carry it past eleven and it is hidden again.
    for (uint32_t type : {26u, 24u, 20u}) {
        SCOPED_TRACE(type);
        Pass(11.5f);
        ASSERT_TRUE(Hidden());
        Input(type);
        EXPECT_TRUE(Shown());
        Pass(10.5f);  // the wait starts again: not yet
        EXPECT_TRUE(Shown());
        Input(type);  // input during the countdown restarts it too
        Pass(10.5f);
        EXPECT_TRUE(Shown());
    }
    FrameDestroy(f);
}

TEST_F(UiCtlHideUiTest, UncheckingOrDestroyingWhileHiddenShows) {
    FrameId f = Make();
    CtlSendMsg64(f);
    Pass(11.5f);
    ASSERT_TRUE(Hidden());
    CtlSendMsg64(f);  // unchecked
    EXPECT_TRUE(Shown());
    // Unchecking must unregister all inputs, not just show the interface.
    EXPECT_TRUE(g_hideInputs.empty());
    // Longer than the full wait, to prove that no timer was left running.
    Pass(12.0f);
    EXPECT_TRUE(Shown());
    CtlSendMsg64(f);
    Pass(11.5f);
    ASSERT_TRUE(Hidden());
    // Still checked and hidden: the destruction itself has to bring back both the interface and
    // the cursor.
    FrameDestroy(f);
    EXPECT_TRUE(Shown());
}

TEST_F(UiCtlHideUiTest, ClockShowsMinutesAndSecondsOfTheCountdown) {
    struct Case {
        float countdown;
        std::u16string mm, ss;
    };
    // The countdown is negative and runs up to 0. The fraction is dropped, not rounded: -9.5 shows
    // 09 and -0.2 shows 00. -75 splits into 1 minute and 15 seconds.
    const Case cases[] = {{-10.0f, u"00", u"10"}, {-9.5f, u"00", u"09"}, {-0.2f, u"00", u"00"}, {-75.0f, u"01", u"15"}};
    for (const Case& c : cases) {
        // Two digits and the terminator each.
        char16_t mm[3], ss[3];
        UiCtlHideUiClock(c.countdown, mm, ss);
        EXPECT_EQ(std::u16string(mm), c.mm);
        EXPECT_EQ(std::u16string(ss), c.ss);
    }
}

}  // namespace
