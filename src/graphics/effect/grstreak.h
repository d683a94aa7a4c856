// Streaks: fading ribbons trailing two moving points (a weapon's base and tip),
// sampled at a fixed interval of time or of distance and drawn as a strip of quads
// in format 265, in the set's own space. A set holds any number of streaks and is
// a dynamic geometry (id type 2, key 'grgm'). Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrStreak = Handle;

enum GrStreakFlags : uint32_t {
    GrStreakOpaque = 0x1,        // alpha always 255, no fade
    GrStreakAbsoluteTex = 0x2,   // u from the sample's stamp alone
    GrStreakDistance = 0x4,      // stepped by the distance point A moved
};

constexpr uint32_t GrStreakFormat = 265;
// Samples one streak may keep alive; longer rings are refused.
constexpr uint32_t GrStreakMaxSamples = 16384;

HGrStreak GrStreakCreate(uint32_t matrixNumber);
// The streak's index; -1 (logged) for a bad handle, a duration or interval not
// above 0, or a ring past GrStreakMaxSamples.
int32_t GrStreakAdd(HGrStreak set, uint32_t flags, float duration, float interval, float textureScale);
// step: the frame time (ignored in distance mode).
void GrStreakUpdate(HGrStreak set, uint32_t index, float step, const float a[3], const float velocityA[3],
                    const float b[3], const float velocityB[3]);
// 0xAARRGGBB; the alpha scales the fade.
void GrStreakSetColor(HGrStreak set, uint32_t index, const uint32_t* colour);
// Union of the streaks' boxes; a coordinate of magnitude 1000000 or more empties
// it, no streak (or no sample yet) gives the origin.
void GrStreakUpdateBounds(HGrStreak set);
