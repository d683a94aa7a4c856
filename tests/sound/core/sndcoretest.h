// The sound core over the silent device on a test clock, with sounds encoded by
// libmp3lame into a temporary folder and a category file naming the default category.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../category/profiletext.h"
#include "../mp3testkit.h"
#include "platform/file/file.h"
#include "sound/cache/sndcache.h"
#include "sound/category/sndcategory.h"
#include "sound/core/sndcore.h"
#include "sound/device/sndmute.h"
#include "sound/options/sndsettings.h"
#include "support/tempdir.h"

// Runs the sound core with no audio hardware and on a clock that stands still until a test moves
// it. The core reaches both through a table of callbacks that read these globals, so a test sets
// the time and the device here. The fixture writes two half-second MP3 files and a category file
// into a temporary folder; a test then calls Start, creates sounds and advances the clock frame by
// frame. Decoding runs on its own thread in real time, so a newly loaded file has to be waited
// for, without moving the clock, before its state is checked.
inline uint32_t g_testNow = 1000;
inline CSndDevice* g_testDevice = nullptr;
inline int g_fmodAsked = 0, g_directAsked = 0, g_muteAsked = 0;

// The three factories hand back the same device, so the counters are what tells which kind the
// core asked for.
inline const SndCoreOps kTestCoreOps = {
    [] { return g_testNow; },
    [] { return 12345u; },
    [] { return ++g_fmodAsked, g_testDevice; },
    [] { return ++g_directAsked, g_testDevice; },
    [] { return ++g_muteAsked, g_testDevice; },
};

class SoundCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileInstallSeam();
        g_testNow = 1000;
        g_fmodAsked = g_directAsked = g_muteAsked = 0;
        SndSettingsResetState();
        mute.reset(SndDevMuteCreate([] { return g_testNow; }));
        g_testDevice = mute.get();
        SndCoreSetOps(&kTestCoreOps);
        EncodeParams mono;
        mono.mode = Mode::Mono;
        Write("mono.mp3", EncodeMp3(MakePcm(Signal::Sweep, 44100, 1, 0.5, 1), mono));
        Write("stereo.mp3", EncodeMp3(MakePcm(Signal::Sweep, 44100, 2, 0.5, 2), EncodeParams{}));
        WriteText("cat.ini", Categories());
    }
    // The core shuts down while the callbacks and the silent device are still in place; the device
    // itself is freed later, with the fixture's members.
    void TearDown() override {
        SndShutdown();
        SndSetDeviceType(kSndDeviceAuto);
        SndSetAppFocus(1);
        SndCoreSetOps(nullptr);
        SndSettingsResetState();
        g_testDevice = nullptr;
    }
    virtual std::string Categories() {
        return "[default]\r\nMinSounds=300\r\nMaxSounds=300\r\n[amb]\r\nMinSounds=2\r\nMaxSounds=2\r\n";
    }
    // The categories and the device type go in before SndInitialize; sounds are created after it
    // returns.
    void Start(uint32_t type = kSndDeviceMute) {
        SndLoadCategoryFile(Name("cat.ini").c_str());
        SndSetDeviceType(type);
        SndInitialize(0);
    }
    void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
        WriteWholeFile(dir.Native(file), std::string(bytes.begin(), bytes.end()));
    }
    void WriteText(const std::string& file, const std::string& text) {
        WriteWholeFile(dir.Native(file), ProfileUtf16(text));
    }
    std::u16string Name(const std::string& file) {
        const std::string native = dir.Native(file);
        return std::u16string(native.begin(), native.end());
    }
    // One frame `ms` after the previous one.
    void Frame(uint32_t ms) {
        g_testNow += ms;
        SndUpdate();
    }
    // Frames without time passing while the decode thread works.
    bool WaitUntilNot(HSound h, SndState state) {
        // Gives up after 3000 polls, at least three seconds, so a stuck decode fails the test
        // instead of hanging it.
        for (int i = 0; i < 3000 && SndGetState(h) == state; ++i) {
            SndUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return SndGetState(h) != state;
    }
    // A timeout is recorded as a failure but the handle still comes back, and the caller has to
    // close it either way.
    HSound Started(const std::string& file, uint32_t flags) {
        HSound h = SndCreate(Name(file).c_str(), flags);
        EXPECT_TRUE(WaitUntilNot(h, SndState::Waiting));
        return h;
    }

    TempDir dir;
    std::unique_ptr<CSndDevice> mute;
};
