// Shared pieces of the effects (clouds, lightning, streaks): one process-wide
// sequence of 15-bit random values that tests can seed, ranges drawn from it,
// random ball vectors, colour tables sampled from key curves and the effects'
// bound rule. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "graphics/geom/grbound.h"

// Restarts the sequence; 0 stands for the base generator's default seed.
void GrFxRandSeed(uint32_t seed);
// 0..32767.
uint32_t GrFxRand();
// r / 32767 for a fresh r, in [0, 1].
float GrFxRandUnit();

// Given as {min, max}, kept as {min, max - min}.
struct GrRandRange {
    float min = 0;
    float delta = 0;
};

// False (range untouched) when min > max or either is not a number.
bool GrRandRangeSet(GrRandRange* range, const float minMax[2]);
// min + u * delta; draws nothing when delta is 0.
float GrRandRangeDraw(const GrRandRange& range);
// min 0: uniform in the ball of radius delta; otherwise a random direction with a
// length drawn from the range; {0, 0} is the zero vector.
Vec3 GrFxRandBall(const GrRandRange& range);

// Samples n entries at t = k / rate (rate = (n - 1) / lifeMax) from keys with
// ascending times, holding the end colours outside them and mixing each channel
// linearly (truncated). n 1 gives rate 0.
void GrFxBuildColorTable(TArray<uint32_t>* table, float* rate, uint32_t n, float lifeMax, uint32_t keyCount,
                         const float* times, const uint32_t* colours);
// Table length for a longest life: floor(life * 60) + 1, at most cap.
uint32_t GrFxTableLength(float lifeMax, uint32_t cap);

// A corner below -1000000 or above 1000000, or not a number, empties the bound.
void GrFxBoundFromBox(GrBound* bound, const Vec3& lo, const Vec3& hi);
