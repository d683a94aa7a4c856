// The game view while the interface's own screens do not exist: once the root is made,
// the graphics device of the chosen back end and its game window, cleared and
// presented every frame. Without a device (no GL, no display) the client logs it and
// goes on. Game thread only; lives from UiGameViewStart to UiGameViewStop.
#pragma once

void UiGameViewStart();
void UiGameViewStop();
// Whether the view has a device (it was created and not lost for good).
bool UiGameViewHasDevice();
