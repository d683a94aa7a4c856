// Scripts and music as a player hears them: scripts and MP3 files from the archive,
// started the way the client's start-up starts sound, rendered by the FMOD-shaped
// device over OpenAL Soft's loopback output on a clock that follows the audio.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../category/profiletext.h"
#include "../loopbackkit.h"
#include "../mp3testkit.h"
#include "../recorddevice.h"
#include "../script/scripttest.h"
#include "base/file/fileid.h"
#include "client/main/main.h"
#include "client/main/mainhost.h"
#include "oslayer/openal/alrender.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "sound/core/sndcore.h"
#include "sound/decode/snddecode.h"
#include "sound/device/fmoddevice.h"
#include "sound/host/sndhost.h"
#include "sound/music/sndmusic.h"
#include "sound/options/sndsettings.h"
#include "support/tempdir.h"

namespace {

constexpr uint32_t kScriptRate = 44100;
constexpr uint32_t kStep = 1024;  // frames rendered between updates
constexpr uint32_t kToneFile = 210001, kToneScript = 210002;
constexpr uint32_t kLowFile = 210003, kHighFile = 210004, kMusicScript = 210005;

std::unique_ptr<CSndDevice> g_kit;
std::unique_ptr<RecordDevice> g_recorder;
uint32_t g_audioMs = 0;
uint64_t g_rendered = 0;  // frames
const SndCoreOps kOps = {[] { return g_audioMs; }, [] { return 7u; }, [] { return (CSndDevice*)g_recorder.get(); },
                         nullptr, nullptr};

std::vector<int16_t> Tone(double hz, double seconds, uint32_t channels) {
    std::vector<int16_t> pcm(size_t(seconds * kScriptRate) * channels);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(12000 * std::sin(2 * M_PI * hz * double(i / channels) / kScriptRate));
    return pcm;
}

std::vector<uint8_t> Mp3(double hz, double seconds) {
    EncodeParams p;
    p.mode = Mode::Mono;
    p.kbps = 64;
    return EncodeMp3(Tone(hz, seconds, 1), p);
}

std::string Id(uint32_t id) { return "#" + std::to_string(id); }

// Frequency of the left channel over [from, to) frames from rising zero crossings.
double Frequency(const std::vector<int16_t>& out, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const int a = out[(i - 1) * 2], b = out[i * 2];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + double(-a) / double(b - a);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(kScriptRate) / (last - first) : 0;
}

// Strength of one frequency in the left channel over [from, to) frames.
double Strength(const std::vector<int16_t>& out, size_t from, size_t to, double hz) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * double(i) / kScriptRate;
        re += out[i * 2] * std::cos(w);
        im += out[i * 2] * std::sin(w);
    }
    return 2 * std::sqrt(re * re + im * im) / double(to - from);
}

