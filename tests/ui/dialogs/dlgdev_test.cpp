// The developer dialogs: the style descriptions' effect lists and colours, the sound
// dialog's derived distances and the model it hands the sound system, and the rule of
// one sound dialog at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/containers/array.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "client/pref/pref.h"
#include "support/fatal.h"
#include "ui/dialogs/dlgdevsound.h"
#include "ui/dialogs/dlgdevtext.h"

namespace {

struct DevEffectCase {
    uint32_t effects;
    const char* text;
};
// 0x11 is 0x1 and 0x10, giving two names. In 0x1004 the 0x4 bit is Inverse and 0x1000 has no name,
// so it becomes a question mark. Zero gets neither the 0x prefix nor brackets.
const DevEffectCase kDevEffectCases[] = {
    {0x11, "    * Effects: 0x11 (Bold, Shadow)"},
    {0x1000, "    * Effects: 0x1000 (?)"},
    {0, "    * Effects: 0"},
    {0x180, "    * Effects: 0x180 (Strikeout, Underline)"},
    {0x1004, "    * Effects: 0x1004 (Inverse, ?)"},
};

TEST(DlgDevTextLines, EffectsNameTheSetBitsAndMarkUnnamedOnes) {
    for (const DevEffectCase& c : kDevEffectCases) EXPECT_EQ(DlgDevTextEffects(c.effects), c.text) << c.effects;
}

TEST(DlgDevTextLines, DescriptionPrintsStyleFontColourAndHeight) {
    // Each channel is printed in hex without padding and the digits are joined: 255, 0, 16 gives
    // FF, 0 and 10, hence 0xFF010. The hex alone can be ambiguous; the decimals after it are not.
    EXPECT_EQ(DlgDevTextColour(10, 11, 12), "0xABC (10, 11, 12)");
    EXPECT_EQ(DlgDevTextColour(255, 0, 16), "0xFF010 (255, 0, 16)");
    EXPECT_EQ(DlgDevTextDescribe({7, 3, 0x11, 10, 11, 12, 14.0f}),
              "    * Style: HEADER_1 (7)\n    * Font: HEADER_1 (3)\n"
              "    * Effects: 0x11 (Bold, Shadow)\n"
              "    * Color (RGB): 0xABC (10, 11, 12)\n    * Height: 14.0\n\n");
    // Styles 12..14 and fonts past 7 have no names.
    EXPECT_EQ(DlgDevTextDescribe({13, 9, 0, 1, 2, 3, 8.25f}),
              "    * Style:  (13)\n    * Font:  (9)\n    * Effects: 0\n"
              "    * Color (RGB): 0x123 (1, 2, 3)\n    * Height: 8.2\n\n");
}

struct DevDistanceCall {
    float rolloff, minimum, maximum, distance;
};
// The distance callback is a plain function pointer without a context argument, so its calls are
// collected in a global.
std::vector<DevDistanceCall> g_devDistanceCalls;
void DevRecordDistance(float r, float mn, float mx, float d) { g_devDistanceCalls.push_back({r, mn, mx, d}); }

// Narrowing each unit to char is enough for the ASCII texts compared here. A null Data() gives an
// empty string.
std::string DevShown(FrameId dialog, uint32_t child) {
    TArray<char16_t> text;
    FrameSendMsg(FrameGetChild(dialog, child), CtlMsgTextGetSource, nullptr, &text);
    std::string out;
    for (const char16_t* c = text.Data(); c && *c; ++c) out += char(*c);
    return out;
}

// Sets the slider and then sends the change notification to the dialog by hand; the tests count
// one model call per move, so it must go out just once. The value travels inside the pointer
// argument through intptr_t, which keeps the sign of values such as -1500.
void DevMove(FrameId dialog, uint32_t child, int32_t value) {
    const FrameId slider = FrameGetChild(dialog, child);
    CtlSliderSetValue(slider, value);
    FrameNotifyParent(slider, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{value}), nullptr);
}

class DlgDevSoundTest : public FrameRootTest {
protected:
    // The dialog's values outlive its window, so they go back to their defaults before each test;
    // otherwise a slider moved in one test would change the numbers of the next.
    void SetUp() override {
        FrameRootTest::SetUp();
        *DlgDevSoundGetValues() = DlgDevSoundValues{};
        g_devDistanceCalls.clear();
        DlgDevSoundSetDistanceFn(&DevRecordDistance);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        // Removed only after the frames are gone, so no later test reaches the recorder.
        DlgDevSoundSetDistanceFn(nullptr);
    }
};

