// The agent views' map table filled from the current map: its rectangle, ground,
// visibility grids, water, light, surface kinds, terrain rays and profiles, and the
// ground overlays. While no map is current every member answers as the neutral map
// (no overlay is made), so the table stays installed across map loads. Game thread.
#pragma once

struct AvMapOps;

const AvMapOps& UiAgentViewMapOps();
void UiInstallAgentViewMap();
