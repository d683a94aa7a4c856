// The Zones map component: polygons of ground cover and small models whose objects
// are generated, deterministically, in five levels of cell windows around the eye,
// and enumerated whole for the path and sight builds (ZnCollectPlacements).
// ZnImport reads the Bloated data (null on malformed data, with a level-2 log line);
// ZnBloat turns the source data into it. Game thread only; the map owns it.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "game/host/mapops.h"

struct Zones;
struct Terrain;

// One placed model as the path-obstacle and sight builds take it.
struct ZonePlacementRecord {
    const char16_t* name;  // the definition's model name
    Vec3 position, forward, up;
    float scaledRadius;  // scale x the model's collision radius
    float scale;
};

constexpr uint32_t ZnDataMagic = 0x59220320;
constexpr uint32_t ZnDataVersion = 10;

Zones* ZnCreate(const MapRect& rect, uint32_t mapWord);
// names: the map's dependency names (each ended by 0, the list by an empty name);
// the definitions take theirs from the front in order.
Zones* ZnImport(const MapRect& rect, uint32_t mapWord, uint32_t size, const void* data, const char16_t* names);
bool ZnBloat(const MapRect& rect, uint32_t mapWord, uint32_t size, const void* data, TArray<uint8_t>* out);
void ZnDestroy(Zones* zones);
void ZnSetTerrain(Zones* zones, const Terrain* terrain);
void ZnSetEnvironment(Zones* zones, void* environment);
void ZnUpdateView(Zones* zones, const Vec3& eye, const Vec3& target);
// Appends the pass's listed models (pass 0 normal, 1 shadow), animating each once per
// frame and fading them by distance and when they hide the camera's target.
void ZnRender(Zones* zones, uint32_t pass, float dt, float swaySpeed, uint32_t frame, TArray<void*>* drawList);
void ZnEnableUpdates(Zones* zones, bool enable);
// Where the draw lists read the visibility bits of a kind (0 normal, 1 shadow) and a
// table (0..4); null: the current map's grids (MapVisGetBits).
using ZnVisBitsFn = const uint32_t* (*)(uint32_t kind, uint32_t table);
void ZnSetVisBits(ZnVisBitsFn bits);
// Appends every placement of levels >= minLevel over the whole map; the windows are
// regenerated as they were before it returns.
void ZnCollectPlacements(Zones* zones, uint32_t minLevel, bool solidOnly, TArray<ZonePlacementRecord>* out);