TEST_F(DlgDevSoundTest, DefaultDistanceMoveUpdatesDerivedLinesAndTheModel) {
    const FrameId dialog = FrameCreate(0, 0, 1, &DlgDevSoundProc, nullptr, nullptr);
    // The value texts of the four distance sliders sit three ids apart: roll-off 2, minimum 5,
    // maximum 8, default distance 11.
    EXPECT_EQ(DevShown(dialog, 2), "1.00");
    EXPECT_EQ(DevShown(dialog, 5), "30%");
    EXPECT_EQ(DevShown(dialog, 8), "1200%");
    EXPECT_EQ(DevShown(dialog, 11), "90'");
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(dialog, DlgDevSoundSliderChild(DlgDevSoundMax))), 1200);
    // Opening the dialog fills in the texts but sends nothing to the sound system; only a move
    // does.
    EXPECT_TRUE(g_devDistanceCalls.empty());

    DevMove(dialog, DlgDevSoundSliderChild(DlgDevSoundDefault), 100);
    EXPECT_EQ(DevShown(dialog, 11), "100'");
    // The derived lines are shares of the default distance: 30% of 100 is 30, and 1200% of 100 is
    // 1200.
    EXPECT_EQ(DevShown(dialog, DlgDevSoundChildDerivedMin), "DefMinDist: 30.00'");
    EXPECT_EQ(DevShown(dialog, DlgDevSoundChildDerivedMax), "DefMaxDist: 1200.00'");
    ASSERT_EQ(g_devDistanceCalls.size(), 1u);
    EXPECT_FLOAT_EQ(g_devDistanceCalls[0].rolloff, 1.0f);
    // The model gets the shares as ratios, 30% as 0.3 and 1200% as 12, not the derived distances.
    EXPECT_FLOAT_EQ(g_devDistanceCalls[0].minimum, 0.3f);
    EXPECT_FLOAT_EQ(g_devDistanceCalls[0].maximum, 12.0f);
    EXPECT_FLOAT_EQ(g_devDistanceCalls[0].distance, 1200.0f);

    // The roll-off changes the model but not the derived lines; a category changes neither.
    DevMove(dialog, DlgDevSoundSliderChild(DlgDevSoundRolloff), 250);
    // The slider holds whole hundredths, so 250 is shown as 2.50 and passed on as 2.5.
    EXPECT_EQ(DevShown(dialog, 2), "2.50");
    ASSERT_EQ(g_devDistanceCalls.size(), 2u);
    EXPECT_FLOAT_EQ(g_devDistanceCalls[1].rolloff, 2.5f);
    DevMove(dialog, DlgDevSoundCategorySliderChild(4), -1500);
    // A category's value text has the id right after its slider, and the level is shown as a plain
    // signed number.
    EXPECT_EQ(DevShown(dialog, DlgDevSoundCategorySliderChild(4) + 1), "-1500");
    EXPECT_EQ(DlgDevSoundGetValues()->levels[4], -1500);
    EXPECT_EQ(g_devDistanceCalls.size(), 2u);
    // Each category takes three ids, so this is the label of index 22, counted from zero.
    EXPECT_EQ(DevShown(dialog, DlgDevSoundChildFirstCategory + 3 * 22), "speech");
    FrameDestroy(dialog);
}

TEST_F(DlgDevSoundTest, ValuesOutliveTheDialogAndOnlyOneMayBeOpen) {
    const FrameId first = FrameCreate(0, 0, 1, &DlgDevSoundProc, nullptr, nullptr);
    DevMove(first, DlgDevSoundSliderChild(DlgDevSoundMin), 45);
    EXPECT_TRUE(DlgDevSoundIsOpen());
    // The claim is made directly, while the first dialog still holds it, and must stop with this
    // exact message.
    EXPECT_FATAL(DlgDevSoundClaim(), "DlgDevSound: a second sound dialog was opened");
    FrameDestroy(first);
    EXPECT_FALSE(DlgDevSoundIsOpen());
    const FrameId again = FrameCreate(0, 0, 1, &DlgDevSoundProc, nullptr, nullptr);
    EXPECT_EQ(DevShown(again, 5), "45%");
    // The 45% set in the closed dialog is applied to the default distance of 90: 0.45 x 90 = 40.5.
    EXPECT_EQ(DevShown(again, DlgDevSoundChildDerivedMin), "DefMinDist: 40.50'");
    FrameDestroy(again);
}

class DlgDevTextTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefLoad();  // the dialog frame reads the Escape preference
    }
};

TEST_F(DlgDevTextTest, ListsEveryStyleAndMarkupColour) {
    const FrameId dialog = FrameCreate(0, 0, 1, &DlgDevTextProc, nullptr, nullptr);
    EXPECT_TRUE(FrameTestStyle(dialog, FrameStyleTopLevel));
    EXPECT_NE(FrameGetChild(dialog, 0), 0u);
    EXPECT_STREQ(DlgDevTextMarkupName(14), "@Warning");
    FrameDestroy(dialog);
}

}  // namespace
