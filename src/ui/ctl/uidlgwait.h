// Two small message boxes over the game message box: DlgNetCancel, shown while a
// window waits for a server (its one button tells the creator with notification 7 and
// leaves the box open; three seconds after creation the box shows itself and takes
// the focus), and DlgTimeout, a question with a countdown that tells its parent 9 and
// closes itself when the time runs out. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t DlgNetCancelStyle = 0x40401;
inline constexpr uint32_t DlgTimeoutStyle = 0x5000;
inline constexpr uint32_t DlgNotifyTimedOut = 9;
inline constexpr float DlgNetCancelFocusSeconds = 3.0f;

// Style 0 and no create parameter.
uint32_t DlgNetCancel(const FrameMsg* msg, void* arg, void* out);
// Create parameter: the encoded question, copied.
uint32_t DlgTimeout(const FrameMsg* msg, void* arg, void* out);
// Starts the countdown: the first expiry comes at once and shows the full count.
void DlgTimeoutStart(FrameId frame, uint32_t seconds);
