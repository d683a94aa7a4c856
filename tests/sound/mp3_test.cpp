// The stream interface: frame sizes, the sync search and its lock, the room
// check, the bit reservoir of cut streams, channel switches and the trim header.
#include "sound/mp3/mp3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "sound/mp3testkit.h"
#include "support/fatal.h"

namespace {

// These tests encode generated PCM into MP3 streams, damage or join them, and compare what the
// decoder gives with its decoding of the untouched stream. Encoded makes the input, and
// FrameOffsets finds where to cut or splice it. OurDecode drives the whole decode where only the
// result matters. Tests that depend on return codes, on the room left or on exact buffer sizes
// call Mp3Open once and then Mp3DecodeBlock until it returns 0. Random data comes from fixed
// seeds, so a failure repeats.
std::vector<uint8_t> Encoded(uint32_t rate, Mode mode, uint32_t kbps, Signal signal = Signal::Sweep,
                             double seconds = 0.5, uint32_t seed = 11) {
    EncodeParams p;
    p.rate = rate;
    p.mode = mode;
    p.kbps = kbps;
    return EncodeMp3(MakePcm(signal, rate, mode == Mode::Mono ? 1 : 2, seconds, seed), p);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frame offsets of a constant-layout stream, from its headers.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& mp3) {
    // The tables are indexed with raw header fields, so this holds for bit-rate indexes 1 to 14
    // and sampling indexes 0 to 2, as fixed-rate encodings have.
    static const uint32_t kKbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint32_t kKbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const uint32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    std::vector<size_t> offsets;
    size_t p = 0;
    // The walk ends at the first place without eleven set sync bits or with fewer than four bytes
    // left. The last offset may therefore belong to a frame that the data does not hold in full.
    while (p + 4 <= mp3.size() && mp3[p] == 0xFF && (mp3[p + 1] & 0xE0) == 0xE0) {
        const uint32_t b1 = mp3[p + 1], b2 = mp3[p + 2];
        const bool mpeg1 = (b1 & 0x08) != 0;
        // The version takes two bits: 0x08 set means MPEG-1, otherwise 0x10 set means MPEG-2, and
        // neither means MPEG 2.5.
        const uint32_t family = mpeg1 ? 0 : (b1 & 0x10) ? 1 : 2;
        const uint32_t rate = kRates[family][(b2 >> 2) & 3];
        const uint32_t kbps = mpeg1 ? kKbps1[b2 >> 4] : kKbps2[b2 >> 4];
        offsets.push_back(p);
        // A frame holds 1152 samples in MPEG-1 and 576 otherwise, and an eighth of that gives the
        // factor 144 or 72. At 128 kbps and 44100 Hz, 128000 * 144 / 44100 rounds down to 417
        // bytes, or 418 with the padding bit.
        p += kbps * 1000 * (mpeg1 ? 144 : 72) / rate + ((b2 >> 1) & 1);
    }
    return offsets;
}

TEST(Mp3Stream, FrameSamples) {
    // The size is samples per frame times channels times two bytes. From 32000 Hz up a frame has
    // 1152 samples, so stereo gives 1152 * 2 * 2 = 4608; below that it has 576, so mono gives
    // 1152.
    struct Case { uint32_t rate, channels, bytes; } cases[] = {
        {44100, 2, 4608}, {22050, 1, 1152}, {24000, 2, 2304}, {32000, 2, 4608}, {8000, 1, 1152}, {48000, 1, 2304},
    };
    for (const Case& c : cases) EXPECT_EQ(Mp3GetFrameSamples(c.rate, c.channels, 2), c.bytes) << c.rate;
    EXPECT_FATAL(Mp3GetFrameSamples(44100, 0, 2), "Mp3GetFrameSamples(): channels");
    EXPECT_FATAL(Mp3GetFrameSamples(44100, 2, 1), "Mp3GetFrameSamples(): bytes per sample");
    EXPECT_EXIT(Mp3GetFrameSamples(44100, 3, 2), ::testing::ExitedWithCode(1), "");
}

TEST(Mp3Stream, BlocksAndFormat) {
    struct Case {
        uint32_t rate;
        Mode mode;
        uint32_t kbps, channels, bytesPerBlock;
    } cases[] = {
        {44100, Mode::Joint, 128, 2, 4608},
        {22050, Mode::Mono, 64, 1, 1152},
        {8000, Mode::Joint, 24, 2, 2304},
    };
    for (const Case& c : cases) {
        const OurResult r = OurDecode(Encoded(c.rate, c.mode, c.kbps));
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.format.formatTag, 1);
        EXPECT_EQ(r.format.channels, c.channels);
        EXPECT_EQ(r.format.samplesPerSec, c.rate);
        EXPECT_EQ(r.format.bitsPerSample, 16);
        EXPECT_EQ(r.format.blockAlign, c.channels * 2);
        EXPECT_EQ(r.format.avgBytesPerSec, c.rate * c.channels * 2);
        EXPECT_EQ(r.format.extraSize, 0);
        ASSERT_FALSE(r.frameBytes.empty());
        for (uint32_t bytes : r.frameBytes) EXPECT_EQ(bytes, c.bytesPerBlock);
    }
}

