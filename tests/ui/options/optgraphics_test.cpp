// The graphics page over a device double: the mode list's filter and order, the quality
// presets as the advanced panel shows them, auto-detect's gamma round trip, the
// 15-second confirmation of full-screen changes, refused changes and the scale list.
#include "ui/options/optgraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/support/rootfixture.h"
#include "frame/timer/frtimer.h"
#include "support/testclock.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optlayout.h"

namespace {

struct GrTestMode {
    uint32_t w, h, bits, rate;
};
// The whole state of the pretend device: settings per bank and index, the current bank, the mode
// list and the answers it gives. SetUp assigns a fresh one, so changes made by one test do not
// reach the next.
struct GrTestDevice {
    uint32_t values[3][25] = {};
    uint32_t bank = OptGrBankWindowed;
    // When false, every validation is refused, including the one for going back to the old
    // settings.
    bool accept = true;
    std::vector<GrTestMode> modes;
    uint32_t map[4] = {0, 0, 3, 0};
    uint32_t shadows = 2;
    bool post = false;
    uint32_t quits = 0;
    uint32_t validations = 0;
};
// Global because the functions in the table below capture nothing and can reach the device only
// this way.
GrTestDevice g_grDev;

// The entries are matched to the members of OptGrOps by position, so their order must follow that
// struct.
const OptGrOps kGrTestOps = {
    [](uint32_t bank, uint32_t index) { return g_grDev.values[bank][index]; },
    [](uint32_t bank, uint32_t index, uint32_t value) { g_grDev.values[bank][index] = value; },
    [] { return g_grDev.bank; },
    [](uint32_t bank) { g_grDev.bank = bank; },
    [](uint32_t index) { return g_grDev.values[g_grDev.bank][index]; },
    [] {
        ++g_grDev.validations;
        return uint32_t(g_grDev.accept);
    },
    [](uint32_t n, uint32_t* w, uint32_t* h, uint32_t* bits, uint32_t* rate) {
        // Returning 0 for an index past the end tells the caller that the list is over.
        if (n >= g_grDev.modes.size()) return 0u;
        const GrTestMode& m = g_grDev.modes[n];
        *w = m.w, *h = m.h, *bits = m.bits, *rate = m.rate;
        return 1u;
    },
    [] { return OptGrApiD3d9; },
    [](uint32_t option) { return g_grDev.map[option]; },
    [](uint32_t option, uint32_t value) { g_grDev.map[option] = value; },
    [] {},
    [] { return g_grDev.shadows; },
    [](uint32_t level) { g_grDev.shadows = level; },
    [] { return g_grDev.post; },
    [](bool on) { g_grDev.post = on; },
    [] { ++g_grDev.quits; },
};

PrefHost GrTestPrefHost() {
    PrefHost host{};
    host.isPlayback = [] { return true; };
    return host;
}
const PrefHost kGrTestPrefHost = GrTestPrefHost();

class OptGraphicsTest : public FrameRootTest {
protected:
    // The device is filled before its table is installed, and the preferences are loaded before a
    // test opens the page, which reads both.
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefSetHost(&kGrTestPrefHost);
        PrefLoad();
        g_grDev = GrTestDevice{};
        // Each entry tries one rule of the filter: 16 and 23 bits are too shallow while 24 is
        // enough, and 799 x 600 and 800 x 599 are each one short. The size 1024 x 768 comes with
        // rates 60, 85 and 60 again, to test merging.
        g_grDev.modes = {{1024, 768, 32, 60},  {800, 600, 16, 60},   {640, 480, 32, 60}, {1280, 1024, 32, 75},
                         {1024, 768, 32, 85},  {1024, 768, 24, 60},  {800, 600, 32, 60}, {1280, 720, 32, 60},
                         {799, 600, 32, 60},   {800, 599, 32, 60},   {1024, 768, 23, 70}};
        g_grDev.values[OptGrBankWindowed][OptGrValueWidth] = 1024;
        g_grDev.values[OptGrBankWindowed][OptGrValueHeight] = 768;
        g_grDev.values[OptGrBankFull][OptGrValueWidth] = 1280;
        g_grDev.values[OptGrBankFull][OptGrValueHeight] = 1024;
        g_grDev.values[OptGrBankFull][OptGrValueRefresh] = 75;
        OptGrSetOps(&kGrTestOps);
    }
    void TearDown() override {
        OptGrSetOps(nullptr);
        PrefSetHost(nullptr);
        FrameRootTest::TearDown();
    }
    // Remembers the page as well as returning it, since Advanced and the tests find their children
    // through page_.
    FrameId Open() { return page_ = FrameCreate(0, 0, 1, &DlgOptGrProc, nullptr, nullptr); }
    // Acts as a player's choice: selecting the item is followed by an explicit notice to the
    // parent, which is what makes the page apply it. The index travels in the pointer argument
    // itself, not behind it.
    void Choose(FrameId parent, uint32_t child, int32_t index) {
        const FrameId drop = FrameGetChild(parent, child);
        FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{index}), nullptr);
        FrameNotifyParent(drop, CtlNotifyDropSelection, nullptr, nullptr);
    }
    FrameId Advanced() { return FrameGetChild(page_, OptGrChildAdvanced); }
    bool Checked(FrameId parent, uint32_t child) {
        uint32_t on = 0;
        FrameSendMsg(FrameGetChild(parent, child), CtlMsgBtnIsChecked, nullptr, &on);
        return on != 0;
    }
    // Time in frames of `step` seconds (1/64 s as the frame loop brings it at 64 frames
    // a second), the clock moving with them.
    void Seconds(float n, float step = 1.0f / 64) {
        // Rounding gives whole frames without losing one to float error: 14.5 seconds are 928
        // frames of 1/64 or 29 of 0.5.
        for (long i = 0; i < std::lround(n / step); ++i) {
            // The clock moves first, so a timer that fires in this frame already reads the new
            // time.
            clock_.Advance(step);
            FrAdvanceTimers(step);
        }
    }
    FrameId page_ = 0;
    TestClock clock_;
};

