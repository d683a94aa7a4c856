// The sound system's per-frame update with 256 live sounds and 64 looping 3D sounds
// on the silent device, the listener moving every frame so that each update commits
// it, mixes and culls; measured against one frame at 60 Hz (the ratio is the share
// of the frame; the goal is at most 1 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/time/exetime.h"
#include "platform/file/file.h"
#include "sound/category/sndcategory.h"
#include "sound/core/sndcore.h"
#include "sound/core/sndinstance.h"
#include "sound/device/sndmute.h"
#include "sound/category/profiletext.h"
#include "sound/mp3testkit.h"
#include "sound/options/sndsettings.h"

namespace {

// Times one listener move and one SndUpdate per pass, with 320 sounds created from a single
// generated MP3. The set-up writes the sound and its category limits to a temporary folder,
// installs the mute device through kOps, and starts the sounds before the timed loop. Teardown
// runs in reverse: handles, sound system, ops, then the device they lent out. A second benchmark
// spins for one frame's length as the yardstick.
std::unique_ptr<CSndDevice> g_mute;
// The device stays owned by g_mute; the last entry only lends its pointer, so g_mute must be
// filled before the sound system asks for it.
const SndCoreOps kOps = {nullptr, [] { return 1u; }, nullptr, nullptr, [] { return g_mute.get(); }};

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void BM_SndUpdate256Live64Loop3d(benchmark::State& state) {
    char folder[] = "/tmp/vlsndbenchXXXXXX";
    if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
    const std::string dir = folder;
    EncodeParams mono;
    mono.mode = Mode::Mono;
    const auto mp3 = EncodeMp3(MakePcm(Signal::Sweep, 44100, 1, 0.5, 1), mono);
    WriteFile(dir + "/s.mp3", std::string(mp3.begin(), mp3.end()));
    // The default limit of 300 leaves room for the 256 plain sounds, while amb gets 64 loops
    // against a limit of 32.
    WriteFile(dir + "/cat.ini", ProfileUtf16("[default]\r\nMinSounds=300\r\nMaxSounds=300\r\n"
                                             "[amb]\r\nMinSounds=32\r\nMaxSounds=32\r\n"));
    FileInstallSeam();
    g_mute.reset(SndDevMuteCreate(&ExeTimeGetMs));
    SndCoreSetOps(&kOps);
    SndLoadCategoryFile(Wide(dir + "/cat.ini").c_str());
    SndSetDeviceType(kSndDeviceMute);
    SndInitialize(0);
    const std::u16string name = Wide(dir + "/s.mp3");
    std::vector<HSound> sounds;
    sounds.push_back(SndCreate(name.c_str(), 0x10));
    // The first sound is updated until it leaves Waiting before the other 319 are made from the
    // same file.
    while (SndGetState(sounds[0]) == SndState::Waiting) {
        SndUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 1; i < 256; ++i) sounds.push_back(SndCreate(name.c_str(), 0x10 | (i % 3)));
    for (int i = 0; i < 64; ++i) {
        SndCreateRecord record;
        record.flags = 0x10 | 0x400 | 0x800 | 0x40000;
        record.category = SndCategoryKey(u"amb");
        // An 8 by 8 grid from 0 to 28000 on both axes: i = 10 stands at (8000, 4000).
        record.position[0] = float((i % 8) * 4000);
        record.position[1] = float((i / 8) * 4000);
        sounds.push_back(SndCreateEx(name.c_str(), &record));
    }
    SndUpdate();
    // There is no return here: the error makes the timed loop run no passes, and the cleanup below
    // still happens.
    if (SndLiveCount() < 256) state.SkipWithError("the sounds did not start");
    float x = 0;
    const float facing[3] = {0, 1, 0};
    for (auto _ : state) {
        // The listener walks the grid's diagonal in steps of 100, up to 30100, then jumps back to
        // 0, so its position differs in each frame.
        x = x > 30000 ? 0 : x + 100;
        const float at[3] = {x, x, 0};
        SndSetListener(at, facing);
        SndUpdate();
    }
    for (HSound h : sounds) HandleClose(h);
    SndShutdown();
    SndCoreSetOps(nullptr);
    g_mute.reset();
    std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_SndUpdate256Live64Loop3d);

// The budget the update is measured against: one frame at 60 Hz.
void BM_SoundFrameBudget60Hz(benchmark::State& state) {
    for (auto _ : state) {
        // 1/60 s is about 16.67 ms, rounded up here; 1 % of it is 167 microseconds. Spinning
        // instead of sleeping makes CPU time show the full length too.
        auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
}
BENCHMARK(BM_SoundFrameBudget60Hz);

}  // namespace

BENCHMARK_MAIN();
