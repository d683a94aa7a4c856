// The current map's environment in the game window: the sky, the fog and the cloud
// layers blended and drawn around a camera behind the character, under the marker
// scene. Nothing without a current map. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/geom/math.h"
#include "graphics/model/grmodel.h"

// The map's view update of a frame (its visibility grid, which the agent views cull
// with, its sounds and its environment's blend) for the character at (x, y); the eye
// and target it took. Nothing without a map (false).
bool UiEnvViewUpdate(float x, float y, float step, Vec3* eye, Vec3* target);
// Updates the map's view behind (x, y) and fills `models` with the environment's
// models, their views captured; empty without a map.
void UiEnvViewModels(float x, float y, float step, std::vector<HGrModel>* models);
