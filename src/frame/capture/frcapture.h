// Frame captures while recorded events play back: with a folder "Capture" in the working
// directory at start-up, every drawn frame is written there as a numbered 640 x 480
// bitmap ("%08u.bmp", counting from 0). Game thread only; on from FrCaptureStart until
// FrCaptureStop.
#pragma once
#include <cstdint>

#include "graphics/device/grdev.h"

inline constexpr uint32_t FrCaptureWidth = 640;
inline constexpr uint32_t FrCaptureHeight = 480;

// Turns capturing on when the folder exists: the device's mode bank 1 becomes 640 x 480
// and is selected. False, with nothing changed, without the folder or without a device.
bool FrCaptureStart(HGrDevice device);
// Captures the back buffer into the next file; nothing while capturing is off.
void FrCaptureFrame();
void FrCaptureStop();
uint32_t FrCaptureIsOn();
