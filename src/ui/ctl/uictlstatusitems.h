// The status window's strip of the character: one item icon per equipment slot
// (with the item's name and description as its tooltip) and a health bar, hanging
// below the window once the character has an inventory. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiStatusItemsId = 0x7F20;
inline constexpr uint32_t UiStatusItemsSlots = 9;
inline constexpr uint32_t UiStatusItemsHealthId = 100;

// Brings the strip up to date; called at every update step while the window is dressed.
void UiCtlStatusItemsFollow(FrameId panel);

// Where the health comes from: by default the controlled character's record of the
// agent views (null restores that); while a source answers false the bar keeps the
// value it was last given (full at first).
using UiStatusHealthSource = bool (*)(uint32_t* value, uint32_t* maximum);
void UiCtlStatusItemsSetHealthSource(UiStatusHealthSource source);
// The default source: the shown health of the controlled agent's record in points
// (out of 100 while the maximum is unknown); false without a controlled agent or record.
bool UiCtlStatusItemsRecordHealth(uint32_t* value, uint32_t* maximum);
