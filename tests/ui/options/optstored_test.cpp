// Options that last: settings changed on the general, sound and graphics pages are
// saved with the preferences, and a client started again from them applies each before
// its first frame: the text language reaches the text and font modules, the volumes and
// the quality the sound groups, the graphics settings the device and the map, and the
// interface size the frame engine; the switches read where they act come back as set.
#include "ui/options/optstored.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "client/pref/prefhost.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "base/file/fileseam.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/text/frtext.h"
#include "text/text/text.h"
#include "ui/options/optgeneral.h"
#include "ui/options/optlayout.h"
#include "ui/pregame/uilanguage.h"
#include "ui/pregame/uiwindows.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "sound/options/sndsettings.h"
#include "ui/options/optgraphics.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optsound.h"

namespace {

// The device, map, shadows and post-processing as a fresh client has them.
struct PersistDevice {
    uint32_t values[3][25] = {};
    uint32_t map[4] = {0, 0, 3, 0};
    uint32_t shadows = 2;
    bool post = true;
};
PersistDevice g_persistDev;

PersistDevice PersistFresh() {
    PersistDevice d;
    for (uint32_t bank : {OptGrBankFull, OptGrBankWindowed}) {
        d.values[bank][OptGrValueWidth] = 1280;
        d.values[bank][OptGrValueHeight] = 1024;
        d.values[bank][OptGrValueShader] = 3;
    }
    return d;
}

const OptGrOps kPersistOps = {
    [](uint32_t bank, uint32_t index) { return g_persistDev.values[bank][index]; },
    [](uint32_t bank, uint32_t index, uint32_t value) { g_persistDev.values[bank][index] = value; },
    [] { return uint32_t(OptGrBankWindowed); },
    [](uint32_t) {},
    [](uint32_t index) { return g_persistDev.values[OptGrBankWindowed][index]; },
    [] { return 1u; },
    [](uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return 0u; },
    [] { return OptGrApiD3d9; },
    [](uint32_t option) { return g_persistDev.map[option]; },
    [](uint32_t option, uint32_t value) { g_persistDev.map[option] = value; },
    [] {},
    [] { return g_persistDev.shadows; },
    [](uint32_t level) { g_persistDev.shadows = level; },
    [] { return g_persistDev.post; },
    [](bool on) { g_persistDev.post = on; },
    [] {},
};

// The account's block as the server keeps it between runs.
std::vector<uint8_t> g_persistAccount;

// Saves are kept for PrefSaveAll, as a client leaving writes them; the account block
// goes to the server and comes back at the next login.
PrefHost PersistPrefHost() {
    PrefHost host{};
    host.storeAccountBlock = [](uint32_t size, const void* bytes) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        g_persistAccount.assign(b, b + size);
    };
    host.storedAccountBlock = [](uint32_t* size) -> const void* {
        *size = uint32_t(g_persistAccount.size());
        return g_persistAccount.empty() ? nullptr : g_persistAccount.data();
    };
    host.isPlayback = [] { return false; };
    host.nowMs = [] { return 0u; };
    host.timerAdd = [](uint32_t, uint32_t) {};
    host.timerRemove = [](uint32_t) {};
    return host;
}
const PrefHost kPersistPrefHost = PersistPrefHost();

