// The local run's status window: plain until the art is there, then the game dialog
// frame with a skinned Leave button and a hide-interface button; its close button
// leaves the run instead of closing the window.
#include "ui/ctl/uictlstatus.h"

#include <gtest/gtest.h>

#include "client/pref/pref.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/model/frmodel.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlhideui.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistatus.h"

namespace {

bool g_statusArt = false;
int g_statusQuits = 0;

class UiCtlStatus : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefLoad();
        g_statusArt = false;
        g_statusQuits = 0;
        UiCtlStatusSetArtCheck([] { return g_statusArt; });
        static const UiPregameOps ops = {nullptr, [] { ++g_statusQuits; }};
        UiPregameSetOps(&ops);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        UiCtlStatusSetArtCheck(nullptr);
        UiPregameSetOps(nullptr);
        FrFlushTextureCache();
    }
    static void Tick() {
        FrUpdateMsg m{0.1f};
        FrNotifyDispatch(FrNotifyUpdate, &m, nullptr);
    }
};

TEST_F(UiCtlStatus, TakesTheGameLookOnceTheArtIsThere) {
    const FrameId panel = UiStatusPanelCreate();
    UiCtlStatusDress(panel);
    Tick();
    EXPECT_FALSE(FrameHasHandler(panel, &UiCtlDlg));
    EXPECT_EQ(FrameGetChild(panel, UiStatusHideUiId), 0u);
    g_statusArt = true;
    Tick();
    EXPECT_TRUE(FrameHasHandler(panel, &UiCtlDlg));
    EXPECT_TRUE(FrameHasHandler(FrameGetChild(panel, UiStatusLeaveId), &UiCtlBtn));
    const FrameId hide = FrameGetChild(panel, UiStatusHideUiId);
    ASSERT_NE(hide, 0u);
    EXPECT_EQ(UiCtlHideUiCurrent(), hide);
    // No flow runs here: nothing to wait for.
    EXPECT_EQ(FrameGetChild(panel, UiStatusNetWaitId), 0u);
    Tick();
    EXPECT_EQ(FrameGetChild(panel, UiStatusHideUiId), hide);  // dressed once
    // Closing the window leaves the run; the window stays.
    FrameClose(panel);
    EXPECT_TRUE(FrameIsValid(panel));
    EXPECT_EQ(g_statusQuits, 1);
    FrameDestroy(panel);
}

// The dialog frame's caption and borders are wider than the plain ones: the dressed
// window grows so that its list keeps three lines of the in-game step above the skinned
// button's and the download bar's rows, and the hide-interface button stands in the
// caption strip at its right end, centred in the title's band, 4 before the close box.
TEST_F(UiCtlStatus, DressedWindowKeepsItsCaptionClearAndItsListRoomy) {
    const FrameId panel = UiStatusPanelCreate();
    UiCtlStatusDress(panel);
    FrProcessPositionQueue();
    float plain[4];
    FrameGetClientRect(plain, panel);
    g_statusArt = true;
    Tick();
    FrProcessPositionQueue();
    float outer[4], client[4], hide[4], view[4];
    FrameGetOuterRect(outer, panel);
    FrameGetClientRect(client, panel);
    FrameGetOuterRect(hide, FrameGetChild(panel, UiStatusHideUiId));
    const FrameId list = FrameGetChild(panel, UiStatusViewId);
    FrameGetOuterRect(view, list);
    EXPECT_EQ(outer[0], 16.0f) << "the top-left corner stays";
    EXPECT_GE(client[2] - client[0], plain[2] - plain[0]);
    EXPECT_GE(client[3] - client[1], plain[3] - plain[1]);
    EXPECT_GE(view[3] - view[1], 3 * FrameGetFontHeight(list));
    EXPECT_EQ(view[3], client[3]);
    // The title's band is the caption's upper 20; the close box ends 8 before the right edge.
    EXPECT_EQ(hide[1] - (outer[3] - 20), outer[3] - hide[3]) << "centred in the title's band";
    EXPECT_GE(hide[1], client[3]) << "above the client area";
    EXPECT_EQ(hide[2], outer[2] - 8 - 16 - 4);
    EXPECT_EQ(hide[2] - hide[0], 110.0f);
    FrameDestroy(panel);
}

}  // namespace
