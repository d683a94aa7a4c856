// The local run's status panel: dragged by its title, resized by its corner down to its
// minimum, and showing its tooltip beside it while the pointer is over it.
#include "ui/pregame/uistatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/conn/gcgame.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltext/ctltext.h"
#include "frame/loop/frloop.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/tip/frtip.h"
#include "model/ctl/ctlmodel.h"
#include "ui/pregame/uipregame.h"

namespace {

// Pointer fractions of 1000 units come back within a thousandth.
void ExpectRect(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << i;
}

class UiStatusPanel : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        panel_ = UiStatusPanelCreate();
        FrProcessPositionQueue();
    }
    static FrPointer At(float x, float y, uint32_t held = 0) { return Left(x, y, held); }
    static void Drag(float x0, float y0, float x1, float y1) {
        FrMouseOnMove(At(x0, y0));
        FrMouseOnButtonDown(At(x0, y0, 1));
        FrMouseOnMove(At(x1, y1, 1));
        FrMouseOnButtonUp(At(x1, y1));
        FrProcessPositionQueue();
    }
    FrameId panel_ = 0;
};

TEST_F(UiStatusPanel, DraggedByItsTitleResizedByItsCornerAndExplainedByATip) {
    ASSERT_NE(panel_, 0u);
    ExpectRect(Outer(panel_), {16, 888, 256, 984});
    Drag(100, 970, 130, 950);   // the title bar
    ExpectRect(Outer(panel_), {46, 868, 286, 964});
    Drag(284, 870, 324, 840);   // the bottom-right corner
    ExpectRect(Outer(panel_), {46, 838, 326, 964});
    Drag(324, 840, 0, 1000);    // down to the minimum, the top-left corner staying
    ExpectRect(Outer(panel_), {46, 916, 166, 964});
    FrMouseOnMove(At(100, 930));
    const FrameId tip = FrTipGetFrame();
    ASSERT_NE(tip, 0u);
    const std::vector<float> r = Outer(tip);
    EXPECT_NEAR(r[0], 166.0f, 1e-3f);   // beside the panel's right edge, from its top
    EXPECT_NEAR(r[1], 964.0f, 1e-3f);
    FrMouseOnMove(At(700, 100));
    EXPECT_EQ(FrTipGetFrame(), 0u);
}

int gStatusQuits = 0;

std::u16string StatusLine(FrameId list, uint32_t id) {
    const FrameId line = CtlFrameListGetItem(list, id);
    if (!line) return u"(none)";
    TArray<char16_t> text;
    CtlTextGetText(line, &text);
    return text.Count() ? std::u16string(text.Data()) : std::u16string();
}

// A line per step of the run, the current one kept up to date; the Leave button asks the
// program to end as Ctrl+C does.
TEST_F(UiStatusPanel, ListsTheRunsStepsAndLeavesAsCtrlCDoes) {
    const UiPregameOps ops{nullptr, [] { ++gStatusQuits; }};
    UiPregameSetOps(&ops);
    gStatusQuits = 0;
    const FrameId list = UiStatusPanelList();
    ASSERT_NE(list, 0u);
    FrUpdateMsg update{0.016f};
    FrNotifyDispatch(FrNotifyUpdate, &update, nullptr);
    EXPECT_EQ(StatusLine(list, 1), u"Starting");
    EXPECT_EQ(StatusLine(list, 2), u"(none)");

    uint32_t reason = GcGameStatusDisconnect;
    UiPregameNotify(UiPregameNotifyConnectionClosed, &reason);
    EXPECT_EQ(gStatusQuits, 1);
    FrNotifyDispatch(FrNotifyUpdate, &update, nullptr);
    FrNotifyDispatch(FrNotifyUpdate, &update, nullptr);
    EXPECT_EQ(StatusLine(list, 1), u"Starting");
    EXPECT_EQ(StatusLine(list, 2), u"Left");
    EXPECT_EQ(StatusLine(list, 3), u"(none)");

    // Lines stack from the top of the list; the button sits at the bottom right.
    FrProcessPositionQueue();
    const FrameId leave = FrameGetChild(panel_, UiStatusLeaveId);
    ASSERT_NE(leave, 0u);
    const std::vector<float> b = Outer(leave), p = Outer(panel_);
    EXPECT_NEAR(b[2], p[2] - 4, 1e-3f);
    EXPECT_NEAR(b[1], p[1] + 4, 1e-3f);
    EXPECT_LT(Outer(CtlFrameListGetItem(list, 2))[3], Outer(CtlFrameListGetItem(list, 1))[3]);

    gStatusQuits = 0;
    const float x = (b[0] + b[2]) / 2, y = (b[1] + b[3]) / 2;
    FrMouseOnMove(At(x, y));
    FrMouseOnButtonDown(At(x, y, 1));
    FrMouseOnButtonUp(At(x, y));
    EXPECT_EQ(gStatusQuits, 1);
    UiPregameStop();
    UiPregameSetOps(nullptr);
}

