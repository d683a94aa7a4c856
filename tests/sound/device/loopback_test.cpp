// Both sound devices over OpenAL Soft, rendered through its loopback output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "oslayer/openal/aloutput.h"
#include "oslayer/openal/alrender.h"
#include "sound/device/dsdevice.h"
#include "sound/device/fmoddevice.h"
#include "sound/device/sndmute.h"
#include "sound/options/sndsettings.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr SndFormat kStereo{1, 2, kRate, kRate * 4, 4, 16, 0};
constexpr SndFormat kMono{1, 1, kRate, kRate * 2, 2, 16, 0};

enum class Kind { Kit, Ds };

struct Stereo {
    std::vector<int16_t> left, right;
};

// The phase is worked out from i each time, so no error builds up along the signal. A negative
// amplitude turns the wave over. Amplitudes must stay within 32767, because the rounded value is
// cast straight to int16_t.
int16_t Tone(uint32_t i, double hz, double amplitude) {
    return int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / kRate)));
}

// Needs from < to, since an equal pair would divide by zero. A sine of amplitude A over many
// periods gives about A / 1.414.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

class SoundDeviceLoopback : public ::testing::TestWithParam<Kind> {
protected:
    // The loopback choice takes effect when a device initialises, so it is set first. The
    // fixture's own address stands in for a window.
    void SetUp() override {
        SndSettingsResetState();
        AlLoopbackSet(kRate);
        SndDevSetWindow(this);
        device.reset(GetParam() == Kind::Kit ? SndDevFModCreate(&KitCreateOpenAl) : SndDevDsCreate(&DsLibraryOpenAl));
        ASSERT_EQ(device->Initialize(), 1);
        // The last argument scales the two before it: 0.3 * 1080 = 324 and 100 * 1080 = 108000 are
        // the near and far distances that BeyondTheMaximumDistance works with.
        device->SetDistanceModel(1.0f, 0.3f, 100.0f, 1080.0f);  // the sound core's values
    }
    void TearDown() override {
        device->ClearSeriousError();
        device->Shutdown();
        device.reset();
        AlLoopbackSet(0);
    }
    // Time on the loopback output moves only as frames are pulled here, so a test decides exactly
    // how much has played. A failed render is reported, yet the full number of frames still comes
    // back, so callers can index the result.
    Stereo Render(uint32_t frames) {
        std::vector<int16_t> mixed(size_t(frames) * 2);
        EXPECT_TRUE(AlLoopbackRender(mixed.data(), frames));
        Stereo out;
        for (uint32_t i = 0; i < frames; ++i) {
            out.left.push_back(mixed[2 * i]);
            out.right.push_back(mixed[2 * i + 1]);
        }
        return out;
    }
    void Listen(const float at[3]) {
        const float facing[3] = {0, 1, 0};
        device->UpdateListener(at, facing);  // also commits deferred 3D settings
    }
    std::unique_ptr<CSndDevice> device;
};

// The delay that best lines the output up with the input, and the largest difference.
int32_t Worst(const Stereo& out, const std::vector<int16_t>& left, const std::vector<int16_t>& right, double gain,
              size_t from, size_t to, size_t* delay) {
    // Starting at the largest value makes delay 0 the first candidate, so *delay is always
    // written. Later delays replace it only when strictly better, so the earliest of equal ones
    // wins.
    int64_t best = INT64_MAX;
    // Delays 0 to 2047 are tried over 2048 frames, so out must hold at least from + 4095 frames
    // here, and to + *delay frames for the pass below.
    for (size_t d = 0; d < 2048; ++d) {
        int64_t err = 0;
        for (size_t i = from; i < from + 2048; ++i)
            err += std::llabs(out.left[d + i] - std::lround(left[i] * gain)) +
                   std::llabs(out.right[d + i] - std::lround(right[i] * gain));
        if (err < best) best = err, *delay = d;
    }
    // The delay found is now held fixed over the whole range, so a dropped or repeated frame shows
    // as a large difference from there on.
    int32_t worst = 0;
    for (size_t i = from; i < to; ++i) {
        worst = std::max<int32_t>(worst, std::abs(out.left[*delay + i] - int32_t(std::lround(left[i] * gain))));
        worst = std::max<int32_t>(worst, std::abs(out.right[*delay + i] - int32_t(std::lround(right[i] * gain))));
    }
    return worst;
}

