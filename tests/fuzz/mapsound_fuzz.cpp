// Map sound chunks from outside: imported, then the mixers fed from listeners around
// the sources and switched off and on. No input may reach a fatal check or a sanitizer
// report, and no volume outside 0..1 reaches the sound table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "map/host/mapengine.h"
#include "path/mapsound/mapsound.h"

namespace {
int g_msfNext = 1;
void* MsfCreate(const char16_t*, uint32_t) { return reinterpret_cast<void*>(uintptr_t(g_msfNext++)); }
void MsfVolume(void*, float v) {
    if (!(v >= 0 && v <= 1)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    static const char16_t deps[] = {0x101, 0x102, 0, 0x101, 0x103, 0, u'a', 0, 0};
    MapSoundOps ops{};
    ops.create = &MsfCreate;
    ops.setVolume = &MsfVolume;
    MapSetSoundOps(&ops);
    if (MapSoundComponent* sound = MapSoundImport(uint32_t(size), data, deps)) {
        for (const MapSoundSource& s : sound->sources)
            for (float dx : {0.0f, 1.0f, 100.0f, 3000.0f}) MapSoundUpdate(sound, {s.x + dx, s.y, 0});
        MapSoundEnable(sound, false, true);
        MapSoundUpdate(sound, {0, 0, 0});
        MapSoundEnable(sound, true, false);
        MapSoundUpdate(sound, {0, 0, 0});
        MapSoundDestroy(sound);
    }
    MapSetSoundOps(nullptr);
    return 0;
}
