// The water as a map component: its registry row (component 6), the environment's
// water members (texture names and the per-frame update), and the map's reflection
// pass and drawing of the disc. Installed at start-up next to the environment's rows;
// game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"

struct Map;
struct MapWater;

void WaterInstallRows();
void WaterRemoveRows();
// The map's water when this row made it; null otherwise.
MapWater* WaterOfMap(const Map* map);

// The scene mirrored in the water plane, drawn into the water's reflection target:
// the given models, then the environment's models around the mirrored eye. Nothing
// unless water is visible and the environment needs a reflection.
void WaterMapRenderReflection(Map* map, uint32_t count, void* const* models);
// The view centred on the eye in x and y: the environment's models, then the disc
// when water is visible, their views captured in it.
void WaterMapAppend(Map* map, TArray<void*>* models);
