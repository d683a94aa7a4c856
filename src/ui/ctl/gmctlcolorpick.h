// The colour pick grid and its swatches: radio-style buttons showing tinted copies of
// one base swatch picture, laid out in rows, growing while active and wearing the
// animated selection while checked. A click notifies the grid's parent with code 6
// and the swatch's index. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HFrameImageList = Handle;

// The grid's create parameter (a pointer to it); the values are read at create.
struct GmColorPickInit {
    const uint32_t* values;  // one colour value per swatch
    uint32_t source;         // 0 item dye colours, else cape colours
    uint32_t hideFirst;      // swatch 0 shows only its frame
    uint32_t count;
    uint32_t rows;
    int32_t selected;  // -1 none
};
// Message 66's record: new values (count of them) and the new selection.
struct GmColorPickValues {
    const uint32_t* values;
    int32_t selected;
};
// Message 75's record, as the grid sends it to each swatch.
struct GmColorSwatchLists {
    HFrameImageList frames;
    HFrameImageList colours;
    uint32_t hideColour;
};

enum : uint32_t {
    GmColorPickMsgSelected = 64,  // out u32: the selected index (-1 none)
    GmColorPickMsgSelect = 65,    // arg: the index (at or above the count: fatal)
    GmColorPickMsgRefill = 66,    // arg: GmColorPickValues*
    GmColorSwatchMsgLists = 75,   // arg: GmColorSwatchLists*
};
inline constexpr uint32_t GmColorSwatchArt = 175123;
// Cells of the shared frame list.
inline constexpr uint32_t GmSwatchCellIdle = 0, GmSwatchCellActive = 2, GmSwatchCellBase = 3;
inline constexpr uint32_t GmSwatchColourLayer = 0, GmSwatchFrameLayer = 1;

uint32_t GmCtlColorPickProc(const FrameMsg* msg, void* arg, void* out);
uint32_t GmCtlColorSwatchProc(const FrameMsg* msg, void* arg, void* out);
uint32_t GmCtlColorSwatchBaseProc(const FrameMsg* msg, void* arg, void* out);

// What a swatch shows now, for tests and tools: its scale, its colour cell (-1 none)
// and whether the colour is drawn.
struct GmSwatchState {
    float scale;
    float target;
    int32_t colourCell;
    bool hideColour;
};
bool GmColorSwatchGetState(FrameId swatch, GmSwatchState* out);
