// The path subsystem's part in a running client: the collision, props, path,
// outside-library, locations, occluders, sight, shore and map sound components join the map registry
// (so maps import and bloat them), the path and sight builds read the map's terrain,
// zones and props, and the map's route, walk, altitude and sight queries reach the
// path maps, the props, the bridge and the sight component.
// Game thread, at start-up and shut-down.
#pragma once

void PathStartInstall();
// Puts every table back to its neutral state.
void PathStartRemove();

// Every map component row a client loads maps with: the terrain (with its start-up
// sources), zones, environment, water and the components above. The client and the
// map tool install them from here, so a map the tool expands is one the client loads.
void PathStartInstallMapRows();
void PathStartRemoveMapRows();
