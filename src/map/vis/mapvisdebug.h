// The visibility grids' developer display (the map's render mode 1): boxes over the
// 32 x 32 grid cells around the eye, green where layer 0 sees the cell and red where
// it does not, and a 256 x 256 "RGB 565" picture of the whole grid drawn in the
// screen's corner. Rebuilt from the last grid update on every view update; released by
// `MapVisReleaseDebug`. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex.h"

constexpr uint32_t MapVisDebugCells = 32;
constexpr uint32_t MapVisDebugSide = 256;

// Rebuilds the boxes and the picture; false without a live device.
bool MapVisDebugUpdate();
// Appends the boxes' models (seen, hidden; either may be absent) in the current view.
void MapVisDebugAppend(TArray<void*>* models);
// Appends the picture's screen model, in a view of its own, drawn over the frame.
void MapVisDebugRender(TArray<void*>* models);

// What the display holds, for tests: the boxes' models and how many boxes each has,
// and the picture's texels (row 0 the grid's first row).
struct MapVisDebugView {
    HGrModel seen, hidden;
    uint32_t seenBoxes, hiddenBoxes;
    HGrTexture picture;
    const uint16_t* texels;
};
MapVisDebugView MapVisDebugGet();
