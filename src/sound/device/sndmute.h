// The silent device: plays nothing but keeps time, so that sounds are created, count
// as playing and end after their real duration (one-shots) or never (looping ones).
// Its clock advances in Update by the time since the previous Update, at most 200 ms
// a call. Safe from the game and decode threads (one lock).
#pragma once
#include "sound/device/snddevice.h"

using SndClock = uint32_t (*)();

// The process's silent device.
CSndDevice* SndDevMute();
// A separate silent device on its own clock (tests); the caller deletes it.
CSndDevice* SndDevMuteCreate(SndClock clock);
