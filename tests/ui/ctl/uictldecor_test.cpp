// The small looks pushed on frames and the lesser skinned buttons: the hover fade's
// opacity over time, the framed text's colour, font and margins, the titled panel's
// title band, the page background and tab buttons by their state, the expand button's
// style and cells, and the input-method page buttons' texts and margins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/ctl/uictlsmall.h"

namespace {

// Frames are built under the shared root fixture and questioned through the messages their
// handlers answer, so the expectations cover margins, opacity and styles rather than drawn pixels.
class UiCtlDecor : public FrameRootTest {
protected:
    void TearDown() override {
        // The base teardown runs before the texture cache is flushed; keep this order when adding
        // cleanup.
        FrameRootTest::TearDown();
        FrFlushTextureCache();
    }
    static FrameId Make(FrameProc proc, uint32_t style, FrameId parent = 0, uint32_t id = 1) {
        const FrameId f = FrameCreate(parent, style, id, proc, nullptr, nullptr);
        FrameSetRect(f, 100, 100, 200, 60);
        // The position queue is worked off before returning, so a test can read the outer and
        // client rectangles straight away.
        FrProcessPositionQueue();
        return f;
    }
    static std::vector<float> Margins(FrameId f) {
        // Each side starts at -1 so that a handler which leaves the message unanswered can't pass
        // for one that answers 0. The order is left, bottom, right, top, with y growing upwards.
        float m[4] = {-1, -1, -1, -1};
        FrameHandlerSend(f, FrameMsgMargins, nullptr, m);
        return {m[0], m[1], m[2], m[3]};
    }
    static void Hover(FrameId now, FrameId before) {
        // The newly hovered frame comes first and the one just left second; 0 stands for no frame.
        FrameId ids[2] = {now, before};
        FrNotifyDispatch(FrNotifyHover, ids, nullptr);
    }
};

// Handles no message, so any opacity change on such a frame comes from the handler added to it.
uint32_t DecorPlainProc(const FrameMsg*, void*, void*) { return 0; }

TEST_F(UiCtlDecor, HoverFadeFadesInOverTheFrameAndOutOffIt) {
    const FrameId panel = Make(&DecorPlainProc, 0);
    // Only the panel gets the fade; its two children count as part of it, while the fourth frame
    // lies outside its tree.
    FrameAddHandler(panel, &UiCtlHoverFade, 0);
    const FrameId inner = Make(&DecorPlainProc, 0, panel, 2), other = Make(&DecorPlainProc, 0, panel, 3);
    const FrameId outside = Make(&DecorPlainProc, 0, 0, 4);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);

    // Onto a frame under it: 0.7 to 1.0 in 0.2 s.
    Hover(inner, outside);
    FrContentUpdate(0.1f);
    // The fade covers 0.3 in 0.2 s, or 1.5 a second: 0.7 + 0.1 * 1.5 = 0.85.
    EXPECT_NEAR(FrameGetOpacity(panel), 0.85f, 1e-4f);
    FrContentUpdate(0.1f);
    EXPECT_NEAR(FrameGetOpacity(panel), 1.0f, 1e-4f);
    // Between two frames under it: nothing changes.
    Hover(other, inner);
    FrContentUpdate(0.1f);
    EXPECT_NEAR(FrameGetOpacity(panel), 1.0f, 1e-4f);
    // Off it: back to 0.7 in 0.2 s.
    Hover(outside, other);
    FrContentUpdate(0.05f);
    EXPECT_NEAR(FrameGetOpacity(panel), 0.925f, 1e-4f);
    // Back on half way: the fade turns from where it stands and ends at 1.0.
    Hover(panel, outside);
    FrContentUpdate(0.05f);
    // From 0.925 the remaining 0.075 takes 0.05 s at the same rate; a fade restarted from 0.7
    // would only reach 0.775 here.
    EXPECT_NEAR(FrameGetOpacity(panel), 1.0f, 1e-4f);
    Hover(outside, panel);
    // A step longer than the whole fade must stop at 0.7 and not run past it.
    FrContentUpdate(0.5f);
    EXPECT_NEAR(FrameGetOpacity(panel), 0.7f, 1e-4f);
    // Nothing hovered before or after: no fade.
    Hover(0, outside);
    FrContentUpdate(0.2f);
    EXPECT_NEAR(FrameGetOpacity(panel), 0.7f, 1e-4f);
}

