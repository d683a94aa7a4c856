// The light component: the map's point lights, one graphics light per record, and
// its chunk ("LITE", version 2, records of 24 bytes). The lights are made through the
// map's engine table (map/host/mapengine.h). Owned by its map; game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"

struct MapLightRecord {
    Vec3 at;
    uint8_t blue, green, red;
    float intensity;
    float rangeStart, rangeEnd;
};

struct MapLight {
    TArray<MapLightRecord> records{9};
    TArray<void*> handles{64};
};

constexpr uint8_t MapLightVersion = 2;
constexpr uint32_t MapLightRecordSize = 24;

MapLight* MapLightCreate();
bool MapLightRead(MapLight* light, uint32_t size, const void* data);
uint32_t MapLightAdd(MapLight* light, const MapLightRecord& record);
void MapLightApply(MapLight* light, uint32_t index);
void MapLightDestroy(MapLight* light);
// The intensity an intensity code stands for: code x 0.234375 - 30.
inline float MapLightIntensity(uint8_t code) { return float(code) * 0.234375f - 30.0f; }
// Blue, green and red of a record as a colour whose alpha is 0.
inline uint32_t MapLightArgb(const MapLightRecord& r) {
    return uint32_t(r.red) << 16 | uint32_t(r.green) << 8 | r.blue;
}