TEST_P(SoundDeviceLoopback, SoftwareOnlyWithoutReverb) {
    // All mixing is in software: no hardware voices (so acceleration mode 2), no reverb.
    EXPECT_EQ(device->Get2dChannels(), 0u);
    EXPECT_EQ(device->Get3dChannels(), 0u);
    EXPECT_EQ(device->GetEaxLevel(), 0u);
    EXPECT_EQ(device->GetSpeakerMode(), 0u);
    EXPECT_EQ(device->HasSeriousError(), 0);
    if (GetParam() == Kind::Ds) {
        EXPECT_STREQ(device->GetName(), "OpenAL Soft");
        EXPECT_STREQ(device->GetVendor(), "OpenAL Soft");
        // Sounds are placed in software; duplicates share the master's memory.
        DevSound sound = device->CreateSound(0, kMono, 64, nullptr);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(device->GetHardwareSoundCount(), 0u);
        DevSound copy = device->DuplicateSound(sound);
        ASSERT_NE(copy, nullptr);
        device->ReleaseSound(copy);
        device->ReleaseSound(sound);
    } else {
        EXPECT_STREQ(device->GetName(), "Unknown Device");
    }
}

TEST_P(SoundDeviceLoopback, StereoSamplesComeOutUnaltered) {
    const uint32_t frames = kRate / 2;
    std::vector<int16_t> left(frames), right(frames), pcm(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = Tone(i, 440, 9000);
        // The right channel differs in pitch, level and sign, so swapped or mixed channels would
        // not match.
        right[i] = Tone(i, 659, -7000);
        pcm[2 * i] = left[i];
        pcm[2 * i + 1] = right[i];
    }
    // Levels are hundredths of a decibel: -602 is -6.02 dB, and 10^(-6.02 / 20) is about 0.5.
    const struct {
        int32_t level;
        double gain;
    } cases[] = {{0, 1.0}, {-602, 0.5}};
    for (const auto& c : cases) {
        DevSound sound = device->CreateSound(0, kStereo, frames * 4, pcm.data());
        ASSERT_NE(sound, nullptr);
        device->PlaySound({0, c.level, 0, 1, 0, {0, 0, 0}}, kStereo, sound);
        // The extra 4096 frames leave room for the largest delay Worst can find: it reads up to
        // index 22050 - 512 - 1 + 2047 = 23584, and 26146 frames are rendered.
        const Stereo out = Render(frames + 4096);
        size_t delay = 0;
        // The first and last 512 frames are left out, so starting and stopping do not count. A
        // difference of 2 allows for rounding.
        EXPECT_LE(Worst(out, left, right, c.gain, 512, frames - 512, &delay), 2) << c.level;
        EXPECT_LT(delay, 1024u);
        device->ReleaseSound(sound);
        // These frames are thrown away, so that anything left of the released sound stays out of
        // the next case.
        Render(1024);
    }
}

TEST_P(SoundDeviceLoopback, ThreeDimensionalSoundsKeepRightAndLeft) {
    std::vector<int16_t> pcm(kRate / 2);
    for (uint32_t i = 0; i < pcm.size(); ++i) pcm[i] = Tone(i, 500, 12000);
    const float origin[3] = {0, 0, 0};
    // The listener faces along +y, so positive x is to the right. The last case is only about 36
    // units away, well inside the near distance of 324, and must still be placed by direction.
    const struct {
        float x, y;
        bool rightLouder;
    } cases[] = {{500, 0, true}, {-500, 0, false}, {300, 100, true}, {-30, 20, false}};
    for (const auto& c : cases) {
        DevSound sound = device->CreateSound(kSndFlag3d, kMono, uint32_t(pcm.size() * 2), pcm.data());
        ASSERT_NE(sound, nullptr);
        device->PlaySound({kSndFlag3d, 0, 0, 1, 0, {c.x, c.y, 0}}, kMono, sound);
        Listen(origin);
        const Stereo out = Render(kRate / 4);
        // Half of the half-second sound has been rendered, so it is still sounding at the end.
        // Skipping 2048 frames keeps its start out of the measure.
        const double left = Rms(out.left, 2048, out.left.size()), right = Rms(out.right, 2048, out.right.size());
        if (c.rightLouder) {
            EXPECT_GE(right, 10 * left) << c.x << " " << c.y;
        } else {
            EXPECT_GE(left, 10 * right) << c.x << " " << c.y;
        }
        // Two silent channels would satisfy either comparison above, as 0 >= 10 * 0, so some
        // output is demanded as well.
        EXPECT_GT(left + right, 100.0);
        device->ReleaseSound(sound);
        Render(1024);
    }
}

