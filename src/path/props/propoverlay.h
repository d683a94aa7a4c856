// Overlays standing on a prop: fills the map overlays' table with the prop's collision
// surface under the overlay (the plane's prop and sub-plane from the path map, the
// prop's model, its collision mesh sub-plane + 1 around the altitude at the overlay).
// Game thread, at start-up and shut-down.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "game/host/mapops.h"

void PrInstallOverlayOps();
void PrRemoveOverlayOps();
// The geometry build itself, over the current map (what the table holds).
void PrOverlayGeoset(const PathPosition& p, float radius, Handle* geoset, uint32_t* hash, bool* changed);
