// The game edit box's choices: the frame art by focus and read-only state, the
// input-method indicator's cell, and what it answers the engine edit control.
#include "ui/ctl/uictledit.h"

#include <gtest/gtest.h>

#include "frame/ctledit/ctledit.h"
#include "frame/ctlimecand/ctlimecand.h"
#include "frame/model/frmodel.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictllist.h"

namespace {

// The texture cache is flushed only after the base teardown, when the frames are done with their
// art.
class UiCtlEdit : public FrameRootTest {
protected:
    void TearDown() override {
        FrameRootTest::TearDown();
        FrFlushTextureCache();
    }
};

TEST_F(UiCtlEdit, IndicatorCellByFocusKindAndConversion) {
    struct Case {
        bool focused;
        uint32_t kind, conversion;
        int32_t cell;
    };
    // The first three give -1: no focus, or a kind outside 1 to 4. For kinds 2 and 3 the cases
    // follow the upper 16 bits, plus 4 for kind 2 (0x30000 gives 3 + 4 = 7) and plus 15 for kind 3
    // (0x80000 gives 8 + 15 = 23). Kind 1 looks at the low bits instead.
    const Case cases[] = {
        {false, 2, 0x30000, -1}, {true, 0, 1, -1},      {true, 5, 1, -1},       {true, 1, 0, 0},
        {true, 1, 0x2, 1},       {true, 4, 0xFFFF, 4},  {true, 2, 0x30000, 7},  {true, 3, 0x30000, 18},
        {true, 2, 0x10000, 5},   {true, 3, 0x80000, 23},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlEditIndicatorCell(c.focused, c.kind, c.conversion), c.cell) << c.kind << " " << c.conversion;
}

TEST(UiCtlEditDeath, ConversionWordWithAnotherKindIsFatal) {
    // Earlier tests leave the interface's threads running; a plain fork could copy a held lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Kind 1 has no cells for the upper 16 bits, so setting one ends the process with code 1
    // instead of returning a wrong cell.
    EXPECT_EXIT(UiCtlEditIndicatorCell(true, 1, 0x10000), ::testing::ExitedWithCode(1), "");
}

TEST_F(UiCtlEdit, ReadOnlyBoxKeepsTheUnfocusedArt) {
    // Arguments are focused, then read-only: the focused art needs focus and a box that can be
    // written to.
    EXPECT_EQ(UiCtlEditFrameArt(true, false), 134717u);
    EXPECT_EQ(UiCtlEditFrameArt(false, false), 134716u);
    EXPECT_EQ(UiCtlEditFrameArt(true, true), 134716u);
}

TEST_F(UiCtlEdit, AnswersMarginsTipAndInputMethodWindows) {
    const FrameId f = FrameCreate(0, 0, 1, &UiCtlEditSkin, nullptr, nullptr);
    // The frame was created with the skin alone, so the skin must have added the box handler
    // itself.
    EXPECT_TRUE(FrameHasHandler(f, &UiCtlEditBox));
    float m[4] = {0, 0, 0, 0};
    FrameHandlerSend(f, FrameMsgMargins, nullptr, m);
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{6, 3, 6, 3}));
    // The answer structures start zeroed, so each matching pointer below must have been filled in
    // by the handler.
    CtlEditWarning w{};
    FrameSendMsg(f, CtlMsgEditWarning, nullptr, &w);
    EXPECT_NE(w.encoded, nullptr);
    EXPECT_EQ(w.extra, &UiCtlTip);
    CtlEditChildProcs procs{};
    FrameSendMsg(f, CtlMsgEditChildProcs, nullptr, &procs);
    EXPECT_EQ(procs.candidates, &UiCtlImeCand);
    EXPECT_EQ(procs.reading, &UiCtlImeReading);
    EXPECT_EQ(procs.scrollBar, &UiCtlScroll);

    // The candidate window is asked on a frame of its own, because its configuration comes from
    // UiCtlImeCand and not from the edit box.
    const FrameId cand = FrameCreate(0, 0, 2, &UiCtlImeCand, nullptr, nullptr);
    CtlImeCandConfig c{};
    FrameSendMsg(cand, CtlMsgImeCandConfig, nullptr, &c);
    EXPECT_EQ(c.nextButton, &UiCtlImeNextBtn);
    EXPECT_EQ(c.prevButton, &UiCtlImePrevBtn);
    EXPECT_EQ(c.row, &UiCtlImeCandEntry);
    EXPECT_EQ(c.scrollBar, &UiCtlScroll);
    EXPECT_EQ(c.pageLabel, &UiCtlImeCandText);
    EXPECT_EQ(std::vector<float>({c.gapPrev, c.gapScroll, c.gapLabel, c.labelWidthHorizontal, c.minWidthVertical,
                                  c.labelWidthVertical}),
              (std::vector<float>{2, 3, 6, 16, 60, 24}));
}

}  // namespace
