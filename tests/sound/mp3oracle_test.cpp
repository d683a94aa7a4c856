// The decoder against libmpg123 over generated files of every kind the issue
// names: same sample count, at most 2 LSB apart, RMS at most 0.5 LSB.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sound/mp3testkit.h"

namespace {

// Tolerances from the calibration run; kept fixed since.
constexpr int kMaxDiff = 2;
constexpr double kMaxRms = 0.5;

struct OracleCase {
    const char* name;
    Signal signal;
    EncodeParams params;
};

EncodeParams P(uint32_t rate, Mode mode, uint32_t kbps, bool vbr = false, bool crc = false, bool shortBlocks = false) {
    EncodeParams p;
    p.rate = rate;
    p.mode = mode;
    p.kbps = kbps;
    p.vbr = vbr;
    p.crc = crc;
    p.forceShort = shortBlocks;
    return p;
}

const OracleCase kCases[] = {
    // MPEG-1
    {"m1_44k_stereo_128_sweep", Signal::Sweep, P(44100, Mode::Stereo, 128)},
    {"m1_44k_joint_128_noise", Signal::Noise, P(44100, Mode::Joint, 128)},
    {"m1_44k_joint_320_noise", Signal::Noise, P(44100, Mode::Joint, 320)},
    {"m1_44k_dual_192_sweep", Signal::Sweep, P(44100, Mode::Dual, 192)},
    {"m1_44k_mono_64_sweep", Signal::Sweep, P(44100, Mode::Mono, 64)},
    {"m1_44k_joint_32_sweep", Signal::Sweep, P(44100, Mode::Joint, 32)},
    {"m1_44k_joint_vbr_noise", Signal::Noise, P(44100, Mode::Joint, 0, true)},
    {"m1_44k_joint_128_crc", Signal::Sweep, P(44100, Mode::Joint, 128, false, true)},
    {"m1_44k_joint_128_short", Signal::Clicks, P(44100, Mode::Joint, 128, false, false, true)},
    {"m1_44k_joint_160_clicks", Signal::Clicks, P(44100, Mode::Joint, 160)},
    {"m1_44k_stereo_192_clip", Signal::ClipSquare, P(44100, Mode::Stereo, 192)},
    {"m1_44k_stereo_128_silence", Signal::Silence, P(44100, Mode::Stereo, 128)},
    {"m1_48k_joint_256_sweep", Signal::Sweep, P(48000, Mode::Joint, 256)},
    {"m1_48k_mono_96_noise", Signal::Noise, P(48000, Mode::Mono, 96)},
    {"m1_48k_stereo_112_clicks", Signal::Clicks, P(48000, Mode::Stereo, 112)},
    {"m1_32k_joint_160_noise", Signal::Noise, P(32000, Mode::Joint, 160)},
    {"m1_32k_stereo_56_clicks", Signal::Clicks, P(32000, Mode::Stereo, 56)},
    {"m1_32k_mono_48_vbr", Signal::Sweep, P(32000, Mode::Mono, 0, true)},
    // MPEG-2
    {"m2_22k_mono_64_sweep", Signal::Sweep, P(22050, Mode::Mono, 64)},
    {"m2_22k_joint_64_noise", Signal::Noise, P(22050, Mode::Joint, 64)},
    {"m2_22k_stereo_32_clicks", Signal::Clicks, P(22050, Mode::Stereo, 32)},
    {"m2_22k_joint_vbr_sweep", Signal::Sweep, P(22050, Mode::Joint, 0, true)},
    {"m2_22k_mono_48_crc", Signal::Noise, P(22050, Mode::Mono, 48, false, true)},
    {"m2_22k_joint_64_short", Signal::Clicks, P(22050, Mode::Joint, 64, false, false, true)},
    {"m2_24k_joint_96_sweep", Signal::Sweep, P(24000, Mode::Joint, 96)},
    {"m2_24k_dual_80_noise", Signal::Noise, P(24000, Mode::Dual, 80)},
    {"m2_24k_stereo_160_clip", Signal::ClipSquare, P(24000, Mode::Stereo, 160)},
    {"m2_16k_joint_48_noise", Signal::Noise, P(16000, Mode::Joint, 48)},
    {"m2_16k_mono_24_clicks", Signal::Clicks, P(16000, Mode::Mono, 24)},
    // MPEG 2.5
    {"m25_11k_mono_32_sweep", Signal::Sweep, P(11025, Mode::Mono, 32)},
    {"m25_11k_joint_40_noise", Signal::Noise, P(11025, Mode::Joint, 40)},
    {"m25_12k_joint_48_sweep", Signal::Sweep, P(12000, Mode::Joint, 48)},
    {"m25_12k_mono_16_clicks", Signal::Clicks, P(12000, Mode::Mono, 16)},
    {"m25_8k_mono_16_sweep", Signal::Sweep, P(8000, Mode::Mono, 16)},
    {"m25_8k_joint_32_noise", Signal::Noise, P(8000, Mode::Joint, 32)},
    {"m25_8k_mono_24_short", Signal::Clicks, P(8000, Mode::Mono, 24, false, false, true)},
    {"m25_8k_stereo_vbr_clicks", Signal::Clicks, P(8000, Mode::Stereo, 0, true)},
};

class Mp3Oracle : public ::testing::TestWithParam<OracleCase> {};

void ExpectMatchesOracle(const std::vector<uint8_t>& mp3, uint32_t samplesPerFrame) {
    const OracleResult oracle = OracleDecode(mp3);
    const OurResult ours = OurDecode(mp3);
    ASSERT_TRUE(ours.opened);
    ASSERT_FALSE(oracle.pcm.empty());
    EXPECT_EQ(ours.format.samplesPerSec, oracle.rate);
    EXPECT_EQ(ours.format.channels, oracle.channels);
    EXPECT_EQ(ours.pcm.size(), oracle.pcm.size());
    EXPECT_EQ(ours.pcm.size(), ours.frameBytes.size() * samplesPerFrame * ours.format.channels);
    const PcmDiff diff = ComparePcm(ours.pcm, oracle.pcm);
    EXPECT_LE(diff.maxDiff, kMaxDiff);
    EXPECT_LE(diff.rms, kMaxRms);
    ::testing::Test::RecordProperty("max_diff", diff.maxDiff);
    ::testing::Test::RecordProperty("rms_milli", int(diff.rms * 1000));
    if (std::getenv("VL_MP3_CALIBRATE"))
    {
        std::printf("calibration: max %d rms %.4f samples %zu/%zu\n", diff.maxDiff, diff.rms, ours.pcm.size(),
                    oracle.pcm.size());
        const size_t per = samplesPerFrame * ours.format.channels;
        for (size_t f = 0; f * per < std::min(ours.pcm.size(), oracle.pcm.size()); ++f) {
            int m = 0;
            for (size_t i = f * per; i < (f + 1) * per && i < ours.pcm.size(); ++i)
                m = std::max(m, std::abs(ours.pcm[i] - oracle.pcm[i]));
            int ml = 0, mr = 0;
            for (size_t i = f * per; i < (f + 1) * per && i < ours.pcm.size(); ++i)
                (((i % ours.format.channels) == 0) ? ml : mr) = std::max(((i % ours.format.channels) == 0) ? ml : mr, std::abs(ours.pcm[i] - oracle.pcm[i]));
            int po = 0, pm = 0;
            for (size_t i = f * per; i < (f + 1) * per && i < ours.pcm.size(); ++i) {
                po = std::max(po, std::abs(int(ours.pcm[i])));
                pm = std::max(pm, std::abs(int(oracle.pcm[i])));
            }
            std::printf("%d(%d/%d;%d,%d) ", m, ml, mr, po, pm);
        }
        std::printf("\n");
    }
}

TEST_P(Mp3Oracle, MatchesLibmpg123) {
    const OracleCase& c = GetParam();
    const uint32_t channels = c.params.mode == Mode::Mono ? 1 : 2;
    const auto pcm = MakePcm(c.signal, c.params.rate, channels, 0.4, 7);
    const auto mp3 = EncodeMp3(pcm, c.params);
    ExpectMatchesOracle(mp3, c.params.rate < 32000 ? 576 : 1152);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Mp3Oracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames the encoder never writes: intensity stereo and mixed blocks.
struct WrittenCase {
    const char* name;
    WrittenKind kind;
    uint32_t samplesPerFrame;
};
const WrittenCase kWritten[] = {
    {"intensity_mpeg1", WrittenKind::IntensityMpeg1, 1152},
    {"intensity_ms_mpeg1", WrittenKind::IntensityMsMpeg1, 1152},
    {"intensity_lsf", WrittenKind::IntensityLsf, 576},
    {"intensity_lsf_half_step", WrittenKind::IntensityLsfHalfStep, 576},
    {"mixed_blocks", WrittenKind::MixedBlocks, 1152},
};

class Mp3OracleWritten : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(Mp3OracleWritten, MatchesLibmpg123) {
    const WrittenCase& c = GetParam();
    ExpectMatchesOracle(WriteFrames(c.kind, 12, 3), c.samplesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(Writer, Mp3OracleWritten, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
