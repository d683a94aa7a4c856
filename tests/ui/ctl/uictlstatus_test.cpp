// The local run's status window: plain until the art is there, then the game dialog
// frame with a skinned Leave button and a hide-interface button; its close button
// leaves the run instead of closing the window.
#include "ui/ctl/uictlstatus.h"

#include <gtest/gtest.h>

#include "client/pref/pref.h"
#include "frame/loop/frloop.h"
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

}  // namespace