TEST(Mp3Stream, SyncSearchSkipsJunkAndInvalidHeaders) {
    Mp3Initialize();
    const std::vector<uint8_t> stream = Encoded(44100, Mode::Joint, 128);
    const OurResult alone = OurDecode(stream);
    ASSERT_FALSE(alone.pcm.empty());
    std::mt19937 rng(5);
    auto junk = [&](size_t n) {
        std::vector<uint8_t> j(n);
        for (auto& b : j) b = uint8_t(rng() % 255);  // never 0xFF: no sync inside
        return j;
    };
    // Each group passes the sync test on its first eleven bits and is ruled out by a single field,
    // so the search has to check the whole header and then go on.
    const std::vector<uint8_t> invalid = {
        0xFF, 0xFB, 0xF0, 0x00,  // bit-rate index 15
        0xFF, 0xFB, 0x9C, 0x00,  // sampling index 3
        0xFF, 0xFD, 0x90, 0x00,  // Layer II
        0xFF, 0xFF, 0x90, 0x00,  // Layer I
    };
    const std::vector<uint8_t> other48k = Encoded(48000, Mode::Joint, 128, Signal::Noise, 0.1);
    const std::vector<size_t> offsets = FrameOffsets(stream);
    ASSERT_GT(offsets.size(), 12u);
    // A 48 kHz frame between two frames of the 44.1 kHz stream.
    std::vector<uint8_t> withForeign(stream.begin(), stream.begin() + long(offsets[6]));
    // At 128 kbps and 48000 Hz a frame is 384 bytes, so these 576 bytes are one whole frame and
    // half of the next. Both have to be passed over without output and without disturbing what one
    // 44.1 kHz frame hands to the next.
    withForeign.insert(withForeign.end(), other48k.begin(), other48k.begin() + 576);
    withForeign.insert(withForeign.end(), stream.begin() + long(offsets[6]), stream.end());
    // After 65532 junk bytes the four header bytes end exactly at 65536, the last place where a
    // first frame is still found. One more junk byte, as tried after the loop, puts the header
    // across the 64 KiB limit.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"100 junk bytes", Concat(junk(100), stream)},
        {"4092 junk bytes", Concat(junk(4092), stream)},
        {"65532 junk bytes", Concat(junk(65532), stream)},
        {"invalid headers", Concat(invalid, stream)},
        {"a frame of another sampling rate", withForeign},
    };
    for (const Case& c : cases) {
        const OurResult r = OurDecode(c.data);
        ASSERT_TRUE(r.opened) << c.name;
        EXPECT_TRUE(r.pcm == alone.pcm) << c.name;
    }
    // No header within the first 64 KiB: nothing to open.
    const std::vector<uint8_t> late = Concat(junk(65533), stream);
    auto s = std::make_unique<Mp3Stream>();
    EXPECT_EQ(Mp3Open(s.get(), late.data(), uint32_t(late.size()), nullptr), 0);
    const std::vector<uint8_t> none = junk(10000);
    EXPECT_EQ(Mp3Open(s.get(), none.data(), uint32_t(none.size()), nullptr), 0);
}

