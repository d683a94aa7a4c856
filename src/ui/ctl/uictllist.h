// The game's looks of the engine's drop list, list, scroll bar, scroll view and tabbed
// pages: each names the engine control as its base, draws the control's parts with the
// game's art, answers the control's appearance queries with the game's procedures for
// its inner parts, and passes everything else on. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

uint32_t UiCtlDropList(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlDropListPopup(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlList(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlScroll(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlScrollView(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlPage(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlPageBack(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlTabBtn(const FrameMsg* msg, void* arg, void* out);

// The scroll bar's cell for an arrow part (1 first, 2 second) and its pressed state.
uint32_t UiCtlScrollArrowCell(uint32_t part, bool pressed);
