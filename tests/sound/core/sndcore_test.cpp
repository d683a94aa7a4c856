// Entry points, device choice, the listener and the per-frame update of the sound core.
#include "sound/core/sndcore.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/diag/tell.h"
#include "platform/os/ossysinfo.h"
#include "sndcoretest.h"
#include "sound/category/sndocclusion.h"
#include "sound/core/sndinstance.h"
#include "sound/device/dsdevice.h"
#include "sound/device/fmoddevice.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using SoundCore = SoundCoreTest;

TEST_F(SoundCore, FireAndForgetGivesNoHandleAndPlaysOnce) {
    Start();
    EXPECT_EQ(SndCreate(Name("mono.mp3").c_str(), 0x40), nullptr);
    // The sound exists although the caller got nothing to hold it by.
    EXPECT_EQ(SndInstanceCount(), 1u);
    // Waits in real time for the sound to start. The bound keeps a sound that never starts from
    // hanging the test; the check after the loop then fails.
    for (int i = 0; i < 3000 && SndStartedCount() == 0; ++i) {
        SndUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(SndStartedCount(), 1u);
    for (int i = 0; i < 10; ++i) Frame(100);  // the half second has played
    EXPECT_EQ(SndInstanceCount(), 0u);
}

// Each misuse has to stop with its own message, so the calls are otherwise valid and only the
// named rule can be the one that fires.
TEST_F(SoundCore, ForbiddenFlagsAreFatal) {
    Start();
    const float at[3] = {0, 0, 0};
    const std::u16string name = Name("mono.mp3");
    // 0x50 is fire-and-forget, 0x40, together with looping, 0x10.
    EXPECT_FATAL(SndCreate(name.c_str(), 0x50), "SndCreateEx(): a fire-and-forget sound cannot loop");
    // 0x800 and 0x1000 are refused here but accepted by SndCreate3D, as the end of this test
    // shows.
    for (uint32_t bit : {0x80u, 0x100u, 0x200u, 0x400u, 0x800u, 0x1000u, 0x10000000u, 0x80000000u})
        EXPECT_FATAL(SndCreate(name.c_str(), bit), "SndCreate(): flags outside those a caller may pass");
    for (uint32_t bit : {0x80u, 0x100u, 0x200u, 0x20000000u, 0x40000000u})
        EXPECT_FATAL(SndCreate3D(name.c_str(), bit, at, 0.0f), "SndCreate3D(): flags outside those a caller may pass");
    EXPECT_FATAL(SndCreate(nullptr, 0), "SndCreateEx(): no file name");
    // The volume check needs a real handle, or the null handle check could fire in its place.
    HSound h = SndCreate(name.c_str(), 0);
    EXPECT_FATAL(SndSetInstanceVolume(h, 1.5f), "SndSetInstanceVolume(): volume outside 0..1");
    EXPECT_FATAL(SndSetDistanceModel(11.0f, 0.3f, 100.0f, 1080.0f), "SndSetDistanceModel(): rolloff outside 0..10");
    EXPECT_FATAL(SndIsPlaying(nullptr), "HSound: null handle");
    HandleClose(h);
    // 3D callers may pass the moving and own-distance bits.
    HSound moving = SndCreate3D(name.c_str(), 0x800 | 0x1000, at, 10.0f);
    EXPECT_NE(moving, nullptr);
    HandleClose(moving);
}

// With sound off, callers still get a handle they can query, stop and close, so they need no
// special case. No instance stands behind it and no device is asked for.
TEST_F(SoundCore, NoneDeviceGivesHandlesToNothing) {
    Start(kSndDeviceNone);
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(g_fmodAsked + g_directAsked + g_muteAsked, 0);
    HSound h = SndCreate(Name("mono.mp3").c_str(), 0x10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SndIsPlaying(h), 0);
    SndStop(h, 250);
    EXPECT_EQ(SndIsPlaying(h), 0);
    EXPECT_EQ(SndInstanceCount(), 0u);
    HandleClose(h);
}

// Auto ends at the same device as the explicit FMOD type, and none asks for no device at all.
TEST_F(SoundCore, DeviceChoiceFollowsTypeAndAccelerationMode) {
    struct Case {
        uint32_t type;
        bool hardware;  // hardware 3D asked: acceleration mode 0 where the device can
        int fmod, direct, mute;
    } cases[] = {
        {kSndDeviceAuto, false, 1, 0, 0},
        {kSndDeviceFmod, false, 1, 0, 0},
        {kSndDeviceDirect, false, 0, 1, 0},
        {kSndDeviceMute, false, 0, 0, 1},
        {kSndDeviceNone, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The counters are globals that add up, so each case starts them from zero.
        g_fmodAsked = g_directAsked = g_muteAsked = 0;
        Start(c.type);
        // The update asks for the FMOD device once per frame to compare.
        EXPECT_EQ(g_fmodAsked > 0, c.fmod > 0);
        EXPECT_EQ(g_directAsked, c.direct);
        EXPECT_EQ(g_muteAsked, c.mute);
        EXPECT_EQ(SndIsNullDevice(), c.type == kSndDeviceNone);
        SndShutdown();
        // After a shutdown the null device is in place, whichever type was running.
        EXPECT_TRUE(SndIsNullDevice());
    }
}

// Options that re-create the device keep the silent one a player asked for with -mute.
TEST_F(SoundCore, ReinitialisingKeepsTheChosenMuteDevice) {
    // The counts are 2 because each of the two options changed below re-creates the device once.
    struct Case {
        uint32_t type;
        int direct, mute;
    } cases[] = {
        {kSndDeviceMute, 0, 2},
        {kSndDeviceDirect, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Start(c.type);
        // Zeroed after Start, so that only the re-creations are counted.
        g_fmodAsked = g_directAsked = g_muteAsked = 0;
        // Negating the present value makes each call a real change, whatever the default is.
        SndSetHardware3d(!SndGetHardware3d());
        SndSetOptimizeStereo(!SndGetOptimizeStereo());
        EXPECT_EQ(g_fmodAsked, 0);
        EXPECT_EQ(g_directAsked, c.direct);
        EXPECT_EQ(g_muteAsked, c.mute);
        HSound h = Started("mono.mp3", 0);
        // A sound that becomes real shows that the re-created device is working, not just that it
        // was asked for.
        EXPECT_EQ(SndGetState(h), SndState::Real);
        HandleClose(h);
        SndShutdown();
        // The options changed above outlast the shutdown and would carry over into the next case.
        SndSettingsResetState();
    }
}

// A loop would never end by itself once its handle is gone, so closing the handle removes it at
// once. A one-shot is left to finish.
TEST_F(SoundCore, ClosingAHandleStopsOnlyLoopingSounds) {
    Start();
    HSound once = Started("mono.mp3", 0);
    HSound loop = Started("mono.mp3", 0x10);
    ASSERT_EQ(SndInstanceCount(), 2u);
    HandleClose(loop);
    EXPECT_EQ(SndInstanceCount(), 1u);
    HandleClose(once);
    EXPECT_EQ(SndInstanceCount(), 1u);  // plays to its end
    for (int i = 0; i < 10; ++i) Frame(100);
    EXPECT_EQ(SndInstanceCount(), 0u);
}

// The distance argument decides two bits: 0 sets 0x400 and leaves 0x1000 clear, while 5 sets both.
// An explicit pan, 0x100, takes 0x400 away even when the caller passed both.
TEST_F(SoundCore, DistanceZeroAndExplicitPanAdjustTheFlags) {
    Start();
    const float at[3] = {10, 0, 0};
    HSound noDistance = SndCreate3D(Name("mono.mp3").c_str(), 0, at, 0.0f);
    EXPECT_EQ(SndGetFlags(noDistance) & 0x1400, 0x400u);
    HSound own = SndCreate3D(Name("mono.mp3").c_str(), 0, at, 5.0f);
    EXPECT_EQ(SndGetFlags(own) & 0x1400, 0x1400u);
    SndCreateRecord record;
    record.flags = 0x100 | 0x400;
    record.pan = -1.0f;
    HSound panned = SndCreateEx(Name("mono.mp3").c_str(), &record);
    EXPECT_EQ(SndGetFlags(panned) & 0x500, 0x100u);
    for (HSound h : {noDistance, own, panned}) HandleClose(h);
}

// A move of up to 24 units, or a turn within 12 degrees, leaves the stored listener as it was but
// still marks it moved. Exactly 24 is kept back and 24.1 is stored; a facing with a dot product of
// 0.968246, about 14.5 degrees, is stored.
TEST_F(SoundCore, ListenerKeepsSmallMovesButMarksThemMoved) {
    Start();
    SndSetQuality(2);
    const float origin[3] = {0, 0, 0};
    const float ahead[3] = {0, 1, 0};
    // The threshold belongs to the quality preset chosen above; another quality may need other
    // numbers in the table.
    const float turn = 0.978148f;  // cos 12 degrees: the preset's threshold
    struct Case {
        float position[3];
        float facing[3];
        bool stored;
    } cases[] = {
        {{24, 0, 0}, {0, 1, 0}, false},
        {{0, 0, 24}, {0, 1, 0}, false},
        {{24.1f, 0, 0}, {0, 1, 0}, true},
        {{0, 0, 0}, {std::sqrt(1 - turn * turn), turn + 1e-6f, 0}, false},
        {{0, 0, 0}, {0, -1, 0}, false},  // the absolute dot product: reversed counts as facing
        {{0, 0, 0}, {0.25f, 0.968246f, 0}, true},
    };
    for (const Case& c : cases) {
        // Goes back to the start between cases. A case that was stored lies beyond a threshold, so
        // the way back is beyond it too and is stored as well.
        SndSetListener(origin, ahead);
        Frame(500);  // a commit clears the flags
        ASSERT_FALSE(SndGetListener().moved);
        SndSetListener(c.position, c.facing);
        const SndListenerState l = SndGetListener();
        EXPECT_TRUE(l.moved);
        // Compares only the components that the cases vary.
        EXPECT_EQ(l.position[0] == c.position[0] && l.position[2] == c.position[2] && l.facing[0] == c.facing[0] &&
                      l.facing[1] == c.facing[1],
                  c.stored)
            << c.position[0] << " " << c.facing[0];
    }
}

// The frame step is capped at 200 ms, so one long frame cannot swing headroom or occlusion; volume
// fades still follow the full time.
TEST_F(SoundCore, LongFrameMovesHeadroomAndOcclusionByTwoHundredMs) {
    Start();
    HandleClose(Started("mono.mp3", 0));  // decoded once; the loops start at once
    for (int i = 0; i < 60; ++i) SndCreate(Name("mono.mp3").c_str(), 0x10);  // past the channel budget
    // One millisecond starts the loops while hardly moving the headroom that is read next.
    Frame(1);
    // Headroom falls only while the playing sounds fill the channel budget, so the rest of the
    // test depends on this.
    ASSERT_GE(SndGetStat(0), SndGetChannelBudget());
    const float before = SndGetHeadroom();
    // Lasts as long as the frame that follows, so the group is silent only if the fader gets all
    // 2000 ms.
    SndFadeVolume(1, 2000, 0.0f);
    Frame(2000);
    EXPECT_EQ(SndGetFrameMs(), 200u);
    EXPECT_NEAR(SndGetHeadroom(), before - 0.1f, 1e-4);  // 0.5 per second for 200 ms
    EXPECT_LE(SndGetGroupLevel(1), kSndLevelSilent);    // the fader used the full 2 s
    // A sound's occlusion moves by at most 0.5 per second of frame step.
    SndFadeOcclusion(1.0f, 0);  // the occlusion fader open
    SndStepOcclusionFader(g_testNow);
    SndOcclusionState state = SndOcclusionStart();
    state.target = 0.0f;
    // Puts the next sight test out of reach, so that no query replaces the target set by hand.
    state.nextTestMs = g_testNow + 100000;
    const float far[3] = {1000, 0, 0}, listener[3] = {0, 0, 0};
    SndRefreshEaxRecord(&state, far, listener, 0, g_testNow, SndGetFrameMs(), nullptr, nullptr);
    // From fully open, 1.0 - 0.5 * 0.2 = 0.9.
    EXPECT_NEAR(SndLevelToVolume(state.record.occlusion), 0.9f, 0.01f);
}

// Reports fixed values to be found again in the system record. Its name and vendor are longer than
// the record's text fields, to show the cut, and a test can raise the error while the device runs.
class SeriousDevice final : public CSndDevice {
public:
    int HasSeriousError() override { return serious; }
    const char* GetName() override { return "Loopback test device name over 24"; }
    const char* GetVendor() override { return "Velmora test vendor"; }
    uint32_t GetEaxLevel() override { return 2; }
    uint32_t Get2dChannels() override { return 24; }
    uint32_t Get3dChannels() override { return 8; }
    int Initialize() override { return 1; }
    int serious = 0;
};

TEST_F(SoundCore, DeviceRecordAndSeriousErrorTurnSoundOff) {
    SeriousDevice device;
    g_testDevice = &device;
    LogLines lines(2);
    Start(kSndDeviceFmod);
    OsSystemInfo info = {};
    OsGetSystemInfo(&info);
    // The EAX level sits in the low 4 bits, then 12 bits of 2D channels, then the 3D channels: 2,
    // 24 and 8 give 0x80182.
    EXPECT_EQ(info.soundWord, 2u | (24u | 8u << 12) << 4);
    // The name is cut to 23 characters and the vendor to 15.
    EXPECT_EQ(std::string(info.soundText1, 23), std::string("Loopback test device na"));
    EXPECT_EQ(std::string(info.soundText2), "Velmora test ve");
    device.serious = 1;
    Frame(16);
    // The device still reports its error, but a second frame must not log it again.
    Frame(16);
    EXPECT_EQ(lines.Count("A serious sound error occurred, turning off sound."), 1);
    EXPECT_TRUE(SndIsNullDevice());
    HSound h = SndCreate(Name("mono.mp3").c_str(), 0);
    EXPECT_EQ(SndIsPlaying(h), 0);
    HandleClose(h);
}

// A device that refuses to initialise leaves the null device behind, not a half-started one.
TEST_F(SoundCore, FailedInitialisationLogsAndShutsDown) {
    class Refusing final : public CSndDevice {
        int Initialize() override { return 0; }
    } device;
    g_testDevice = &device;
    LogLines lines(2);
    Start(kSndDeviceDirect);
    EXPECT_EQ(lines.Count("Sound failed to init"), 1);
    EXPECT_TRUE(SndIsNullDevice());
}

// The terminal line names the output the sound layer opened (the null output here, as
// OpenAL names it), never the kit-shaped device's fixed "Unknown Device"; a device
// that cannot open says the game runs silent.
std::vector<std::string> g_told;
// Runs during static initialisation, before any test can reach OpenAL. The last argument, 0, keeps
// a driver that the environment already names.
const bool g_nullOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);  // before any OpenAL call
    return true;
}();

TEST_F(SoundCore, TerminalNamesTheOutputOpened) {
    ASSERT_TRUE(g_nullOutput);
    class Refusing final : public CSndDevice {
        int Initialize() override { return 0; }
    };
    // The last two cases use the same refusing device: asked for, it gives the "no device" line,
    // while with sound off the line is "off" because it is not tried.
    struct Case {
        const char* what;
        uint32_t type;
        CSndDevice* (*make)();
        const char* told;
    } cases[] = {
        {"the kit-shaped device", kSndDeviceFmod,
         []() -> CSndDevice* { return SndDevFModCreate(&KitCreateOpenAl); }, "Sound: No Output"},
        {"the DirectSound-shaped device", kSndDeviceDirect,
         []() -> CSndDevice* { return SndDevDsCreate(&DsLibraryOpenAl); }, "Sound: No Output"},
        {"a device the layer does not back", kSndDeviceFmod, []() -> CSndDevice* { return new SeriousDevice; },
         "Sound: Loopback test device nam"},
        {"muted", kSndDeviceMute,
         []() -> CSndDevice* { return SndDevMuteCreate([] { return g_testNow; }); }, "Sound: muted"},
        {"no device opens", kSndDeviceDirect, []() -> CSndDevice* { return new Refusing; },
         "Sound: no device (the game runs silent)"},
        {"sound off", kSndDeviceNone, []() -> CSndDevice* { return new Refusing; }, "Sound: off"},
    };
    // The address of this local serves as the window, so it has to be withdrawn before the test
    // returns.
    int window = 0;
    SndSetWindow(&window);
    const TellSink previous = TellSetSink([](const char* line) { g_told.emplace_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Owns the device for one round and outlives the SndShutdown below, which still needs it.
        std::unique_ptr<CSndDevice> device(c.make());
        g_testDevice = device.get();
        g_told.clear();
        Start(c.type);
        SndShutdown();
        // Compares the whole list, so a second line would fail as well as a wrong one. A device
        // name is cut to 24 characters here.
        EXPECT_EQ(g_told, std::vector<std::string>{c.told});
    }
    // The log keeps the device's own report beside the output it runs on.
    LogLines lines(1);
    std::unique_ptr<CSndDevice> kit(SndDevFModCreate(&KitCreateOpenAl));
    g_testDevice = kit.get();
    Start(kSndDeviceFmod);
    SndShutdown();
    EXPECT_EQ(lines.Count("Sound: Unknown Device (Unknown Vendor) on No Output, 0 2D and 0 3D voices, None"), 1);
    // The sink is shared by the program, so the one found at the start is put back.
    TellSetSink(previous);
    SndSetWindow(nullptr);
}

TEST_F(SoundCore, StopAllAndStatistics) {
    Start();
    HSound a = Started("mono.mp3", 0x10);
    HSound b = Started("stereo.mp3", 1);
    EXPECT_EQ(SndGetStat(0), 2u);
    EXPECT_EQ(SndGetStat(1), 0u);
    EXPECT_EQ(SndGetStat(3), 0u);
    SndStopAll(500);
    // Holds at once, with no frame in between: a sound fading out over 500 ms no longer counts as
    // playing.
    EXPECT_EQ(SndIsPlaying(a), 0);
    EXPECT_EQ(SndIsPlaying(b), 0);
    EXPECT_EQ(SndGetStat(0), 0u);
    // Stopping does not release the handles; they stay valid and are still the caller's to close.
    HandleClose(a);
    HandleClose(b);
}

TEST_F(SoundCore, ScriptSeedComesFromTheGeneratorWhenZero) {
    Start();
    EXPECT_EQ(SndGetScriptSeed(), 12345u);
    SndShutdown();
    // Calls SndInitialize directly to hand over a seed of its own; one that is not zero is used as
    // given.
    SndInitialize(77);
    EXPECT_EQ(SndGetScriptSeed(), 77u);
}

}  // namespace
