// The path map's members of the map core's layer table: routes, direction walks,
// reachability and plane switches go to the current map's path component. Install
// on the game thread; other members of the table in force are kept.
#pragma once

void PathInstallLayerOps();
// Puts the neutral members back (everything reachable, straight routes).
void PathRemoveLayerOps();
