// The registry row of the zones component: a map's slot holds a Zones, bound to the
// map's terrain when one is there already. The program installs it at start-up
// (game thread); until then the row is neutral. A terrain made after the zones is
// bound by the terrain's own creation paths (ZnSetTerrain).
#pragma once

void ZnInstallRow();
void ZnRemoveRow();
// Hands a map's new terrain (or null when it goes) to the zones this row holds there.
struct Map;
struct Terrain;
void ZnRowSetTerrain(Map* map, const Terrain* terrain);
