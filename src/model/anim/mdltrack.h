// Model time and key tracks: seconds to ticks (0.00001 s), wrap-safe clock arithmetic
// for the i32 model clock, key lookup in a track's times, and the value blends every
// animated value uses (vectors, bytes, quaternions and their 3 x 4 rows). Pure
// functions over the shared records' bytes; any thread.
#pragma once
#include <cstdint>

#include "base/geom/math.h"

constexpr int32_t ModelTicksPerSecond = 100000;

// Truncated towards zero; NaN gives 0, out-of-range values saturate.
int32_t ModelTicks(float seconds);
// b - a on the wrapping clock: positive when b is later, whatever wrapped between.
inline int32_t ModelClockSince(int32_t a, int32_t b) { return int32_t(uint32_t(b) - uint32_t(a)); }
// The clock's phase in a period: never negative, continuous across the i32 wrap.
inline int32_t ModelClockPhase(int32_t clock, int32_t length) {
    return length > 0 ? int32_t(uint32_t(clock) % uint32_t(length)) : 0;
}
// A time folded into [0, length): a non-negative modulo.
inline int32_t ModelWrap(int64_t time, int32_t length) {
    if (length <= 0) return 0;
    const int64_t r = time % length;
    return int32_t(r < 0 ? r + length : r);
}

// Where time t falls in n key times (little-endian i32, increasing or equal): key k
// and the fraction towards key k + 1. Before the first key and from the last on the
// fraction is 0; one key is constant; equal consecutive times act as a step.
struct ModelKeyPos {
    uint32_t k;
    float frac;
};
ModelKeyPos ModelKeyFind(const uint8_t* times, uint32_t n, int32_t t);
// Index of the last key at or before t (0 before the first key), for step tracks.
uint32_t ModelKeyLast(const uint8_t* times, uint32_t n, int32_t t);
// The time of the last key (0 without keys).
int32_t ModelKeyEnd(const uint8_t* times, uint32_t n);

// Values of key k and k + 1 blended by the position.
Vec3 ModelKeyVec3(const uint8_t* values, ModelKeyPos p);
float ModelKeyFloat(const uint8_t* values, ModelKeyPos p);
// Per channel, truncated; count bytes per key.
void ModelKeyBytes(const uint8_t* values, uint32_t count, ModelKeyPos p, uint8_t* out);

struct ModelQuat {
    float x, y, z, w;
};
inline constexpr ModelQuat ModelQuatIdentity{0, 0, 0, 1};
ModelQuat ModelKeyQuat(const uint8_t* values, ModelKeyPos p);
// (1 - t) a + t b after turning b to a's side, normalised.
ModelQuat ModelQuatBlend(ModelQuat a, ModelQuat b, float t);
// The rows of the rotation of a unit quaternion with translation p, as the world
// stack's multiply takes them.
void ModelQuatRows(ModelQuat q, const Vec3& p, float rows[3][4]);
