// The network-wait and timeout boxes: style, the button that leaves the box open, the
// late focus, the countdown by elapsed whole seconds of the clock (whatever the frame
// steps) and the end of the countdown.
#include "ui/ctl/uidlgwait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/key/frkey.h"
#include "frame/model/frmodel.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "frame/support/rootfixture.h"
#include "support/testclock.h"
#include "text/text/text.h"
#include "ui/ctl/uictldlg.h"

namespace {

std::vector<uint32_t> g_waitCodes;
std::vector<uint32_t> g_waitTimers;
std::vector<std::u16string> g_waitTexts;

uint32_t WaitParentProc(const FrameMsg* msg, void* arg, void*) {
    // The engine's own notices (created, destroyed, moved) are not the boxes' codes.
    if (msg->msg != FrameMsgNotifyParent) return 0;
    const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
    if (code > FrameNotifyMouseDown) g_waitCodes.push_back(code);
    return 0;
}

// Sees the timers that reach the box before it does.
uint32_t WaitTimerProbe(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgTimer) g_waitTimers.push_back(static_cast<const FrameTimerMsg*>(arg)->id);
    if (msg->msg == DlgMsgMsgSetText) g_waitTexts.emplace_back(static_cast<const char16_t*>(arg));
    return FrameCallBase(msg, arg, out);
}

// The count a countdown text shows, -1 for none of 0..60.
int WaitShownCount(const std::u16string& text, const char16_t* question) {
    for (uint32_t k = 0; k <= 60; ++k)
        if (text == TextEncodeStringArgs(1416, TextParamSeg1, question, TextParamNum1, k)) return int(k);
    return -1;
}

class UiDlgWait : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_waitCodes.clear();
        g_waitTimers.clear();
        g_waitTexts.clear();
        parent_ = FrameCreate(0, 0, 1, &WaitParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        FrFlushTextureCache();
    }
    // A frame of `step` seconds: the clock moves, then the frame timers.
    void Frame(float step) {
        clock_.Advance(step);
        FrAdvanceTimers(step);
    }
    FrameId parent_ = 0;
    TestClock clock_;
};

TEST_F(UiDlgWait, NetCancelStaysOpenAndTakesFocusAfterThreeSeconds) {
    const FrameId box = FrameCreate(parent_, 0, 13, &DlgNetCancel, nullptr, nullptr);
    EXPECT_EQ(FrameTestStyle(box, DlgNetCancelStyle), DlgNetCancelStyle);
    EXPECT_TRUE(FrameHasHandler(box, &UiCtlDlg));
    // Style bit 0x1 keeps the box out of sight until its timer shows it.
    EXPECT_FALSE(FrameIsVisible(box));
    FrameShow(box, 1);
    const FrameId button = FrameGetChild(box, DlgMsgButton2);
    ASSERT_NE(button, 0u);
    ASSERT_TRUE(FrameIsShownInTree(button));
    EXPECT_EQ(FrameGetChild(box, DlgMsgButton4), 0u);
    CtlSendMsg64(button);
    EXPECT_EQ(g_waitCodes, std::vector<uint32_t>{DlgMsgNotifyButton2});
    EXPECT_TRUE(FrameIsValid(box));
    FrameShow(box, 0);
    const FrameId typing = FrameCreate(0, 0, 2, &WaitParentProc, nullptr, nullptr);
    FrameSetFocus(typing);
    FrAdvanceTimers(2.9f);
    EXPECT_FALSE(FrameIsVisible(box));
    EXPECT_EQ(FrameGetFocus(), typing);
    FrAdvanceTimers(0.2f);
    EXPECT_TRUE(FrameIsVisible(box));
    // The box takes the keyboard: as a tab group without a tab stop it holds it by
    // leaving no frame focused.
    EXPECT_NE(FrameGetFocus(), typing);
    EXPECT_TRUE(FrameGetFocus() == 0 || FrameIsDescendant(box, FrameGetFocus()));
    FrameDestroy(box);
}

TEST_F(UiDlgWait, NetCancelDestroyedEarlyNeverTakesFocus) {
    const FrameId box = FrameCreate(parent_, 0, 13, &DlgNetCancel, nullptr, nullptr);
    const FrameId typing = FrameCreate(0, 0, 2, &WaitParentProc, nullptr, nullptr);
    FrameSetFocus(typing);
    FrAdvanceTimers(1.0f);
    FrameDestroy(box);
    FrAdvanceTimers(3.0f);
    EXPECT_EQ(FrameGetFocus(), typing);
}

