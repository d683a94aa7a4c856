// Overlay sequences: a sequence that drives only the bones its animation file's
// deformer record names, blended over the current pose with a weight. Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

// Weight clamped to 0..1; an overlay already running only takes the new play flags
// (and restarts unless 0x10).
void ModelPlayOverlay(HModel model, uint32_t id, float weight, uint32_t flags);
void ModelStopOverlay(HModel model, uint32_t id);
// Weight clamped to 0..1 of a running overlay (nothing when it does not run).
void ModelSetOverlayWeight(HModel model, uint32_t id, float weight);
// Fraction clamped to 0..1 of the sequence's length.
void ModelSetOverlayPosition(HModel model, uint32_t id, float fraction);
