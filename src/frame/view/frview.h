// Frame views: the projection and view a frame's layer models are bound to. Layers
// 0-3 and 9 draw in the frame's view, layers 4-8 in its client view; both map the
// frame's own coordinates (origin at the outer rectangle's bottom-left corner) onto the
// viewport the draw cache sets for that phase (the rectangle clamped to the screen),
// so a frame partly off screen keeps its scale. A frame given a perspective sees its
// content in a perspective view volume over its clip rectangle: what lies in the
// frame's plane (z 0) shows exactly as without it, depth (z in frame units, positive
// away from the viewer) shrinks towards the clip rectangle's centre. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrModel = Handle;

// The rectangle, in screen frame units, that a phase's viewport shows: the client
// rectangle or the whole frame, cut to the parent's clip rectangle (empty when nothing
// of it lies inside).
void FrViewPhaseRect(FrameId frame, bool client, float out[4]);
// Binds the models to the frame's view (client false) or client view. Nothing without
// a graphics device, or while the phase's rectangle lies off screen (it is not drawn).
void FrViewBind(FrameId frame, bool client, uint32_t count, const HGrModel* models);
// Binds a model in the frame's coordinates to a view over the whole screen (a modal
// frame's backdrop, drawn with the whole screen as its viewport).
void FrViewBindScreen(FrameId frame, HGrModel model);
// Pushes stacks 0 and 1 and loads the frame's view, for a caller that binds or
// transforms itself; false (nothing pushed) when the phase lies off screen.
bool FrViewPush(FrameId frame, bool client);
void FrViewPop();
