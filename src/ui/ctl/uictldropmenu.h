// The drop menu: a button that opens a popup list whose entries the parent fills (code
// 6 asks it to) and whose click the parent hears (code 7 with the entry's value). A
// click that lands on the button just after the list lost the mouse only closes it.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Drop menu: create parameter {button procedure, its parameter}.
struct UiDropMenuInit {
    FrameProc button;
    void* buttonParam;
};
enum : uint32_t { UiDropMenuChildButton = 0, UiDropMenuChildList = 1 };
inline constexpr uint32_t UiDropMenuMsgAdd = 64;        // arg: const UiDropMenuEntry*
inline constexpr uint32_t UiDropMenuMsgAddDisabled = 65;
inline constexpr uint32_t UiDropMenuMsgSeparator = 66;  // arg: FrameProc or null; out: FrameId*
inline constexpr uint32_t UiDropMenuMsgButton = 67;     // out: FrameId*
inline constexpr uint32_t UiDropMenuMsgRefill = 68;
inline constexpr uint32_t UiDropMenuMsgValue = 69;      // arg: the button's value
struct UiDropMenuEntry {
    uint32_t value;
    FrameProc proc;   // null: a plain text entry
    void* param;
};
uint32_t UiCtlDropMenuProc(const FrameMsg* msg, void* arg, void* out);

// The menu's button: messages 64 {highlight}, 65 {value}, 66 {open}.
inline constexpr uint32_t UiDropButtonMsgHighlight = 64, UiDropButtonMsgValue = 65, UiDropButtonMsgOpen = 66;
inline constexpr uint32_t UiDropButtonHighlighted = 1, UiDropButtonOpen = 2;
// What the button asks the class above it to paint (message 1: value0 the kind, word
// the button's value, value1 the layer).
inline constexpr uint32_t UiDropPaintBackOpen = 1, UiDropPaintBack = 2, UiDropPaintHighlight = 3,
                          UiDropPaintValueOpen = 4, UiDropPaintValue = 5;
uint32_t UiCtlDropMenuButtonProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlDropMenuButtonState(FrameId button);
