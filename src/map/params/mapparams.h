// The map parameters component: the rectangle, parameter flags and path identifier,
// their default for a size, and their chunk (signature 0x5943EEEF, format 2, the
// identifier stored XOR a key made from the map's name). Applying the parameters sets
// the models' light mode. Game thread only.
#pragma once
#include <cstdint>

#include "map/data/maprecord.h"

constexpr uint32_t MapParamsSignature = 0x5943EEEF;
constexpr uint8_t MapParamsFormat = 2;
constexpr uint32_t MapParamsChunkSize = 41;
constexpr uint32_t MapParamsLightBit = 0x20;
constexpr float MapBlockSize = 3072.0f;

void MapParamsInitDefault(MapParams* params, float width, float height);
// Refuses a short or foreign chunk and (our mend) a rectangle that is not finite or
// runs backwards; logs the latter at level 2.
bool MapParamsRead(MapParams* params, const char16_t* name, uint32_t size, const void* data);
void MapParamsSetVersion(MapParams* params, uint32_t version);
inline uint32_t MapParamsVersion(const MapParams& params) { return params.flags >> 24; }
void MapParamsApplyLightMode(const MapParams* params);
void MapParamsResetLightMode();
// The key the identifier words are XOR-ed with for a map name (not empty).
uint32_t MapParamsKey(const char16_t* name);
