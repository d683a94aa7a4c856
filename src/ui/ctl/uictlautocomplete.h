// The game's auto-complete edit box: the engine's auto-complete edit in the game edit
// box's look, whose suggestions are selectable game texts in UiCtlAutoCompletePopup, a
// scroll view on a box that turns upside down when it opens above the edit. Plain frame
// procedures without objects; game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiAutoCompletePopupFile = 142998;

uint32_t UiCtlEditAutoCompleteProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlAutoCompletePopup(const FrameMsg* msg, void* arg, void* out);
// Whether the popup lies above its parent (its centre above the parent's), and the
// margins {left, lower, right, upper} it answers then.
bool UiAutoCompletePopupTurned(FrameId popup);
void UiAutoCompletePopupMargins(bool turned, float out[4]);