TEST(Mp3Stream, FreeFormatGivesNoPcm) {
    EncodeParams p;
    p.rate = 44100;
    p.mode = Mode::Joint;
    // 100 kbps is not in the MPEG-1 Layer III table, which goes from 96 to 112.
    p.kbps = 100;
    p.freeFormat = true;
    const std::vector<uint8_t> mp3 = EncodeMp3(MakePcm(Signal::Sweep, 44100, 2, 0.5, 3), p);
    ASSERT_EQ(mp3[2] >> 4, 0) << "the encoder wrote no free-format stream";
    const OurResult r = OurDecode(mp3);
    // The header is enough to open the stream, yet no frame of it yields samples.
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.pcm.empty());
}

TEST(Mp3Stream, TooLittleRoomLosesOneFrame) {
    const std::vector<uint8_t> mp3 = Encoded(44100, Mode::Stereo, 128);
    const OurResult whole = OurDecode(mp3);
    ASSERT_GE(whole.frameBytes.size(), 4u);
    auto s = std::make_unique<Mp3Stream>();
    ASSERT_EQ(Mp3Open(s.get(), mp3.data(), uint32_t(mp3.size()), nullptr), 1);
    std::vector<uint8_t> block(4608);
    uint8_t* cursor = block.data();
    uint32_t room = 4608;
    ASSERT_EQ(Mp3DecodeBlock(s.get(), &cursor, &room), 1);
    cursor = block.data();
    // One byte less than a stereo frame of 1152 * 2 * 2 bytes. The call must leave the cursor and
    // the room as they were, but the frame is used up.
    room = 4607;
    EXPECT_EQ(Mp3DecodeBlock(s.get(), &cursor, &room), -2);
    EXPECT_EQ(cursor, block.data());
    EXPECT_EQ(room, 4607u);
    room = 4608;
    ASSERT_EQ(Mp3DecodeBlock(s.get(), &cursor, &room), 1);
    EXPECT_EQ(room, 0u);
    // The offset counts samples, 2304 to a frame, while the compare length counts bytes. The match
    // with the third frame also shows that the lost frame still passed on its overlap to the next
    // one.
    EXPECT_EQ(std::memcmp(block.data(), whole.pcm.data() + 2 * 2304, 4608), 0) << "the frame after the lost one";
}

TEST(Mp3Stream, CutStreamsUseTheReservoirOnceFilled) {
    const std::vector<uint8_t> mp3 = Encoded(44100, Mode::Joint, 96, Signal::Noise, 1.0);
    const std::vector<size_t> offsets = FrameOffsets(mp3);
    ASSERT_GT(offsets.size(), 20u);
    const OurResult whole = OurDecode(mp3);
    const std::vector<uint8_t> cut(mp3.begin() + long(offsets[10]), mp3.end());
    // The side information follows the four header bytes and starts with a nine-bit count of bytes
    // borrowed from earlier frames. If it were zero, the cut would take nothing away and the test
    // would prove nothing.
    ASSERT_NE((uint32_t(cut[4]) << 1) | (cut[5] >> 7), 0u) << "the first frame should borrow from earlier ones";
    const OurResult tail = OurDecode(cut);
    ASSERT_TRUE(tail.opened);
    // The first call already gives sound: frames without output are skipped.
    const size_t frames = tail.frameBytes.size();
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, offsets.size() - 10);
    // Every frame after the first decoded one equals the uncut decoding.
    const size_t per = 2304;
    ASSERT_GE(frames, 3u);
    // Both decodings end with the same frame, so the difference in length is where the tail begins
    // in the whole. The first decoded frame is left out of the comparison because it lacks the
    // overlap of the frame before it.
    const size_t skip = whole.pcm.size() - tail.pcm.size();
    EXPECT_TRUE(std::equal(tail.pcm.begin() + long(per), tail.pcm.end(), whole.pcm.begin() + long(skip + per)));
}