TEST_P(SoundDeviceLoopback, BeyondTheMaximumDistance) {
    std::vector<int16_t> pcm(kRate / 2);
    for (uint32_t i = 0; i < pcm.size(); ++i) pcm[i] = Tone(i, 500, 20000);
    const float origin[3] = {0, 0, 0};
    double rms[2];
    const float distances[2] = {100000.0f, 200000.0f};  // within, and beyond 108,000
    for (int k = 0; k < 2; ++k) {
        DevSound sound = device->CreateSound(kSndFlag3d, kMono, uint32_t(pcm.size() * 2), pcm.data());
        // With x at 0 the sound is straight ahead and neither side is favoured, so the two
        // channels' levels are added up.
        device->PlaySound({kSndFlag3d, 0, 0, 1, 0, {0, distances[k], 0}}, kMono, sound);
        Listen(origin);
        const Stereo out = Render(kRate / 4);
        rms[k] = Rms(out.left, 2048, out.left.size()) + Rms(out.right, 2048, out.right.size());
        device->ReleaseSound(sound);
        Render(1024);
    }
    // Within: 324 / (324 + 100000 - 324) of full scale; beyond: clamped to the
    // maximum's gain, or muted by the DirectSound-shaped device.
    EXPECT_GT(rms[0], 20.0 * 0.7 * 0.003);
    // A tone of 20000 at a gain of 324 / 100000 = 0.00324 peaks near 65, about 46 RMS, before it
    // is spread over the two channels.
    EXPECT_GT(rms[0], 40.0);
    if (GetParam() == Kind::Ds) {
        EXPECT_LT(rms[1], 2.0);
    } else {
        // Clamped at 108000, the level is 100000 / 108000 = 0.93 of the first one. Falling on to
        // 200000 would give 0.5, far outside the 10% margin.
        EXPECT_NEAR(rms[1], rms[0] * 100000.0 / 108000.0, rms[0] * 0.1);
    }
}

