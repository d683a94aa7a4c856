// The terrain's part in a running client: its registry row (maps create, import and
// bloat their terrain) and the terrain members of the map's layer table, so that the
// map's altitude, segment and normal queries reach the terrain, and the download's
// expander of terrain textures. Game thread, at start-up and shut-down; installed
// before the layers above add their members.
#pragma once

void TrnStartInstall();
// Puts the row and the terrain members back to neutral.
void TrnStartRemove();
