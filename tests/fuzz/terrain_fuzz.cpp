// Terrain chunks from outside: the first byte picks the form. A Stripped chunk is
// bloated and its output imported; a Bloated chunk is imported. The map rectangle
// is taken from the chunk's own header so the steps past it are reached. No input
// may reach a fatal check or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"

namespace {
uint32_t Le32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

MapRect RectFor(uint32_t w, uint32_t h) {
    return {0, -96.0f * static_cast<float>(h), 96.0f * static_cast<float>(w), 0};
}

void Import(const uint8_t* data, size_t size, uint32_t w, uint32_t h) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Terrain* t = TrnImport(RectFor(w, h), TrnFlagShiny | TrnFlagVariant, static_cast<uint32_t>(size), data,
                           u"shiny\0tile\0", &progress);
    if (t) {
        TArray<float> heights;
        TrnCopyHeights(t, &w, &h, &heights);
        TrnDestroy(t);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const bool stripped = data[0] & 1;
    ++data;
    --size;
    // Small terrains keep every run quick; larger ones take the same paths.
    constexpr uint64_t kCells = 256 * 256;
    if (stripped) {
        uint32_t w = 32, h = 32;
        if (size >= 13) {
            const uint32_t packed = Le32(data + 9);
            w = ((packed >> 24) + 1) * 32;
            h = (((packed >> 16) & 0xFF) + 1) * 32;
        }
        if (uint64_t{w} * h > kCells) return 0;
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> out;
        if (TrnDataBloat(RectFor(w, h), static_cast<uint32_t>(size), data, &progress, &out))
            Import(out.Data(), out.Count(), w, h);
        return 0;
    }
    uint32_t w = 32, h = 32;
    if (size >= 21) {
        w = Le32(data + 13);
        h = Le32(data + 17);
    }
    if (uint64_t{w} * h > kCells) return 0;
    Import(data, size, w, h);
    return 0;
}
