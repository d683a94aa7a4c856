// Lightning: jagged bolts fired from sources at randomly chosen targets (at most
// 32), re-shaped at a fixed rate and drawn as camera-facing ribbons coloured over
// their age. A dynamic geometry (id type 2, key 'grgm') writing format 265 in its
// own space. Values that come from model files and would break the effect are
// refused with a level-2 log (null handle or -1); programmer misuse is fatal.
// Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrLightning = Handle;

// How a bolt end is placed around its point, with the end's range.
enum GrLightningEndMode : uint32_t {
    GrLightningEndDisc = 0,      // horizontal, radius from the range
    GrLightningEndHalfBall = 1,  // ball vector turned towards the other end
    GrLightningEndBall = 2,
};

constexpr uint32_t GrLightningMaxTargets = 32;
constexpr uint32_t GrLightningFormat = 265;

// Null for a segment count of 0 or a lifetime range with min above max.
HGrLightning GrLightningCreate(uint32_t matrixNumber, const float lifetime[2], float reshapeRate,
                               uint32_t segmentCount, float scrollRate, float repeatLength, float halfWidth,
                               float jitter, uint32_t flags);
// The source's index, or -1 for an unknown end mode or a bad range.
int32_t GrLightningAddSource(HGrLightning lightning, uint32_t endMode, float interval, const float range[2],
                             const float position[3], uint32_t targetMask);
// The target's index, or -1 as above; a 33rd target is fatal.
int32_t GrLightningAddTarget(HGrLightning lightning, uint32_t endMode, const float range[2],
                             const float position[3]);
// 0, or -1 (nothing changed) as above. Bolts from the source follow its move.
int32_t GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t endMode, float interval,
                             const float range[2], const float position[3], uint32_t targetMask);
// Bolts aimed at the target follow its move.
int32_t GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t endMode, const float range[2],
                             const float position[3]);
// Non-zero when bolts exist afterwards. Bit i of sourceMask lets source i fire,
// bit j of targetMask makes target j available; dt above 1 s counts as 1 s.
uint32_t GrLightningUpdate(HGrLightning lightning, uint32_t sourceMask, float dt, uint32_t targetMask);
// keyCount > 0; times ascending.
void GrLightningSetColorCurve(HGrLightning lightning, uint32_t keyCount, const float* times,
                              const uint32_t* colours);
