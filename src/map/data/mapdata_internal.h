// Shared by the import and the bloat of map files; no other folder includes it.
#pragma once
#include "base/containers/array.h"
#include "base/data/riff.h"
#include "map/data/maprecord.h"

struct MsProgress;

// A zero-filled record of the kind, every map flag set.
Map* MapRecordNew(uint32_t kind);
void MapRecordFree(Map* map);
// Reads the dependency chunk of (component, form) when present; false on a bad one.
bool MapReadDeps(HRiff file, uint32_t component, uint32_t form, TArray<char16_t>* deps);
// A map file is a chunk file of type 1 or 3; anything else is logged with the map's name.
bool MapCheckRiffType(const char16_t* name, uint32_t size, const void* data);
// The caller's progress record, or the scratch one made ready with one range 0..1.
MsProgress* MapProgressOr(MsProgress* given, MsProgress* scratch);
