// Model time and key tracks: seconds to ticks (0.00001 s), wrap-safe clock arithmetic
// for the i32 model clock, key lookup in a track's times, and the value blends every
// animated value uses (vectors, bytes, quaternions and their 3 x 4 rows). Pure
// functions over the shared records' bytes; any thread. The ones every posed bone
// calls are inline, and forced so: a quaternion passed in two halves and read back
// whole stalls.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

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
inline int32_t ModelKeyTime(const uint8_t* times, uint32_t k) {
    int32_t t;
    std::memcpy(&t, times + 4 * k, 4);
    return t;
}
inline float ModelKeyF32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
// Index of the last key at or before t (0 before the first key), for step tracks.
inline uint32_t ModelKeyLast(const uint8_t* times, uint32_t n, int32_t t) {
    // Upper bound: the first key later than t; the one before it is the answer.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (ModelKeyTime(times, mid) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo ? lo - 1 : 0;
}
// The position in key k's span, where time(k) <= t < time(k + 1): the two times
// differ even where keys repeat.
[[gnu::always_inline]] inline ModelKeyPos ModelKeySpanPos(const uint8_t* times, uint32_t k, int32_t t) {
    const int64_t t0 = ModelKeyTime(times, k), t1 = ModelKeyTime(times, k + 1);
    const int64_t num = t - t0, den = t1 - t0;
    // Both exact in a float: the quotient rounded once to float equals the double one
    // rounded again (53 bits hold more than twice 24 plus 2), at half the latency.
    if (den <= (int64_t(1) << 24)) return {k, float(num) / float(den)};
    return {k, float(double(num) / double(den))};
}
[[gnu::always_inline]] inline ModelKeyPos ModelKeyFind(const uint8_t* times, uint32_t n, int32_t t) {
    if (n <= 1 || t <= ModelKeyTime(times, 0)) return {0, 0.0f};
    if (t >= ModelKeyTime(times, n - 1)) return {n - 1, 0.0f};
    return ModelKeySpanPos(times, ModelKeyLast(times, n, t), t);
}
// ModelKeyFind that first tries the span of key `hint` and the one after it, and
// leaves `hint` at the span found: a track sampled again a little later skips the
// search. Only one span holds t, so the answer is the search's whatever the hint.
[[gnu::always_inline]] inline ModelKeyPos ModelKeyFindFrom(const uint8_t* times, uint32_t n, int32_t t,
                                                           uint16_t& hint) {
    // Strictly inside the hinted span is past the first key and before the last: the
    // search would find that span, so the ends need no look.
    if (hint + 1u < n && ModelKeyTime(times, hint) < t && t < ModelKeyTime(times, hint + 1u))
        return ModelKeySpanPos(times, hint, t);
    if (n <= 1 || t <= ModelKeyTime(times, 0)) return {0, 0.0f};
    if (t >= ModelKeyTime(times, n - 1)) return {n - 1, 0.0f};
    // From here 1 <= n - 1 and time(0) < t < time(n - 1), so some span k < n - 1 holds t.
    uint32_t k = hint;
    if (k + 1 < n && ModelKeyTime(times, k) <= t) {
        if (t >= ModelKeyTime(times, k + 1)) {
            ++k;
            if (k + 1 >= n || t >= ModelKeyTime(times, k + 1)) k = ModelKeyLast(times, n, t);
        }
    } else {
        k = ModelKeyLast(times, n, t);
    }
    hint = uint16_t(k);
    return ModelKeySpanPos(times, k, t);
}
// The time of the last key (0 without keys).
inline int32_t ModelKeyEnd(const uint8_t* times, uint32_t n) { return n ? ModelKeyTime(times, n - 1) : 0; }

// Values of key k and k + 1 blended by the position.
[[gnu::always_inline]] inline Vec3 ModelKeyVec3(const uint8_t* values, ModelKeyPos p) {
    const uint8_t* a = values + 12 * p.k;
    Vec3 v{ModelKeyF32(a), ModelKeyF32(a + 4), ModelKeyF32(a + 8)};
    if (p.frac != 0.0f) {
        const uint8_t* b = a + 12;
        v.x += (ModelKeyF32(b) - v.x) * p.frac;
        v.y += (ModelKeyF32(b + 4) - v.y) * p.frac;
        v.z += (ModelKeyF32(b + 8) - v.z) * p.frac;
    }
    return v;
}
float ModelKeyFloat(const uint8_t* values, ModelKeyPos p);
// Per channel, truncated; count bytes per key.
void ModelKeyBytes(const uint8_t* values, uint32_t count, ModelKeyPos p, uint8_t* out);

struct ModelQuat {
    float x, y, z, w;
};
inline constexpr ModelQuat ModelQuatIdentity{0, 0, 0, 1};
// (1 - t) a + t b after turning b to a's side, normalised.
[[gnu::always_inline]] inline ModelQuat ModelQuatBlend(ModelQuat a, ModelQuat b, float t) {
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    const float u = 1.0f - t;
    ModelQuat r{u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z, u * a.w + t * b.w};
    const float len2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    // Near unit length one Newton step of the inverse square root is exact enough.
    const float inv = (len2 > 0.9f && len2 < 1.1f) ? 1.5f - 0.5f * len2
                      : len2 > 0.0f               ? 1.0f / std::sqrt(len2)
                                                  : 0.0f;
    if (inv == 0.0f) return ModelQuatIdentity;
    return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
}
[[gnu::always_inline]] inline ModelQuat ModelKeyQuat(const uint8_t* values, ModelKeyPos p) {
    const uint8_t* a = values + 16 * p.k;
    const ModelQuat q{ModelKeyF32(a), ModelKeyF32(a + 4), ModelKeyF32(a + 8), ModelKeyF32(a + 12)};
    if (p.frac == 0.0f) return q;
    const uint8_t* b = a + 16;
    return ModelQuatBlend(q, {ModelKeyF32(b), ModelKeyF32(b + 4), ModelKeyF32(b + 8), ModelKeyF32(b + 12)}, p.frac);
}
// The rows of the rotation of a unit quaternion with translation p, as the world
// stack's multiply takes them.
inline void ModelQuatRows(ModelQuat q, const Vec3& p, float rows[3][4]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0][0] = 1 - 2 * (y * y + z * z), rows[0][1] = 2 * (x * y + z * w), rows[0][2] = 2 * (x * z - y * w);
    rows[1][0] = 2 * (x * y - z * w), rows[1][1] = 1 - 2 * (x * x + z * z), rows[1][2] = 2 * (y * z + x * w);
    rows[2][0] = 2 * (x * z + y * w), rows[2][1] = 2 * (y * z - x * w), rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[0][3] = p.x, rows[1][3] = p.y, rows[2][3] = p.z;
}
