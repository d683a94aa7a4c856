/*
 * Checks the sound settings (group volumes and fades, quality presets, acceleration mode, channel
 * budget, headroom) and the keyed option store with its triggers. The settings reach the outside
 * through a table of callbacks, which here lead to a Host that supplies the device and the clock
 * and records what it was told. Settings and options are global state, so the fixture resets them
 * around each test. Time stands still unless a test moves host.now or passes a frame length to
 * SndSettingsUpdate().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/device/snddevice.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"
#include "support/fatal.h"

namespace {

// A device that only reports voice counts.
class CountsDevice : public CSndDevice {
public:
    uint32_t count2d = 0, count3d = 0, eax = 0;
    uint32_t Get2dChannels() override { return count2d; }
    uint32_t Get3dChannels() override { return count3d; }
    uint32_t GetEaxLevel() override { return eax; }
};

// What the callbacks answer with and what they record. They are captureless and find the running
// test's Host through current, which must be set for as long as the table is installed.
struct Host {
    static Host* current;
    uint32_t now = 1000;
    CountsDevice device;
    bool real = false;
    std::vector<uint32_t> refreshed;
    int reverbOffs = 0, reinits = 0;
};
Host* Host::current = nullptr;

// Filled by position, so the order has to follow the fields of SndSettingsOps. Two entries share a
// signature, and swapping those would still compile.
const SndSettingsOps kSettingsOps = {
    [] { return static_cast<CSndDevice*>(&Host::current->device); },
    [] { return Host::current->real; },
    [](uint32_t group) { Host::current->refreshed.push_back(group); },
    [] { ++Host::current->reverbOffs; },
    [] { ++Host::current->reinits; },
    [] { return Host::current->now; },
};

class SoundSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the table goes in, and cleared in TearDown() after the table is out, so that
        // no callback goes through a null pointer.
        Host::current = &host;
        SndSettingsResetState();
        SndSettingsSetOps(&kSettingsOps);
    }
    void TearDown() override {
        SndSettingsSetOps(nullptr);
        SndSettingsResetState();
        SndOptionsClear();
        Host::current = nullptr;
    }
    Host host;
};

TEST_F(SoundSettings, VolumeToLevel) {
    const struct {
        float volume;
        int32_t level;
    } cases[] = {{0.0099f, -10000}, {0.0f, -10000}, {0.01f, -4000}, {0.5f, -602}, {0.8f, -193}, {1.0f, 0}};
    // The level is 2000 * log10(volume), cut toward zero: 0.8 gives -193.8 and so -193, 0.5 gives
    // -602. Below 0.01 it drops straight from -4000 to -10000.
    for (const auto& c : cases) EXPECT_EQ(SndVolumeToLevel(c.volume), c.level) << c.volume;
    EXPECT_FATAL(SndVolumeToLevel(1.5f), "SndVolumeToLevel(): volume outside 0..1");
    EXPECT_FATAL(SndVolumeToLevel(-0.1f), "SndVolumeToLevel(): volume outside 0..1");
    EXPECT_FLOAT_EQ(SndLevelToVolume(0), 1.0f);
    EXPECT_NEAR(SndLevelToVolume(-602), 0.5f, 0.001f);
    // The way back is 10^(level / 2000), so silence returns as 0.00001 and not as 0.
    EXPECT_NEAR(SndLevelToVolume(-10000), 1e-5f, 1e-7f);
}

TEST_F(SoundSettings, GroupVolumesStartAtEightTenthsAndClamp) {
    for (uint32_t g = 0; g < kSndGroupCount; ++g) EXPECT_EQ(SndGetGroupLevel(g), -193) << g;
    // Setting a volume clamps it, here to 1.0, whereas the conversion and the fade target treat
    // the same kind of value as fatal.
    SndSetVolume(2, 1.7f);
    EXPECT_EQ(SndGetGroupLevel(2), 0);
    EXPECT_FLOAT_EQ(SndGetVolume(2), 1.0f);
    SndSetVolume(2, 1.0f);  // same level: nobody is told
    EXPECT_EQ(host.refreshed, std::vector<uint32_t>{2});
    SndSetVolume(4, -3.0f);
    EXPECT_EQ(SndGetGroupLevel(4), -10000);
    EXPECT_FATAL(SndSetVolume(5, 0.5f), "sound volume group out of range");
    EXPECT_FATAL(SndFadeVolume(0, 10, 1.5f), "SndFadeVolume(): target outside 0..1");
}

TEST_F(SoundSettings, QualityIndexIsClampedAndTheCurrentOneChangesNothing) {
    const struct {
        int32_t asked;
        uint32_t chosen;
    } cases[] = {{7, 4}, {-1, 0}, {1, 1}, {3, 3}, {4, 4}, {0, 0}, {2, 2}};
    for (const auto& c : cases) {
        SndSetQuality(c.asked);
        EXPECT_EQ(SndGetQuality(), c.chosen) << c.asked;
    }
    // Software mode, preset 2: budget 44. Setting 2 again derives nothing.
    SndDeriveAccelerationMode();
    EXPECT_EQ(SndGetChannelBudget(), 44u);
    SndSetHardware3d(true);  // fewer than 28 2D voices: mode 1, budget 28
    EXPECT_EQ(SndGetChannelBudget(), 28u);
    host.device.count2d = 30;
    host.device.count3d = 64;
    SndSetQuality(2);
    // Had the preset been applied again, 30 2D and 64 3D voices would have given a budget of 44.
    // The 28 shows that the call returned without deriving.
    EXPECT_EQ(SndGetChannelBudget(), 28u);
    SndSetQuality(3);  // re-derives in mode 1: still 28
    // A new preset recomputes the budget but keeps the mode. Choosing the mode afresh from the new
    // counts would have given 60.
    EXPECT_EQ(SndGetChannelBudget(), 28u);
}

TEST_F(SoundSettings, PresetsAndChannelMaxima) {
    // Rows as published: decodes in flight, fader period, listener periods (software,
    // hardware), frames per step, squared move distance, turn cosine.
    const float table[7][5] = {
        {6, 8, 10, 12, 14},
        {80, 60, 40, 30, 20},
        {200, 150, 100, 50, 25},
        {100, 50, 0, 0, 0},
        {4, 6, 8, 10, 12},
        {36 * 36, 30 * 30, 24 * 24, 18 * 18, 12 * 12},
        {0.970296f, 0.974370f, 0.978148f, 0.981627f, 0.984808f},
    };
    const uint32_t maxima[5] = {28, 36, 44, 60, 92};
    for (uint32_t p = 0; p < 5; ++p) {
        SndSetQuality(int32_t(p));
        SndDeriveAccelerationMode();  // software: the budget is the preset's maximum
        EXPECT_EQ(SndGetChannelBudget(), maxima[p]) << p;
        EXPECT_EQ(SndPresetChannelMaximum(p), maxima[p]);
        for (uint32_t v = 0; v < 7; ++v) {
            // Rows of the table are preset items and columns are presets. The first check reads
            // through the current preset, the second names the preset directly.
            EXPECT_FLOAT_EQ(SndPresetValue(SndPresetItem(v)), table[v][p]) << p << "," << v;
            EXPECT_FLOAT_EQ(SndPresetTable(p, SndPresetItem(v)), table[v][p]);
        }
        // The cosines stand for angles of 14 degrees at preset 0 down to 10 degrees at preset 4.
        EXPECT_NEAR(SndPresetValue(kSndPresetTurnCosine), std::cos((14.0 - p) * M_PI / 180.0), 1e-6);
    }
}

TEST_F(SoundSettings, FadeMovesAtThePresetPeriodAndEndsSilent) {
    SndSettingsStartFaders();
    SndSettingsUpdate(10, 0);
    ASSERT_EQ(SndGetGroupLevel(3), -193);
    // Drops earlier notices, so the check that group 3 alone was told covers just the fade.
    host.refreshed.clear();
    const uint32_t start = host.now;
    SndFadeVolume(3, 1000, 0.0f);
    std::vector<uint32_t> changes;
    int32_t last = SndGetGroupLevel(3);
    for (uint32_t t = 10; t <= 1200; t += 10) {
        host.now = start + t;
        SndSettingsUpdate(10, 0);
        const int32_t level = SndGetGroupLevel(3);
        EXPECT_LE(level, last);
        if (level != last) changes.push_back(t);
        last = level;
    }
    ASSERT_GE(changes.size(), 20u);
    // Updates come every 10 ms, but the level moves at the fader period of preset 2, which is 40
    // ms.
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 40u) << i;
    // A fade adds its own level to the one set by volume instead of replacing it, so the group
    // ends at -193 - 10000 = -10193.
    EXPECT_EQ(SndGetGroupLevel(3) - (-193), -10000);
    for (uint32_t g : host.refreshed) EXPECT_EQ(g, 3u);
    EXPECT_GE(host.refreshed.size(), 25u);
}

TEST_F(SoundSettings, FadeOfZeroDurationAppliesAtTheNextStep) {
    // This update at time 1000 makes the next fader step due at 1040. That is why 1039 still shows
    // the old level and 1040 the new one, -193 - 602 = -795.
    SndSettingsUpdate(10, 0);
    SndFadeVolume(1, 0, 0.5f);
    EXPECT_EQ(SndGetGroupLevel(1), -193);
    host.now += 39;
    SndSettingsUpdate(10, 0);
    EXPECT_EQ(SndGetGroupLevel(1), -193);
    host.now += 1;
    SndSettingsUpdate(10, 0);
    EXPECT_EQ(SndGetGroupLevel(1), -193 - 602);
}

TEST_F(SoundSettings, AccelerationModeAndBudget) {
    const struct {
        bool hardware3d;
        uint32_t count2d, count3d, quality;
        uint32_t mode, budget;
    } cases[] = {
        {true, 30, 20, 2, kSndAccelHardware3d, 20},
        {true, 30, 64, 2, kSndAccelHardware3d, 44},
        {true, 28, 200, 4, kSndAccelHardware3d, 92},
        {true, 27, 64, 4, kSndAccelHardware, 28},
        {false, 30, 64, 3, kSndAccelSoftware, 60},
        {false, 0, 0, 0, kSndAccelSoftware, 28},
    };
    // With hardware on, 28 2D voices are enough for 3D mode, and the budget is the smaller of the
    // 3D voices and the preset's maximum: 20 against 44 gives 20, 200 against 92 gives 92. With 27
    // the mode falls back to a fixed budget of 28.
    for (const auto& c : cases) {
        host.device.count2d = c.count2d;
        host.device.count3d = c.count3d;
        SndSetQuality(int32_t(c.quality));
        SndSetHardware3d(c.hardware3d);
        // Needed because neighbouring rows can differ in voice counts alone; the second repeats
        // the first's quality and switch, and setting the same quality derives nothing.
        SndDeriveAccelerationMode();
        EXPECT_EQ(SndGetAccelerationMode(), c.mode) << c.count2d;
        EXPECT_EQ(SndGetChannelBudget(), c.budget) << c.count2d;
    }
}

TEST_F(SoundSettings, HardwareOffTurnsEaxOffAndReopensARealDevice) {
    host.real = true;
    SndSetEax(true);
    SndSetHardware3d(true);
    EXPECT_TRUE(SndGetEax());
    EXPECT_EQ(host.reinits, 1);
    SndSetHardware3d(true);  // unchanged: no reopening
    EXPECT_EQ(host.reinits, 1);
    // Compared against a baseline, since the calls above may already have turned reverb off.
    const int offs = host.reverbOffs;
    SndSetHardware3d(false);
    EXPECT_FALSE(SndGetEax());
    EXPECT_EQ(host.reverbOffs, offs + 1);
    EXPECT_EQ(host.reinits, 2);
    host.device.count3d = 16;
    host.device.eax = 2;
    EXPECT_TRUE(SndCanHardware3d());
    EXPECT_TRUE(SndCanEax());
    // 16 3D voices are the least that count as hardware 3D, so 15 must fail.
    host.device.count3d = 15;
    EXPECT_FALSE(SndCanHardware3d());
}

TEST_F(SoundSettings, HeadroomRisesSlowlyAndFallsFast) {
    SndDeriveAccelerationMode();  // budget 44
    const struct {
        uint32_t frameMs, live;
        float expected;
    } steps[] = {
        {1000, 44, 0.5f},    // target 0: falls by at most 0.5 a second
        {1000, 44, 0.0f},
        {1000, 0, 0.03f},    // target 1: rises by at most 0.03 a second
        {500, 0, 0.045f},
        {1000, 100, 0.045f}, // target 0 (ratio clamped) lies within 0.1: unchanged
        {1000, 40, 0.045f},  // target 0.09 lies within 0.1: unchanged
        {4000, 0, 0.165f},   // a long frame: 4 x 0.03
    };
    float expected = 1.0f;
    EXPECT_FLOAT_EQ(SndGetHeadroom(), expected);
    int i = 0;
    // The target is 1 - live / budget, and each step starts from the headroom the previous one
    // left, so the rows cannot be reordered. host.now never moves here: the rate comes from the
    // frame length passed in.
    for (const auto& s : steps) {
        SndSettingsUpdate(s.frameMs, s.live);
        EXPECT_NEAR(SndGetHeadroom(), s.expected, 1e-5f) << "step " << i;
        ++i;
    }
}

TEST_F(SoundSettings, ResetOptionsRestoresDefaults) {
    SndSetGlobalFocus(true);
    SndSetOptimizeStereo(true);
    SndSetQuality(4);
    SndSetVolume(0, 0.1f);
    SndResetOptions();
    EXPECT_FALSE(SndGetGlobalFocus());
    EXPECT_FALSE(SndGetOptimizeStereo());
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_EQ(SndGetQuality(), 2u);
    EXPECT_EQ(SndGetGroupLevel(0), -193);
}

// One counter per registration; its address travels as the user pointer and shows which of the two
// callbacks ran.
struct Calls {
    static int a, b;
};
int Calls::a = 0, Calls::b = 0;

TEST_F(SoundSettings, OptionStoreAndTriggers) {
    EXPECT_EQ(SndGetOption(0x12345678), 0u);
    SndSetOption(0x12345678, 5);
    SndSetOption(0x12345678, 6);
    EXPECT_EQ(SndGetOption(0x12345678), 6u);
    // Static because the captureless lambdas below cannot reach a local, and cleared because it
    // would keep its contents if the test ran twice in one process.
    static std::vector<std::pair<int, uint32_t>> heard;
    heard.clear();
    static const SndOptionOps ops = {[](uint32_t v) { heard.push_back({0, v}); },
                                     [](uint32_t v) { heard.push_back({1, v}); }};
    SndOptionSetOps(&ops);
    SndSetOption(kSndOptMusicMode, 3);
    SndSetOption(kSndOptMapId, 77);
    SndSetOption(kSndOptMusicTheme, 9);
    SndOptionSetOps(nullptr);
    // The theme was stored as well, but neither callback heard of it.
    EXPECT_EQ(heard, (std::vector<std::pair<int, uint32_t>>{{0, 3}, {1, 77}}));

    Calls::a = Calls::b = 0;
    SndRegisterTrigger([](void* user) { ++*static_cast<int*>(user); }, 0x9F04894D, &Calls::a);
    SndRegisterTrigger([](void* user) { ++*static_cast<int*>(user); }, 0x9F04894D, &Calls::b);
    SndFireTrigger(0x9F04894D);
    // Firing runs one registration of the id, not both. The sum leaves open which one.
    EXPECT_EQ(Calls::a + Calls::b, 1);
    SndUnregisterTrigger(0x9F04894D);
    SndFireTrigger(0x9F04894D);
    // Unregistering took away the callback that had just run, so the second firing reaches the
    // other and both counters stand at 1.
    EXPECT_EQ(Calls::a + Calls::b, 2);
    EXPECT_EQ(Calls::a, 1);
    EXPECT_EQ(Calls::b, 1);
    SndUnregisterTrigger(0x9F04894D);
    SndFireTrigger(0x9F04894D);
    EXPECT_EQ(Calls::a + Calls::b, 2);
    EXPECT_FATAL(SndRegisterTrigger(nullptr, 1, nullptr), "SndRegisterTrigger(): null callback");
    SndOptionsClear();
    EXPECT_EQ(SndGetOption(0x12345678), 0u);
}

}  // namespace
