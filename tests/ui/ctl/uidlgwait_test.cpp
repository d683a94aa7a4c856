// The network-wait and timeout boxes: style, the button that leaves the box open, the
// late focus, the countdown by elapsed whole seconds and the end of the countdown.
#include "ui/ctl/uidlgwait.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/key/frkey.h"
#include "frame/model/frmodel.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "frame/support/rootfixture.h"
#include "text/text/text.h"
#include "ui/ctl/uictldlg.h"

namespace {

std::vector<uint32_t> g_waitCodes;
std::vector<uint32_t> g_waitTimers;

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
    return FrameCallBase(msg, arg, out);
}

class UiDlgWait : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_waitCodes.clear();
        g_waitTimers.clear();
        parent_ = FrameCreate(0, 0, 1, &WaitParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        FrFlushTextureCache();
    }
    FrameId parent_ = 0;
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
    FrAdvanceTimers(0.01f);
    EXPECT_EQ(g_waitTimers, std::vector<uint32_t>{10});  // the full count at once
    // The next expiry comes 2.4 s after it was armed: two seconds are gone.
    FrAdvanceTimers(2.4f);
    ASSERT_GE(g_waitTimers.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(g_waitTimers.begin(), g_waitTimers.begin() + 3), (std::vector<uint32_t>{10, 10, 8}));
    EXPECT_TRUE(g_waitCodes.empty());
    // Far too late: never below zero, and the parent hears 9 once.
    FrAdvanceTimers(30.0f);
    EXPECT_EQ(g_waitCodes, std::vector<uint32_t>{DlgNotifyTimedOut});
    EXPECT_FALSE(FrameIsValid(box));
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
