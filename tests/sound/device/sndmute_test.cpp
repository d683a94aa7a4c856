/*
 * Checks the two devices that make no sound: one that refuses every creation, and one that keeps
 * time for its voices without output. The second reads its time from a counter the tests own, so a
 * test moves the counter and then calls Update to let voices advance. Positions are in bytes, and
 * at 176400 bytes a second the expected values follow from the milliseconds played. The remaining
 * tests cover the rules for locking a voice and for counting its references.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sound/device/sndmute.h"
#include "support/fatal.h"

namespace {

uint32_t g_muteNow = 0;
uint32_t Clock() { return g_muteNow; }

constexpr SndFormat kStereo44{1, 2, 44100, 176400, 4, 16, 0};

SndPlayParams Params(uint32_t flags) { return SndPlayParams{flags, 0, 0, 1, 0, {0, 0, 0}}; }

TEST(SoundNoneDevice, CreatesNothingAndNamesItselfUnknown) {
    CSndDevice* none = SndDevNone();
    EXPECT_EQ(none->CreateSound(0, kStereo44, 1000, nullptr), nullptr);
    // The handle 1 points at nothing, so the device has to answer without reading through it.
    EXPECT_EQ(none->DuplicateSound(reinterpret_cast<DevSound>(1)), nullptr);
    EXPECT_STREQ(none->GetName(), "Unknown Device");
    EXPECT_STREQ(none->GetVendor(), "Unknown Vendor");
    EXPECT_EQ(none->Initialize(), 0);
    EXPECT_EQ(none->Get2dChannels() + none->Get3dChannels() + none->GetEaxLevel() + none->GetSpeakerMode(), 0u);
    uint32_t position = 7;
    EXPECT_EQ(none->GetPlayPosition(reinterpret_cast<DevSound>(1), &position), 0);
}

class SoundMuteDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The start is 256 ms below 0x80000000, so the second 200 ms frame carries the clock past
        // the largest signed value. Elapsed time must come out right across that step.
        g_muteNow = 0x7FFFFF00;  // across the signed wrap
        device.reset(SndDevMuteCreate(&Clock));
        ASSERT_EQ(device->Initialize(), 1);
    }
    // The clock moves before Update, so each call sees exactly ms milliseconds gone by.
    void Frames(int n, uint32_t ms) {
        for (int i = 0; i < n; ++i) {
            g_muteNow += ms;
            device->Update();
        }
    }
    std::unique_ptr<CSndDevice> device;
};

TEST_F(SoundMuteDevice, VoicesKeepTimeInUpdate) {
    // A voice holds 176400 bytes, one second. Four frames of 200 ms reach 800 * 176.4 = 141120.
    // Two frames of 1000 ms count as 400 ms, 70560, the same as four of 100 ms. A finished
    // one-shot rests on its last byte, 176399, while a loop is back at 0.
    const struct {
        uint32_t flags;
        int frames;
        uint32_t frameMs;
        bool playing;
        uint32_t position;
    } cases[] = {
        {0, 5, 200, false, 176399},              // one second of one-shot, then rests at its end
        {kSndFlagLoop, 5, 200, true, 0},         // a looping one wraps to the start
        {kSndFlagStream, 5, 200, true, 0},
        {kSndFlagLoopAlt, 4, 200, true, 141120},
        {0, 2, 1000, true, 70560},               // long frames count as 200 ms each
        {0, 4, 100, true, 70560},
    };
    for (const auto& c : cases) {
        DevSound voice = device->CreateSound(c.flags, kStereo44, 176400, nullptr);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(device->IsPlaying(voice), 0);
        device->PlaySound(Params(c.flags), kStereo44, voice);
        EXPECT_EQ(device->IsPlaying(voice), 1);
        Frames(c.frames, c.frameMs);
        uint32_t position = 0;
        EXPECT_EQ(device->GetPlayPosition(voice, &position), 1);
        EXPECT_EQ(position, c.position) << c.flags << " " << c.frames;
        EXPECT_EQ(device->IsPlaying(voice) != 0, c.playing) << c.flags;
        device->ReleaseSound(voice);
    }
}

TEST_F(SoundMuteDevice, UpdateListenerDoesNotMoveTheClock) {
    DevSound voice = device->CreateSound(0, kStereo44, 176400, nullptr);
    device->PlaySound(Params(0), kStereo44, voice);
    const float at[3] = {0, 0, 0}, facing[3] = {0, 1, 0};
    for (int i = 0; i < 10; ++i) device->UpdateListener(at, facing);
    // Starting at 1 shows that the 0 checked below was written by the device.
    uint32_t position = 1;
    device->GetPlayPosition(voice, &position);
    EXPECT_EQ(position, 0u);
    device->ReleaseSound(voice);
}

TEST_F(SoundMuteDevice, EndLoopFinishesThePass) {
    DevSound voice = device->CreateSound(kSndFlagLoop, kStereo44, 176400, nullptr);
    device->PlaySound(Params(kSndFlagLoop), kStereo44, voice);
    // 600 ms are played when the loop is ended. The next frame reaches 800 ms, still inside the
    // pass, and the one after completes the second and stops the voice.
    Frames(3, 200);
    device->EndLoop(voice);
    Frames(1, 200);
    EXPECT_EQ(device->IsPlaying(voice), 1);
    Frames(1, 200);
    EXPECT_EQ(device->IsPlaying(voice), 0);
    device->ReleaseSound(voice);
}

TEST_F(SoundMuteDevice, LocksGiveTheWholeCountInOnePiece) {
    DevSound voice = device->CreateSound(kSndFlagStream, kStereo44, 1024, nullptr);
    // The counts run far past the voice's 1024 bytes and start at offset 1000, so a lock must be
    // neither cut at the voice's end nor wrapped.
    for (uint32_t n : {1u, 4096u, 4410000u, 9000000u}) {
        void* p1 = nullptr;
        // The second piece starts with junk values, so the checks prove that the lock clears them.
        void* p2 = reinterpret_cast<void*>(1);
        uint32_t n1 = 0, n2 = 5;
        ASSERT_EQ(device->LockSound(voice, 1000, n, &p1, &n1, &p2, &n2), 1);
        EXPECT_EQ(n1, n);
        EXPECT_EQ(p2, nullptr);
        EXPECT_EQ(n2, 0u);
        static_cast<uint8_t*>(p1)[n - 1] = 1;  // the whole range is writable
        EXPECT_FATAL(device->LockSound(voice, 0, 1, &p1, &n1, &p2, &n2), "MuteDevice::LockSound(): already locked");
        // The refused second lock leaves the first one standing, so this unlock is still valid.
        device->UnlockSound(voice, p1, n1, p2, n2);
    }
    void* p = nullptr;
    EXPECT_FATAL(device->UnlockSound(voice, p, 0, nullptr, 0), "MuteDevice::UnlockSound(): not locked");
    device->ReleaseSound(voice);
}

TEST_F(SoundMuteDevice, DuplicatesAreTheVoiceItselfAndCountReferences) {
    DevSound voice = device->CreateSound(0, kStereo44, 400, nullptr);
    EXPECT_EQ(device->DuplicateSound(voice), voice);
    // Creation, the duplicate and this call make three references. Two releases leave one, so the
    // voice can still be queried, and the third release lets it go.
    device->RefSound(voice);
    device->ReleaseSound(voice);
    device->ReleaseSound(voice);
    EXPECT_EQ(device->IsPlaying(voice), 0);  // one reference left: still alive
    device->ReleaseSound(voice);
    EXPECT_STREQ(device->GetName(), "Unknown Device");
    EXPECT_STREQ(device->GetVendor(), "Unknown Vendor");
}

}  // namespace
