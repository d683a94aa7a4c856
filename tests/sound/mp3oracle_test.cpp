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
    // VL_MP3_CALIBRATE=1 prints the measured differences (the calibration run).
    if (std::getenv("VL_MP3_CALIBRATE"))
        std::printf("calibration: max %d rms %.4f samples %zu/%zu\n", diff.maxDiff, diff.rms, ours.pcm.size(),
                    oracle.pcm.size());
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

// Every block type at every rate of MPEG-1, 2 and 2.5, written frame by frame (the
// encoder never writes mixed blocks and cannot be told to), and MPEG-2 intensity
// stereo, within 1 LSB of the reference named per case.
namespace mixedrates {

// Libmpg123: its decoding of the same bytes. Libmpg123OneTable: its decoding of the
// same frames written with one Huffman table in every region, where the region
// split cannot matter (it starts region 1 of a mixed block at the MPEG 2.5 rates
// elsewhere than at 36 lines, as the standard's rule has it).
enum class Reference { Libmpg123, Libmpg123OneTable };

struct MixedCase {
    const char* name;
    BlockFrames blocks;
    Reference reference;
};

BlockFrames B(uint32_t rate, std::vector<uint32_t> pattern, bool mono = false, bool midSide = false) {
    BlockFrames b;
    b.rate = rate;
    b.pattern = std::move(pattern);
    b.mono = mono;
    b.midSide = midSide;
    return b;
}

// Pattern values: 0 long, 1 start, 2 short, 3 stop, 4 mixed.
const std::vector<uint32_t> kDiffering = {0, 1, 4, 3, 1, 2, 3, 0, 4};

const MixedCase kMixedCases[] = {
    {"m1_44k_mixed", B(44100, {4}), Reference::Libmpg123},
    {"m1_48k_mixed", B(48000, {4}), Reference::Libmpg123},
    {"m1_32k_mixed", B(32000, {4}), Reference::Libmpg123},
    {"m2_22k_mixed", B(22050, {4}), Reference::Libmpg123},
    {"m2_24k_mixed", B(24000, {4}), Reference::Libmpg123},
    {"m2_16k_mixed", B(16000, {4}), Reference::Libmpg123},
    {"m25_11k_mixed", B(11025, {4}), Reference::Libmpg123OneTable},
    {"m25_12k_mixed", B(12000, {4}), Reference::Libmpg123OneTable},
    {"m25_8k_mixed", B(8000, {4}), Reference::Libmpg123OneTable},
    {"m25_8k_mixed_mono", B(8000, {4}, true), Reference::Libmpg123OneTable},
    {"m2_22k_mixed_ms", B(22050, {4}, false, true), Reference::Libmpg123},
    {"m1_44k_short", B(44100, {2}), Reference::Libmpg123},
    {"m2_24k_short", B(24000, {2}), Reference::Libmpg123},
    {"m25_8k_short", B(8000, {2}), Reference::Libmpg123},
    {"m1_32k_long", B(32000, {0}), Reference::Libmpg123},
    {"m2_16k_long", B(16000, {0}), Reference::Libmpg123},
    {"m25_11k_long", B(11025, {0}), Reference::Libmpg123},
    {"m1_48k_differing", B(48000, kDiffering), Reference::Libmpg123},
    {"m2_22k_differing", B(22050, kDiffering), Reference::Libmpg123},
    {"m2_16k_differing", B(16000, kDiffering), Reference::Libmpg123},
    {"m25_12k_differing", B(12000, kDiffering), Reference::Libmpg123OneTable},
    {"m25_8k_differing", B(8000, kDiffering), Reference::Libmpg123OneTable},
};

void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

void ExpectWithinOneLsb(const std::vector<uint8_t>& mp3, const std::vector<uint8_t>& reference) {
    const OracleResult oracle = OracleDecode(reference);
    const OurResult ours = OurDecode(mp3);
    ASSERT_TRUE(ours.opened);
    ASSERT_FALSE(oracle.pcm.empty());
    EXPECT_EQ(ours.format.samplesPerSec, oracle.rate);
    EXPECT_EQ(ours.format.channels, oracle.channels);
    EXPECT_EQ(ours.pcm.size(), oracle.pcm.size());
    const PcmDiff diff = ComparePcm(ours.pcm, oracle.pcm);
    EXPECT_LE(diff.maxDiff, 1);
    if (std::getenv("VL_MP3_CALIBRATE")) std::printf("calibration: max %d rms %.4f\n", diff.maxDiff, diff.rms);
}

class Mp3MixedBlocksEveryRate : public ::testing::TestWithParam<MixedCase> {};

TEST_P(Mp3MixedBlocksEveryRate, WithinOneLsbOfTheReference) {
    const MixedCase& c = GetParam();
    BlockFrames oneTable = c.blocks;
    oneTable.oneTable = true;
    const auto mp3 = WriteBlockFrames(c.blocks, 12, 5);
    ExpectWithinOneLsb(mp3, c.reference == Reference::Libmpg123 ? mp3 : WriteBlockFrames(oneTable, 12, 5));
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp3MixedBlocksEveryRate, ::testing::ValuesIn(kMixedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// MPEG-2 intensity stereo. The standard's rule for the lower rates: a position equal
// to the largest value its scalefactor length can hold (2^slen - 1) means no
// intensity for the band. With three-bit positions that largest value is 7, the one
// the reference treats so at every length; with four-bit positions below 7 both
// rules agree as well. Four-bit positions up to 15 are checked against the
// reference's decoding of the same sound in half steps, where none reaches 7 but
// the one standing for 15.
struct IntensityCase {
    const char* name;
    WrittenKind kind;
    WrittenKind reference;
};
void PrintTo(const IntensityCase& c, std::ostream* os) { *os << c.name; }
const IntensityCase kIntensityCases[] = {
    {"m2_22k_intensity_slen4", WrittenKind::IntensityLsf, WrittenKind::IntensityLsf},
    {"m2_22k_intensity_slen4_half_step", WrittenKind::IntensityLsfHalfStep, WrittenKind::IntensityLsfHalfStep},
    {"m2_22k_intensity_slen3_largest", WrittenKind::IntensityLsfSlen3, WrittenKind::IntensityLsfSlen3},
    {"m2_22k_intensity_slen4_largest", WrittenKind::IntensityLsfSlen4Wide, WrittenKind::IntensityLsfSlen4Halved},
};

class Mp3MixedBlocksEveryRateIntensity : public ::testing::TestWithParam<IntensityCase> {};

TEST_P(Mp3MixedBlocksEveryRateIntensity, WithinOneLsbOfLibmpg123) {
    ExpectWithinOneLsb(WriteFrames(GetParam().kind, 12, 9), WriteFrames(GetParam().reference, 12, 9));
}

INSTANTIATE_TEST_SUITE_P(Lsf, Mp3MixedBlocksEveryRateIntensity, ::testing::ValuesIn(kIntensityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace mixedrates
