// The current map's water in a window that draws the environment around the eye (the
// game window while the game's own camera is not there): after the map's view update
// of the frame, the reflection pass, then the disc among the window's models.
// Nothing without a map or visible water. Game thread, outside a scene.
#pragma once
#include <vector>

#include "graphics/model/grmodel.h"

// `models`: the environment's models with their views captured in the eye-centred view
// that is current; they are captured again after the pass, and the disc is appended.
void WaterViewModels(std::vector<HGrModel>* models);
