// The group header (expand button and name of a collapsible group; style 1024 shows no
// expand button) and the shy text, which fades while the mouse is over a sibling frame.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Group header: create parameter = the name (encoded text).
enum : uint32_t { UiGroupChildExpand = 0, UiGroupChildName = 1 };
inline constexpr uint32_t UiGroupMsgIsOpen = 64, UiGroupMsgSetOpen = 66, UiGroupMsgSetName = 67;
inline constexpr uint32_t UiGroupStyleNoMouseName = 2048, UiGroupStyleFixed = 1024;
uint32_t UiCtlGroupHeaderProc(const FrameMsg* msg, void* arg, void* out);

// Shy text: message 72 {child id} names the watched sibling.
inline constexpr uint32_t UiShyMsgWatch = 72;
inline constexpr float UiShyFaded = 0.2f, UiShyFadeOutSeconds = 0.2f, UiShyFadeInSeconds = 0.6f;
uint32_t UiCtlTextShyProc(const FrameMsg* msg, void* arg, void* out);
