// The progress bar looks on frames: margins and measured heights, the strip bar's text
// only where the font fits, the kind flash, the stat bar's flash on a team colour
// change, rate arrows drawn beside the text, and the meter's layers.
#include "ui/ctl/uiprogress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/support/rootfixture.h"
#include "support/fatal.h"
#include "ui/ctl/iconsart.h"

namespace {

// Puts each progress bar look on a frame, sends it values and messages, and judges the drawing by
// the number of models in each content layer. A test looks at the counts after Update, which
// settles positions and then rebuilds content, while flashes and glows run on the time that Step
// dispatches. Layers depend on the look: the strip bar has its text in 6 and its frame in 8, while
// the stat bar puts text and arrows in 8. Both use 4 for the fill, 5 for the flash and 9 for the
// glow.
class UiProgress : public FrameRootTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameRootTest::SetUp();
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        FrFlushTextureCache();
        iconsart::Remove();
    }
    // The position queue runs here so that the bar has its rectangle before a test uses it. With a
    // maximum of 100, test values read as percentages.
    static FrameId Bar(FrameProc proc, uint32_t style, float w, float h) {
        const FrameId f = FrameCreate(0, style, 1, proc, nullptr, nullptr);
        FrameSetRect(f, 100, 100, w, h);
        FrProcessPositionQueue();
        CtlProgressSetMax(f, 100);
        return f;
    }
    static uint32_t Models(FrameId f, uint32_t layer) {
        uint32_t n = 0;
        FrContentLayer(f, layer, &n);
        return n;
    }
    // Positions come first, so that the content is built for the rectangle the frame ends up with.
    static void Update() {
        FrProcessPositionQueue();
        FrContentUpdate(0);
    }
    // Sends the elapsed time by hand, so the duration of an effect can be tested exactly, without
    // waiting on a clock.
    static void Step(float seconds) {
        FrTimeStepMsg step{seconds, seconds};
        FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
        Update();
    }
    static std::vector<float> Margins(FrameId f) {
        // Starting at -1 exposes a look that leaves the message unanswered, even in the cases that
        // expect margins of zero.
        float m[4] = {-1, -1, -1, -1};
        FrameHandlerSend(f, FrameMsgMargins, nullptr, m);
        return {m[0], m[1], m[2], m[3]};
    }
    // Many of the messages carry a small number in the argument pointer itself.
    static void* Word(uintptr_t v) { return reinterpret_cast<void*>(v); }
};

}  // namespace

