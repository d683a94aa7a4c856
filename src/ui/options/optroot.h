// The game window's interface root for the options: a frame over the whole screen that
// holds the options window (its child 0) and the in-game windows, answers the options
// actions and serves the window registry. Game thread only; from OptRootStart to
// OptRootStop.
#pragma once
#include "frame/api/frapi.h"

void OptRootStart();
void OptRootStop();
FrameId OptRootGet();
