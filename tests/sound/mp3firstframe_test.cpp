// Finding a stream's first frame behind what files carry before it: random junk,
// ID3v2 tags (their pictures full of bytes that look like frame headers), an
// encoder's summary frame, and an ID3v1 tag at the end. Each stream opens at its
// real first frame with its rate and channels and decodes exactly as the bare
// frames do: no leading silence, nothing decoded from a false header.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sound/mp3/mp3.h"
#include "sound/mp3testkit.h"

namespace {

struct FirstFrameBase {
    std::vector<uint8_t> stream;  // as the encoder wrote it
    OurResult bare;               // its frames alone, without a summary frame
};

// The length of the frame at the start of an encoded stream, from its header.
size_t FirstFrameLength(const std::vector<uint8_t>& mp3) {
    static const uint32_t kKbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint32_t kKbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const uint32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const uint32_t b1 = mp3[1], b2 = mp3[2];
    const bool mpeg1 = (b1 & 0x08) != 0;
    const uint32_t rate = kRates[mpeg1 ? 0 : (b1 & 0x10) ? 1 : 2][(b2 >> 2) & 3];
    const uint32_t kbps = mpeg1 ? kKbps1[b2 >> 4] : kKbps2[b2 >> 4];
    return kbps * 1000 * (mpeg1 ? 144 : 72) / rate + ((b2 >> 1) & 1);
}

std::vector<FirstFrameBase>* g_firstFrameBases = nullptr;

FirstFrameBase MakeFirstFrameBase(uint32_t rate, Mode mode, uint32_t kbps, bool vbr, bool summary, uint32_t seed) {
    EncodeParams p;
    p.rate = rate;
    p.mode = mode;
    p.kbps = kbps;
    p.vbr = vbr;
    p.vbrTag = summary;
    FirstFrameBase base;
    base.stream = EncodeMp3(MakePcm(Signal::Sweep, rate, mode == Mode::Mono ? 1 : 2, 0.3, seed), p);
    std::vector<uint8_t> bare = base.stream;
    if (summary) bare.erase(bare.begin(), bare.begin() + long(FirstFrameLength(bare)));
    base.bare = OurDecode(bare);
    return base;
}

// Bytes that read as Layer III headers of every version.
void SprinkleHeaders(std::vector<uint8_t>* bytes, std::mt19937& rng, uint32_t count) {
    static const uint8_t kLookalikes[][4] = {{0xFF, 0xE2, 0x90, 0x00}, {0xFF, 0xFB, 0x90, 0x64},
                                             {0xFF, 0xF3, 0x64, 0xC4}, {0xFF, 0xE3, 0x18, 0x44},
                                             {0xFF, 0xFA, 0xB0, 0x00}, {0xFF, 0xF2, 0x40, 0xC0}};
    for (uint32_t i = 0; i < count && bytes->size() >= 4; ++i) {
        const size_t at = rng() % (bytes->size() - 3);
        const uint8_t* look = kLookalikes[rng() % 6];
        std::copy(look, look + 4, bytes->begin() + long(at));
    }
}

std::vector<uint8_t> RandomJunk(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> junk(n);
    for (auto& b : junk) b = uint8_t(rng());
    SprinkleHeaders(&junk, rng, uint32_t(n / 500));
    return junk;
}

// An ID3v2.3 tag with a picture frame of `body` bytes.
std::vector<uint8_t> Id3v2Tag(std::mt19937& rng, uint32_t body) {
    std::vector<uint8_t> picture(body);
    for (auto& b : picture) b = uint8_t(rng());
    SprinkleHeaders(&picture, rng, body / 64 + 1);
    std::vector<uint8_t> frame = {'A', 'P', 'I', 'C', uint8_t(body >> 24), uint8_t(body >> 16), uint8_t(body >> 8),
                                  uint8_t(body), 0, 0};
    frame.insert(frame.end(), picture.begin(), picture.end());
    const uint32_t size = uint32_t(frame.size());
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, uint8_t((size >> 21) & 0x7F), uint8_t((size >> 14) & 0x7F),
                                uint8_t((size >> 7) & 0x7F), uint8_t(size & 0x7F)};
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

// "TAG" and 125 bytes of fields, a header's look-alike in the title.
std::vector<uint8_t> Id3v1Tail() {
    std::vector<uint8_t> tail = {'T', 'A', 'G', 0xFF, 0xFB, 0x90, 0x64};
    tail.resize(128, 'x');
    return tail;
}

class Mp3FindFirstFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Mp3Initialize();
        g_firstFrameBases = new std::vector<FirstFrameBase>{
            MakeFirstFrameBase(44100, Mode::Joint, 128, false, false, 1),
            MakeFirstFrameBase(22050, Mode::Mono, 48, false, false, 2),
            MakeFirstFrameBase(8000, Mode::Mono, 16, false, false, 3),
            MakeFirstFrameBase(48000, Mode::Stereo, 160, false, false, 4),
            MakeFirstFrameBase(11025, Mode::Joint, 32, false, false, 5),
            MakeFirstFrameBase(32000, Mode::Mono, 0, true, true, 6),    // "Xing"
            MakeFirstFrameBase(44100, Mode::Joint, 128, false, true, 7),  // "Info"
            MakeFirstFrameBase(24000, Mode::Stereo, 64, false, true, 8),
        };
    }
    static void TearDownTestSuite() {
        delete g_firstFrameBases;
        g_firstFrameBases = nullptr;
    }
};

