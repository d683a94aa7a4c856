// Performance counters: 18 process-wide counters that only grow, and a history of
// per-frame snapshots covering the last second, from which readers ask for a
// counter per frame, per second or averaged over the window. Game thread only (the
// back ends add through callback entry 20 inside a submission, on that thread).
#pragma once
#include <cstdint>

#include "base/core/edassert.h"

constexpr uint32_t GrPerfCounterCount = 18;
constexpr uint32_t GrPerfCounterFrames = 4;

enum GrPerfMode : uint32_t {
    GrPerfModeFrameAverage = 0,  // per frame, averaged over the window (rounded)
    GrPerfModeSinceTick = 1,     // added since the last frame tick
    GrPerfModeLastFrame = 2,     // the last complete frame
    GrPerfModeWindow = 3,        // the amount over the window (counter 4: frames per second)
    GrPerfModeTotal = 4,         // the total at the last frame tick
};

// Callback entry 20: only the back ends' counters 2, 6, 7, 14, 15, 16 and 17.
uint32_t GrPerfAddCounter(uint32_t index, uint32_t amount);
// The counters themselves; read them through GrPerfGetCounter.
extern uint32_t g_grPerfCounters[GrPerfCounterCount];
// The engine's own counters (any index 0..17). Inline: a one-model draw adds seven times.
inline void GrPerfAdd(uint32_t index, uint32_t amount) {
    ED_ASSERT(index < GrPerfCounterCount);
    g_grPerfCounters[index] += amount;
}
uint32_t GrPerfGetCounter(uint32_t index, uint32_t mode);
// Once per present: counts the frame and takes a snapshot.
void GrPerfFrameTick();
