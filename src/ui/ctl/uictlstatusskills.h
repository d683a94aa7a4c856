// The status window's skill bar: the character's eight bar slots as skill icons with
// the keys 1 to 8 on their labels, hanging below the equipment strip once the server
// has sent the bar. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiStatusSkillsId = 0x7F21;
inline constexpr uint32_t UiStatusSkillsSlots = 8;

// Brings the bar up to date; called at every update step while the window is dressed.
void UiCtlStatusSkillsFollow(FrameId panel);
