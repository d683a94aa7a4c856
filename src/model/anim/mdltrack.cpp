#include "model/anim/mdltrack.h"

#include <cmath>
#include <cstring>

namespace {

int32_t TimeAt(const uint8_t* times, uint32_t k) {
    int32_t t;
    std::memcpy(&t, times + 4 * k, 4);
    return t;
}

float FloatAt(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

int32_t ModelTicks(float seconds) {
    const double t = double(seconds) * ModelTicksPerSecond;
    if (!(t == t)) return 0;
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return int32_t(t);
}

uint32_t ModelKeyLast(const uint8_t* times, uint32_t n, int32_t t) {
    // Upper bound: the first key later than t; the one before it is the answer.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (TimeAt(times, mid) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo ? lo - 1 : 0;
}

ModelKeyPos ModelKeyFind(const uint8_t* times, uint32_t n, int32_t t) {
    if (n <= 1 || t <= TimeAt(times, 0)) return {0, 0.0f};
    if (t >= TimeAt(times, n - 1)) return {n - 1, 0.0f};
    // time(k) <= t < time(k + 1), so the two times differ even where keys repeat.
    const uint32_t k = ModelKeyLast(times, n, t);
    const int64_t t0 = TimeAt(times, k), t1 = TimeAt(times, k + 1);
    return {k, float(double(t - t0) / double(t1 - t0))};
}

int32_t ModelKeyEnd(const uint8_t* times, uint32_t n) { return n ? TimeAt(times, n - 1) : 0; }

Vec3 ModelKeyVec3(const uint8_t* values, ModelKeyPos p) {
    const uint8_t* a = values + 12 * p.k;
    Vec3 v{FloatAt(a), FloatAt(a + 4), FloatAt(a + 8)};
    if (p.frac != 0.0f) {
        const uint8_t* b = a + 12;
        v.x += (FloatAt(b) - v.x) * p.frac;
        v.y += (FloatAt(b + 4) - v.y) * p.frac;
        v.z += (FloatAt(b + 8) - v.z) * p.frac;
    }
    return v;
}

float ModelKeyFloat(const uint8_t* values, ModelKeyPos p) {
    const float a = FloatAt(values + 4 * p.k);
    return p.frac != 0.0f ? a + (FloatAt(values + 4 * p.k + 4) - a) * p.frac : a;
}

void ModelKeyBytes(const uint8_t* values, uint32_t count, ModelKeyPos p, uint8_t* out) {
    const uint8_t* a = values + count * p.k;
    for (uint32_t c = 0; c < count; ++c) {
        const float v = p.frac != 0.0f ? float(a[c]) + (float(a[c + count]) - float(a[c])) * p.frac : float(a[c]);
        out[c] = uint8_t(v);
    }
}

ModelQuat ModelKeyQuat(const uint8_t* values, ModelKeyPos p) {
    const uint8_t* a = values + 16 * p.k;
    const ModelQuat q{FloatAt(a), FloatAt(a + 4), FloatAt(a + 8), FloatAt(a + 12)};
    if (p.frac == 0.0f) return q;
    const uint8_t* b = a + 16;
    return ModelQuatBlend(q, {FloatAt(b), FloatAt(b + 4), FloatAt(b + 8), FloatAt(b + 12)}, p.frac);
}

ModelQuat ModelQuatBlend(ModelQuat a, ModelQuat b, float t) {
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

void ModelQuatRows(ModelQuat q, const Vec3& p, float rows[3][4]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0][0] = 1 - 2 * (y * y + z * z), rows[0][1] = 2 * (x * y + z * w), rows[0][2] = 2 * (x * z - y * w);
    rows[1][0] = 2 * (x * y - z * w), rows[1][1] = 1 - 2 * (x * x + z * z), rows[1][2] = 2 * (y * z + x * w);
    rows[2][0] = 2 * (x * z + y * w), rows[2][1] = 2 * (y * z - x * w), rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[0][3] = p.x, rows[1][3] = p.y, rows[2][3] = p.z;
}
