// The map core's calls into the current map's terrain: the view step, the render,
// the high-detail switch and the freeze of cinematics. A map without a terrain, or
// one whose terrain is still being made, is passed over. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

struct Map;

// Without run now the step only follows the eye: the frame's work waits for the next
// step that runs, with the larger of the two bursts (a frame that rebuilt the
// visibility grids has spent its time there).
void MapTerrainUpdateView(Map* map, const Vec3& eye, const Vec3& target, bool runNow);
// Appends the visible chunks' models of the main view.
void MapTerrainRender(Map* map, TArray<void*>* models);
// The terrain's part of the water reflection pass: appends the chunks the shadow
// pass's visibility layer sees when the reflection detail (0..3) and the
// environment's water flags ask for the terrain (detail 3, or detail 1 or 2 with the
// terrain bit 0x4). True when it drew.
constexpr uint32_t MapWaterReflectsTerrain = 0x4;
bool MapTerrainRenderReflection(Map* map, uint32_t detail, uint32_t waterFlags, TArray<void*>* models);
// The cube texture nearest a point of the current map (its grey fallback without
// samples, a grey solid one without a cube map), a new reference: the terrain's shiny
// materials reflect it.
Handle MapTerrainCubeAt(float x, float y, float z);
// High detail: the view reaches twice as far and chunks keep finer levels (LOD scale 10).
void MapTerrainSetHighDetail(bool on);
// The terrain preferences (detail) reach the map's terrain: its chunks are redone at
// once when the detail changed.
void MapTerrainApplyPrefs(Map* map);
// Frozen: a larger work floor while a cinematic runs; thawed: the normal floor and
// updates back on.
void MapTerrainFreeze(Map* map, bool frozen);
// A downloaded terrain texture in its authored form becomes a tile file in its final
// form before it is stored, so the first load neither converts nor rewrites it. A
// file already final, or one that cannot be converted, leaves out empty (stored as
// received; the load then decides). Always true: the download keeps the file either way.
bool MapBloatTerrainTexture(uint32_t size, const void* data, TArray<uint8_t>* out);
// The drawn ground's profile under a segment (see TrnQueryLine); without a ready
// terrain the two ends at altitude 0, and true.
bool MapTerrainQueryLine(Map* map, Vec2 start, Vec2 end, TArray<Vec3>* out);
