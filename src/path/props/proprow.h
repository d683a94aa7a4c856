// The props component in a running client: its registry row (create, import, bloat
// with the import of its own output kept in the bloat's scratch map, destroy), its
// path source for the path build, and its members of the map's layer table (count,
// key lookup, a prop's model class flags, the ray tests and the walk-plane altitude).
// Game thread, at start-up and shut-down.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/mapregistry.h"
#include "path/pathbuild/pathsource.h"

void PrInstallRow();
void PrRemoveRow();
// The path build's props source: the scratch map's props path data (nothing without it).
void PrPathSource(MapBloatContext* context, TArray<PathSourcePoint>* points, TArray<float>* lines,
                  TArray<uint16_t>* owners);
// Sets the props members of the layer table in force, keeping the others.
void PrInstallLayerOps();
void PrRemoveLayerOps();