TEST(Mp3Stream, TruncatedDataEndsCleanly) {
    const std::vector<uint8_t> mp3 = Encoded(22050, Mode::Joint, 64);
    const std::vector<size_t> offsets = FrameOffsets(mp3);
    // Having a seventh offset means that frame 5 is complete. It is about 209 bytes long, with 4
    // of header and 17 of side information, so the cuts at 2, 10 and 100 fall in its three parts.
    ASSERT_GT(offsets.size(), 6u);
    // Cut inside a header, inside the side information and inside the main data.
    for (size_t cutAt : {offsets[5] + 2, offsets[5] + 10, offsets[5] + 100, mp3.size() - 1}) {
        // An exact-size heap copy, so any read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[cutAt]);
        std::memcpy(exact.get(), mp3.data(), cutAt);
        auto s = std::make_unique<Mp3Stream>();
        ASSERT_EQ(Mp3Open(s.get(), exact.get(), uint32_t(cutAt), nullptr), 1);
        std::vector<uint8_t> block(2304);
        int rc, calls = 0;
        // Nonzero results, errors included, do not stop the loop. The cap on calls turns a decoder
        // that never reaches the end into a failed check instead of a hang.
        do {
            uint8_t* cursor = block.data();
            uint32_t room = uint32_t(block.size());
            rc = Mp3DecodeBlock(s.get(), &cursor, &room);
        } while (rc != 0 && ++calls < 1000);
        EXPECT_EQ(rc, 0);
    }
}

TEST(Mp3Stream, ChannelSwitchesKeepTheOpenedCount) {
    const std::vector<uint8_t> mono = Encoded(22050, Mode::Mono, 48, Signal::Sweep, 0.3, 1);
    const std::vector<uint8_t> stereo = Encoded(22050, Mode::Stereo, 64, Signal::Noise, 0.3, 2);
    const OurResult monoAlone = OurDecode(mono), stereoAlone = OurDecode(stereo);
    const size_t monoFrames = monoAlone.frameBytes.size(), stereoFrames = stereoAlone.frameBytes.size();
    {
        const OurResult r = OurDecode(Concat(mono, stereo));
        EXPECT_EQ(r.format.channels, 1);
        ASSERT_EQ(r.frameBytes.size(), monoFrames + stereoFrames);
        for (uint32_t bytes : r.frameBytes) EXPECT_EQ(bytes, 1152u);
        // From the stereo part's second frame on, each sample is the average of both channels.
        for (size_t i = 576 * (monoFrames + 1); i < r.pcm.size(); ++i) {
            // The index within the stereo part: sample i of the mono output matches the pair at 2
            // * j and 2 * j + 1. The part's first frame is skipped because it still overlaps with
            // the end of the mono part.
            const size_t j = i - 576 * monoFrames;
            const int average = (int(stereoAlone.pcm[2 * j]) + stereoAlone.pcm[2 * j + 1]) >> 1;
            ASSERT_NEAR(r.pcm[i], average, 1) << i;
        }
    }
    {
        const OurResult r = OurDecode(Concat(stereo, mono));
        EXPECT_EQ(r.format.channels, 2);
        ASSERT_EQ(r.frameBytes.size(), monoFrames + stereoFrames);
        for (uint32_t bytes : r.frameBytes) EXPECT_EQ(bytes, 2304u);
        // Samples are interleaved, 1152 to a frame. One frame after the switch, the differing
        // stereo overlap is gone and both channels carry the same mono sound.
        for (size_t i = 1152 * (stereoFrames + 1); i < r.pcm.size(); i += 2) ASSERT_EQ(r.pcm[i], r.pcm[i + 1]);
    }
}

