// The window customize page (DlgCustomize) and its place boxes (UiCtlPlace): the page
// lists the in-game windows with a visibility box each and lays a box over every
// window, through which the player moves and resizes it with the mouse or the arrow
// keys; reset all puts every window record back to its default, undo back to what it
// was when the page opened. Boxes of windows not yet shown follow them once they are.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t {
    OptCustChildReset = 0,
    OptCustChildUndo = 1,
    OptCustChildList = 5,
};
// Create parameter of a place box.
struct OptPlaceParam {
    uint32_t windowChild;
    uint32_t record;
};
inline constexpr uint32_t OptPlacePartMove = 12;
// The grip part (4..11) at a point of a box of the given size, else the move part.
uint32_t OptPlaceHitPart(float x, float y, float width, float height);

uint32_t DlgCustomizeProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlPlaceProc(const FrameMsg* msg, void* arg, void* out);
