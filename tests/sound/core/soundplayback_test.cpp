// Sound end to end as a player hears it: started as the client's start-up starts it
// (switch choice, the category and EAX files from the archive, initialise), an
// archive MP3 played through the FMOD-shaped device over OpenAL Soft's loopback
// output, compared with libmpg123's decoding of the same file.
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
#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "client/main/main.h"
#include "client/main/mainhost.h"
#include "oslayer/openal/alrender.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "sound/core/sndcore.h"
#include "sound/core/sndinstance.h"
#include "sound/decode/snddecode.h"
#include "sound/device/fmoddevice.h"
#include "sound/host/sndhost.h"
#include "sound/options/sndsettings.h"
#include "support/tempdir.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kShortFile = 200001;
constexpr uint32_t kStreamFile = 200002;

std::unique_ptr<CSndDevice> g_kit;
const SndCoreOps kPlaybackOps = {nullptr, [] { return 7u; }, [] { return g_kit.get(); }, nullptr, nullptr};

class SoundPlayback : public LoopbackSoundTest {
protected:
    static void SetUpTestSuite() {
        EncodeParams p;
        shortMp3 = new std::vector<uint8_t>(EncodeMp3(MakePcm(Signal::Sweep, kRate, 2, 1.0, 3), p));
        p.kbps = 320;
        streamMp3 = new std::vector<uint8_t>(EncodeMp3(MakePcm(Signal::Noise, kRate, 2, 7.6, 4), p));
    }
    static void TearDownTestSuite() {
        delete shortMp3;
        delete streamMp3;
    }
    void SetUp() override {
        OpenArchive(ProfileUtf16("[default]\r\nVolume=-602\r\nMinSounds=8\r\nMaxSounds=16\r\n"),
                    ProfileUtf16("[open]\r\n[cave]\r\nRoomEffect=-500\r\n"));
        Put(kShortFile, *shortMp3);
        Put(kStreamFile, *streamMp3);
        g_kit.reset(SndDevFModCreate(&KitCreateOpenAl));
        StartSound(&kPlaybackOps);
    }
    void TearDown() override {
        StopSound();
        g_kit.reset();
        LOOPBACK_CLOSE_ARCHIVE();
    }
    HSound Play(uint32_t id) {
        char16_t name[3];
        FileIdToName(id, name);
        HSound h = SndCreate(name, 0);
        for (int i = 0; i < 5000 && SndGetState(h) == SndState::Waiting; ++i) {
            SndUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return h;
    }
    // Renders in steps of a frame's worth, updating the sound system and giving the
    // decode thread its turn between them, as a running client does.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        const uint32_t step = 1024;
        for (uint32_t at = 0; at < frames; at += step) {
            const uint32_t n = std::min(step, frames - at);
            EXPECT_TRUE(AlLoopbackRender(out.data() + size_t(at) * 2, n));
            SndUpdate();
            SndDecodeWake();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return out;
    }
    // The rendered output against the oracle's PCM times the gain: the largest
    // difference and the RMS of the differences, at the best delay.
    static void Compare(const std::vector<int16_t>& out, const std::vector<int16_t>& want, double gain, int* worst,
                        double* rms) {
        const size_t frames = std::min(out.size(), want.size()) / 2 - 4096;
        size_t best = 0;
        int64_t bestErr = INT64_MAX;
        for (size_t d = 0; d < 2048; ++d) {
            int64_t err = 0;
            for (size_t i = 4096; i < 8192; ++i) err += std::llabs(out[(d + i) * 1] - std::lround(want[i] * gain));
            if (err < bestErr) bestErr = err, best = d;
        }
        best -= best % 2;
        *worst = 0;
        double sum = 0;
        size_t n = 0;
        for (size_t i = 2048; i < frames * 2 - best; ++i) {
            const int d = std::abs(out[best + i] - int(std::lround(want[i] * gain)));
            *worst = std::max(*worst, d);
            sum += double(d) * d;
            ++n;
        }
        *rms = std::sqrt(sum / double(n));
        double power = 0;
        for (size_t i = 2048; i < frames * 2; ++i) power += double(out[i]) * out[i];
        loudness = std::sqrt(power / double(frames * 2 - 2048));
    }
    static inline double loudness = 0;  // RMS of the compared output

    // The file plays from its start: the rendered output is libmpg123's decoding of
    // it times the gain of group 0 and the default category.
    void ExpectRendersAsTheOracle(const std::vector<uint8_t>& mp3) {
        const OracleResult oracle = OracleDecode(mp3);
        const std::vector<int16_t> out = Render(uint32_t(oracle.pcm.size() / 2) + 4096);
        const double gain = std::pow(10.0, double(SndGetGroupLevel(0) - 602) / 2000.0);
        int worst = 0;
        double rms = 0;
        Compare(out, oracle.pcm, gain, &worst, &rms);
        EXPECT_LE(worst, 2);
        EXPECT_LE(rms, 1.0);
        EXPECT_GT(loudness, 1000.0);  // not silence compared with silence
    }

    static std::vector<uint8_t>* shortMp3;
    static std::vector<uint8_t>* streamMp3;
};

std::vector<uint8_t>* SoundPlayback::shortMp3 = nullptr;
std::vector<uint8_t>* SoundPlayback::streamMp3 = nullptr;


TEST_F(SoundPlayback, StartsOnTheFmodShapedDevice) {
    EXPECT_FALSE(SndIsNullDevice());
    EXPECT_EQ(SndGetDevice(), g_kit.get());
    EXPECT_EQ(SndGetScriptSeed(), 7u);
}

TEST_F(SoundPlayback, ADecodedFileRendersAsTheOracleDecodesIt) {
    HSound h = Play(kShortFile);
    ASSERT_EQ(SndGetState(h), SndState::Real);
    EXPECT_EQ(SndGetStat(1), 0u);  // held decoded
    ExpectRendersAsTheOracle(*shortMp3);
    HandleClose(h);
}

TEST_F(SoundPlayback, AStreamedFileRendersWithoutAGapBetweenRingPasses) {
    ASSERT_GT(streamMp3->size(), 262144u);
    HSound h = Play(kStreamFile);
    ASSERT_EQ(SndGetState(h), SndState::Real);
    EXPECT_EQ(SndGetStat(1), 1u);
    ExpectRendersAsTheOracle(*streamMp3);
    HandleClose(h);
}

}  // namespace
