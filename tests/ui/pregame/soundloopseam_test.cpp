// The local server's ambient loop as the client plays it: decoded whole, cut by its
// trim header, repeated. The cut leaves exactly the loop's four seconds, and the
// seam is as loud as the loop around it (no gap of encoder and decoder delay).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "peer/soundcontent.h"
#include "sound/decode/snddecode.h"
#include "sound/mp3/mp3.h"

namespace {

// The loop's samples after the trim, as the whole-file decode makes them.
std::vector<int16_t> LoopSeamDecode(const std::vector<uint8_t>& file, SndFormat* format) {
    Mp3Initialize();
    auto stream = std::make_unique<Mp3Stream>();
    std::vector<int16_t> pcm;
    if (!Mp3Open(stream.get(), file.data(), uint32_t(file.size()), format)) return pcm;
    std::vector<uint8_t> block(4608);
    for (;;) {
        uint8_t* cursor = block.data();
        uint32_t room = uint32_t(block.size());
        if (Mp3DecodeBlock(stream.get(), &cursor, &room) == 0) break;
        const auto* s = reinterpret_cast<const int16_t*>(block.data());
        pcm.insert(pcm.end(), s, s + (cursor - block.data()) / 2);
    }
    uint32_t leading = 0, trailing = 0;
    SndReadTrim(file.data(), uint32_t(file.size()), &leading, &trailing);
    const size_t front = std::min<size_t>(size_t(leading) * format->channels, pcm.size());
    pcm.erase(pcm.begin(), pcm.begin() + long(front));
    pcm.resize(pcm.size() - std::min<size_t>(size_t(trailing) * format->channels, pcm.size()));
    return pcm;
}

double LoopSeamRms(const std::vector<int16_t>& pcm, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double v = pcm[(from + i) % pcm.size()];
        sum += v * v;
    }
    return std::sqrt(sum / double(count));
}

TEST(SoundLoopSeam, AmbientLoopRepeatsWithoutADip) {
    const std::vector<uint8_t> file = PeerSoundFiles().at(PeerSoundAmbientFileId);
    ASSERT_GE(file.size(), kSndTrimHeaderBytes);
    ASSERT_EQ(std::memcmp(file.data(), "AMP", 3), 0);
    // Decoded whole and trimmed, and looped, it is not streamed.
    EXPECT_FALSE(SndShouldStream(file.data(), uint32_t(file.size()), 0x10));
    SndFormat format = {};
    const std::vector<int16_t> pcm = LoopSeamDecode(file, &format);
    ASSERT_EQ(format.channels, 1);
    ASSERT_EQ(format.samplesPerSec, 22050u);
    EXPECT_EQ(pcm.size(), 4u * 22050u);
    // 10 ms windows: the one across the seam against the quietest elsewhere.
    const size_t window = 220;
    double quietest = 1e9;
    for (size_t at = window; at + 2 * window < pcm.size(); at += window)
        quietest = std::min(quietest, LoopSeamRms(pcm, at, window));
    for (size_t offset : {window, window / 2, size_t(0)})
        EXPECT_GT(LoopSeamRms(pcm, pcm.size() - offset, window), 0.5 * quietest) << offset;
}

}  // namespace
