// One-shot frame timers: after the given seconds of interface time the frame gets
// message 49 with {timer id, elapsed seconds}. They run on the raw frame step.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t FrameMsgTimer = 49;

struct FrameTimerMsg {
    uint32_t id;
    float elapsed;
};

// Another timer with the same id does not replace a running one: both fire.
void FrameSetTimer(FrameId frame, uint32_t id, float seconds);
void FrameKillTimer(FrameId frame, uint32_t id);
// Once per frame event with the raw step in seconds.
void FrAdvanceTimers(float step);

struct Frame;
void FrTimerRelease(Frame* frame);
