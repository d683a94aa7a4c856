// The hide-interface button (UiCtlHideUi, a check box over UiCtlBtn): checked, it
// waits a second, counts down ten seconds in its label and then hides the interface
// and the cursor until the player moves the mouse, clicks or presses a key; each such
// input shows them again and starts the wait anew. At most one exists: a new one
// destroys the old. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "platform/event/evt.h"

// Starts (argument non-zero) or stops.
inline constexpr uint32_t UiCtlMsgHideUiRun = 65;
inline constexpr uint32_t UiHideUiLabelText = 50513, UiHideUiClockText = 1130;
inline constexpr float UiHideUiCountdown = -10.0f;

uint32_t UiCtlHideUi(const FrameMsg* msg, void* arg, void* out);
// The current button, 0 for none.
FrameId UiCtlHideUiCurrent();
// Whether the button keeps the interface hidden now.
bool UiCtlHideUiIsHidden();
// Minutes and seconds of the countdown's absolute value, "%02i" each.
void UiCtlHideUiClock(float countdown, char16_t minutes[3], char16_t seconds[3]);

// How the button hears the player's input (event types 26, 24, 20); the event system's
// registration by default, tests install their own. Null restores the default.
struct UiCtlHideUiInputOps {
    void (*add)(uint32_t type, EvtHandlerProc proc);
    void (*remove)(uint32_t type, EvtHandlerProc proc);
};
void UiCtlHideUiSetInputOps(const UiCtlHideUiInputOps* ops);
