// The sight component in the map: its registry row (create, import, bloat, destroy)
// and the map's sight members of the layer table (line-of-sight queries and prop
// states). The bloat takes the zones' solid placements from the bloat's scratch map
// and the props' placements through StSetPropSource, which the path start-up fills
// from the props component; without one in the bloat the sight bloat fails. Game thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/mapregistry.h"
#include "path/sight/stbuild.h"

struct StPropSource {
    // Appends one placement per prop in prop order; false when the bloat holds no
    // props component.
    bool (*placements)(MapBloatContext* context, TArray<StPlacement>* out);
};
// Null: the neutral source, which finds no props component.
void StSetPropSource(const StPropSource* source);

void StInstallRow();
void StRemoveRow();
// The map's sight query reads the façade's extra argument as a const float radius
// (null: 0); the 8-byte prop key's first four bytes are the prop key.
void StInstallLayerOps();
void StRemoveLayerOps();
