// The animated selection (a border whose pattern runs around a selected cell, one
// texture width every 2 s, or 5 s with style 0x400) and the drop-menu entry (an optional
// child control and a text over the interface's framed art, coloured by hover and
// enable state, reporting 6 when released over). Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiAnimSelectionArt = 164397;
inline constexpr float UiAnimSelectionPeriod = 0.016666675f;

uint32_t UiCtlAnimSelectionProc(const FrameMsg* msg, void* arg, void* out);
// Scroll speed (texture widths a second) and ring thickness (unit square) for the style.
float UiCtlAnimSelectionSpeed(uint32_t style);
float UiCtlAnimSelectionThickness(uint32_t style);
// The offset after elapsed seconds, kept in 0..1.
float UiCtlAnimSelectionAdvance(float offset, float elapsed, float speed);
// The ring over the unit square: 10 vertices {x, y, z, u, v}, v from the pair (outer,
// inner), u shifted by -offset.
void UiCtlAnimSelectionRing(float thickness, float vOuter, float vInner, float offset, float out[10][5]);
extern const uint16_t UiCtlAnimSelectionIndices[24];

// Create parameter of the drop-menu entry.
struct UiCtlDropMenuEntryParam {
    uint32_t unused;
    FrameProc childProc;   // or null
    void* childParam;
    const char16_t* text;  // encoded, or null
};
uint32_t UiCtlDropMenuEntryProc(const FrameMsg* msg, void* arg, void* out);
// The entry's text colour.
uint32_t UiCtlDropMenuEntryColour(bool enabled, bool hovered);
