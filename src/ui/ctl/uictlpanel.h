// Small looks pushed on frames: UiCtlMsgBox makes the engine message box use the game's
// buttons and text area; UiCtlPanelBack draws a panel background by its handler flags;
// UiCtlTextFramed is a text control on a framed band; UiCtlHoverFade fades a frame in
// while the pointer is over it. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Handler flags of UiCtlPanelBack.
inline constexpr uint32_t UiCtlPanelLayer9 = 0x01, UiCtlPanelArtA = 0x02, UiCtlPanelArtB = 0x04,
                          UiCtlPanelWide = 0x08, UiCtlPanelArtC = 0x10, UiCtlPanelTint = 0x20;

uint32_t UiCtlMsgBox(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlPanelBack(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlTextFramed(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlHoverFade(const FrameMsg* msg, void* arg, void* out);

// The panel background's art file for its flags (0 with flag 0x01: that art is layer 9's).
uint32_t UiCtlPanelBackFile(uint32_t flags);
