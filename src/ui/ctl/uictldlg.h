// The game's window and box looks, as handlers pushed above a window's own (or used as
// a plain frame's only procedure): UiCtlDlg, the dialog frame with its border, body,
// caption, close button, resize grip, Escape key, margins and hit parts, and the notice
// that the window was moved or resized; UiCtlTip and UiCtlHint, the tooltip and hint
// boxes. Each keeps one word, the body colour, in its handler slot. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Handler flags of UiCtlDlg.
inline constexpr uint32_t UiCtlDlgClose = 0x01;
inline constexpr uint32_t UiCtlDlgNoEscape = 0x02;
inline constexpr uint32_t UiCtlDlgNoMoveNotice = 0x04;
inline constexpr uint32_t UiCtlDlgSizeWidth = 0x08;
inline constexpr uint32_t UiCtlDlgSizeHeight = 0x10;
inline constexpr uint32_t UiCtlDlgCompact = 0x20;
inline constexpr uint32_t UiCtlDlgCaption = 0x40;
inline constexpr uint32_t UiCtlDlgTranslucent = 0x80;

// Broadcast when a window with UiCtlDlg was moved or resized by a drag: {frame id}.
inline constexpr uint32_t UiNotifyWindowMoved = 0x10000083;
// Sets the body colour {u32 ARGB}; its top byte also chooses art.
inline constexpr uint32_t UiCtlMsgSetColour = 0x7FFFFFFF;
// The flag preference that keeps Escape from closing game dialogs.
inline constexpr uint32_t UiPrefFlagNoEscapeClose = 69;

uint32_t UiCtlDlg(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlTip(const FrameMsg* msg, void* arg, void* out);
// Flags: 0x01 close button, 0x02 and 0x04 art variants.
uint32_t UiCtlHint(const FrameMsg* msg, void* arg, void* out);

// The margins {left, lower, right, upper} UiCtlDlg answers for the handler flags.
void UiCtlDlgMargins(uint32_t flags, float out[4]);
