// Drawing steps shared by the progress bar looks: the fraction shown, the quarter turn
// of vertical bars, strip and plain fills, the bar text and per-layer alpha and colour.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

struct UiStrip;

// value / maximum within 0..1; 0 when the maximum is 0.
float UiProgressFraction(uint32_t value, uint32_t maximum);

// A bar taller than wide is built turned a quarter turn and turned back afterwards.
struct UiProgressTurn {
    explicit UiProgressTurn(const float rect[4]);
    // Turns back the models of the layers in the mask.
    void TurnBack(FrameId frame, uint32_t mask) const;
    bool vertical;
    float rect[4];
};

// The strip of the file over x0..x1 of the rectangle (1 to 3 quads); tint 0 is none.
void UiProgressStripFill(FrameId frame, uint32_t layer, uint32_t file, const UiStrip& strip, float fraction,
                         const float rect[4], uint32_t tint);
void UiProgressPlainFill(FrameId frame, uint32_t layer, float fraction, const float rect[4], uint32_t filled,
                         uint32_t empty);
// The bar text centred on one line in the rectangle moved up by 1; its width, when
// asked, through `width`.
void UiProgressText(FrameId frame, uint32_t layer, const char16_t* text, const float rect[4], float widen,
                    float* width);
void UiProgressLayerAlpha(FrameId frame, uint32_t layer, uint32_t alpha);
void UiProgressLayerColour(FrameId frame, uint32_t layer, uint32_t argb);
// Passes the time step on to the engine bar and keeps listening while animating.
uint32_t UiProgressStepBase(const FrameMsg* msg, void* arg, void* out, bool animating);
