// The map core's calls into the current map's terrain: the view step, the render,
// the high-detail switch and the freeze of cinematics. A map without a terrain, or
// one whose terrain is still being made, is passed over. Game thread only.
#pragma once
#include "base/containers/array.h"
#include "base/geom/math.h"

struct Map;

void MapTerrainUpdateView(Map* map, const Vec3& eye, const Vec3& target);
// Appends the visible chunks' models of the main view.
void MapTerrainRender(Map* map, TArray<void*>* models);
// High detail: the view reaches twice as far and chunks keep finer levels (LOD scale 10).
void MapTerrainSetHighDetail(bool on);
// Frozen: a larger work floor while a cinematic runs; thawed: the normal floor and
// updates back on.
void MapTerrainFreeze(Map* map, bool frozen);
