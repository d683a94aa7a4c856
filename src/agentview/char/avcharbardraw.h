// The overhead health bar on the device. The module keeps one texture of our own
// making (256 x 128, four rows of 32 pixels: the plain frame, the highlighted frame,
// the fill and the empty part), one material drawing the fill by the strip's first
// coordinate pair in the bar's colour and the frame over it by the second, and the
// selection marker's quad; each bar keeps its strip and a model of it, rebuilt only as the bar's
// rule asks. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

using HGrModel = Handle;
using HGrDynaset = Handle;

constexpr uint32_t CharBarArtWidth = 256, CharBarArtHeight = 128;

// A bar's drawing state, owned by its view.
struct CharBarDrawing {
    HGrDynaset strip = nullptr;
    HGrModel model = nullptr;
    HGrModel marker = nullptr;
    float builtFraction = -1.0f;  // none built yet
    uint32_t builtStyle = 0;
};

void CharBarDrawStartup();
void CharBarDrawShutdown();
void CharBarDrawFree(CharBarDrawing* bar);
// The bar's model (and with `selected` the marker's) for this frame, added to models:
// the strip for the fraction and style, its centre `lift` above pos (up is -z), turned
// to face along the camera's horizontal direction, scaled, in the colour.
void CharBarDrawAdd(CharBarDrawing* bar, float fraction, uint32_t style, uint32_t colour, const Vec3& pos,
                    float lift, float scale, const Vec2& look, bool selected, float markerLift,
                    TArray<HGrModel>* models);
// The texture's pixels (ARGB, top row first).
std::vector<uint32_t> CharBarArtPixels();