class OptionsPersist : public FrameRootTest {
protected:
    // A text context of its own: the language a restart brings back is this thread's,
    // and no string file registered by an earlier test answers the page's decodes.
    void SetUp() override {
        previousProps_ = ExeGetThreadProps();
        props_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(props_);
        FrameRootTest::SetUp();
        path_ = folder_.Wide("persist.vla");
        uint32_t error = 0;
        archive_ = ArchiveOpen(path_.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr);
        ArchiveSetDefault(archive_);
        FileInstallSeam();
        g_persistAccount.clear();
        PrefSetHost(&kPersistPrefHost);
        PrefUnload();
        PrefLoad();
        Fresh();
    }
    void TearDown() override {
        OptGrSetOps(nullptr);
        SndSettingsResetState();
        FrSetInterfaceScale(0);
        PrefUnload();
        PrefSetHost(nullptr);
        FileSeamInstall(nullptr);
        if (archive_) HandleClose(archive_);
        ExeFileWaitClosed(path_.c_str());
        FrameRootTest::TearDown();
        ExeSetThreadProps(previousProps_);
        PropThreadDestroy(props_);
    }
    // What a new process starts from before any setting is applied.
    static void Fresh() {
        TextSetLanguage(0);
        SndSettingsResetState();
        g_persistDev = PersistFresh();
        OptGrSetOps(&kPersistOps);
        FrSetInterfaceScale(0);
    }
    // The client leaves and starts again from what it saved.
    static void Restart() {
        PrefSaveAll();
        PrefUnload();
        Fresh();
        PrefLoad();
        PrefResetAccount();  // the login
        OptApplyStored(true);
    }
    static void Slide(FrameId page, uint32_t child, int32_t value, uint32_t code = CtlNotifySliderChanged) {
        const FrameId slider = FrameGetChild(page, child);
        CtlSliderSetValue(slider, value);
        FrameNotifyParent(slider, code, reinterpret_cast<void*>(intptr_t{value}), nullptr);
    }
    static void Check(FrameId page, uint32_t child, bool on) {
        const FrameId box = FrameGetChild(page, child);
        OptSetChecked(box, on);
        FrameNotifyParent(box, on ? CtlNotifyChecked : CtlNotifyUnchecked, nullptr, nullptr);
    }
    // The general page with its language names decoded, so its lists are filled.
    static FrameId OpenGeneral() {
        const FrameId page = FrameCreate(0, 0, 1, &DlgOptGeneralProc, nullptr, nullptr);
        for (uint32_t n = 0; n < OptGenLanguageCount; ++n) {
            FrameTextDecoded d{n, u"Name"};
            FrameHandlerSend(page, FrameMsgTextDecoded, &d, nullptr);
        }
        return page;
    }
    static void ChooseValue(FrameId page, uint32_t child, uint32_t value) {
        const FrameId drop = FrameGetChild(page, child);
        for (uint32_t i = 0; i < CtlQueryArgMsg68(drop); ++i) {
            if (CtlQueryPairMsg72(drop, int32_t(i)) != value) continue;
            FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(i)), nullptr);
            FrameNotifyParent(drop, CtlNotifyDropSelection, nullptr, nullptr);
            return;
        }
        ADD_FAILURE() << "no item " << value;
    }
    PropSet* previousProps_ = nullptr;
    PropSet* props_ = nullptr;
    TempFolder folder_;
    std::u16string path_;
    HArchive archive_ = nullptr;
};

TEST_F(OptionsPersist, SoundPageSettingsComeBackAndReachTheGroups) {
    const FrameId page = FrameCreate(0, 0, 1, &DlgOptSoundProc, nullptr, nullptr);
    const uint32_t volumes[OptSoundVolumeCount] = {35, 12, 64, 0, 100};
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) Slide(page, OptSoundGetVolume(i).slider, int32_t(volumes[i]));
    Slide(page, OptSoundChildQuality, 4);
    FrameDestroy(page);
    Restart();
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) {
        const OptSoundVolume& v = OptSoundGetVolume(i);
        EXPECT_EQ(PrefGetValue(v.preference), volumes[i]) << i;
        EXPECT_FLOAT_EQ(SndGetVolume(v.group), SndLevelToVolume(SndVolumeToLevel(float(volumes[i]) * 0.01f))) << i;
    }
    EXPECT_EQ(SndGetQuality(), 4u);
}

TEST_F(OptionsPersist, GraphicsQualityAndInterfaceSizeComeBackAndAct) {
    for (uint32_t quality = 0; quality < 4; ++quality) {
        SCOPED_TRACE(quality);
        const int32_t scale = int32_t(quality) - 1;  // Small, Normal, Large, Larger
        const FrameId page = FrameCreate(0, 0, 1, &DlgOptGrProc, nullptr, nullptr);
        Slide(page, OptGrChildQuality, int32_t(quality));
        ChooseValue(page, OptGrChildScale, uint32_t(scale));
        EXPECT_EQ(FrGetInterfaceScale(), scale);
        FrameDestroy(page);
        Restart();
        const OptGrPreset& want = OptGrGetPreset(quality);
        EXPECT_EQ(g_persistDev.map[2], want.terrain);
        EXPECT_EQ(g_persistDev.map[1], want.reflection);
        EXPECT_EQ(g_persistDev.shadows, want.shadows);
        EXPECT_EQ(g_persistDev.post, want.post);
        for (uint32_t bank : {OptGrBankFull, OptGrBankWindowed}) {
            EXPECT_EQ(g_persistDev.values[bank][OptGrValueShader], want.shader);
            EXPECT_EQ(g_persistDev.values[bank][OptGrValueTextureReduce], want.textureReduce);
            EXPECT_EQ(g_persistDev.values[bank][OptGrValueForceFilter], want.forceFilter);
        }
        EXPECT_EQ(FrGetInterfaceScale(), scale);
        // The page opened again reads what acts.
        const FrameId again = FrameCreate(0, 0, 1, &DlgOptGrProc, nullptr, nullptr);
        EXPECT_EQ(CtlSliderGetValue(FrameGetChild(again, OptGrChildQuality)), int32_t(quality));
        const FrameId drop = FrameGetChild(again, OptGrChildScale);
        EXPECT_EQ(int32_t(CtlQueryPairMsg72(drop, CtlQueryArgMsg70(drop))), scale);
        FrameDestroy(again);
    }
}

