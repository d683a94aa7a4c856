// Shared by the import and the bloat of map files; no other folder includes it.
#pragma once
#include "base/containers/array.h"
#include "base/data/riff.h"
#include "map/data/maprecord.h"

// A zero-filled record of the kind, every map flag set.
Map* MapRecordNew(uint32_t kind);
void MapRecordFree(Map* map);
// Reads the dependency chunk of (component, form) when present; false on a bad one.
bool MapReadDeps(HRiff file, uint32_t component, uint32_t form, TArray<char16_t>* deps);
