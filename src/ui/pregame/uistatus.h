// The local run's status panel: a small window at the screen's top-left that the player
// moves by its title bar, resizes by its borders and corners, and that explains itself
// in a tooltip while the pointer is over it. Game thread only; it lives with the frames.
#pragma once
#include "frame/api/frapi.h"

FrameId UiStatusPanelCreate();