class SoundMusicScript : public LoopbackSoundTest {
protected:
    void SetUp() override {
        g_audioMs = 1000;
        g_rendered = 0;
        OpenArchive(ProfileUtf16("[default]\r\nMinSounds=8\r\nMaxSounds=16\r\n"), ProfileUtf16("[open]\r\n"));
        g_kit.reset(SndDevFModCreate(&KitCreateOpenAl));
        g_recorder = std::make_unique<RecordDevice>(g_kit.get(), &g_audioMs);
        StartSound(&kOps);
    }
    void TearDown() override {
        StopSound();
        g_recorder.reset();
        g_kit.reset();
        LOOPBACK_CLOSE_ARCHIVE();
    }
    HSound Create(uint32_t id) {
        char16_t name[3];
        FileIdToName(id, name);
        return SndCreate(name, 0);
    }
    // Renders `frames` more frames in steps; the clock follows the audio, and the
    // decode thread gets its turn between steps, as in a running client.
    // While a fade of `fading` runs, each step waits for the thread's pass at that time.
    void Render(uint32_t frames, std::vector<int16_t>* out, DevSound fading = nullptr) {
        for (uint32_t at = 0; at < frames; at += kStep) {
            const size_t size = out->size();
            out->resize(size + size_t(kStep) * 2);
            EXPECT_TRUE(AlLoopbackRender(out->data() + size, kStep));
            g_rendered += kStep;
            g_audioMs = 1000 + uint32_t(g_rendered * 1000 / kScriptRate);
            const size_t seen = fading ? g_recorder->LevelsOf(fading).size() : 0;
            SndUpdate();
            SndDecodeWake();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int i = 0; fading && i < 100 && !Silent(fading) && g_recorder->LevelsOf(fading).size() == seen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static bool Silent(DevSound sound) {
        const auto levels = g_recorder->LevelsOf(sound);
        return !levels.empty() && levels.back().level <= -10000;
    }
    static size_t Onset(const std::vector<int16_t>& out, size_t from = 0) {
        for (size_t i = from; i < out.size() / 2; ++i)
            if (std::abs(out[i * 2]) > 500) return i;
        return out.size() / 2;
    }
};

TEST_F(SoundMusicScript, APitchEnvelopeDoublesTheTonesFrequency) {
    Put(kToneFile, Mp3(441.0, 2.5));
    Put(kToneScript, Assembled("name " + Id(kToneFile) +
                               "\npush 0\npush 100\npitchpoint\npush 1000\npush 200\npitchpoint\n"
                               "push 0\nplay\nwaitsounds"));
    HSound h = Create(kToneScript);
    std::vector<int16_t> out;
    // Files load on the file thread: wait for the tone before the clock runs.
    for (int i = 0; i < 3000 && Onset(out) == out.size() / 2; ++i) {
        Render(kStep, &out);
        if (Onset(out) == out.size() / 2) out.clear();
    }
    const size_t start = Onset(out);
    ASSERT_LT(start, out.size() / 2);
    Render(kScriptRate * 3 / 2, &out);
    // Before the first envelope step the tone plays at its own pitch; after a second, at twice it.
    const double before = Frequency(out, start + 64, start + kScriptRate / 40);
    const double after = Frequency(out, start + kScriptRate * 11 / 10, start + kScriptRate * 13 / 10);
    EXPECT_NEAR(before, 441.0, 441.0 * 0.02);
    EXPECT_NEAR(after / before, 2.0, 0.04);
    HandleClose(h);
}

TEST_F(SoundMusicScript, AThemeChangeFadesTheOldStreamWhileTheNewPlays) {
    Put(kLowFile, Mp3(330.0, 8.0));
    Put(kHighFile, Mp3(660.0, 8.0));
    const std::string one = "\npush 0\npush 0\npush 0\npush ";
    Put(kMusicScript,
        Assembled("name " + Id(kLowFile) + "\nname " + Id(kHighFile) +
                  "\ntop:\nmusictheme\npush 1\nequal\njumpnonzero high\n"
                  "pushreg 0\npush 1\nequal\njumpnonzero idle" + one + "0\nmusic\npush 1\nsetreg 0\npop\njump idle\n"
                  "high:\npushreg 0\npush 2\nequal\njumpnonzero idle" + one + "1\nmusic\npush 2\nsetreg 0\npop\n"
                  "idle:\npush 100\nwait\njump top"));
    SndSetMusic(0, 0);
    HSound h = Create(kMusicScript);
    std::vector<int16_t> out;
    for (int i = 0; i < 3000 && SndMusicInspect().state != 2; ++i) Render(kStep, &out);
    ASSERT_EQ(SndMusicInspect().state, 2u);
    Render(kScriptRate, &out);
    const DevSound low = g_recorder->Played().back().sound;
    const size_t change = out.size() / 2;
    const uint32_t asked = g_audioMs;
    EXPECT_GT(Strength(out, change - kScriptRate / 2, change, 330.0), 1000.0);
    SndSetMusic(0, 1);
    Render(kScriptRate * 2, &out, low);
    // The script hears of the theme at its next run (it waits 100 ms between runs), asks
    // for the new music, and the old stream's fade starts.
    uint32_t faded = 0, silent = 0;
    for (const auto& l : g_recorder->LevelsOf(low)) {
        if (!faded && l.atMs >= asked) faded = l.atMs;
        if (!silent && l.level <= -10000) silent = l.atMs;
    }
    ASSERT_NE(silent, 0u);
    EXPECT_LE(faded - asked, 100u + 2 * 24u);
    EXPECT_GE(silent - faded, 990u);
    EXPECT_LE(silent - faded, 1000u + 50u);
    ASSERT_EQ(g_recorder->Played().size(), 2u);
    const uint32_t followed = g_recorder->Played().back().atMs;
    EXPECT_LT(followed, silent);
    // Heard: the high tune before the low one has gone, then the high one alone.
    const size_t highFrom = change + size_t(followed - asked + 100) * kScriptRate / 1000;
    const size_t lowGone = change + size_t(silent - asked + 50) * kScriptRate / 1000;
    if (highFrom + kScriptRate / 10 < lowGone) {
        EXPECT_GT(Strength(out, highFrom, highFrom + kScriptRate / 10, 660.0), 500.0);
    }
    EXPECT_LT(Strength(out, lowGone, lowGone + kScriptRate / 4, 330.0), 50.0);
    EXPECT_GT(Strength(out, lowGone, lowGone + kScriptRate / 4, 660.0), 1000.0);
    HandleClose(h);
}

}  // namespace
