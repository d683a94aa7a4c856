// The slider: an integer between a minimum and a maximum chosen by dragging a thumb along
// a track, clicking the track (the thumb then walks toward the click, one step at once,
// the next after 0.25 s, then one every 1 / (maximum - minimum) s) or the arrow keys.
// Notifies its parent 6 pressed, 7 value changed, 8 released. A range of one value
// {m, m} keeps the value m and ignores clicks and keys. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlSliderStyleVertical = 0x800;

enum : uint32_t {
    CtlMsgSliderSetRange = 64,   // arg: const int32_t[2] {minimum, maximum}
    CtlMsgSliderSetValue = 65,   // arg: int32_t in the range (asserted)
    CtlMsgSliderGetValue = 66,   // out: int32_t
    CtlMsgSliderMetrics = 67,    // out: CtlSliderMetrics
};
inline constexpr uint32_t CtlNotifySliderPressed = 6;
inline constexpr uint32_t CtlNotifySliderChanged = 7;
inline constexpr uint32_t CtlNotifySliderReleased = 8;

struct CtlSliderMetrics {
    float track;         // thickness
    float thumbHeight;
    float thumbWidth;
};

// Default looks.
inline constexpr uint32_t CtlSliderTrackColour = 0xFFC8C8C8;
inline constexpr uint32_t CtlSliderThumbColour = 0xFF808080;

// Base CtlDefProc; the create parameter is null or points to int32_t {minimum, maximum}.
uint32_t CtlSliderProc(const FrameMsg* msg, void* arg, void* out);

void CtlSliderSetRange(FrameId slider, int32_t minimum, int32_t maximum);
void CtlSliderSetValue(FrameId slider, int32_t value);
int32_t CtlSliderGetValue(FrameId slider);
