// The frame loop: the time-step filter and the per-frame driver that is the interface's
// main loop, the window-size handling and the interface's show counter. The event
// handlers are plain calls here so that the event system's hooks stay one line each.
#pragma once
#include <cstdint>

#include "graphics/device/grdev.h"

inline constexpr uint32_t FrNotifyFrameBegin = 54;
inline constexpr uint32_t FrNotifyTimeStep = 55;
inline constexpr uint32_t FrNotifyPosted = 60;
inline constexpr uint32_t FrNotifyUpdate = 61;
inline constexpr uint32_t FrNotifyBeforeRender = 62;

struct FrFrameBeginMsg { float smoothed, raw; uint32_t flags; };
struct FrTimeStepMsg { float smoothed, raw; };
struct FrUpdateMsg { float step; };

// Short steps follow a running average; what is owed is paid back by an eighth per step,
// and a step of a quarter second or more passes at once with everything owed.
float FrSmoothFrameTime(float raw);
// Back to the start values (average 0.03 s, nothing owed, no size, counter 0).
void FrLoopReset();

// The device the loop validates, clears and presents; 0 leaves the device alone.
void FrLoopSetDevice(HGrDevice device);
HGrDevice FrLoopGetDevice();
void FrOnTimeEvent(uint32_t milliseconds);
void FrOnFrameEvent(uint32_t flags);
void FrOnWindowSize(uint32_t width, uint32_t height);
// The size at start-up: applied as it is; `usable` says whether the window had one.
void FrLoopSetInitialSize(uint32_t width, uint32_t height, bool usable);

void FrShowUi(uint32_t on);
uint32_t FrIsUiShown();
