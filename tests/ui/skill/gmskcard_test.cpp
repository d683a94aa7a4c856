// The small skill controls: which stat lines a card or row shows, the tag text, the
// stat values and tooltips, the progress control's timed fill and layout (also on a
// real control over time), and the selection highlight's art.
#include "ui/skill/gmskcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ctlprogress/ctlprogress.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/iconsart.h"
#include "ui/pregame/uiart.h"
#include "ui/skill/gmskcache.h"
#include "ui/skill/gmskprogress.h"

namespace {

// Checks the helpers behind the small skill controls on hand-built rows, then runs a real progress
// control on a test frame root. SccRow fills just the fields these helpers are tested on and
// leaves the rest zero; it narrows the energy index and both bytes to 8 bits. The rows go through
// the choice of stat kinds, the value text and the tooltip. The control test moves time itself by
// dispatching fixed steps and reads the state back from the bar child.
SkillRow SccRow(float activation, uint32_t countdown, uint32_t energyIndex, uint32_t adrenaline, uint32_t byteA,
                uint32_t byteB, uint32_t param3 = 0, uint32_t flags = 0) {
    SkillRow r{};
    r.id = 1, r.time1 = activation, r.value27 = countdown, r.costIndex = uint8_t(energyIndex), r.cost = adrenaline,
    r.value19 = uint8_t(byteA), r.value21 = uint8_t(byteB), r.value25 = param3, r.flags = flags;
    return r;
}

TEST(GmSkCard, StatLinesFollowTheRow) {
    constexpr uint32_t N = GmSkStatNone;
    struct Case {
        SkillRow row;
        std::vector<uint32_t> kinds;  // cost, activation, countdown, fourth
    };
    // Energy gives kind 3 and adrenaline kind 1 in the first slot. Byte B, flagged byte A and bit
    // 0x20000 of param3 give kinds 4, 9 and 7 in the fourth slot.
    const Case cases[] = {
        // Activation 0 and countdown 0x7FFFFFFF: only the cost and the fourth line.
        {SccRow(0, 0x7FFFFFFF, 5, 0, 0, 25), {3, N, N, 4}},
        {SccRow(0, 0, 0, 100, 0, 0), {1, N, N, N}},
        {SccRow(1.5f, 8, 0, 0, 10, 0), {N, 5, 6, N}},  // byte A needs flag 0x1
        {SccRow(1.5f, 8, 0, 0, 10, 0, 0, 0x1), {N, 5, 6, 9}},
        {SccRow(0, 0, 0, 0, 0, 0, 0x20000), {N, N, N, 7}},
        {SccRow(0, 0, 3, 50, 0, 0), {3, N, N, N}},  // both costs: energy shown
    };
    for (const Case& c : cases) {
        uint32_t kinds[4];
        GmSkCardStatKinds(c.row, kinds);
        EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + 4), c.kinds) << c.row.time1 << " " << c.row.flags;
    }
    // Bit 0x2 changes the text that 0x4 gives alone, from 904 to 903, and 0x1 by itself has no
    // text.
    EXPECT_EQ(GmSkTagText(0x2 | 0x4), 903u);
    EXPECT_EQ(GmSkTagText(0x4), 904u);
    EXPECT_EQ(GmSkTagText(0x1), 0u);
}

TEST(GmSkCard, StatValuesAndTooltips) {
    // Flags and param3 stay 0 here, yet kinds 7 and 9 still get a value: the value text does not
    // repeat the test that chooses the kinds.
    const SkillRow r = SccRow(0, 12, 5, 100, 7, 30);
    TArray<char16_t> got;
    struct Case {
        uint32_t kind;
        std::u16string want;
    };
    // Kinds 2 and 4 embed an encoded number in text 858, so the inner string has to be built
    // first.
    const std::u16string five = TextEncodeStringArgs(4, TextParamNum1, 5);
    const std::u16string thirty = TextEncodeStringArgs(4, TextParamNum1, 30);
    const Case cases[] = {
        {1, TextEncodeStringArgs(4, TextParamNum1, 4)},  // adrenaline 100 shows 4
        {2, TextEncodeStringArgs(858, TextParamSeg1, five.c_str())},
        {3, TextEncodeStringArgs(4, TextParamNum1, ConstSkillValueFromIndex(5))},
        {4, TextEncodeStringArgs(858, TextParamSeg1, thirty.c_str())},
        {6, TextEncodeStringArgs(4, TextParamNum1, 12)},
        {7, TextEncodeStringArgs(5, TextParamNum1, 1)},
        {9, TextEncodeStringArgs(4, TextParamNum1, 7)},
        {0, TextEncodeString(3)},
    };
    // The result is copied into a string at once, because the same buffer serves the next kind.
    for (const Case& c : cases) EXPECT_EQ(std::u16string(GmSkStatValueText(c.kind, r, &got)), c.want) << c.kind;
    // The tooltip wraps the same value text, here the 4 for adrenaline 100, in text 905.
    GmSkStatTooltip(1, r, &got);
    const std::u16string four = TextEncodeStringArgs(4, TextParamNum1, 4);
    EXPECT_EQ(std::u16string(got.Data()), std::u16string(TextEncodeStringArgs(905, TextParamSeg1, four.c_str())));
    EXPECT_EQ(GmSkStatIconCell(1), 4u);
    EXPECT_EQ(GmSkStatIconCell(9), 10u);
    EXPECT_EQ(GmSkStatTipText(4), 73188u);
}

