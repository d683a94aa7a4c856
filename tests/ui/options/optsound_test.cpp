// The sound page: each volume slider sets its group and its preference, the quality
// slider, hardware 3D switching EAX off with it, the defaults button and the music
// library's status icon.
#include "ui/options/optsound.h"

#include <gtest/gtest.h>

#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "sound/options/sndsettings.h"

namespace {

PrefHost OptSoundPrefHost() {
    PrefHost host{};
    host.isPlayback = [] { return true; };
    return host;
}
const PrefHost kOptSoundPrefHost = OptSoundPrefHost();

class OptSoundTest : public FrameRootTest {
protected:
    // The page is created last, after the preferences are loaded and the sound state is reset, so
    // its controls open on known settings.
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefSetHost(&kOptSoundPrefHost);
        PrefLoad();
        SndSettingsResetState();
        page_ = FrameCreate(0, 0, 1, &DlgOptSoundProc, nullptr, nullptr);
    }
    // The page goes first, while the preference host and the frame root it was built on are still
    // in place.
    void TearDown() override {
        FrameDestroy(page_);
        SndSettingsResetState();
        PrefSetHost(nullptr);
        FrameRootTest::TearDown();
    }
    // Sets the slider and then sends the change notice by hand, which is what makes the page act
    // on the new value.
    void Move(uint32_t child, int32_t value) {
        const FrameId slider = FrameGetChild(page_, child);
        CtlSliderSetValue(slider, value);
        FrameNotifyParent(slider, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{value}), nullptr);
    }
    // Works as Move does: the box takes its state first, then the page gets the matching notice. A
    // non-null argument means checked.
    void Check(uint32_t child, bool on) {
        const FrameId box = FrameGetChild(page_, child);
        FrameSendMsg(box, CtlMsgBtnSetChecked, on ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr, nullptr);
        FrameNotifyParent(box, on ? CtlNotifyChecked : CtlNotifyUnchecked, nullptr, nullptr);
    }
    bool Checked(uint32_t child) {
        uint32_t on = 0;
        FrameSendMsg(FrameGetChild(page_, child), CtlMsgBtnIsChecked, nullptr, &on);
        return on != 0;
    }
    int32_t Slider(uint32_t child) { return CtlSliderGetValue(FrameGetChild(page_, child)); }
    FrameId page_ = 0;
};

TEST_F(OptSoundTest, EachVolumeSliderSetsItsGroupAndPreference) {
    // Expected values in slider order: the first slider drives group 3 and preference 27, the
    // second group 0 and preference 24.
    const uint32_t groups[5] = {3, 0, 1, 4, 2}, prefs[5] = {27, 24, 26, 25, 28};
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) {
        const OptSoundVolume& v = OptSoundGetVolume(i);
        EXPECT_EQ(v.group, groups[i]);
        EXPECT_EQ(v.preference, prefs[i]);
        // Gives 31, 38, 45, 52 and 59, all different, so a slider wired to another's group or
        // preference would show.
        const int32_t value = 31 + int32_t(i) * 7;
        Move(v.slider, value);
        // The group keeps its level in hundredths of a decibel.
        EXPECT_FLOAT_EQ(SndGetVolume(v.group), SndLevelToVolume(SndVolumeToLevel(float(value) * 0.01f))) << i;
        // The preference keeps the slider's whole number, while the group takes a hundredth of it:
        // 31 is stored as 31 and played at about 0.31.
        EXPECT_EQ(PrefGetValue(v.preference), uint32_t(value)) << i;
    }
    // The other groups were left alone.
    EXPECT_NEAR(SndGetVolume(3), 0.31f, 1e-3f);
}

TEST_F(OptSoundTest, QualitySliderSetsTheSoundQualityAndValue19) {
    Move(OptSoundChildQuality, 4);
    EXPECT_EQ(SndGetQuality(), 4u);
    EXPECT_EQ(PrefGetValue(PrefValueSoundQuality), 4u);
}

TEST_F(OptSoundTest, HardwareOffUnchecksAndDisablesEax) {
    const FrameId eax = FrameGetChild(page_, OptSoundChildEax);
    // Enabled by hand, so that finding the box disabled later can only come from switching
    // hardware 3D off.
    FrameEnable(eax, 1);
    Check(OptSoundChildEax, true);
    EXPECT_TRUE(SndGetEax());
    EXPECT_EQ(PrefGetFlag(PrefFlagSoundEax), 1);
    // One notice from the hardware box has to change both boxes: EAX loses its check mark and can
    // no longer be clicked.
    Check(OptSoundChildHardware3d, false);
    EXPECT_FALSE(Checked(OptSoundChildEax));
    EXPECT_FALSE(FrameIsEnabled(eax));
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_EQ(PrefGetFlag(PrefFlagSoundHardware3d), 0);
    // Keeping sound without focus is the box unchecked.
    Check(OptSoundChildKeepFocus, false);
    EXPECT_TRUE(SndGetGlobalFocus());
    EXPECT_EQ(PrefGetFlag(PrefFlagSoundGlobalFocus), 1);
}

TEST_F(OptSoundTest, DefaultsPutEverySliderAt80AndQualityAt2) {
    // Moves every control off its default first, so the button has something to restore.
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) Move(OptSoundGetVolume(i).slider, 15);
    Move(OptSoundChildQuality, 4);
    Check(OptSoundChildKeepFocus, false);
    CtlSendMsg64(FrameGetChild(page_, OptSoundChildDefaults));
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) {
        const OptSoundVolume& v = OptSoundGetVolume(i);
        EXPECT_EQ(Slider(v.slider), 80) << i;
        EXPECT_EQ(PrefGetValue(v.preference), 80u) << i;
    }
    EXPECT_EQ(Slider(OptSoundChildQuality), 2);
    EXPECT_EQ(PrefGetValue(PrefValueSoundQuality), 2u);
    EXPECT_TRUE(Checked(OptSoundChildKeepFocus));
    // The flag runs opposite to the box: checked is stored as 0, unchecked as 1.
    EXPECT_EQ(PrefGetFlag(PrefFlagSoundGlobalFocus), 0);
}

// Needs no fixture, since the status lookup is called directly without a page.
TEST(OptSoundStatus, OnlyStatusesOneToThreeShowACell) {
    struct Case { uint32_t status; bool shown; uint32_t cell, tip; };
    // Cells do not follow the status number: 1, 2 and 3 give cells 1, 3 and 0, while the tips run
    // 481 to 483. Statuses 0 and 4 test both edges of the range.
    const Case cases[] = {{0, false, 0, 0}, {1, true, 1, 481}, {2, true, 3, 482}, {3, true, 0, 483}, {4, false, 0, 0}};
    for (const Case& c : cases) {
        // No row expects 99, so a shown status that left an output unwritten would fail. For
        // hidden statuses only the return value is checked.
        uint32_t cell = 99, tip = 99;
        EXPECT_EQ(OptSoundStatusCell(c.status, &cell, &tip), c.shown) << c.status;
        if (c.shown) {
            EXPECT_EQ(cell, c.cell);
            EXPECT_EQ(tip, c.tip);
        }
    }
}

}  // namespace
