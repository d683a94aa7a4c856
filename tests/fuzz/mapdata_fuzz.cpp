// Map files from outside: imported as the client's map kind, expanded from the source
// form, every chunk of the vis data applied and the terrain's files listed. No input
// may reach a fatal check or a sanitizer report.
#include <cstddef>
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/mapdata.h"
#include "map/terrain/trnfiles.h"
#include "map/visdata/mapvisdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint32_t n = uint32_t(size);
    if (Map* map = MapDataImport(0, u"fuzz", n, data, nullptr)) {
        if (auto* vis = static_cast<MapVisData*>(map->components[MapCompVisData])) {
            float heights[2 * MapVisSamples] = {};
            for (uint32_t y = 0; y <= vis->down && y < 64; ++y)
                for (uint32_t x = 0; x <= vis->across && x < 64; ++x) MapVisDataApply(vis, x, y, heights);
        }
        MapDataDestroy(map);
    }
    TArray<uint32_t> ids;
    TrnFileIdsOfMap(n, data, &ids);
    TArray<uint8_t> out;
    MapDataBloat(u"fuzz", n, data, 0, MapFormBloated, nullptr, &out);
    return 0;
}
