// Hands the current map to the layers below it: fills the game state's map table and
// the map members of the scene table (paths, altitudes, bounds, freezing, the map id)
// and registers the map's expander with the download's bloat registry, so that a
// downloaded map source is expanded into stream 1 at once. Start-up, game thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

void MapInstallGameOps();
void MapRemoveGameOps();
// The download's expander for map sources: bloats into stream 1 of the file id.
bool MapBloatExpander(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>* expanded, void** context);
