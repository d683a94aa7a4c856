// The map's own components as the sources of the path and sight bloats: the
// terrain's heights and the map word, the zones' solid placements (obstacles of
// level 2 and above for the path map, models of level 1 and above for sight), the
// props' path source, plane owners and placements. Each reads the bloat's scratch
// map, which holds what the earlier bloats of the same map built. Game thread.
#pragma once

void PathMapSourcesInstall();
// Back to the neutral sources (flat ground, no props, no obstacles).
void PathMapSourcesRemove();