TEST_P(SoundDeviceLoopback, RingWrittenBehindThePlayCursorPlaysWithoutAGap) {
    const uint32_t ringBytes = kRate * 4;  // one second of stereo
    DevSound ring = device->CreateSound(kSndFlagStream, kStereo, ringBytes, nullptr);
    ASSERT_NE(ring, nullptr);
    uint64_t written = 0;  // frames of signal written
    // The signal repeats after ten seconds, which is 10000 whole periods of 1000 Hz, so the wrap
    // makes no jump.
    auto signal = [](uint64_t i) { return Tone(uint32_t(i % (kRate * 10)), 1000, 10000); };
    auto writeAhead = [&](uint32_t playByte, uint32_t aheadBytes) {
        // Bytes from the play cursor to the write cursor are pending; keep them topped up.
        for (;;) {
            const uint32_t writeByte = uint32_t(written * 4 % ringBytes);
            // Adding ringBytes keeps the unsigned difference from going below zero: play 176000
            // and write 1000 give (1000 + 176400 - 176000) % 176400 = 1400. Equal cursors read as
            // nothing pending, so the ring must not be filled completely; a target of a quarter of
            // it stays well clear.
            const uint32_t pending = (writeByte + ringBytes - playByte) % ringBytes;
            if (pending >= aheadBytes) return;
            void *p1, *p2;
            uint32_t n1, n2;
            // 1764 bytes are 441 frames, or 10 ms. A range that crosses the ring's end comes back
            // in two pieces, the second starting at the ring's first byte.
            ASSERT_EQ(device->LockSound(ring, writeByte, 1764, &p1, &n1, &p2, &n2), 1);
            int16_t frame[2];
            for (uint32_t b = 0; b < n1 + n2; b += 4) {
                frame[0] = frame[1] = signal(written++);
                // Offsets past n1 fall in the second piece. Cursor, ring size and count are
                // multiples of 4, so no frame is split between the pieces.
                memcpy(b < n1 ? static_cast<uint8_t*>(p1) + b : static_cast<uint8_t*>(p2) + (b - n1), frame, 4);
            }
            device->UnlockSound(ring, p1, n1, p2, n2);
        }
    };
    // A quarter second is queued before the start, 44100 / 1764 = 25 locks, so the first render
    // already finds signal.
    writeAhead(0, ringBytes / 4);
    device->PlaySound({kSndFlagStream, 0, 0, 1, 0, {0, 0, 0}}, kStereo, ring);
    Stereo out;
    const uint32_t chunk = kRate / 100;
    // Five seconds take the one-second ring round five times. Each turn plays 1764 bytes and tops
    // them up again, against 44100 kept ahead.
    for (uint32_t rendered = 0; rendered < 5 * kRate; rendered += chunk) {
        Stereo part = Render(chunk);
        out.left.insert(out.left.end(), part.left.begin(), part.left.end());
        out.right.insert(out.right.end(), part.right.begin(), part.right.end());
        uint32_t play = 0;
        ASSERT_EQ(device->GetPlayPosition(ring, &play), 1);
        ASSERT_LT(play, ringBytes);
        writeAhead(play, ringBytes / 4);
    }
    std::vector<int16_t> expected(5 * kRate);
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = signal(i);
    size_t delay = 0;
    // One delay has to fit all the passes, so a gap at a wrap or a refill would throw off what
    // follows it. The last 4096 frames are left out to keep index plus delay inside the output.
    EXPECT_LE(Worst(out, expected, expected, 1.0, 512, expected.size() - 4096, &delay), 2);
    EXPECT_EQ(device->IsPlaying(ring), 1);

    // The last pass runs to the ring's end, then the ring stops.
    device->EndLoop(ring);
    uint32_t frames = 0, last = 0;
    // The frame limit ends the loop even if the ring never stops.
    while (device->IsPlaying(ring) && frames < 2 * kRate) {
        uint32_t play = 0;
        device->GetPlayPosition(ring, &play);
        // On the last pass the cursor may only move forward; a step back would mean the ring had
        // wrapped and was looping still.
        EXPECT_GE(play, last);
        last = play;
        Render(chunk);
        frames += chunk;
    }
    EXPECT_EQ(device->IsPlaying(ring), 0);
    // At most one whole pass of 44100 frames was left to play; four chunks, 40 ms, are allowed on
    // top for the stop to be noticed.
    EXPECT_LE(frames, kRate + 4 * chunk);
    device->ReleaseSound(ring);
}

// Sounds kept but not playing (a cache's masters) hold no output source; ended voices
// give theirs back when the output runs short.
TEST_P(SoundDeviceLoopback, ManyKeptSoundsFewPlaying) {
    std::vector<int16_t> pcm(32, 3000);
    std::vector<DevSound> sounds;
    // 600 is more than the 256 sources OpenAL Soft offers by default, so creation fails here if
    // each kept sound holds one.
    for (int i = 0; i < 600; ++i) {
        sounds.push_back(device->CreateSound(0, kMono, 64, pcm.data()));
        ASSERT_NE(sounds.back(), nullptr) << i;
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        device->PlaySound({0, 0, 0, 1, 0, {0, 0, 0}}, kMono, sounds[i]);
        ASSERT_EQ(device->IsPlaying(sounds[i]), 1) << i;
        // The sound is 32 frames long, so 64 frames play it twice over.
        Render(64);  // long enough for it to end
        EXPECT_EQ(device->IsPlaying(sounds[i]), 0) << i;
    }
    for (DevSound sound : sounds) device->ReleaseSound(sound);
}

