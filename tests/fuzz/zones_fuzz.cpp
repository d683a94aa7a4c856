// Zones data chunks from outside: the first byte picks the form. Source data is
// bloated and its output imported; Bloated data is imported. An imported component
// is populated over a flat terrain and swept by the collection, so hostile zones,
// masks and definitions reach every step. No input may reach a fatal check or a
// sanitizer report.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "map/terrain/terrain.h"
#include "map/zones/zones.h"

namespace {
constexpr MapRect kZoneFuzzRect{0.0f, 0.0f, 6144.0f, 6144.0f};

const Terrain* FlatTerrain() {
    static Terrain* terrain = TrnCreate(kZoneFuzzRect, 0);
    return terrain;
}

void ImportAndSweep(const uint8_t* data, size_t size) {
    Zones* z = ZnImport(kZoneFuzzRect, 0, static_cast<uint32_t>(size), data, u"a.mdl\0b.mdl\0c.mdl\0d.mdl\0e.mdl\0");
    if (!z) return;
    ZnSetTerrain(z, FlatTerrain());
    ZnUpdateView(z, {3000.0f, 3000.0f, 0.0f}, {3100.0f, 3000.0f, 0.0f});
    TArray<ZonePlacementRecord> out;
    ZnCollectPlacements(z, 2, false, &out);
    ZnDestroy(z);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    const bool source = data[0] & 1;
    ++data;
    --size;
    if (!source) {
        ImportAndSweep(data, size);
        return 0;
    }
    TArray<uint8_t> out;
    if (ZnBloat(kZoneFuzzRect, 0, static_cast<uint32_t>(size), data, &out)) ImportAndSweep(out.Data(), out.Count());
    return 0;
}
