// The registry row of the zones component: a map's slot holds a Zones, bound to the
// map's terrain when one is there already. The program installs it at start-up
// (game thread); until then the row is neutral. A terrain made after the zones is
// bound by the terrain's own creation paths (ZnSetTerrain).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"

void ZnInstallRow();
void ZnRemoveRow();
// Hands a map's new terrain (or null when it goes) to the zones this row holds there.
struct Map;
struct Terrain;
void ZnRowSetTerrain(Map* map, const Terrain* terrain);
// The map's view update and normal render pass for the zones this row holds (nothing
// under a neutral row): the draw lists follow the eye, and the listed models go to the
// map's draw list.
void ZnRowUpdateView(Map* map, const Vec3& eye, const Vec3& target);
void ZnRowRender(Map* map, float dt, uint32_t frame, TArray<void*>* models);
