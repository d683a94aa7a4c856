// vlsound play: a decoded MP3 through one of the client's output devices, heard on the
// default output or rendered into a wave file (16-bit stereo at the file's rate).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/vlsound.h"
#include "base/time/exetime.h"
#include "oslayer/openal/alrender.h"
#include "sound/device/dsdevice.h"
#include "sound/device/fmoddevice.h"
#include "sound/device/sndmute.h"

namespace {

// Frames rendered per call; at 44100 Hz one chunk is about 23 ms.
constexpr uint32_t kChunkFrames = 1024;

// Decodes the whole file first and gives the device all of it as one sound. Then it either pulls
// the mix chunk by chunk for --out, or waits in real time while the device plays.
int RunPlay(int argc, char** argv) {
    const char* usage = "usage: vlsound play IN.mp3 [--device fmod|dsound|mute] [--out OUT.wav]";
    const char* in = nullptr;
    const char* out = nullptr;
    const char* kind = "fmod";
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails both option tests and the path test, so
        // it ends at the usage message. So does a second input path.
        if (!std::strcmp(argv[i], "--device") && i + 1 < argc) {
            kind = argv[++i];
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!in && argv[i][0] != '-') {
            in = argv[i];
        } else {
            return VlSoundFail("%s", usage);
        }
    }
    if (!in) return VlSoundFail("%s", usage);
    const bool mute = !std::strcmp(kind, "mute");
    if (!mute && std::strcmp(kind, "fmod") && std::strcmp(kind, "dsound"))
        return VlSoundFail("unknown device '%s' (fmod, dsound or mute)", kind);
    if (mute && out) return VlSoundFail("the silent device renders nothing to write");

    std::vector<uint8_t> data;
    if (!VlSoundReadFile(in, &data)) return VlSoundFail("cannot read '%s'", in);
    VlSoundDecoded decoded;
    if (!VlSoundDecodeMp3(data, &decoded)) return VlSoundFail("'%s' holds no MPEG audio Layer III stream", in);
    if (decoded.pcm.empty()) return VlSoundFail("'%s' decodes to no samples", in);
    const SndFormat& format = decoded.format;

    // Set before the device is created and opened. The rate is the one later written in the wave
    // header, so the file plays at the right speed.
    if (out) AlLoopbackSet(format.samplesPerSec);
    // Static, so the address handed over stays valid for the rest of the run.
    static int window;
    SndDevSetWindow(&window);
    std::unique_ptr<CSndDevice> device(mute ? SndDevMuteCreate(&ExeTimeGetMs)
                                            : !std::strcmp(kind, "fmod") ? SndDevFModCreate(&KitCreateOpenAl)
                                                                         : SndDevDsCreate(&DsLibraryOpenAl));
    // From here on, every way out calls Shutdown, a failed Initialize included.
    if (!device->Initialize()) {
        device->Shutdown();
        return VlSoundFail("the %s device does not open", kind);
    }
    device->SetDistanceModel(1.0f, 0.3f, 100.0f, 1080.0f);
    // decoded lives until the function returns, after ReleaseSound, so the PCM pointer stays valid
    // for as long as the sound exists.
    DevSound sound = device->CreateSound(0, format, uint32_t(decoded.pcm.size()), decoded.pcm.data());
    if (!sound) {
        device->Shutdown();
        return VlSoundFail("the %s device refuses the sound", kind);
    }
    device->PlaySound({0, 0, 0.0f, 1.0f, 0.0f, {0, 0, 0}}, format, sound);

    // Stops at the sound's end, or a second after its length at the latest.
    const uint64_t frames = decoded.pcm.size() / format.blockAlign;
    // Ten seconds of 16-bit stereo at 44100 Hz are 1764000 bytes, or 441000 frames at 4 bytes
    // each. The limit is then 485100 frames, which the real-time branch turns into 11000 ms.
    const uint64_t limit = frames + format.samplesPerSec;
    std::vector<int16_t> mixed;
    if (out) {
        // Two samples per frame, because the mix is interleaved stereo even when the MP3 is mono.
        std::vector<int16_t> chunk(kChunkFrames * 2);
        uint64_t done = 0;
        int tail = 4;  // chunks after the end: the mixer's own delay
        // tail is only counted down once IsPlaying is false, so the four extra chunks (4096
        // frames) follow the sound's end. The limit is tested between chunks, so the output can
        // pass it by less than one chunk.
        while ((device->IsPlaying(sound) || tail-- > 0) && done < limit) {
            if (!AlLoopbackRender(chunk.data(), kChunkFrames)) break;
            mixed.insert(mixed.end(), chunk.begin(), chunk.end());
            done += kChunkFrames;
        }
    } else {
        // A steady clock keeps the deadline right if the system time is changed during playback.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit * 1000 / format.samplesPerSec);
        while (device->IsPlaying(sound) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            device->Update();
        }
    }
    // The sound came from this device, so it is released while the device is still open.
    device->ReleaseSound(sound);
    device->Shutdown();
    if (!out) return 0;
    // Two 16-bit channels make 4 bytes a frame, so 44100 Hz gives 176400 bytes a second.
    const SndFormat stereo{kSndFormatPcm, 2, format.samplesPerSec, format.samplesPerSec * 4, 4, 16, 0};
    std::vector<uint8_t> bytes(mixed.size() * 2);
    std::memcpy(bytes.data(), mixed.data(), bytes.size());
    if (!VlSoundWriteWav(out, stereo, bytes)) return VlSoundFail("cannot write '%s'", out);
    return 0;
}

const VlSoundCommandEntry kPlay(
    {"play", "IN.mp3 [--device fmod|dsound|mute] [--out OUT.wav]   play, or render, through a device", RunPlay});

}  // namespace
