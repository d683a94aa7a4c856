// Overlapping plays of one streamed sound that keeps a loudness envelope: each
// play's level, read every frame on the game thread while the decode thread feeds
// the streams, follows its own samples (a reference filter fed with the file's
// decoded samples and read with the same steps), however many plays overlap.
#include <cmath>
#include <vector>

#include "sndcoretest.h"
#include "sound/decode/snddecode.h"
#include "sound/filter/sndlevel.h"

namespace {

constexpr uint32_t kLevelRate = 44100;
// Looping, so a stream fed ahead of a racing test clock never runs out of data.
constexpr uint32_t kLevelFlags = 0x10000 | 0x10;

// Bursts of a tone of changing loudness, so plays started apart hear different
// levels at the same moment.
std::vector<int16_t> LevelBursts(double seconds) {
    const uint32_t frames = uint32_t(seconds * kLevelRate);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kLevelRate;
        const uint32_t burst = uint32_t(t / 0.23);
        const bool on = std::fmod(t, 0.23) < 0.13;
        const double amplitude = on ? 0.15 + 0.8 * double((burst * 7) % 5) / 4.0 : 0.0;
        const double v = amplitude * std::sin(2.0 * 3.14159265358979 * 330.0 * t);
        pcm[size_t(i) * 2] = int16_t(std::lrint(v * 32000.0));
        pcm[size_t(i) * 2 + 1] = int16_t(std::lrint(v * 20000.0));
    }
    return pcm;
}

std::vector<uint8_t>* g_levelMp3 = nullptr;
std::vector<int16_t>* g_levelPcm = nullptr;

// One play and the reference it must follow: the instance's own read cadence
// replayed on a filter that saw the file's samples.
struct LevelPlay {
    HSound handle = nullptr;
    bool started = false;
    uint32_t lastEnvelope = 0, lastRead = 0;
    CSndLevelFilter reference;
    std::vector<float> heard, expected;
};

class SoundSharedStreamLevels : public SoundCoreTest {
protected:
    static void SetUpTestSuite() {
        EncodeParams p;
        p.kbps = 320;
        g_levelMp3 = new std::vector<uint8_t>(EncodeMp3(LevelBursts(7.0), p));
        g_levelPcm = new std::vector<int16_t>(OurDecode(*g_levelMp3).pcm);
    }
    static void TearDownTestSuite() {
        delete g_levelMp3;
        delete g_levelPcm;
        g_levelMp3 = nullptr;
        g_levelPcm = nullptr;
    }
    void SetUp() override {
        SoundCoreTest::SetUp();
        ASSERT_GT(g_levelMp3->size(), kSndStreamThreshold);
        Write("level.mp3", *g_levelMp3);
        Start();
    }

    void Begin(LevelPlay* play) {
        play->handle = SndCreate(Name("level.mp3").c_str(), kLevelFlags);
        SndFormat format = {};
        format.samplesPerSec = kLevelRate;
        format.channels = 2;
        format.bitsPerSample = 16;
        play->reference.Init(&format, uint32_t(g_levelMp3->size()));
        play->reference.Process(g_levelPcm->data(), uint32_t(g_levelPcm->size() * 2));
        // The stream opens on the decode thread; the clock stands still meanwhile.
        for (int i = 0; i < 3000 && SndGetState(play->handle) == SndState::Waiting; ++i) {
            SndUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(SndGetState(play->handle), SndState::Real);
        play->started = true;
        play->lastEnvelope = play->lastRead = g_testNow;
    }

    // One frame of `ms`, then every started play's level against its reference.
    void LevelFrame(std::vector<LevelPlay>& plays, uint32_t ms) {
        Frame(ms);
        const uint32_t period = uint32_t(SndPresetValue(kSndPresetFaderPeriodMs));
        for (LevelPlay& play : plays) {
            if (!play.started) continue;
            if (g_testNow - play.lastEnvelope >= period) {
                play.reference.readStep = std::max<uint32_t>(1, g_testNow - play.lastRead);
                play.lastEnvelope = play.lastRead = g_testNow;
                float value = 0.0f;
                play.reference.GetValue(&value);
                play.expected.push_back(value);
                play.heard.push_back(SndGetAmplitude(play.handle));
            }
        }
    }

    // Starts `count` plays `apart` ms from one another and reads them for `ms` more.
    void Overlap(std::vector<LevelPlay>& plays, uint32_t apart, uint32_t ms) {
        for (LevelPlay& play : plays) {
            Begin(&play);
            for (uint32_t t = 0; t < apart; t += 16) LevelFrame(plays, 16);
        }
        for (uint32_t t = 0; t < ms; t += 16) LevelFrame(plays, 16);
        for (size_t i = 0; i < plays.size(); ++i) {
            LevelPlay& play = plays[i];
            ASSERT_FALSE(play.heard.empty());
            float loudest = 0.0f;
            for (size_t k = 0; k < play.heard.size(); ++k) {
                EXPECT_FLOAT_EQ(play.heard[k], play.expected[k]) << "play " << i << " read " << k;
                loudest = std::max(loudest, play.heard[k]);
            }
            EXPECT_GT(loudest, 0.05f) << "play " << i;
        }
        // The plays differ at the same moment, so following the others would show.
        const LevelPlay& first = plays.front();
        const LevelPlay& last = plays.back();
        const size_t tail = std::min(first.heard.size(), last.heard.size());
        bool differ = false;
        for (size_t k = 1; k <= tail; ++k)
            differ = differ || first.heard[first.heard.size() - k] != last.heard[last.heard.size() - k];
        EXPECT_TRUE(differ);
        for (LevelPlay& play : plays) HandleClose(play.handle);
    }
};

TEST_F(SoundSharedStreamLevels, TwoPlaysFollowTheirOwnSamples) {
    std::vector<LevelPlay> plays(2);
    Overlap(plays, 400, 1600);
}

TEST_F(SoundSharedStreamLevels, EightPlaysFollowTheirOwnSamples) {
    std::vector<LevelPlay> plays(8);
    Overlap(plays, 144, 900);
}

}  // namespace