TEST_F(OptGraphicsTest, ModeListKeepsDeepLargeModesSortedAfterTheWindowedEntries) {
    const OptGrModeList list = OptGrBuildModes();
    // Two windowed entries come first, followed by the four sizes that are left of the eleven
    // modes.
    ASSERT_EQ(list.modes.size(), 6u);
    EXPECT_EQ(list.modes[0].bank, OptGrBankWindowed);
    EXPECT_EQ(list.modes[0].flag, 0u);
    EXPECT_EQ(list.modes[1].flag, 1u);
    // Sorted by width, then by height, which puts 1280 x 720 before 1280 x 1024.
    const uint32_t sizes[4][2] = {{800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.modes[2 + i].bank, OptGrBankFull);
        EXPECT_EQ(list.modes[2 + i].width, sizes[i][0]) << i;
        EXPECT_EQ(list.modes[2 + i].height, sizes[i][1]) << i;
    }
    const OptGrMode& m = list.modes[3];
    const std::vector<uint32_t> rates(list.rates.begin() + m.firstRate, list.rates.begin() + m.firstRate + m.rateCount);
    // The list of rates starts with 0, and the rate 60 that two modes share appears once.
    EXPECT_EQ(rates, (std::vector<uint32_t>{0, 60, 85}));
}

