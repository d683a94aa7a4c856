// Test content for the MP3 tests, made at run time: generated PCM, encoded in
// process by libmp3lame, decoded by libmpg123 as the oracle and by our decoder,
// and a small writer for the frames the encoder never emits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sound/format/sndformat.h"

enum class Signal { Sweep, Noise, Clicks, ClipSquare, Silence };

// Interleaved 16-bit PCM of `seconds` at `rate` with 1 or 2 channels; the right
// channel differs from the left (a lower, delayed copy plus noise).
std::vector<int16_t> MakePcm(Signal signal, uint32_t rate, uint32_t channels, double seconds, uint32_t seed);

enum class Mode { Stereo, Joint, Dual, Mono };

struct EncodeParams {
    uint32_t rate = 44100;
    Mode mode = Mode::Joint;
    uint32_t kbps = 128;     // CBR bit rate, or the free-format rate
    bool vbr = false;
    bool crc = false;
    bool forceShort = false;
    bool freeFormat = false;
    bool vbrTag = false;  // the encoder's summary frame ("Xing" for VBR, else "Info") first
};

// The whole stream libmp3lame makes of the PCM (a summary frame only when asked).
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, const EncodeParams& params);

// libmpg123's 16-bit decoding of the same bytes, gapless handling off.
struct OracleResult {
    uint32_t rate = 0, channels = 0;
    std::vector<int16_t> pcm;
};
OracleResult OracleDecode(const std::vector<uint8_t>& mp3);

// Our decoding: every frame through Mp3DecodeBlock with one frame of room.
struct OurResult {
    bool opened = false;
    SndFormat format = {};
    std::vector<int16_t> pcm;
    std::vector<uint32_t> frameBytes;  // bytes of each call that returned 1
};
OurResult OurDecode(const std::vector<uint8_t>& mp3);

struct PcmDiff {
    int maxDiff = 0;
    double rms = 0.0;
};
PcmDiff ComparePcm(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

// Frames written bit by bit: joint-stereo intensity frames (MPEG-1 at 44.1 kHz or
// MPEG-2 at 22.05 kHz) and MPEG-1 frames with mixed blocks.
// IntensityLsfSlen3 carries positions of three bits, the largest (7) among them.
// IntensityLsfSlen4Wide carries four-bit positions in quarter steps, 7 and the
// largest (15) among them; IntensityLsfSlen4Halved is the same sound in half steps:
// each position at half its exponent, 15 written as 7.
enum class WrittenKind {
    IntensityMpeg1,
    IntensityMsMpeg1,
    IntensityLsf,
    IntensityLsfHalfStep,
    IntensityLsfSlen3,
    IntensityLsfSlen4Wide,
    IntensityLsfSlen4Halved,
    MixedBlocks
};
std::vector<uint8_t> WriteFrames(WrittenKind kind, uint32_t frames, uint32_t seed);

// Frames of any block types at any rate of MPEG-1, 2 and 2.5 (320 or 160 kbit/s),
// whose big values change Huffman table where region 1 starts (36 lines for a mixed
// block, three short bands for a short one, eight long bands for other switched ones).
// The block type of a channel in a granule is pattern[(granule count so far + channel) %
// size]; a value of 4 stands for a mixed block (type 2 with the mixed flag).
struct BlockFrames {
    uint32_t rate = 44100;
    bool mono = false;
    bool midSide = false;  // joint stereo with mid/side on
    std::vector<uint32_t> pattern = {4};
    bool oneTable = false;  // one table in every region: the split cannot matter
};
std::vector<uint8_t> WriteBlockFrames(const BlockFrames& params, uint32_t frames, uint32_t seed);