TEST(Mp3Stream, TrimHeaderIsNotSearched) {
    const std::vector<uint8_t> stream = Encoded(44100, Mode::Joint, 128);
    const OurResult alone = OurDecode(stream);
    // Counts whose bytes read like a 48 kHz Layer III header.
    const std::vector<uint8_t> trim = {'A', 'M', 'P', 0xFF, 0xFB, 0x94, 0x64, 0x40, 0x02, 0x00, 0x00};
    // Read as a header, FF FB 94 has bit-rate index 9 and sampling index 1, which is 48000 Hz. A
    // search that started inside these eleven bytes could therefore open the stream at the wrong
    // rate.
    const OurResult r = OurDecode(Concat(trim, stream));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.format.samplesPerSec, 44100u);
    EXPECT_TRUE(r.pcm == alone.pcm);
}

TEST(Mp3Stream, MisuseIsFatal) {
    Mp3Initialize();
    auto s = std::make_unique<Mp3Stream>();
    const std::vector<uint8_t> mp3 = Encoded(22050, Mode::Mono, 32, Signal::Silence, 0.1);
    ASSERT_EQ(Mp3Open(s.get(), mp3.data(), uint32_t(mp3.size()), nullptr), 1);
    // Enough for one mono frame of 576 samples, so the null cursor is the only thing wrong with
    // the call.
    uint32_t room = 1152;
    EXPECT_FATAL(Mp3DecodeBlock(s.get(), nullptr, &room), nullptr);
    EXPECT_FATAL(Mp3Open(nullptr, mp3.data(), uint32_t(mp3.size()), nullptr), nullptr);
}

}  // namespace

namespace {

// Seeded mutations of encoded and written streams: whatever the bits say, decoding
// stays inside the data and the buffers (AddressSanitizer watches) and ends.
TEST(Mp3Stream, MutatedStreamsDecodeSafely) {
    Mp3Initialize();
    std::vector<std::vector<uint8_t>> seeds = {
        Encoded(44100, Mode::Joint, 128, Signal::Noise, 0.2),
        Encoded(22050, Mode::Stereo, 64, Signal::Clicks, 0.2),
        Encoded(8000, Mode::Mono, 16, Signal::Sweep, 0.3),
        WriteFrames(WrittenKind::IntensityMpeg1, 3, 1),
        WriteFrames(WrittenKind::IntensityLsf, 3, 2),
        WriteFrames(WrittenKind::MixedBlocks, 3, 3),
    };
    std::mt19937 rng(77);
    for (uint32_t round = 0; round < 60; ++round) {
        std::vector<uint8_t> data = seeds[round % seeds.size()];
        const uint32_t flips = 1 + rng() % 40;
        for (uint32_t i = 0; i < flips; ++i) data[rng() % data.size()] ^= uint8_t(1u << (rng() % 8));
        // The length stays at least 1. With six seeds and sixty rounds, each seed is used ten
        // times and shortened in two of them.
        if (round % 5 == 0) data.resize(rng() % data.size() + 1);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
        std::memcpy(exact.get(), data.data(), data.size());
        auto s = std::make_unique<Mp3Stream>();
        SndFormat format;
        // A mutation may leave no header to open, which is a valid outcome.
        if (!Mp3Open(s.get(), exact.get(), uint32_t(data.size()), &format)) continue;
        // The size comes from the format just opened, as flipped bits can change the rate or the
        // channels from those of the seed.
        const uint32_t frame = Mp3GetFrameSamples(format.samplesPerSec, format.channels, 2);
        std::vector<uint8_t> block(frame);
        int rc, calls = 0;
        do {
            uint8_t* cursor = block.data();
            uint32_t room = frame;
            rc = Mp3DecodeBlock(s.get(), &cursor, &room);
            // The room is one full frame at every call, so a result of -2 would be wrong here.
            // Damaged headers further on must not change the block size either.
            ASSERT_TRUE(rc == 0 || (rc == 1 && room == 0)) << round;
        } while (rc != 0 && ++calls < 2000);
        EXPECT_EQ(rc, 0);
    }
}

}  // namespace
