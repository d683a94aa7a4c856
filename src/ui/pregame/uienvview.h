// The current map's environment in the game window: the sky, the fog and the cloud
// layers blended and drawn around a camera behind the character, under the marker
// scene. Nothing without a current map. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/model/grmodel.h"

// Updates the map's view behind (x, y) and fills `models` with the environment's
// models, their views captured; empty without a map.
void UiEnvViewModels(float x, float y, float step, std::vector<HGrModel>* models);
