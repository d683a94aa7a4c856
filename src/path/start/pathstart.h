// The path subsystem's part in a running client: the collision, props, path and outside-library
// components join the map registry (so maps import and bloat them), the path build
// serves the path bloat with the props' path data (neutral terrain until it lands),
// and the map's route, walk and altitude queries reach the path maps and the bridge.
// Game thread, at start-up and shut-down.
#pragma once

void PathStartInstall();
// Puts every table back to its neutral state.
void PathStartRemove();
