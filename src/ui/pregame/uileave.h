// Escape in the game window asks "Leave the game?" in a message box: its first button
// ends the run the way Ctrl+C does (the executive's quit), the second closes the box.
// Game thread only; lives from UiLeaveStart to UiLeaveStop.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

void UiLeaveStart(void (*quit)());
void UiLeaveStop();
// The open prompt, or 0.
FrameId UiLeavePrompt();