TEST(GmSkCard, ProgressFillAndLayout) {
    const GmSkProgressFill f = GmSkProgressTimedFill(2.5f);
    // The bar counts milliseconds: 2.5 s give a maximum of 2500, and at 1000 a second it fills in
    // 2.5 s.
    EXPECT_EQ(f.maximum, 2500u);
    EXPECT_EQ(f.rate, 1000.0f);
    struct Case {
        float w, h;
        bool placement;
        std::vector<float> icon, bar;
    };
    // The icon is a square of the control's height. Beside it the bar gets the remaining width,
    // 120 - 40 = 80, and is centred at (40 - 10) / 2 = 15. The ratio 48 / 40 = 1.2 still counts as
    // wide; a narrower control puts the bar outside its own height, at -10 or 40.
    for (const Case& c : {
             Case{120, 40, false, {0, 0, 40, 40}, {40, 15, 80, 10}},  // wide: beside the icon
             Case{48, 40, false, {0, 0, 40, 40}, {40, 15, 8, 10}},    // exactly 1.2
             Case{40, 40, false, {0, 0, 40, 40}, {0, -10, 40, 10}},   // above the icon
             Case{40, 40, true, {0, 0, 40, 40}, {0, 40, 40, 10}},     // below the control
         }) {
        const GmSkProgressRects r = GmSkProgressLayout(c.w, c.h, 10, true, c.placement);
        EXPECT_EQ(std::vector<float>(r.icon, r.icon + 4), c.icon) << c.w << "x" << c.h;
        EXPECT_EQ(std::vector<float>(r.bar, r.bar + 4), c.bar) << c.w << "x" << c.h;
    }
}

TEST(GmSkCard, SelectionBitsChooseTheArt) {
    EXPECT_EQ(GmSelectionArtFile(0), 0u);
    EXPECT_EQ(GmSelectionArtFile(1), UiArtStatusFile);
    EXPECT_EQ(GmSelectionArtFile(2), UiArtHighlightFile);
    // Both bits together choose a third file of their own, not one of the two single ones.
    EXPECT_EQ(GmSelectionArtFile(3), UiArtBothFile);
}

class GmSkProgressControl : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        iconsart::Install();
    }
    void TearDown() override {
        // The frames go first, so that a control has given up its use of the icon cache before the
        // check, and the art is removed after that.
        FrameRootTest::TearDown();
        EXPECT_EQ(GmSkImageCache(), nullptr);
        iconsart::Remove();
    }
};

TEST_F(GmSkProgressControl, TimedFillRunsItsSecondsAndTheSkillIsKept) {
    // Without the icon the control needs no character contexts.
    const FrameId f = FrameCreate(0, GmSkProgressStyleNoIcon, 1, &GmCtlSkProgressProc, nullptr, nullptr);
    FrameSetRect(f, 100, 100, 200, 40);
    FrProcessPositionQueue();
    const FrameId bar = FrameGetChild(f, GmSkProgressChildBar);
    ASSERT_NE(bar, 0u);
    float seconds = 2.5f;
    FrameSendMsg(f, GmSkProgressMsgFill, &seconds, nullptr);
    EXPECT_EQ(CtlProgressGetMax(bar), 2500u);
    EXPECT_EQ(CtlProgressGetValue(bar), 0u);
    // Ten steps of 0.125 s make 1.25 s, half of the 2.5 s, so about 1250 of 2500.
    for (int i = 0; i < 10; ++i) {
        FrTimeStepMsg step{0.125f, 0.125f};
        FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
    }
    EXPECT_NEAR(double(CtlProgressGetValue(bar)), 1250.0, 5.0);
    // Twelve more steps bring the total to 2.75 s, past the end, and the value must stop at the
    // maximum.
    for (int i = 0; i < 12; ++i) {
        FrTimeStepMsg step{0.125f, 0.125f};
        FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
    }
    EXPECT_EQ(CtlProgressGetValue(bar), 2500u);
    // The skill id travels in the pointer argument itself, whereas the query writes it through the
    // result pointer.
    FrameSendMsg(f, GmSkProgressMsgSkill, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    uint32_t skill = 0;
    FrameSendMsg(f, GmSkProgressMsgGetSkill, nullptr, &skill);
    EXPECT_EQ(skill, 11u);
    // The finished state replaces the timed range by 1 of 1, so the bar is full whatever maximum
    // it had.
    FrameSendMsg(f, GmSkProgressMsgDoneFull, nullptr, nullptr);
    EXPECT_EQ(CtlProgressGetMax(bar), 1u);
    EXPECT_EQ(CtlProgressGetValue(bar), 1u);
}

}  // namespace
