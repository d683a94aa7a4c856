/*
 * Keeps a map's point lights as two parallel arrays, the records and the engine's light handles,
 * and fills them from the light chunk. Reading goes through MapLightAdd, which creates the engine
 * light and then applies the record to it. Destroying closes the handles before the memory goes.
 */
#include "map/light/maplight.h"

#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/host/mapengine.h"

// Built in place in MEM_ALLOC memory, so it must end through MapLightDestroy, which pairs the
// destructor with MemFree, and not through delete.
MapLight* MapLightCreate() { return new (MEM_ALLOC(sizeof(MapLight), 0)) MapLight(); }

bool MapLightRead(MapLight* light, uint32_t size, const void* data) {
    ED_ASSERT(light);
    if (size < 7 || !data) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, "LITE", 4) != 0 || bytes[4] != MapLightVersion) return false;
    uint16_t count;
    std::memcpy(&count, bytes + 5, 2);
    // Checked before any light is added, so a short chunk adds none. Two records need 7 + 48 = 55
    // bytes.
    if (uint64_t(count) * MapLightRecordSize > size - 7) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 7 + i * MapLightRecordSize;
        int32_t xyz[3];
        uint32_t range[2];
        std::memcpy(xyz, p, 12);
        std::memcpy(range, p + 12, 8);
        // The colour bytes come in the order blue, green, red. An intensity code of 128 gives 128
        // x 0.234375 - 30 = 0.
        MapLightRecord record{{float(xyz[0]), float(xyz[1]), float(xyz[2])}, p[20], p[21], p[22],
                              MapLightIntensity(p[23]), float(range[0]), float(range[1])};
        MapLightAdd(light, record);
    }
    return true;
}

uint32_t MapLightAdd(MapLight* light, const MapLightRecord& record) {
    ED_ASSERT(light);
    const uint32_t index = light->records.Add(record) - 1;
    // A null handle is stored too, which keeps both arrays on the same index.
    light->handles.Add(MapEngine().lightCreate(MapLightArgb(record), record.intensity));
    MapLightApply(light, index);
    return index;
}

void MapLightApply(MapLight* light, uint32_t index) {
    ED_ASSERT(light && index < light->records.Count());
    const MapLightRecord& r = light->records[index];
    if (void* handle = light->handles[index])
        MapEngine().lightApply(handle, MapLightArgb(r), r.intensity, r.at, r.rangeStart, r.rangeEnd);
}

void MapLightDestroy(MapLight* light) {
    if (!light) return;
    for (void* handle : light->handles)
        if (handle) MapEngine().lightClose(handle);
    light->~MapLight();
    MemFree(light);
}