// The decode thread's calls (volume, cursor, ring writes, loop ends) against the game
// thread's (create, play, listener, update, release) on one device.
TEST_P(SoundDeviceLoopback, DecodeAndGameThreadsShareTheDevice) {
    const uint32_t ringBytes = 8820;
    DevSound ring = device->CreateSound(kSndFlagStream, kStereo, ringBytes, nullptr);
    ASSERT_NE(ring, nullptr);
    device->PlaySound({kSndFlagStream, 0, 0, 1, 0, {0, 0, 0}}, kStereo, ring);
    std::atomic<bool> stop{false};
    std::thread decode([&] {
        for (int i = 0; !stop.load(); ++i) {
            device->SetVolume(ring, -(i % 2000));
            uint32_t play = 0;
            device->GetPlayPosition(ring, &play);
            void *p1, *p2;
            uint32_t n1, n2;
            // The lock starts 4096 bytes past the play cursor, wrapped into the ring: play 6000
            // gives 10096 % 8820 = 1276. A range reaching the end comes in two pieces; otherwise
            // p2 may be null, hence the check before the second memset.
            if (device->LockSound(ring, (play + 4096) % ringBytes, 1024, &p1, &n1, &p2, &n2)) {
                memset(p1, i & 0x7F, n1);
                if (p2) memset(p2, i & 0x7F, n2);
                device->UnlockSound(ring, p1, n1, p2, n2);
            }
        }
    });
    std::vector<int16_t> pcm(512, 1000);
    const float at[3] = {0, 0, 0};
    for (int i = 0; i < 200; ++i) {
        DevSound s = device->CreateSound(kSndFlag3d, kMono, 1024, pcm.data());
        ASSERT_NE(s, nullptr);
        DevSound d = device->DuplicateSound(s);
        device->PlaySound({kSndFlag3d, -100, 0, 1, 0, {float(i), 10, 0}}, kMono, s);
        if (d) device->PlaySound({kSndFlag3d, -100, 0, 1, 0, {0, float(i), 0}}, kMono, d);
        Listen(at);
        device->Update();
        device->IsPlaying(s);
        Render(64);
        // The original goes first while its duplicate may still be playing, so the duplicate must
        // not depend on the original's handle staying alive.
        device->ReleaseSound(s);
        if (d) device->ReleaseSound(d);
    }
    // The decode thread uses the ring until it is joined, so the ring can only be released after
    // that.
    stop.store(true);
    decode.join();
    device->EndLoop(ring);
    device->ReleaseSound(ring);
}

// Runs the fixture's tests once for each device; the names returned below become the last part of
// the test names.
INSTANTIATE_TEST_SUITE_P(Devices, SoundDeviceLoopback, ::testing::Values(Kind::Kit, Kind::Ds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param == Kind::Kit ? "Kit" : "DirectSound");
                         });