TEST_F(UiCtlDecor, FramedTextIsWhiteInFont8WithItsMargins) {
    const FrameId text = Make(&UiCtlTextFramed, 0);
    uint32_t colour = 0;
    FrameSendMsg(text, CtlMsgTextGetColour, nullptr, &colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(FrameGetFont(text), 8);
    EXPECT_EQ(Margins(text), (std::vector<float>{12, 8, 12, 8}));
    float o[4], c[4];
    FrameGetOuterRect(o, text);
    FrameGetClientRect(c, text);
    // The margins are checked a second time by their effect: each difference is how far the client
    // edge lies inside the outer edge on that side.
    EXPECT_EQ(std::vector<float>({c[0] - o[0], c[1] - o[1], o[2] - c[2], o[3] - c[3]}),
              (std::vector<float>{12, 8, 12, 8}));
}

TEST_F(UiCtlDecor, TitledPanelKeepsATwentyUnitBandOnTop) {
    const FrameId panel = Make(&UiCtlTitledPanelProc, 0);
    EXPECT_EQ(Margins(panel), (std::vector<float>{0, 0, 0, 20}));
    float o[4], c[4];
    FrameGetOuterRect(o, panel);
    FrameGetClientRect(c, panel);
    // Index 3 is the top edge, so only that one moves, down by 20.
    EXPECT_EQ(std::vector<float>({c[0], c[1], c[2], c[3]}), (std::vector<float>{o[0], o[1], o[2], o[3] - 20}));
}

TEST_F(UiCtlDecor, PageBackAndTabMarginsFollowTheSelection) {
    EXPECT_EQ(Margins(Make(&UiCtlPageBack, 0)), (std::vector<float>{8, 8, 8, 12}));
    const FrameId tab = FrameCreate(0, CtlBtnStyleCheck, 2, &CtlBtnProc, nullptr, nullptr);
    // The tab look is a handler added to an ordinary check button, which keeps the checked state
    // that the look reads.
    FrameAddHandler(tab, &UiCtlTabBtn, 0);
    EXPECT_EQ(Margins(tab), (std::vector<float>{16, 2, 16, 14}));
    CtlSendMsg65(tab, 1);
    // Selecting moves 2 units from the top margin to the bottom one: 2 + 14 and 4 + 12 both make
    // 16, so the content shifts up while the button's height needs stay the same.
    EXPECT_EQ(Margins(tab), (std::vector<float>{16, 4, 16, 12}));
    CtlSendMsg65(tab, 0);
    EXPECT_EQ(Margins(tab), (std::vector<float>{16, 2, 16, 14}));
}

TEST_F(UiCtlDecor, ExpandButtonTogglesOnPressWithoutMargins) {
    const FrameId expand = Make(&UiCtlBtnExpand, 0);
    // The frame was created with style 0, so both style bits come from the button's own procedure.
    EXPECT_TRUE(FrameTestStyle(expand, CtlBtnStyleCheck));
    EXPECT_TRUE(FrameTestStyle(expand, CtlBtnStyleOnPress));
    EXPECT_EQ(Margins(expand), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(CtlQueryMsg66(expand), 0u);
    FrameSendMsg(expand, CtlMsgBtnClick, nullptr, nullptr);
    EXPECT_EQ(CtlQueryMsg66(expand), 1u);
    FrameSendMsg(expand, CtlMsgBtnClick, nullptr, nullptr);
    EXPECT_EQ(CtlQueryMsg66(expand), 0u);
}

TEST_F(UiCtlDecor, InputMethodPageButtonsAnswerTheirSizesAndMargins) {
    const FrameId page = Make(&UiCtlImePageBtn, 0);
    EXPECT_EQ(Margins(page), (std::vector<float>{10, 10, 10, 10}));
    float box[3] = {0, 0, 0};
    FrameSendMsg(page, CtlMsgBtnBoxMetrics, nullptr, box);
    EXPECT_EQ(std::vector<float>(box, box + 3), (std::vector<float>{32, 32, 8}));
    // Both arrow buttons share one set of expectations: narrower margins than the page button, but
    // the same three box metrics.
    for (FrameProc proc : {&UiCtlImeNextBtn, &UiCtlImePrevBtn}) {
        const FrameId f = Make(proc, 0);
        EXPECT_EQ(Margins(f), (std::vector<float>{4, 4, 4, 4}));
        FrameSendMsg(f, CtlMsgBtnBoxMetrics, nullptr, box);
        EXPECT_EQ(std::vector<float>(box, box + 3), (std::vector<float>{32, 32, 8}));
    }
}

}  // namespace
