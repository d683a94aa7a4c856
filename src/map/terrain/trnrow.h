// The registry row of the terrain component: a map's slot holds a Terrain. The
// program installs it at start-up (game thread); until then the row is neutral.
#pragma once

void TrnInstallRow();
void TrnRemoveRow();
