// libFuzzer target for the environment chunk and the cube map chunk: the first byte
// picks the reader (even: EnvReadData, then activation and a blended frame at a few
// foci; odd: CubeMapImport), the rest is the chunk. Nothing may reach a fatal check,
// read past the data or leak a name reference.
#include <cstdint>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "map/cubemap/cubemap.h"
#include "map/env/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog quiet;
    if (size < 1) return 0;
    std::vector<uint8_t> chunk(data + 1, data + size);
    const uint32_t length = uint32_t(chunk.size());
    if (data[0] & 1) {
        CubeMapDestroy(CubeMapImport(length, chunk.data(), nullptr));
        return 0;
    }
    static const char16_t kDeps[] = u"a.dds\0b\\c.dds\0..\\d.dds\0";
    const uint32_t names = EnvNameCount();
    if (Environment* env = EnvReadData(length, chunk.data(), kDeps)) {
        EnvActivate(env, MapRect{-6144, -6144, 6144, 6144}, nullptr, nullptr);
        for (Vec3 focus : {Vec3{0, 0, 0}, Vec3{100, -50, 0}, Vec3{-3000, 2000, 0}})
            EnvUpdate(env, nullptr, 0.1f, focus, {1, 0, 0});
        EnvDestroy(env);
    }
    if (EnvNameCount() != names) __builtin_trap();
    return 0;
}
