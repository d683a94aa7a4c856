// `vlsound play` as a maintainer runs it: a decoded MP3 rendered through each device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/mp3testkit.h"
#include "support/tempdir.h"

namespace {

// The shell splits the arguments, so paths in them must not contain spaces. The result is 0 only
// when the tool ran and exited with 0; its output is thrown away.
int Tool(const std::string& args) {
    const std::string command = std::string(VLSOUND_PATH) + " " + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

TEST(VlSoundPlay, RendersTheDecodedSamplesThroughEachDevice) {
    TempDir dir;
    EncodeParams params;
    const std::vector<uint8_t> mp3 = EncodeMp3(MakePcm(Signal::Sweep, 44100, 2, 0.5, 3), params);
    const std::string in = dir.Native("in.mp3");
    WriteWholeFile(in, std::string(mp3.begin(), mp3.end()));
    const OurResult decoded = OurDecode(mp3);
    ASSERT_TRUE(decoded.opened);
    for (const char* device : {"fmod", "dsound"}) {
        const std::string out = dir.Native(std::string(device) + ".wav");
        ASSERT_EQ(Tool("play " + in + " --device " + device + " --out " + out), 0) << device;
        const std::string file = ReadWholeFile(out);
        // The file must be longer than its 44-byte header plus the decoded samples, because the
        // device's delay pushes the sound's end back.
        ASSERT_GT(file.size(), 44u + decoded.pcm.size() * 2) << device;
        EXPECT_EQ(file.compare(0, 4, "RIFF"), 0);
        // Byte 22 of a WAV header is the low byte of the channel count.
        EXPECT_EQ(uint8_t(file[22]), 2u);  // stereo out
        std::vector<int16_t> rendered((file.size() - 44) / 2);
        std::memcpy(rendered.data(), file.data() + 44, rendered.size() * 2);
        // The device's delay d (frames) is where the output first follows the decoded
        // samples from 512 frames in; from there every sample comes out within 2 LSB.
        auto follows = [&](size_t d) {
            // The samples are interleaved, so k from 1024 is frame 512, and d frames are 2 * d
            // samples. 64 samples, or 32 frames, have to agree.
            for (size_t k = 1024; k < 1088; ++k)
                if (std::abs(rendered[2 * d + k] - decoded.pcm[k]) > 2) return false;
            return true;
        };
        size_t delay = 0;
        while (delay < 4096 && !follows(delay)) ++delay;
        // Reaching 4096 means that no delay fitted. The size check after it keeps the comparison
        // loop inside the rendered samples.
        ASSERT_LT(delay, 4096u) << device;
        ASSERT_GE(rendered.size(), 2 * delay + decoded.pcm.size());
        int worst = 0;
        for (size_t i = 1024; i < decoded.pcm.size(); ++i)
            worst = std::max(worst, std::abs(rendered[2 * delay + i] - decoded.pcm[i]));
        EXPECT_LE(worst, 2) << device;
    }
}

TEST(VlSoundPlay, RefusesWhatItCannotDo) {
    TempDir dir;
    const std::vector<uint8_t> mp3 = EncodeMp3(MakePcm(Signal::Sweep, 22050, 1, 0.2, 4), EncodeParams{22050, Mode::Mono, 48});
    const std::string in = dir.Native("in.mp3");
    WriteWholeFile(in, std::string(mp3.begin(), mp3.end()));
    // Among these are a missing argument, an unknown device, an output file asked of the silent
    // device and an input that does not exist.
    const std::string cases[] = {
        "play", "play " + in + " --device bogus", "play " + in + " --device mute --out " + dir.Native("o.wav"),
        "play " + dir.Native("missing.mp3") + " --device fmod --out " + dir.Native("o.wav"),
        "play " + in + " --volume 3",
    };
    for (const std::string& args : cases) EXPECT_NE(Tool(args), 0) << args;
    // The silent device keeps time and ends with the sound.
    EXPECT_EQ(Tool("play " + in + " --device mute"), 0);
}

}  // namespace
