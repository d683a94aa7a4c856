// What the map tells about its ground beyond heights, and the path map's walls on
// screen for developers. Game thread only; a map must be current.
#pragma once
#include <cstdint>

// A new handle (HGrTexture) to the light texture of the terrain chunk holding a cell
// (column from the west edge, row from the north edge, in terrain cells), or null.
void* MapGetTerrainLightTexture(uint32_t column, uint32_t row);
// The path map's debug display, toggled: on, in the ARGB colour, when none shows.
// The render pass draws it.
void MapTogglePathDebug(uint32_t colour);
