// The game window's ground while the game's own camera is not there: the current
// map's terrain drawn around the character's marker, seen from behind and above. The
// terrain's view step and work are the map core's (MapUpdateView, which the window
// runs for the environment's view the same frame). Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "graphics/render/grmarker.h"

struct GrMarkerScene;

// The game's camera, when it has one: loads the projection and view stacks and answers
// true; null or false leaves the view's own camera behind (x, y).
void TrnViewSetCamera(bool (*load)());

// The view's own camera behind (x, y), over the ground there at altitude `ground`:
// the eye and the target it looks at. The map's view update takes the same eye while
// the game has no camera, so what it tests for occlusion is what is drawn.
void TrnViewOwnPose(float x, float y, float ground, Vec3* eye, Vec3* target);

// Each chunk model drawn where it stands (identity world) from the current camera.
void TrnViewPlaceChunks(const TArray<void*>& models);

// Draws the frame (without its present) when the current map has a terrain and
// returns true; false leaves the frame to the marker scene's flat ground.
// `under`: models drawn first in the same pass, their views already captured;
// `placed`: models standing in world coordinates (props, ground cover), drawn after the
// chunks from the same camera. The map's ground overlays (selection rings, markers) are
// drawn with the terrain they lie on, their animation advanced by `step` seconds.
bool TrnViewDraw(GrMarkerScene* scene, float x, float y, const char16_t* text, uint32_t width, uint32_t height,
                 const std::vector<HGrModel>* under = nullptr, const std::vector<HGrModel>* placed = nullptr,
                 float step = 0.0f);