// Every switch of the general page set against its default, the language, the chat
// filter and the floating-text size changed: after a restart the language is the one
// the text module holds, and the page opened again shows each as it was left.
TEST_F(OptionsPersist, GeneralPageSettingsComeBackAndAct) {
    const uint32_t language = 2;
    ASSERT_NE(TextGetLanguage(), language);
    std::vector<bool> checked;
    const FrameId page = OpenGeneral();
    for (uint32_t i = 0; i < OptGenCheckCount(); ++i) {
        const OptGenCheck& c = OptGenGetCheck(i);
        checked.push_back(!OptIsChecked(FrameGetChild(page, c.child)));
        Check(page, c.child, checked.back());
    }
    ChooseValue(page, OptGenChildTextLanguage, language);
    ChooseValue(page, OptGenChildFilter, 0);
    Slide(page, OptGenChildFloaterScale, 23, CtlNotifySliderReleased);
    FrameDestroy(page);
    Restart();
    EXPECT_EQ(TextGetLanguage(), language);
    EXPECT_EQ(UiGetLanguage(UiLanguageText), language);
    EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
    EXPECT_EQ(PrefGetValue(PrefValueFloaterScale), 23u);
    const FrameId again = OpenGeneral();
    for (uint32_t i = 0; i < OptGenCheckCount(); ++i) {
        const OptGenCheck& c = OptGenGetCheck(i);
        EXPECT_EQ(OptIsChecked(FrameGetChild(again, c.child)), checked[i]) << "flag " << c.flag;
        EXPECT_EQ(PrefGetFlag(c.flag) != 0, checked[i] != c.inverted) << "flag " << c.flag;
    }
    EXPECT_EQ(OptSelectedValue(FrameGetChild(again, OptGenChildTextLanguage)), language);
    EXPECT_EQ(OptSelectedValue(FrameGetChild(again, OptGenChildFilter)), 0u);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(again, OptGenChildFloaterScale)), 23);
    FrameDestroy(again);
}

// The customize page's settings, a window's visibility and its place (as its boxes
// save them): after a restart the window's record is as it was left and the window is
// put back there.
TEST_F(OptionsPersist, WindowPlacesAndVisibilityComeBackAndAct) {
    constexpr uint32_t kRecord = 40, kChild = 20;
    const auto proc = [](const FrameMsg*, void*, void*) { return 0u; };
    const FrameId holder = FrameCreate(0, 0, 30, proc, nullptr, nullptr);
    FrameSetRect(holder, 0, 0, 1000, 800);
    const FrameId window = FrameCreate(holder, 0, kChild, proc, nullptr, nullptr);
    FrameSetPosition(window, FramePosition{FramePosRight | FramePosTop, 400, 300, 100, 50});
    FrProcessPositionQueue();
    float before[4];
    FrameGetOuterRect(before, window);
    ASSERT_EQ(PrefGetWindowVisible(kRecord), 1u);
    PrefSetWindowVisible(kRecord, 0);
    UiWindowSavePlace(window, kRecord);
    PrefWindowRecord saved{};
    PrefGetWindow(kRecord, &saved);
    Restart();
    PrefWindowRecord back{};
    PrefGetWindow(kRecord, &back);
    EXPECT_EQ(back.flags, saved.flags);
    EXPECT_EQ(PrefGetWindowVisible(kRecord), 0u);
    FrameSetPosition(window, FramePosition{FramePosLeft | FramePosBottom, 0, 0, 10, 10});
    FrProcessPositionQueue();
    UiWindowApplyPlace(window, kRecord);
    FrProcessPositionQueue();
    float after[4];
    FrameGetOuterRect(after, window);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(after[k], before[k]) << "edge " << k;
    FrameDestroy(holder);
}

// A stored language the client no longer offers leaves the current one, with a log
// line, instead of ending the start.
TEST_F(OptionsPersist, AStoredLanguageNoLongerOfferedKeepsTheCurrentOne) {
    UiSetLanguage(3, UiLanguageText, nullptr);
    Restart();
    ASSERT_EQ(TextGetLanguage(), 3u);
    UiLanguageSetCheck([](uint32_t language, uint32_t) { return language == 3 ? UiLanguageFailNotOffered : 0u; });
    Restart();
    UiLanguageSetCheck(nullptr);
    EXPECT_EQ(TextGetLanguage(), 0u);
}

}  // namespace
