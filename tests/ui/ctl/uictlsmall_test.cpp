// The small skinned controls: the stat line's value text, the labelled edit box's
// notifications, the selection border's speed, the slider's sizes and the "+" button.
#include "ui/ctl/uictlsmall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/model/frmodel.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictlmenu.h"

namespace {

// Notification codes that reached the parent, in order of arrival; SetUp clears them.
std::vector<uint32_t> g_smallCodes;

// The argument is a FrameNotifyRecord only for this one message, so the message check must come
// before the cast. Codes up to FrameNotifyMouseDown are dropped, which keeps the general notices
// of frames out of the list.
uint32_t SmallParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgNotifyParent) return 0;
    const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
    if (code > FrameNotifyMouseDown) g_smallCodes.push_back(code);
    return 0;
}

class UiCtlSmall : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_smallCodes.clear();
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        FrFlushTextureCache();
    }
    // Reads back the encoded text a text control was given, not the drawn result. An empty array
    // becomes an empty string; otherwise the array must end in a zero, since the string is built
    // from its data pointer alone.
    static std::u16string Source(FrameId text) {
        TArray<char16_t> source;
        FrameSendMsg(text, CtlMsgTextGetSource, nullptr, &source);
        return source.Count() ? std::u16string(source.Data()) : std::u16string();
    }
};

TEST_F(UiCtlSmall, StatLineNumberPicksTheTextBySign) {
    const FrameId stat = FrameCreate(0, 0, 1, &UiCtlStatProc, nullptr, nullptr);
    const FrameId value = FrameGetChild(stat, UiCtlStatChildValue);
    ASSERT_NE(value, 0u);
    struct Case {
        intptr_t number;
        uint32_t textId, shown;
    };
    // The sign picks the text and the number is shown without it: -5 gives text 5 with 5, while 17
    // gives text 4 with 17. Zero counts as not negative.
    for (const Case& c : {Case{-5, 5, 5}, Case{0, 4, 0}, Case{17, 4, 17}}) {
        FrameSendMsg(stat, UiCtlMsgStatNumber, reinterpret_cast<void*>(c.number), nullptr);
        const std::u16string want = TextEncodeStringArgs(c.textId, TextParamNum1, c.shown);
        EXPECT_EQ(Source(value), want) << c.number;
    }
    float m[4];
    FrameHandlerSend(stat, FrameMsgMargins, nullptr, m);
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{0, 2, 0, 2}));
}

TEST_F(UiCtlSmall, LabeledEditPassesEditCodesSixToElevenOnly) {
    const FrameId parent = FrameCreate(0, 0, 1, &SmallParentProc, nullptr, nullptr);
    UiCtlLabeledEditParam param{0, TextEncodeString(1)};
    const FrameId f = FrameCreate(parent, 0, 2, &UiCtlLabeledEditProc, &param, nullptr);
    const FrameId edit = FrameGetChild(f, UiCtlLabeledEditChildEdit);
    ASSERT_NE(edit, 0u);
    // The notices start at the edit box and reach the parent only if the control passes them on. 6
    // and 11 are the ends of the accepted range; 12 and 13 lie just above it.
    for (uint32_t code : {6u, 12u, 11u, 5u + 8u}) FrameNotifyParent(edit, code, nullptr, nullptr);
    EXPECT_EQ(g_smallCodes, (std::vector<uint32_t>{6, 11}));
    // Disabling the control disables its edit box.
    FrameEnable(f, 0);
    EXPECT_FALSE(FrameIsEnabled(edit));
}

