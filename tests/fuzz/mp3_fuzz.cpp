// libFuzzer target for MPEG audio streams: opened from an exact-size copy and
// decoded to the end with a room that varies per call, so every frame search,
// reservoir move and decoding path runs on arbitrary bits.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/core/edassert.h"
#include "fuzz/fuzzinput.h"
#include "sound/mp3/mp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    Mp3Initialize();
    const uint32_t roomStep = data[0];
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size - 1]);
    std::memcpy(exact.get(), data + 1, size - 1);
    auto stream = std::make_unique<Mp3Stream>();
    SndFormat format;
    if (!Mp3Open(stream.get(), exact.get(), uint32_t(size - 1), &format)) return 0;
    ED_ASSERT_MSG(format.channels == 1 || format.channels == 2, "opened channels");
    const uint32_t frame = Mp3GetFrameSamples(format.samplesPerSec, format.channels, 2);
    std::vector<uint8_t> out(frame);
    for (uint32_t call = 0; call < 4096; ++call) {
        uint8_t* cursor = out.data();
        uint32_t room = (call * roomStep) % 7 == 3 ? frame - 1 : frame;
        const int rc = Mp3DecodeBlock(stream.get(), &cursor, &room);
        if (rc == 0) break;
        ED_ASSERT_MSG(rc == -2 || size_t(cursor - out.data()) == frame, "a frame's PCM is one frame");
    }
    return 0;
}
