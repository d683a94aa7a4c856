// Placement by margins: put one frame inside a rectangle by edge flags, at its measured
// size unless told otherwise, and optionally take the used space out of the rectangle so
// the next frame goes beside or below. Rectangles are {left, bottom, right, top}.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t MarginsBottom = 0x01;
inline constexpr uint32_t MarginsCentre = 0x02;
inline constexpr uint32_t MarginsLeft = 0x04;
inline constexpr uint32_t MarginsRight = 0x08;
inline constexpr uint32_t MarginsTop = 0x10;
inline constexpr uint32_t MarginsFillX = 0x20;
inline constexpr uint32_t MarginsFillY = 0x40;
inline constexpr uint32_t MarginsConsumeX = 0x80;
inline constexpr uint32_t MarginsConsumeY = 0x100;

// Size flags: 1 wanted, 2 smaller, 4 larger (width); 8, 16, 32 the same for the height.
struct MarginsSize {
    uint32_t flags;
    float wantWidth, wantHeight;
    float x, y, width, height;   // written back
};

// Places and applies (FrameSetRect); answers the width used.
float MarginsPlace(FrameId frame, uint32_t flags, float rect[4], MarginsSize* size);
// Computes without applying and grows extent {width, height}: added along consumed axes,
// the larger of the two along the others.
void MarginsPlaceFrame(FrameId frame, uint32_t flags, float rect[4], float extent[2], MarginsSize* size);
// Moves the selected edges inward by margin and adds the shrinking to total {width, height}.
void MarginsShrinkRect(uint32_t flags, float rect[4], float margin, float total[2]);
// Needs one of 0x01, 0x04, 0x08, 0x10; edges never cross.
void MarginsApply(uint32_t flags, float rect[4], float amount);
