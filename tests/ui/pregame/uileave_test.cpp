// Escape in the game window asks "Leave the game?" with two buttons: the first ends the
// run as Ctrl+C does (the quit the start-up hands over), the second closes the box.
#include "ui/pregame/uileave.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"

namespace {

int g_leaveQuits = 0;
void LeaveQuit() { ++g_leaveQuits; }

class UiLeave : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_leaveQuits = 0;
        UiLeaveStart(&LeaveQuit);
    }
    void TearDown() override {
        UiLeaveStop();
        FrameRootTest::TearDown();
    }
    static void Escape() {
        FrKeyOnDown(FrKeyEscape, 0, 0);
        FrKeyOnUp(FrKeyEscape, 0, 0);
    }
};

TEST_F(UiLeave, EscapeAsksAndTheFirstButtonQuits) {
    EXPECT_EQ(UiLeavePrompt(), 0u);
    Escape();
    const FrameId box = UiLeavePrompt();
    ASSERT_NE(box, 0u);
    TArray<char16_t> text;
    CtlTextMlGetDecoded(CtlViewGetContent(FrameGetChild(box, DlgMsgText)), &text);
    EXPECT_EQ(std::u16string(text.Data()), u"Leave the game?");
    EXPECT_EQ(FrameGetChildId(FrameGetRelative(box, FrRelCreatedLast, 0)), DlgMsgButton2);
    EXPECT_TRUE(FrameGetChild(box, DlgMsgButton5));
    // The second button closes the box; the run goes on.
    CtlSendMsg64(FrameGetChild(box, DlgMsgButton2));
    EXPECT_EQ(UiLeavePrompt(), 0u);
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_EQ(g_leaveQuits, 0);
    // Asked again, the first button quits.
    Escape();
    ASSERT_NE(UiLeavePrompt(), 0u);
    CtlSendMsg64(FrameGetChild(UiLeavePrompt(), DlgMsgButton5));
    EXPECT_EQ(g_leaveQuits, 1);
    EXPECT_EQ(UiLeavePrompt(), 0u);
}

// The box stands in the middle of the screen on a panel with a border of its own.
TEST_F(UiLeave, TheBoxIsFramedAndCentred) {
    Escape();
    const FrameId box = UiLeavePrompt();
    ASSERT_NE(box, 0u);
    FrProcessPositionQueue();
    FrContentUpdate(0);
    for (uint32_t layer : {1u, 2u}) {
        uint32_t count = 0;
        FrContentLayer(box, layer, &count);
        EXPECT_GT(count, 0u) << "layer " << layer;
    }
    float outer[4], screen[2];
    FrameGetOuterRect(outer, box);
    FrGetScreenSize(&screen[0], &screen[1]);
    EXPECT_GT(outer[2] - outer[0], 0.0f);
    EXPECT_NEAR((outer[0] + outer[2]) / 2, screen[0] / 2, 1.0f);
    EXPECT_NEAR((outer[1] + outer[3]) / 2, screen[1] / 2, 1.0f);
}

}  // namespace
