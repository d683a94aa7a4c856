// Options that last: settings changed on the sound and graphics pages are saved with the
// preferences, and a client started again from them applies each before its first
// frame: the volumes and the quality reach the sound groups, the graphics settings the
// device and the map, and the interface size the frame engine.
#include "ui/options/optstored.h"

#include <gtest/gtest.h>

#include <string>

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

// Saves are kept for PrefSaveAll, as a client leaving writes them.
PrefHost PersistPrefHost() {
    PrefHost host{};
    host.isPlayback = [] { return false; };
    host.nowMs = [] { return 0u; };
    host.timerAdd = [](uint32_t, uint32_t) {};
    host.timerRemove = [](uint32_t) {};
    return host;
}
const PrefHost kPersistPrefHost = PersistPrefHost();

class OptionsPersist : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        path_ = folder_.Wide("persist.vla");
        uint32_t error = 0;
        archive_ = ArchiveOpen(path_.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr);
        ArchiveSetDefault(archive_);
        FileInstallSeam();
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
    }
    // What a new process starts from before any setting is applied.
    static void Fresh() {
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
        OptApplyStored(true);
    }
    static void Slide(FrameId page, uint32_t child, int32_t value) {
        const FrameId slider = FrameGetChild(page, child);
        CtlSliderSetValue(slider, value);
        FrameNotifyParent(slider, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{value}), nullptr);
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

}  // namespace
