// The separator: the thin line between groups and menu sections (style 1024 a second
// look, style 4096 a vertical line) or, with style 2048, a bar. It takes no mouse input.
// Plain frame procedure without an object; game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiSeparatorStyleAlt = 1024, UiSeparatorStyleBar = 2048, UiSeparatorStyleVertical = 4096;
inline constexpr uint32_t UiSeparatorBarFile = 143760, UiSeparatorLineFile = 294789, UiSeparatorAltFile = 329728;

// Margins {left, lower, right, upper} and the measured thickness, in frame units.
void UiSeparatorMargins(uint32_t style, float pixel, float out[4]);
float UiSeparatorThickness(uint32_t style, float pixel);

uint32_t UiCtlSeparatorProc(const FrameMsg* msg, void* arg, void* out);
