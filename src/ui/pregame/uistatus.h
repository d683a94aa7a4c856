// The local run's status panel: a small window at the screen's top-left, drawn by the
// frame engine, that shows the pregame step and, in the map, the character's position;
// the player moves it by its title bar, resizes it by its borders and corners, and it
// explains itself in a tooltip while the pointer is over it; while the map file
// downloads it shows the download's progress in a bar. Game thread only; it lives
// with the frames.
#pragma once
#include "frame/api/frapi.h"

inline constexpr uint32_t UiStatusTextLayer = 6;
inline constexpr uint32_t UiStatusProgressChild = 1;

FrameId UiStatusPanelCreate();
// The lines the panel shows now (refreshed at each update step).
const char16_t* UiStatusPanelText();
// The progress bar (0..100) of the map file's download, shown while it downloads and
// expands.
FrameId UiStatusPanelProgressBar();