TEST_F(UiProgress, MarginsAndHeightsOfTheLooks) {
    struct Case {
        FrameProc proc;
        uint32_t style;
        std::vector<float> margins;
        // True where the height follows the font with 2 added; the meter has a fixed height of 3
        // instead.
        bool fontHeight;
    };
    const Case cases[] = {
        {&UiCtlProgressProc, 0, {4, 2, 4, 2}, true},
        {&UiCtlProgressColorProc, 0, {2, 2, 2, 2}, true},
        {&UiCtlProgressMeterProc, 0, {0, 0, 0, 0}, false},
        {&UiCtlProgressStatProc, 0, {2, 2, 2, 2}, true},
        {&UiCtlProgressStatProc, UiProgressStatStyleBigFrame, {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const FrameId f = Bar(c.proc, c.style, 200, 20);
        EXPECT_EQ(Margins(f), c.margins);
        float size[2];
        // The sizes offered differ from the frame's 200 by 20, so an answer taken from its current
        // rectangle would fail. The width is accepted as offered, the height is not.
        FrameMeasure(size, f, 321, 500);
        EXPECT_EQ(size[0], 321);
        // The measured height and the margins around it.
        EXPECT_FLOAT_EQ(size[1], (c.fontHeight ? FrameGetFontHeight(f) + 2 : 3) + c.margins[1] + c.margins[3]);
        FrameDestroy(f);
    }
}

TEST_F(UiProgress, StripBarTextOnlyWhereTheFontFits) {
    // A bar 200 wide and 10 high has room for a font of at most 10 / 0.85 = 11.76.
    struct Case {
        float clientHeight;
        bool text;
    };
    const FrameId probe = Bar(&UiCtlProgressProc, CtlProgressStylePercent, 200, 30);
    const float font = FrameGetFontHeight(probe);
    FrameDestroy(probe);
    // The case of 10 high proves something only when the font is taller than 11.76, so that is
    // established first.
    ASSERT_GT(font, 11.76f);
    // The other two heights lie on either side of 0.85 times the font. A font of 16 gives 13.6, so
    // 12 shows no text and 15 does.
    for (const Case& c : {Case{10, false}, Case{std::floor(0.85f * font) - 1, false}, Case{std::ceil(0.85f * font) + 1, true}}) {
        // The strip bar's margins are added back, 4 on each side and 2 above and below, so the
        // client area is 200 wide and exactly clientHeight high.
        const FrameId f = Bar(&UiCtlProgressProc, CtlProgressStylePercent, 208, c.clientHeight + 4);
        CtlProgressSetValue(f, 40);
        Update();
        float r[4];
        FrameGetClientRect(r, f);
        ASSERT_FLOAT_EQ(r[3] - r[1], c.clientHeight);
        EXPECT_EQ(Models(f, 6) != 0, c.text) << c.clientHeight;
        EXPECT_GT(Models(f, 4), 0u);    // the fill
        EXPECT_GT(Models(f, 8), 0u);    // the frame
        EXPECT_EQ(Models(f, 9), 0u);    // no glow
        FrameDestroy(f);
    }
}

TEST_F(UiProgress, StripBarFlashesOnAKindChangeAndGlows) {
    const FrameId f = Bar(&UiCtlProgressProc, 0, 200, 20);
    CtlProgressSetValue(f, 50);
    Update();
    EXPECT_EQ(Models(f, 5), 0u);
    // From no kind to a kind: no flash; from kind 0 to kind 2: 0.3 s of the old fill.
    FrameSendMsg(f, UiProgressMsg76, Word(0), nullptr);
    Update();
    EXPECT_EQ(Models(f, 5), 0u);
    FrameSendMsg(f, UiProgressMsg76, Word(2), nullptr);
    Update();
    EXPECT_GT(Models(f, 5), 0u);
    // 0.2 s is still within the flash of 0.3 s; the next step brings the total to 0.35 s and ends
    // it.
    Step(0.2f);
    EXPECT_GT(Models(f, 5), 0u);
    Step(0.15f);
    EXPECT_EQ(Models(f, 5), 0u);
    // The glow shows for 1.2 s.
    FrameSendMsg(f, UiProgressMsg74, nullptr, nullptr);
    Update();
    EXPECT_GT(Models(f, 9), 0u);
    // 1.0 s lies within the glow's 1.2 s, and 1.3 s lies past it.
    Step(1.0f);
    EXPECT_GT(Models(f, 9), 0u);
    Step(0.3f);
    EXPECT_EQ(Models(f, 9), 0u);
    // Kinds come from server data: one without a look shows what no kind (4) shows.
    const auto look = [&](uint32_t kind) {
        FrameSendMsg(f, UiProgressMsg76, Word(kind), nullptr);
        Update();
        // Half a second outlasts the flash, so what gets compared is the settled look.
        Step(0.5f);
        Update();
        return std::vector<uint32_t>{Models(f, 4), Models(f, 5)};
    };
    const std::vector<uint32_t> none = look(4);
    // Showing kind 1 in between matters: without it, a kind 5 that was simply ignored would leave
    // the picture of kind 4 and pass.
    look(1);
    EXPECT_EQ(look(5), none);
}

TEST_F(UiProgress, StatBarTeamColourChangeFlashesForAFifthOfASecond) {
    const FrameId f = Bar(&UiCtlProgressStatProc, 0, 200, 24);
    CtlProgressSetValue(f, 60);
    FrameSendMsg(f, UiProgressMsgStatKind, Word(5), nullptr);
    Update();
    FrameSendMsg(f, UiProgressMsgStatTeam, Word(3), nullptr);   // cell 5 to cell 13
    Update();
    EXPECT_GT(Models(f, 5), 0u);
    // 0.25 s is past the flash of 0.2 s. The second change below is sampled at 0.1 s and again at
    // 0.25 s, on both sides of its end.
    Step(0.25f);
    EXPECT_EQ(Models(f, 5), 0u);
    FrameSendMsg(f, UiProgressMsgStatTeam, Word(8), nullptr);   // cell 13 to cell 5
    Update();
    EXPECT_GT(Models(f, 5), 0u);
    Step(0.1f);
    EXPECT_GT(Models(f, 5), 0u);
    Step(0.15f);
    EXPECT_EQ(Models(f, 5), 0u);
    // To a kind without a cell (9): plain fill, no flash.
    FrameSendMsg(f, UiProgressMsgStatKind, Word(9), nullptr);
    Update();
    EXPECT_EQ(Models(f, 5), 0u);
    EXPECT_GT(Models(f, 4), 0u);
    // A secondary value below the maximum shows in layer 5.
    FrameSendMsg(f, UiProgressMsg75, Word(80), nullptr);
    Update();
    EXPECT_GT(Models(f, 5), 0u);
    // Kinds and team colours come from server data: out of range shows no cell, as kind 9.
    const auto look = [&](uint32_t kind, uint32_t team) {
        FrameSendMsg(f, UiProgressMsgStatTeam, Word(team), nullptr);
        FrameSendMsg(f, UiProgressMsgStatKind, Word(kind), nullptr);
        Update();
        Step(0.5f);
        Update();
        std::vector<uint32_t> models;
        for (uint32_t layer = 4; layer < 10; ++layer) models.push_back(Models(f, layer));
        return models;
    };
    const std::vector<uint32_t> noCell = look(9, 8);
    // A valid pair in between forces a real change; an out-of-range value that was merely ignored
    // would then keep this cell and fail the comparison.
    look(5, 3);
    EXPECT_EQ(look(5, 9), noCell);
    EXPECT_EQ(look(10, 8), noCell);
}

TEST_F(UiProgress, StatBarArrowsAndGlowsAndVerticalBarsWithoutText) {
    const FrameId f = Bar(&UiCtlProgressStatProc, CtlProgressStylePercent, 200, 24);
    CtlProgressSetValue(f, 60);
    Update();
    // Arrows share layer 8 with the text, so the count for text alone is taken as the baseline.
    const uint32_t textOnly = Models(f, 8);
    EXPECT_GT(textOnly, 0u);
    // The rate is signed but travels in a pointer-sized word. -3 has to survive the cast and adds
    // three arrows.
    FrameSendMsg(f, UiProgressMsg76, Word(uintptr_t(-3)), nullptr);
    Update();
    EXPECT_EQ(Models(f, 8), textOnly + 3);
    EXPECT_EQ(Models(f, 9), 0u);
    FrameSendMsg(f, UiProgressMsg74, Word(1), nullptr);
    FrameSendMsg(f, UiProgressMsg77, Word(1), nullptr);
    Update();
    // With both messages switched on there is one model in the glow layer, not two.
    EXPECT_EQ(Models(f, 9), 1u);
    FrameSendMsg(f, UiProgressMsg74, Word(0), nullptr);
    FrameSendMsg(f, UiProgressMsg77, Word(0), nullptr);
    Update();
    EXPECT_EQ(Models(f, 9), 0u);
    FrameDestroy(f);

    // Taller than wide: drawn turned, never with text.
    const FrameId v = Bar(&UiCtlProgressStatProc, CtlProgressStylePercent, 24, 200);
    CtlProgressSetValue(v, 60);
    FrameSendMsg(v, UiProgressMsgStatKind, Word(2), nullptr);
    Update();
    EXPECT_GT(Models(v, 4), 0u);
    EXPECT_EQ(Models(v, 8), 0u);
    const FrameId s = Bar(&UiCtlProgressProc, CtlProgressStylePercent, 24, 200);
    CtlProgressSetValue(s, 60);
    Update();
    // The strip bar keeps its text in layer 6, so that is the layer to find empty here, not 8.
    EXPECT_EQ(Models(s, 6), 0u);
}

TEST_F(UiProgress, MeterDrawsItsBackgroundAndBarAndFlashes) {
    const FrameId f = Bar(&UiCtlProgressMeterProc, 0, 100, 3);
    CtlProgressSetValue(f, 50);
    Update();
    EXPECT_GT(Models(f, 0), 0u);
    EXPECT_GT(Models(f, 1), 0u);
    const uint32_t colour = 0xFF204080;
    // For the meter this message takes a pointer to a colour, while the stat bar reads the same
    // message as a value held in the word itself. Its meaning depends on the look that receives
    // it.
    FrameSendMsg(f, UiProgressMsg75, const_cast<uint32_t*>(&colour), nullptr);
    FrameSendMsg(f, UiProgressMsg74, nullptr, nullptr);
    Update();
    EXPECT_GT(Models(f, 1), 0u);
    // Forty steps of 0.05 s make 2 s, after which the bar must still be drawn.
    for (int i = 0; i < 40; ++i) Step(0.05f);
    EXPECT_GT(Models(f, 1), 0u);
}

TEST_F(UiProgress, RateArrowListIsCountedByItsUsers) {
    // Releasing without a user is fatal, so the count cannot drop below zero.
    EXPECT_FATAL(UiCtlRateArrowsRelease(), nullptr);
    UiCtlRateArrowsAcquire();
    UiCtlRateArrowsAcquire();
    // One of the two users remains, so the list still exists and the fatal results below come from
    // the arguments.
    UiCtlRateArrowsRelease();
    const FrameId f = Bar(&UiCtlProgressMeterProc, 0, 200, 16);
    // Each call has one bad argument: the first passes 10 where the second passes 3, and the
    // second passes 0 where the first passes 2.
    EXPECT_FATAL(UiCtlDrawRateArrows(f, 10, UiRateArrows{{0, 0, 200, 16}, 2, 16, 0, nullptr}), nullptr);
    EXPECT_FATAL(UiCtlDrawRateArrows(f, 3, UiRateArrows{{0, 0, 200, 16}, 0, 16, 0, nullptr}), nullptr);
    // Balances the second acquire, so that this test leaves no user behind.
    UiCtlRateArrowsRelease();
}