TEST_F(OptGraphicsTest, QualityThreeSetsReflectionShadowsAndForceFiltering) {
    Open();
    const FrameId slider = FrameGetChild(page_, OptGrChildQuality);
    CtlSliderSetValue(slider, 3);
    // Setting the slider's value is followed by the notice a drag would cause; the page takes the
    // new quality from the notice's argument.
    FrameNotifyParent(slider, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{3}), nullptr);
    EXPECT_EQ(g_grDev.map[1], 3u);
    EXPECT_EQ(g_grDev.shadows, 3u);
    EXPECT_TRUE(g_grDev.post);
    // Written to both banks, so that the setting holds when the player changes between windowed
    // and full screen.
    EXPECT_EQ(g_grDev.values[OptGrBankFull][OptGrValueForceFilter], 1u);
    EXPECT_EQ(g_grDev.values[OptGrBankWindowed][OptGrValueForceFilter], 1u);
    EXPECT_EQ(OptSelectedValue(FrameGetChild(Advanced(), OptAdvChildReflection)), 3u);
    EXPECT_EQ(OptSelectedValue(FrameGetChild(Advanced(), OptAdvChildShadows)), 3u);
    EXPECT_TRUE(Checked(Advanced(), OptAdvChildForceFilter));
    EXPECT_TRUE(Checked(Advanced(), OptAdvChildPost));
    EXPECT_EQ(PrefGetChoice(PrefChoiceShadowQuality), 3);
    // Quality 0 turns them back down.
    FrameNotifyParent(slider, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{0}), nullptr);
    // The lowest quality brings option 2 from its initial 3 down to 1.
    EXPECT_EQ(g_grDev.map[2], 1u);
    EXPECT_FALSE(Checked(Advanced(), OptAdvChildForceFilter));
    EXPECT_EQ(OptSelectedValue(FrameGetChild(Advanced(), OptAdvChildShadows)), 1u);
}

TEST_F(OptGraphicsTest, QualitySliderReadsTheSettings) {
    struct Case { uint32_t terrain; bool post; uint32_t reflection, shadows, q; };
    // The settings need not match a preset exactly. In the fourth case post alone lifts the
    // quality to 2 with everything else low; in the last, reflection and shadows at 3 give 3
    // although terrain is 2 and post is off.
    const Case cases[] = {{1, false, 0, 1, 0}, {2, false, 1, 2, 1}, {3, false, 2, 2, 2},
                          {1, true, 0, 0, 2},  {3, true, 3, 3, 3},  {2, false, 3, 3, 3}};
    for (const Case& c : cases) EXPECT_EQ(OptGrQualityOf(c.terrain, c.post, c.reflection, c.shadows), c.q);
}

TEST_F(OptGraphicsTest, AutoDetectGammaStores65404AndReadsBack165) {
    // The way there and back loses one step: 166 is stored as 65404, which reads as 165. A stored
    // 0 reads as 166.
    EXPECT_EQ(OptGrGammaWord(166), 65404u);
    EXPECT_EQ(OptGrGammaSlider(65404), 165);
    EXPECT_EQ(OptGrGammaSlider(0), 166);
    Open();
    CtlSendMsg64(FrameGetChild(Advanced(), OptAdvChildAutoDetect));
    EXPECT_EQ(g_grDev.values[OptGrBankFull][OptGrValueGamma], 65404u);
    EXPECT_EQ(g_grDev.values[OptGrBankWindowed][OptGrValueGamma], 65404u);
    EXPECT_EQ(PrefGetValue(PrefValueFullscreenGamma), 65404u);
    EXPECT_EQ(g_grDev.values[OptGrBankFull][OptGrValueVsync], 1u);
    // The reread makes the panel take its slider from the stored word, so it shows 165 and not
    // 166.
    FrameSendMsg(Advanced(), OptAdvMsgReread, nullptr, nullptr);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(Advanced(), OptAdvChildGamma)), 165);
}

