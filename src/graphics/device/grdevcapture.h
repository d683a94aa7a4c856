// The conversion routine a screen capture hands the back end: the captured back
// buffer becomes the caller's packed image in the wanted format. Runs inside the
// capture's submission, on the game thread.
#pragma once
#include <cstdint>

// Converts the overlapping rectangle; without captured pixels the whole target
// (width x height pixels of the wanted format) becomes zero bytes.
void GrDevCaptureConvert(void* target, uint32_t format, uint32_t width, uint32_t height, const void* pixels,
                         uint32_t pixelFormat, uint32_t pixelWidth, uint32_t pixelHeight, uint32_t pitch);
