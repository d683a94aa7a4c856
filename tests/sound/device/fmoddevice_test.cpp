/*
 * Runs the sound device made by SndDevFModCreate against a fake sound kit and checks the calls the
 * kit received. A KitFakeScript describes the drivers and refusals, the fixture opens the device,
 * and KitFakeLast() gives the recorded setup, sounds and channels. Options, quality and the
 * device's own limits are set before Initialize, which turns them into speaker mode, buffers and
 * output. The later tests follow voices through creation, duplication, playing, locking and
 * release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "oslayer/openal/sndkitfake.h"
#include "sound/device/fmoddevice.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// 22050 frames of 2 bytes each give 44100 bytes a second. The rate is also the base for the pitch
// check in PlayParameters.
constexpr SndFormat kMono22{1, 1, 22050, 44100, 2, 16, 0};

struct Opened {
    std::unique_ptr<CSndDevice> device;
    int result = 0;
};

// Resets the options as well as the settings on both sides of a test, because both outlive the
// device and Initialize reads them.
class SoundKitDevice : public ::testing::Test {
protected:
    void SetUp() override {
        SndDevSetWindow(this);
        SndSettingsResetState();
        SndOptionsClear();
    }
    void TearDown() override {
        if (device) device->Shutdown();
        SndOptionsClear();
        SndSettingsResetState();
    }
    int Open(const KitFakeScript& script) {
        KitFakeSetScript(script);
        // Shuts the old device down before it is replaced, so a test can call Open in a loop
        // without a Shutdown of its own.
        if (device) device->Shutdown();
        device.reset(SndDevFModCreate(&KitCreateFake));
        return device->Initialize();
    }
    // Gives a script with one driver, whose name marks it as the primary.
    // ReverbLevelFromTheDriverMatchingThePrimary builds its own list because it needs a second
    // driver.
    static KitFakeScript WithSpeakers(int32_t mode, uint32_t caps = 0) {
        KitFakeScript s;
        s.drivers = {{"Primary Sound Driver", {caps, 8000, 48000, mode}}};
        return s;
    }
    std::unique_ptr<CSndDevice> device;
};

// The first init asks for 5.1 and is refused. The device then switches to stereo and tries once
// more, so two init calls are recorded and a successful retry logs no failure.
TEST_F(SoundKitDevice, MultichannelRefusalIsRetriedInStereo) {
    KitFakeScript script = WithSpeakers(kKitSpeaker51);
    script.refuseMultichannel = true;
    LogLines log(2);
    EXPECT_EQ(Open(script), 1);
    EXPECT_EQ(KitFakeLast().initCalls, 2);
    EXPECT_EQ(KitFakeLast().speakerMode, kKitSpeakerStereo);
    EXPECT_EQ(KitFakeLast().channelCount, 128);
    EXPECT_TRUE(KitFakeLast().open);
    EXPECT_EQ(log.Count("Unable to initialize FMod."), 0);
}

TEST_F(SoundKitDevice, FailuresLogAndReturnZero) {
    // Without a system or a window the device gives up before calling init. When init itself
    // fails, the stereo retry makes it two calls, yet the failure is logged once.
    const struct {
        const char* what;
        bool window, refuseSystem, refuseInit;
        int initCalls;
    } cases[] = {
        {"both inits fail", true, false, true, 2},
        {"no system", true, true, false, 0},
        {"no window", false, false, false, 0},
    };
    for (const auto& c : cases) {
        KitFakeScript script = WithSpeakers(kKitSpeakerStereo);
        script.refuseSystem = c.refuseSystem;
        script.refuseInit = c.refuseInit;
        SndDevSetWindow(c.window ? this : nullptr);
        // Clears the counts of the previous case, since a case that does not reach init would
        // otherwise risk being judged on old numbers.
        KitFakeLast() = KitFakeRecord{};
        LogLines log(2);
        EXPECT_EQ(Open(script), 0) << c.what;
        EXPECT_EQ(log.Count("Unable to initialize FMod."), 1) << c.what;
        EXPECT_EQ(KitFakeLast().initCalls, c.initCalls) << c.what;
    }
    SndDevSetWindow(this);
}

TEST_F(SoundKitDevice, SpeakerLayoutIndexAndMode) {
    // The index follows the driver's speaker layout, not the mode set: 7.1 with forced stereo
    // reports 4 while the kit is put in stereo. With kSndOptKeepSpeakerMode no mode is set, and
    // the record stays at -1.
    const struct {
        int32_t panel;
        bool forceStereo, keepDefault;
        uint32_t index;
        int32_t modeSet;
    } cases[] = {
        {kKitSpeakerQuad, false, false, 0, kKitSpeakerQuad},
        {kKitSpeakerSurround, false, false, 2, kKitSpeakerSurround},
        {kKitSpeaker51, false, false, 3, kKitSpeaker51},
        {kKitSpeaker71, true, false, 4, kKitSpeakerStereo},
        {kKitSpeakerMono, false, true, 0, -1},
    };
    for (const auto& c : cases) {
        SndSetOption(kSndOptKeepSpeakerMode, c.keepDefault ? 1 : 0);
        KitFakeSetScript(WithSpeakers(c.panel));
        device.reset(SndDevFModCreate(&KitCreateFake));
        // Must come before Initialize, which chooses the mode, so the device is built here without
        // Open.
        device->SetForceStereo(c.forceStereo);
        ASSERT_EQ(device->Initialize(), 1);
        EXPECT_EQ(device->GetSpeakerMode(), c.index) << c.panel;
        EXPECT_EQ(KitFakeLast().speakerMode, c.modeSet) << c.panel;
        device->Shutdown();
    }
}

TEST_F(SoundKitDevice, MixingBuffersAndOutput) {
    // Quality sets the buffer count: 8 at 0 and 1, 6 at 2, 4 at 3 and 4. Fast buffers force 4 even
    // at quality 0, but an emulated driver gets 10 despite that option. Waveform output also takes
    // 10, while ASIO keeps the count from quality. With 1024 samples a buffer, 6 buffers hold 6144
    // samples.
    const struct {
        uint32_t caps;
        uint32_t option;
        int32_t quality;
        int32_t buffers, output;
    } cases[] = {
        {kKitCapsEmulated, kSndOptFastBuffers, 4, 10, kKitOutputAuto},
        {0, kSndOptFastBuffers, 0, 4, kKitOutputAuto},
        {0, 0, 0, 8, kKitOutputAuto},
        {0, 0, 1, 8, kKitOutputAuto},
        {0, 0, 2, 6, kKitOutputAuto},
        {0, 0, 3, 4, kKitOutputAuto},
        {0, 0, 4, 4, kKitOutputAuto},
        {0, kSndOptWinMm, 2, 10, kKitOutputWaveform},
        {0, kSndOptAsio, 2, 6, kKitOutputAsio},
    };
    for (const auto& c : cases) {
        // Each row sets at most one option, so one left over from the row before would change the
        // result.
        SndOptionsClear();
        if (c.option) SndSetOption(c.option, 1);
        SndSetQuality(c.quality);
        ASSERT_EQ(Open(WithSpeakers(kKitSpeakerStereo, c.caps)), 1);
        EXPECT_EQ(KitFakeLast().mixSamples, 1024u);
        EXPECT_EQ(KitFakeLast().mixBuffers, c.buffers) << c.quality << " " << c.option;
        EXPECT_EQ(KitFakeLast().output, c.output);
    }
}

TEST_F(SoundKitDevice, ReverbLevelFromTheDriverMatchingThePrimary) {
    const uint32_t caps = kKitCapsReverb4 | kKitCapsReverb2;
    // The level comes from a driver whose capabilities equal those of the primary, and the highest
    // reverb bit counts: levels 4 and 2 together give 4. The limit then cuts it, so 4 under a
    // limit of 2 is reported as 2. No match gives 0, whatever the limit.
    const struct {
        bool primary;
        uint32_t otherCaps, maxLevel, reported;
    } cases[] = {
        {true, caps, 3, 3},              // detected 4, reported at most 3 by default
        {true, caps, 5, 4},
        {true, kKitCapsReverb3, 5, 0},   // no driver matches the primary
        {false, caps, 5, 0},             // without the primary driver nothing matches
        {true, caps, 2, 2},
    };
    for (const auto& c : cases) {
        KitFakeScript script;
        // Empties the list a new script starts with, so that the row without a primary really has
        // none.
        script.drivers.clear();
        if (c.primary) script.drivers.push_back({"Primary Sound Driver", {caps, 100, 200, kKitSpeakerStereo}});
        script.drivers.push_back({"Card", {c.otherCaps, 100, 200, kKitSpeakerStereo}});
        KitFakeSetScript(script);
        device.reset(SndDevFModCreate(&KitCreateFake));
        device->SetMaxEaxLevel(c.maxLevel);
        ASSERT_EQ(device->Initialize(), 1);
        EXPECT_EQ(device->GetEaxLevel(), c.reported) << c.otherCaps << " " << c.maxLevel;
        device->Shutdown();
    }
}

// Two voices share one kit sound but have a channel each, so volume and stopping act on one voice
// only. The kit sound is released when the last reference to the last voice goes.
TEST_F(SoundKitDevice, DuplicatesPlayApartAndShareTheSoundUntilTheLast) {
    ASSERT_EQ(Open(WithSpeakers(kKitSpeakerStereo)), 1);
    const uint8_t pcm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DevSound first = device->CreateSound(0, kMono22, sizeof(pcm), pcm);
    ASSERT_NE(first, nullptr);
    DevSound second = device->DuplicateSound(first);
    ASSERT_NE(second, nullptr);
    KitFakeRecord& kit = KitFakeLast();
    ASSERT_EQ(kit.sounds.size(), 1u);  // one kit sound for both voices
    EXPECT_EQ(kit.sounds[0].bytes, std::vector<uint8_t>(pcm, pcm + 8));
    // Volume is in hundredths of a decibel, and amplitude is 10 to the power of level / 2000. So
    // -602 gives about 0.5, and the -2000 set further down gives 0.1.
    device->PlaySound({0, -602, 0, 1, 0, {0, 0, 0}}, kMono22, first);
    device->PlaySound({0, 0, 0, 1, 0, {0, 0, 0}}, kMono22, second);
    ASSERT_EQ(kit.channels.size(), 2u);
    EXPECT_NEAR(kit.channels[0].volume, 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(kit.channels[1].volume, 1.0f);
    device->SetVolume(second, -2000);
    EXPECT_NEAR(kit.channels[0].volume, 0.5f, 0.001f);
    EXPECT_NEAR(kit.channels[1].volume, 0.1f, 0.0001f);
    EXPECT_EQ(device->IsPlaying(first), 1);
    device->ReleaseSound(first);
    EXPECT_TRUE(kit.channels[0].stopped);   // released while playing: its channel stops
    EXPECT_FALSE(kit.channels[1].stopped);
    EXPECT_FALSE(kit.sounds[0].released);
    EXPECT_EQ(device->IsPlaying(second), 1);
    // The second voice now has two references, so the next release must leave the kit sound alone
    // and the one after it frees it.
    device->RefSound(second);
    device->ReleaseSound(second);
    EXPECT_FALSE(kit.sounds[0].released);
    device->ReleaseSound(second);
    EXPECT_TRUE(kit.sounds[0].released);
}

TEST_F(SoundKitDevice, PlayParameters) {
    ASSERT_EQ(Open(WithSpeakers(kKitSpeakerStereo)), 1);
    // The 0.3 and 100 are factors for the minimum and maximum distance, and 1080 is the distance
    // used for sounds that bring none of their own.
    device->SetDistanceModel(1.0f, 0.3f, 100.0f, 1080.0f);
    EXPECT_FLOAT_EQ(KitFakeLast().distanceFactor, 0.0254f);
    EXPECT_FLOAT_EQ(KitFakeLast().doppler, 1.0f);
    // A value is applied only if its flag is set. A 3D sound gets 1080 * 0.3 = 324 and 1080 * 100
    // = 108000; with kSndFlagOwnDistance its own 50 gives 15 and 5000. The frequency is 22050 *
    // 1.5 = 33075. A loop count of -2 marks rows where playing sets none, and kSndFlagLoopAlt is
    // among them.
    const struct {
        uint32_t flags;
        int32_t loopCount;
        float pan, frequency, minDistance, maxDistance;
    } cases[] = {
        {kSndFlagLoop, -1, 0, 0, 0, 0},
        {kSndFlagLoopAlt, -2, 0, 0, 0, 0},
        {kSndFlagPan | kSndFlagFrequency, -2, -0.25f, 33075, 0, 0},
        {kSndFlag3d, -2, 0, 0, 324, 108000},
        {kSndFlag3d | kSndFlagOwnDistance, -2, 0, 0, 15, 5000},
    };
    for (const auto& c : cases) {
        DevSound v = device->CreateSound(c.flags, kMono22, 64, nullptr);
        ASSERT_NE(v, nullptr);
        // The same pan, pitch, distance and position go in for each row, so differences in the
        // channel come from the flags alone.
        device->PlaySound({c.flags, -100, -0.25f, 1.5f, 50.0f, {1, 2, 3}}, kMono22, v);
        const KitFakeChannel& ch = KitFakeLast().channels.back();
        EXPECT_FALSE(ch.paused);
        EXPECT_EQ(ch.loopCount, c.loopCount) << c.flags;
        EXPECT_FLOAT_EQ(ch.pan, c.pan);
        EXPECT_FLOAT_EQ(ch.frequency, c.frequency);
        EXPECT_FLOAT_EQ(ch.minDistance, c.minDistance) << c.flags;
        EXPECT_FLOAT_EQ(ch.maxDistance, c.maxDistance) << c.flags;
        EXPECT_NEAR(ch.volume, std::pow(10.0f, -0.05f), 1e-5f);
        const bool placed = (c.flags & kSndFlag3d) != 0;
        EXPECT_FLOAT_EQ(ch.position[2], placed ? 3.0f : 0.0f);
        // Ending the loop sets the count to 0 whatever it was, including on voices that were not
        // looping.
        device->EndLoop(v);
        EXPECT_EQ(KitFakeLast().channels.back().loopCount, 0);
        device->ReleaseSound(v);
    }
    const float at[3] = {1, 2, 3}, facing[3] = {0, 1, 0};
    device->UpdateListener(at, facing);
    // The caller passes only a position and a facing, so the device supplies the up vector itself,
    // with z at -1.
    EXPECT_FLOAT_EQ(KitFakeLast().listenerUp[2], -1.0f);
    EXPECT_FLOAT_EQ(KitFakeLast().listenerForward[1], 1.0f);
    device->Update();
    EXPECT_EQ(KitFakeLast().updates, 1);
}

TEST_F(SoundKitDevice, SoundsWithoutDataAreZeroedRingsOfBoundedSize) {
    ASSERT_EQ(Open(WithSpeakers(kKitSpeakerStereo)), 1);
    const uint8_t noise[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Creates and frees a sound full of nines first. If its bytes lingered in the staging memory,
    // they would show up in the ring below, which must be all zeros.
    device->ReleaseSound(device->CreateSound(0, kMono22, sizeof(noise), noise));
    // Exactly kSndStreamMaxBytes is still accepted; one byte more is fatal, as checked further
    // down.
    DevSound ring = device->CreateSound(kSndFlagStream, kMono22, kSndStreamMaxBytes, nullptr);
    ASSERT_NE(ring, nullptr);
    const KitFakeSound& sound = KitFakeLast().sounds.back();
    EXPECT_EQ(sound.mode, kKitSoundLoop | kKitSoundRing);
    EXPECT_EQ(sound.bytes, std::vector<uint8_t>(kSndStreamMaxBytes, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    // Ten bytes starting 4 before the end split into 4 at the end and 6 from the start of the
    // ring.
    ASSERT_EQ(device->LockSound(ring, kSndStreamMaxBytes - 4, 10, &p1, &n1, &p2, &n2), 1);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 6u);
    device->UnlockSound(ring, p1, n1, p2, n2);
    device->ReleaseSound(ring);
    KitFakeScript refusing = WithSpeakers(kKitSpeakerStereo);
    refusing.refuseSounds = true;
    // Changes the kit's answers under the open device, so only the creation is refused and not the
    // opening.
    KitFakeSetScript(refusing);
    LogLines log;
    EXPECT_EQ(device->CreateSound(0, kMono22, sizeof(noise), noise), nullptr);
    EXPECT_TRUE(log.Take().empty());  // a refused sound is not logged
    // Back to a kit that accepts sounds, so the size check is what stops the next creation and the
    // last sound can be made.
    KitFakeSetScript(WithSpeakers(kKitSpeakerStereo));
    EXPECT_FATAL(device->CreateSound(kSndFlagStream, kMono22, kSndStreamMaxBytes + 1, nullptr),
                 "FModDevice::CreateSound(): stream larger than its staging");
    DevSound v = device->CreateSound(0, kMono22, 4, noise);
    // Levels are attenuation, so 0 is the loudest allowed and 1 is already fatal.
    EXPECT_FATAL(device->SetVolume(v, 1), "FModDevice::SetVolume(): level above 0");
    EXPECT_FATAL(device->ReleaseSound(nullptr), "");
    device->ReleaseSound(v);
}

}  // namespace