// A line typed into the input line and confirmed with Enter joins the list as typed; the
// step's own line keeps being updated in its place.
TEST_F(UiStatusPanel, ALineConfirmedWithEnterJoinsTheList) {
    const FrameId list = UiStatusPanelList(), input = UiStatusPanelInput();
    ASSERT_NE(input, 0u);
    FrProcessPositionQueue();
    EXPECT_LT(Outer(input)[2], Outer(FrameGetChild(panel_, UiStatusLeaveId))[0]);
    FrameSetFocus(input);
    for (char16_t c : std::u16string(u"hello <b>there</b>")) {
        uint32_t words[3] = {c, 0, 0};
        FrameHandlerSend(input, FrameMsgChar, words, nullptr);
    }
    FrKeyMsg enter{20, 0, 0};
    FrameHandlerSend(input, FrameMsgKeyDown, &enter, nullptr);
    EXPECT_EQ(StatusLine(list, 2), u"hello <b>there</b>");
    EXPECT_EQ(CtlEditGetLength(input), 0u);
    FrameHandlerSend(input, FrameMsgKeyDown, &enter, nullptr);   // an empty line adds nothing
    EXPECT_EQ(StatusLine(list, 3), u"(none)");
    FrUpdateMsg update{0.016f};
    FrNotifyDispatch(FrNotifyUpdate, &update, nullptr);
    EXPECT_EQ(StatusLine(list, 1), u"Starting");
    EXPECT_EQ(StatusLine(list, 2), u"hello <b>there</b>");
}

}  // namespace

namespace {

// The map download's bar: a percentage bar in the client area, hidden while no map file
// downloads.
TEST_F(UiStatusPanel, MapProgressBarHiddenWithoutADownload) {
    const FrameId bar = UiStatusPanelProgressBar();
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(FrameGetParent(bar), panel_);
    EXPECT_EQ(CtlProgressGetMax(bar), 100u);
    FrNotifyDispatch(FrNotifyUpdate, nullptr, nullptr);
    EXPECT_FALSE(FrameIsVisible(bar));
    uint32_t percent = 7;
    EXPECT_FALSE(UiPregameGetMapProgress(&percent));
    EXPECT_EQ(percent, 0u);
}

}  // namespace

namespace {

// The character's model view: right of the list, in the screen's shape (its perspective
// is the screen's), and empty before the character is in the map.
TEST_F(UiStatusPanel, ModelViewBesideTheListEmptyBeforeTheMap) {
    const FrameId view = UiStatusPanelModelView();
    ASSERT_NE(view, 0u);
    EXPECT_EQ(FrameGetParent(view), panel_);
    FrProcessPositionQueue();
    const std::vector<float> m = Outer(view), list = Outer(FrameGetChild(panel_, UiStatusViewId));
    EXPECT_LT(list[2], m[0]);
    EXPECT_NEAR(m[2], Outer(panel_)[2] - 4, 1e-3f);
    EXPECT_NEAR(m[1], list[1], 1e-3f);
    EXPECT_NEAR(m[3], list[3], 1e-3f);
    float sw = 0, sh = 0;
    FrGetScreenSize(&sw, &sh);
    EXPECT_NEAR((m[2] - m[0]) / (m[3] - m[1]), sw / sh, 1e-3f);
    FrUpdateMsg update{0.016f};
    FrNotifyDispatch(FrNotifyUpdate, &update, nullptr);
    Ctl3dModelState state{};
    ASSERT_TRUE(Ctl3dModelGetState(view, &state));
    EXPECT_EQ(state.model, nullptr);
}

}  // namespace