TEST(SoundMuteDeviceThreads, DecodeAndGameThreadsShareTheDevice) {
    // The clock moves 7 ms each time it is read, so time passes without sleeping. It is atomic
    // because either thread may cause a read, and static because the lambda captures nothing.
    std::unique_ptr<CSndDevice> device(SndDevMuteCreate([] {
        static std::atomic<uint32_t> now{0};
        return now += 7;
    }));
    ASSERT_EQ(device->Initialize(), 1);
    DevSound ring = device->CreateSound(kSndFlagStream, kStereo, 8820, nullptr);
    device->PlaySound({kSndFlagStream, 0, 0, 1, 0, {0, 0, 0}}, kStereo, ring);
    std::atomic<bool> stop{false};
    std::thread decode([&] {
        while (!stop.load()) {
            uint32_t play = 0;
            device->GetPlayPosition(ring, &play);
            void *p1, *p2;
            uint32_t n1, n2;
            device->LockSound(ring, play, 1024, &p1, &n1, &p2, &n2);
            // The mute device gives a lock in one piece, so only p1 is written. Each lock is
            // paired with an unlock, as a second lock on a locked sound is fatal there.
            memset(p1, 1, n1);
            device->UnlockSound(ring, p1, n1, p2, n2);
            device->SetVolume(ring, -100);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        DevSound s = device->CreateSound(0, kMono, 100, nullptr);
        device->PlaySound({0, 0, 0, 1, 0, {0, 0, 0}}, kMono, s);
        device->Update();
        device->ReleaseSound(s);
    }
    stop.store(true);
    decode.join();
    device->ReleaseSound(ring);
    device->Shutdown();
}

}  // namespace

namespace {

// The tests' client runs use OpenAL Soft's null output (set before any OpenAL call).
const bool g_nullOutput = [] {
    // Runs while globals are initialised, before main. The final 0 keeps a value already in the
    // environment, so a driver chosen outside still wins.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

std::string OutputName() {
    // The buffer starts as "?" so that a failed call which empties it, giving "(none: )", can be
    // told from one that leaves it alone.
    char name[64] = "?";
    return AlOutputDeviceName(name, sizeof name) ? name : "(none: " + std::string(name) + ")";
}

// The layer names the device OpenAL opened, the most recent one still open first, and
// nothing once every device is closed.
TEST(SoundDeviceNullOutput, OutputNamedWhileOpen) {
    ASSERT_TRUE(g_nullOutput);
    int window = 0;
    SndDevSetWindow(&window);
    EXPECT_EQ(OutputName(), "(none: )");
    AlLoopbackSet(0);
    std::unique_ptr<CSndDevice> kit(SndDevFModCreate(&KitCreateOpenAl));
    ASSERT_EQ(kit->Initialize(), 1);
    EXPECT_EQ(OutputName(), "No Output");
    // The switch is made while the kit is still open on the null output; it only affects the
    // device initialised next.
    AlLoopbackSet(kRate);
    std::unique_ptr<CSndDevice> ds(SndDevDsCreate(&DsLibraryOpenAl));
    ASSERT_EQ(ds->Initialize(), 1);
    const std::string loopback = OutputName();
    EXPECT_NE(loopback, "No Output");
    EXPECT_EQ(loopback.find("(none"), std::string::npos);
    kit->Shutdown();
    // The older device has closed, and the newer one's name must survive that.
    EXPECT_EQ(OutputName(), loopback);
    ds->Shutdown();
    AlLoopbackSet(0);
    EXPECT_EQ(OutputName(), "(none: )");
    // The same object is initialised again after its shutdown, now with the loopback off, so it
    // opens the null output.
    ASSERT_EQ(ds->Initialize(), 1);
    EXPECT_EQ(OutputName(), "No Output");
    ds->Shutdown();
    EXPECT_EQ(OutputName(), "(none: )");
    // The window address points at a local variable, so it is cleared before that goes out of
    // scope.
    SndDevSetWindow(nullptr);
}

// On a device output (the null one here) the engine's own feeder keeps rings queued.
TEST(SoundDeviceNullOutput, RingsAdvanceWithoutARenderCall) {
    ASSERT_TRUE(g_nullOutput);
    AlLoopbackSet(0);
    int window = 0;
    SndDevSetWindow(&window);
    for (bool kit : {true, false}) {
        std::unique_ptr<CSndDevice> device(kit ? SndDevFModCreate(&KitCreateOpenAl) : SndDevDsCreate(&DsLibraryOpenAl));
        ASSERT_EQ(device->Initialize(), 1) << kit;
        device->SetDistanceModel(1.0f, 0.3f, 100.0f, 1080.0f);
        DevSound ring = device->CreateSound(kSndFlagStream, kStereo, kRate * 4, nullptr);
        ASSERT_NE(ring, nullptr);
        device->PlaySound({kSndFlagStream, 0, 0, 1, 0, {0, 0, 0}}, kStereo, ring);
        uint32_t play = 0;
        // Real time drives this output, so the loop waits up to 400 * 5 ms = 2 s and leaves once 4
        // * 4410 = 17640 bytes have played.
        for (int i = 0; i < 400 && play < 4 * 4410; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            device->Update();
            ASSERT_EQ(device->GetPlayPosition(ring, &play), 1);
        }
        EXPECT_GE(play, 4u * 4410) << kit;  // a tenth of a second has been played
        EXPECT_EQ(device->IsPlaying(ring), 1);
        device->ReleaseSound(ring);
        device->Shutdown();
    }
    SndDevSetWindow(nullptr);
}

}  // namespace
