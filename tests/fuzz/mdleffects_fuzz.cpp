// libFuzzer target for effects files: the whole-file checks and, for a file that
// passes them, every lookup a model can make through it.
#include <cstdint>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "model/effects/mdleffects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzQuietLog quiet;
    const std::vector<uint8_t> exact(data, data + size);
    ModelEffectsFile file;
    if (!ModelEffectsParse(exact.data(), uint32_t(exact.size()), &file)) return 0;
    // Stand-in handles: the lookup only passes them on.
    file.colourTextures.assign(file.colours.size(), nullptr);
    file.textures.assign(file.TextureCount(), nullptr);
    for (uint32_t key : file.keys) {
        HGrTexture textures[16];
        uint32_t ops[16], flags[16], uv[16], xf[16], count = 1, setFlags = 0;
        const ModelEffectRecord* rec = nullptr;
        ModelEffectFind(&file, key, &count, textures, ops, flags, uv, xf, 3, &setFlags, &rec);
        if (count > 16) __builtin_trap();
    }
    return 0;
}