TEST_F(OptGraphicsTest, UnconfirmedFullScreenChangeRevertsAfter15Seconds) {
    // At any frame rate: slow frames must not shorten the player's 15 seconds.
    for (float step : {1.0f / 64, 0.25f, 0.5f}) {
        SCOPED_TRACE(step);
        Open();
        EXPECT_EQ(CtlQueryArgMsg70(FrameGetChild(page_, OptGrChildResolution)), 0);
        // Index 3 is the second full-screen size, after the two windowed entries at 0 and 1.
        Choose(page_, OptGrChildResolution, 3);  // 1024 x 768
        EXPECT_EQ(g_grDev.bank, OptGrBankFull);
        EXPECT_EQ(g_grDev.values[OptGrBankFull][OptGrValueWidth], 1024u);
        ASSERT_NE(FrameGetChild(page_, OptGrChildConfirm), 0u);
        // The two waits close in on the limit: nothing may happen by 14.5 seconds, and by 15.5 the
        // change must be undone. With half-second frames these are 29 frames and then 2 more.
        Seconds(14.5f, step);
        EXPECT_EQ(g_grDev.bank, OptGrBankFull);
        EXPECT_NE(FrameGetChild(page_, OptGrChildConfirm), 0u);
        Seconds(1.0f, step);
        EXPECT_EQ(g_grDev.bank, OptGrBankWindowed);
        EXPECT_EQ(FrameGetChild(page_, OptGrChildConfirm), 0u);
        EXPECT_EQ(CtlQueryArgMsg70(FrameGetChild(page_, OptGrChildResolution)), 0);
        // The device accepted the way back, so there is no reason to quit.
        EXPECT_EQ(g_grDev.quits, 0u);
        // The page is closed in every pass because the next one opens another with the same id.
        FrameDestroy(page_);
    }
}

TEST_F(OptGraphicsTest, ConfirmedFullScreenChangeStays) {
    Open();
    Choose(page_, OptGrChildResolution, 5);  // 1280 x 1024
    const FrameId box = FrameGetChild(page_, OptGrChildConfirm);
    ASSERT_NE(box, 0u);
    // This button notice from the box is the player's confirmation; the page then removes the box
    // and keeps the mode.
    FrameNotifyParent(box, DlgMsgNotifyButton6, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(page_, OptGrChildConfirm), 0u);
    // Well past the 15 seconds, which shows that confirming also stopped the countdown.
    Seconds(20);
    EXPECT_EQ(g_grDev.bank, OptGrBankFull);
    EXPECT_EQ(CtlQueryArgMsg70(FrameGetChild(page_, OptGrChildResolution)), 5);
    // The windowed entries need no confirmation.
    Choose(page_, OptGrChildResolution, 1);
    EXPECT_EQ(g_grDev.bank, OptGrBankWindowed);
    EXPECT_EQ(g_grDev.values[OptGrBankWindowed][OptGrValueWindowedFull], 1u);
    EXPECT_EQ(FrameGetChild(page_, OptGrChildConfirm), 0u);
}

TEST_F(OptGraphicsTest, RefusedChangeRevertsWithAnErrorAndARefusedRevertQuits) {
    Open();
    // Refuses the new mode and then the old one too, so both the error box and the quit are
    // reached in one choice.
    g_grDev.accept = false;
    Choose(page_, OptGrChildResolution, 3);
    EXPECT_NE(FrameGetChild(page_, OptGrChildError), 0u);
    EXPECT_EQ(g_grDev.bank, OptGrBankWindowed);
    EXPECT_EQ(g_grDev.quits, 1u);  // the revert was refused as well
    g_grDev.accept = true;
}

