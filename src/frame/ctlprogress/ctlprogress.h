// The progress bar: an unsigned value against a maximum shown as the filled part of its
// rectangle (upward when taller than wide), with its own label, the percentage or the
// value over the maximum as text; it can run the value toward 0 or the maximum at a rate
// and tells its parent (6) when the run ends. Parts and text are drawn through messages
// a skin above the bar may answer. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlProgressStylePercent = 0x800;
inline constexpr uint32_t CtlProgressStyleRatio = 0x1000;

enum : uint32_t {
    CtlMsgProgressGetValue = 64,   // out: u32 (asserted)
    CtlMsgProgressGetMax = 65,     // out: u32 (asserted)
    CtlMsgProgressSetValue = 66,   // arg: u32
    CtlMsgProgressSetRate = 67,    // arg: const float* (units per second)
    CtlMsgProgressSetMax = 68,     // arg: u32
    CtlMsgProgressSetPercent = 69, // arg: u32
    CtlMsgProgressSetLabel = 70,   // arg: encoded text or null
    CtlMsgProgressDrawText = 71,   // arg: FrameDrawTextMsg
    CtlMsgProgressDraw = 72,       // arg: CtlProgressDrawMsg
    CtlMsgProgressInvalidate = 73, // arg: bits (0, 1: the bar; 2: the text)
};
inline constexpr uint32_t CtlNotifyProgressDone = 6;

// The record of message 72: the layer update's words, then what to show.
struct CtlProgressDrawMsg {
    uint32_t mask;
    float width, height;
    float rect[4];
    uint32_t value, maximum;
    const char16_t* text;   // null when there is none
};

// Base CtlDefProc; the create parameter is not used.
uint32_t CtlProgressProc(const FrameMsg* msg, void* arg, void* out);

uint32_t CtlProgressGetValue(FrameId bar);
uint32_t CtlProgressGetMax(FrameId bar);
void CtlProgressSetValue(FrameId bar, uint32_t value);
void CtlProgressSetMax(FrameId bar, uint32_t maximum);
void CtlProgressSetRate(FrameId bar, float rate);