TEST_F(UiDlgWait, TimeoutCountsElapsedWholeSecondsAndEndsAtZero) {
    const FrameId box = FrameCreate(parent_, 0, 4, &DlgTimeout, const_cast<char16_t*>(TextEncodeString(1373)), nullptr);
    EXPECT_EQ(FrameTestStyle(box, DlgTimeoutStyle), DlgTimeoutStyle);
    FrameAddHandler(box, &WaitTimerProbe, 0);
    DlgTimeoutStart(box, 10);
    Frame(0.01f);
    EXPECT_EQ(g_waitTimers, std::vector<uint32_t>{10});  // the full count at once
    // The next expiry comes 2.4 s after it was armed: two seconds are gone.
    Frame(2.4f);
    ASSERT_GE(g_waitTimers.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(g_waitTimers.begin(), g_waitTimers.begin() + 3), (std::vector<uint32_t>{10, 10, 8}));
    EXPECT_TRUE(g_waitCodes.empty());
    // Far too late: never below zero, and the parent hears 9 once.
    Frame(30.0f);
    EXPECT_EQ(g_waitCodes, std::vector<uint32_t>{DlgNotifyTimedOut});
    EXPECT_FALSE(FrameIsValid(box));
}

// Expiries come on frame steps and a timer armed inside a pass already counts that
// pass's step, so a count kept by expiries drifts with the frame rate; the clock
// decides: each count shows from its whole second until the next, and the box ends
// on the first frame at or past 15 s.
TEST_F(UiDlgWait, TimeoutFollowsTheClockWhateverTheFrameSteps) {
    const float steps[] = {1.0f / 64, 0.1f, 0.25f, 0.4f, 0.7f, 1.5f, 4.0f};
    const char16_t* question = TextEncodeString(1373);
    for (float step : steps) {
        SCOPED_TRACE(step);
        g_waitCodes.clear();
        g_waitTexts.clear();
        const FrameId box = FrameCreate(parent_, 32, 4, &DlgTimeout, const_cast<char16_t*>(question), nullptr);
        FrameAddHandler(box, &WaitTimerProbe, 0);
        DlgTimeoutStart(box, 15);
        Frame(step);
        // The first expiry fixes the start.
        const double start = clock_.Seconds();
        ASSERT_FALSE(g_waitTexts.empty());
        for (const std::u16string& text : g_waitTexts) EXPECT_EQ(WaitShownCount(text, question), 15);
        int shown = 15;
        double ended = -1;
        for (int frame = 0; frame < 2000 && ended < 0; ++frame) {
            g_waitTexts.clear();
            Frame(step);
            const double now = clock_.Seconds() - start;
            for (const std::u16string& text : g_waitTexts) {
                const int k = WaitShownCount(text, question);
                ASSERT_GE(k, 0);
                ASSERT_LE(k, shown);
                if (k < shown) {
                    // A new count shows on the first frame past its whole second.
                    EXPECT_GE(now + 1e-3, 15.0 - k) << k;
                    EXPECT_LT(now, 15.0 - k + step + 1e-3) << k;
                    // Frames shorter than a second see every count.
                    if (step < 1) {
                        EXPECT_EQ(k, shown - 1);
                    }
                    shown = k;
                }
            }
            if (!g_waitCodes.empty()) ended = now;
        }
        EXPECT_EQ(g_waitCodes, std::vector<uint32_t>{DlgNotifyTimedOut});
        EXPECT_EQ(shown, 0);
        EXPECT_GE(ended + 1e-3, 15.0);
        EXPECT_LT(ended, 15.0 + step + 1e-3);
        EXPECT_FALSE(FrameIsValid(box));
    }
}

TEST_F(UiDlgWait, TimeoutButtonsNotifyAndDestroyingFreesTheQuestion) {
    // The copied question goes with the box (the leak checker watches this one).
    const FrameId box = FrameCreate(parent_, 32, 4, &DlgTimeout, const_cast<char16_t*>(TextEncodeString(1373)), nullptr);
    ASSERT_NE(FrameGetChild(box, DlgMsgButton4), 0u);
    ASSERT_NE(FrameGetChild(box, DlgMsgButton6), 0u);
    CtlSendMsg64(FrameGetChild(box, DlgMsgButton6));
    EXPECT_EQ(g_waitCodes, std::vector<uint32_t>{DlgMsgNotifyButton6});
    EXPECT_FALSE(FrameIsValid(box));
    const FrameId other = FrameCreate(parent_, 32, 4, &DlgTimeout, const_cast<char16_t*>(TextEncodeString(1373)), nullptr);
    FrameDestroy(other);
}

}  // namespace
