// vlsound decode and info: MP3 files through the client's own decoder.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/vlsound.h"
#include "sound/mp3/mp3.h"

// Reads bytes unchanged, since binary mode stops line-ending translation. An empty file succeeds
// and leaves out empty; whatever out held before is replaced.
bool VlSoundReadFile(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Mp3Open fills out->format, which then sizes the block buffer. Pass a fresh VlSoundDecoded:
// samples are appended to out->pcm and out->frames counts on from its present value.
bool VlSoundDecodeMp3(const std::vector<uint8_t>& data, VlSoundDecoded* out) {
    Mp3Initialize();
    // One stream object serves every call, so two decodes must not overlap.
    static Mp3Stream stream;
    // The length is passed on as 32 bits; without the size test the cast would cut a larger one
    // short.
    if (data.size() > 0xFFFFFFFFu || !Mp3Open(&stream, data.data(), uint32_t(data.size()), &out->format)) return false;
    const uint32_t frameBytes = Mp3GetFrameSamples(out->format.samplesPerSec, out->format.channels, 2);
    std::vector<uint8_t> block(frameBytes);
    for (;;) {
        uint8_t* cursor = block.data();
        uint32_t room = frameBytes;
        // The decoder moves cursor past what it wrote, so block.data() to cursor is exactly the
        // new PCM. Both variables are reset each turn to reuse the block. A negative result adds
        // neither samples nor a frame, and the loop tries again; only 0 ends it.
        int result = Mp3DecodeBlock(&stream, &cursor, &room);
        if (result == 0) break;
        if (result < 0) continue;
        out->pcm.insert(out->pcm.end(), block.data(), cursor);
        ++out->frames;
    }
    // True even if no block gave samples, so a caller that needs sound must test out->pcm itself,
    // as RunPlay does.
    return true;
}

namespace {

// Low byte first whatever the host's byte order, as wave files need; bits above 16 are dropped.
void Put16(std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

}  // namespace

bool VlSoundWriteWav(const char* path, const SndFormat& f, const std::vector<uint8_t>& pcm) {
    // The RIFF size field counts everything after itself: 44 header bytes less the first 8, plus
    // the samples. 1000 bytes of PCM give 1036, and the sum must fit in 32 bits.
    if (pcm.size() > 0xFFFFFFFFu - 36) return false;
    // The canonical 44-byte wave header: "RIFF", "WAVE", a 16-byte "fmt " chunk, "data".
    std::vector<uint8_t> wav;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    Put32(&wav, uint32_t(36 + pcm.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(&wav, 16);
    Put16(&wav, f.formatTag);
    Put16(&wav, f.channels);
    Put32(&wav, f.samplesPerSec);
    Put32(&wav, f.avgBytesPerSec);
    Put16(&wav, f.blockAlign);
    Put16(&wav, f.bitsPerSample);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(&wav, uint32_t(pcm.size()));
    wav.insert(wav.end(), pcm.begin(), pcm.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A failed open leaves the stream in a failed state, so this write reports that too.
    return bool(out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size())));
}

namespace {

int RunDecode(int argc, char** argv) {
    if (argc != 3) return VlSoundFail("usage: vlsound decode IN.mp3 OUT.wav");
    std::vector<uint8_t> data;
    if (!VlSoundReadFile(argv[1], &data)) return VlSoundFail("cannot read '%s'", argv[1]);
    VlSoundDecoded decoded;
    if (!VlSoundDecodeMp3(data, &decoded)) return VlSoundFail("'%s' holds no MPEG audio Layer III stream", argv[1]);
    // The same limit as in VlSoundWriteWav, tested first so that an oversized result gets its own
    // message.
    if (decoded.pcm.size() > 0xFFFFFFFFu - 36) return VlSoundFail("'%s' decodes to more than a wave file holds", argv[1]);
    if (!VlSoundWriteWav(argv[2], decoded.format, decoded.pcm)) return VlSoundFail("cannot write '%s'", argv[2]);
    return 0;
}

int RunInfo(int argc, char** argv) {
    if (argc != 2) return VlSoundFail("usage: vlsound info IN.mp3");
    std::vector<uint8_t> data;
    if (!VlSoundReadFile(argv[1], &data)) return VlSoundFail("cannot read '%s'", argv[1]);
    VlSoundDecoded decoded;
    if (!VlSoundDecodeMp3(data, &decoded)) return VlSoundFail("'%s' holds no MPEG audio Layer III stream", argv[1]);
    const uint32_t rate = decoded.format.samplesPerSec;
    // Each MPEG version has its own band of sample rates, so the rate is enough: 44100 gives "1",
    // 22050 "2" and 11025 "2.5".
    const char* version = rate >= 32000 ? "1" : rate >= 16000 ? "2" : "2.5";
    std::printf("rate %u\nchannels %u\nframes %u\nversion %s\n", rate, unsigned(decoded.format.channels),
                decoded.frames, version);
    return 0;
}

const VlSoundCommandEntry kDecode({"decode", "IN.mp3 OUT.wav   decode to a 16-bit PCM wave file", RunDecode});
const VlSoundCommandEntry kInfo({"info", "IN.mp3           print rate, channels, frames and version", RunInfo});

}  // namespace