// The input-method notice {old kind, new kind} re-reads the multisample list only for
// new kind 3; a value the device does not offer shows item 0, and full screen with
// full-screen value 2 set disables the list.
TEST_F(OptGraphicsTest, InputMethodKindThreeRereadsTheMultisampleList) {
    // Two capability bits offer two sample settings, which make three items together with off.
    for (uint32_t bank : {OptGrBankFull, OptGrBankWindowed}) g_grDev.values[bank][OptGrValueCaps] = 1024 | 2048;
    Open();
    const FrameId list = FrameGetChild(page_, OptGrChildMultiSample);
    ASSERT_EQ(CtlQueryArgMsg68(list), 3u);  // off, 1 and 2
    struct Case {
        uint32_t kind, value, bank, flag2;
        uint32_t shown;
        bool enabled;
    };
    // The cases share one open page and depend on their order: a row with another kind expects
    // what the row before left. The fourth still shows 1 and stays enabled, although its own value
    // is 2 and the flag is set.
    const Case cases[] = {
        {2, 2, OptGrBankWindowed, 0, 0, true},  // another kind: as it was
        {3, 2, OptGrBankWindowed, 0, 2, true},
        {3, 1, OptGrBankFull, 0, 1, true},
        {0, 2, OptGrBankFull, 1, 1, true},      // another kind again
        {3, 2, OptGrBankFull, 1, 2, false},
        {3, 2, OptGrBankWindowed, 1, 2, true},  // value 2 of bank 0 only counts in full screen
        {3, 4, OptGrBankWindowed, 0, 0, true},  // not offered: item 0
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Written to the windowed bank even for the full-screen rows, since the list takes its
        // value from there whichever bank is current.
        g_grDev.values[OptGrBankWindowed][OptGrValueMultiSample] = c.value;
        g_grDev.bank = c.bank;
        g_grDev.values[OptGrBankFull][OptGrValueFullFlag2] = c.flag2;
        FrInputLanguageMsg kinds{1, c.kind};
        FrNotifyDispatch(FrNotifyInputLanguage, &kinds, nullptr);
        EXPECT_EQ(OptSelectedValue(list), c.shown) << i;
        EXPECT_EQ(FrameIsEnabled(list) != 0, c.enabled) << i;
    }
    FrameDestroy(page_);
}

// The screen-size notice re-reads the scale list.
TEST_F(OptGraphicsTest, ScreenSizeNoticeRereadsTheScaleList) {
    g_grDev.values[OptGrBankWindowed][OptGrValueWidth] = 800;
    g_grDev.values[OptGrBankWindowed][OptGrValueHeight] = 600;
    // Stored before the page opens: the choice must survive while the list is disabled and appear
    // again once the screen is large enough.
    PrefSetChoice(PrefChoiceUiScale, 1);
    Open();
    const FrameId list = FrameGetChild(page_, OptGrChildScale);
    EXPECT_FALSE(FrameIsEnabled(list));
    // The device's size is changed before the notice, because the page works from those values
    // when it rereads the list.
    g_grDev.values[OptGrBankWindowed][OptGrValueWidth] = 1280;
    g_grDev.values[OptGrBankWindowed][OptGrValueHeight] = 960;
    FrSetScreenSize(1280, 960);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(OptSelectedValue(list), 1u);
    g_grDev.values[OptGrBankWindowed][OptGrValueWidth] = 800;
    FrSetScreenSize(800, 960);
    // A height of 960 does not help while the width is only 800. A disabled list falls back to
    // item 0.
    EXPECT_FALSE(FrameIsEnabled(list));
    EXPECT_EQ(CtlQueryArgMsg70(list), 0);
    FrameDestroy(page_);
}

TEST_F(OptGraphicsTest, ScaleListOnlyAboveEightHundredBySixHundred) {
    struct Case { uint32_t w, h; bool on; };
    // Both sides must exceed the limit: 1024 x 600 and 800 x 768 each fail on one side, and 801 x
    // 601 is the smallest size that passes.
    const Case cases[] = {{800, 600, false}, {1024, 600, false}, {800, 768, false}, {801, 601, true}, {1024, 768, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(OptGrScaleEnabled(c.w, c.h, false), c.on) << c.w << "x" << c.h;
        g_grDev.values[OptGrBankWindowed][OptGrValueWidth] = c.w;
        g_grDev.values[OptGrBankWindowed][OptGrValueHeight] = c.h;
        // The same sizes go through a real page as well, to show that the page follows the rule
        // just tested.
        const FrameId page = Open();
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(page, OptGrChildScale)) != 0, c.on) << c.w << "x" << c.h;
        if (!c.on) {
            EXPECT_EQ(CtlQueryArgMsg70(FrameGetChild(page, OptGrChildScale)), 0);
        }
        FrameDestroy(page);
    }
    // The third argument switches scaling off whatever the size.
    EXPECT_FALSE(OptGrScaleEnabled(1920, 1080, true));
}

}  // namespace