TEST_F(UiCtlSmall, SelectionBorderRunsOneWidthIn2Or5Seconds) {
    for (uint32_t style : {0u, 0x400u}) {
        const float speed = UiCtlAnimSelectionSpeed(style);
        const float period = (style & 0x400) ? 5.0f : 2.0f;
        float offset = 0;
        // Rounded rather than cut off, since a float quotient just under a whole number would lose
        // a tick.
        const int ticks = int(std::lround(period / UiAnimSelectionPeriod));
        for (int i = 0; i < ticks / 2; ++i) offset = UiCtlAnimSelectionAdvance(offset, UiAnimSelectionPeriod, speed);
        EXPECT_NEAR(offset, 0.5f, 1e-3f) << style;
        // Carries on from the half-way offset, so the two loops together make exactly one period
        // even for an odd tick count.
        for (int i = ticks / 2; i < ticks; ++i) offset = UiCtlAnimSelectionAdvance(offset, UiAnimSelectionPeriod, speed);
        // After a full turn the offset may have wrapped to just above 0 or stopped just below 1.
        // Both are the same place on the border, so the distance to the nearer end is checked.
        EXPECT_NEAR(std::min(offset, 1.0f - offset), 0.0f, 1e-3f) << style;
    }
    float ring[10][5];
    // Entries 5 and 7 show the border's thickness as an inset, 0.12987013 from one side and 1
    // minus that from the other. The last number passed, 0.25, is the offset that turns 1 into
    // 0.75.
    UiCtlAnimSelectionRing(UiCtlAnimSelectionThickness(0), 1.0f, 0.5f, 0.25f, ring);
    EXPECT_FLOAT_EQ(ring[5][0], 0.12987013f);
    EXPECT_FLOAT_EQ(ring[7][1], 1 - 0.12987013f);
    EXPECT_FLOAT_EQ(ring[4][3], 0.75f);  // u 1 shifted back by the offset
    EXPECT_FLOAT_EQ(ring[9][4], 0.5f);
}

TEST_F(UiCtlSmall, SliderAnswersItsSizes) {
    const FrameId slider = FrameCreate(0, 0, 1, &UiCtlSliderProc, nullptr, nullptr);
    CtlSliderMetrics m{};
    FrameSendMsg(slider, CtlMsgSliderMetrics, nullptr, &m);
    EXPECT_EQ(std::vector<float>({m.track, m.thumbHeight, m.thumbWidth}), (std::vector<float>{16, 32, 32}));
}

TEST_F(UiCtlSmall, PlusButtonIs16WiderThanItsBase) {
    // Builds by hand what the plus button should match: the face style, the small skin pushed over
    // the engine button, and the same text. Any difference in size then comes from the plus
    // button's own additions.
    const FrameId base = FrameCreate(0, UiCtlBtnStyleFace, 1, &CtlBtnProc, nullptr, nullptr);
    FrameAddHandler(base, &UiCtlBtn, UiCtlBtnSmall);
    CtlBtnSetTextLiteral(base, u"+");
    const FrameId plus = FrameCreate(0, 0, 2, &UiCtlPlusButtonProc, nullptr, nullptr);
    // The button was created with style 0, so its own procedure must have set the face style.
    EXPECT_TRUE(FrameTestStyle(plus, UiCtlBtnStyleFace));
    float a[2], b[2];
    FrameMeasure(a, base, 1000, 1000);
    FrameMeasure(b, plus, 1000, 1000);
    EXPECT_FLOAT_EQ(b[0], a[0] + 16);
    EXPECT_FLOAT_EQ(b[1], a[1]);
}

TEST_F(UiCtlSmall, DropMenuEntryWithoutChildOrTextStillAnswers) {
    // With every pointer null the entry has neither child nor text to work on; creating, measuring
    // and disabling it must all cope with that.
    UiCtlDropMenuEntryParam empty{0, nullptr, nullptr, nullptr};
    const FrameId entry = FrameCreate(0, 0, 1, &UiCtlDropMenuEntryProc, &empty, nullptr);
    float m[4];
    FrameHandlerSend(entry, FrameMsgMargins, nullptr, m);
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{0, 2, 0, 2}));
    // Has no expectation of its own: it passes by returning, with no child there to disable.
    FrameEnable(entry, 0);
    // A false first argument gives the grey whatever highlight the second would bring; the second
    // decides only when the first is true.
    EXPECT_EQ(UiCtlDropMenuEntryColour(false, true), 0xFFA0A0A0u);
    EXPECT_EQ(UiCtlDropMenuEntryColour(true, true), 0xFFFFEAB8u);
    EXPECT_EQ(UiCtlDropMenuEntryColour(true, false), 0xFFF0F0F0u);
}

}  // namespace
