// The game view while the interface's own screens do not exist: once the root is made,
// the graphics device of the chosen back end (-dx8: Direct3D 8) in the game window
// (-windowed: a window, else the full screen; -perf: the performance overlay), bound to
// the event system, and every
// frame the character's marker at its map position with a line of text, drawn through
// post-processing and presented. Without a device (no GL, no display) the client logs
// it and goes on. Logs the device once and the frame rate every 10 s. Game thread
// only; lives from UiGameViewStart to UiGameViewStop.
#pragma once

void UiGameViewStart();
void UiGameViewStop();
// Whether the view has a device (it was created and not lost for good).
bool UiGameViewHasDevice();
// Whether the view draws the world each frame, and so runs the map's one view update
// and placed pass of the frame from the camera it draws with.
bool UiGameViewDrawsWorld();