TEST_F(Mp3FindFirstFrame, EncodedStreamsCarryTheirSummaryFrames) {
    for (size_t b = 5; b < g_firstFrameBases->size(); ++b) {
        const std::vector<uint8_t>& s = (*g_firstFrameBases)[b].stream;
        const std::string text(s.begin(), s.begin() + long(FirstFrameLength(s)));
        EXPECT_TRUE(text.find("Xing") != std::string::npos || text.find("Info") != std::string::npos) << b;
    }
}

TEST_F(Mp3FindFirstFrame, OpensAtTheRealFirstFrame) {
    std::mt19937 rng(156);
    for (uint32_t i = 0; i < 300; ++i) {
        const FirstFrameBase& base = (*g_firstFrameBases)[i % g_firstFrameBases->size()];
        ASSERT_TRUE(base.bare.opened);
        std::vector<uint8_t> data;
        const uint32_t kind = (i / 8) % 4;
        if (kind == 1 || kind == 2) {
            // Every 25th tag near a megabyte, the others up to 64 KiB.
            const uint32_t body = i % 25 == 0 ? 1000000 + rng() % 48000 : 16 + rng() % 65536;
            data = Id3v2Tag(rng, body);
        }
        if (kind != 1) {
            const std::vector<uint8_t> junk = RandomJunk(rng, 1 + rng() % 8000);
            data.insert(data.end(), junk.begin(), junk.end());
        }
        data.insert(data.end(), base.stream.begin(), base.stream.end());
        if (i % 3 == 0) {
            const std::vector<uint8_t> tail = Id3v1Tail();
            data.insert(data.end(), tail.begin(), tail.end());
        }
        const OurResult r = OurDecode(data);
        ASSERT_TRUE(r.opened) << "stream " << i;
        EXPECT_EQ(r.format.samplesPerSec, base.bare.format.samplesPerSec) << "stream " << i;
        EXPECT_EQ(r.format.channels, base.bare.format.channels) << "stream " << i;
        ASSERT_EQ(r.pcm.size(), base.bare.pcm.size()) << "stream " << i;
        EXPECT_TRUE(r.pcm == base.bare.pcm) << "stream " << i;
    }
}

// libmpg123 decodes the same streams to the same samples.
TEST_F(Mp3FindFirstFrame, AgreesWithLibmpg123) {
    std::mt19937 rng(157);
    for (uint32_t i = 0; i < 16; ++i) {
        const FirstFrameBase& base = (*g_firstFrameBases)[i % g_firstFrameBases->size()];
        std::vector<uint8_t> data = Id3v2Tag(rng, 4096 + rng() % 8192);
        const std::vector<uint8_t> junk = RandomJunk(rng, 1 + rng() % 8000);
        if (i & 1) data.insert(data.end(), junk.begin(), junk.end());
        data.insert(data.end(), base.stream.begin(), base.stream.end());
        const OracleResult oracle = OracleDecode(data);
        const OurResult ours = OurDecode(data);
        ASSERT_TRUE(ours.opened) << "stream " << i;
        EXPECT_EQ(ours.format.samplesPerSec, oracle.rate) << "stream " << i;
        EXPECT_EQ(ours.format.channels, oracle.channels) << "stream " << i;
        ASSERT_EQ(ours.pcm.size(), oracle.pcm.size()) << "stream " << i;
        EXPECT_LE(ComparePcm(ours.pcm, oracle.pcm).maxDiff, 2) << "stream " << i;
    }
}

}  // namespace
