#include "base/geom/math.h"

#include <array>
#include <cmath>

namespace {

// Square root for building the tables at compile time; Newton's method from a
// power-of-two start converges to the correctly rounded double long before 64 steps.
constexpr double ConstSqrt(double x) {
    double r = x > 1.0 ? x : 1.0;
    for (int i = 0; i < 64; ++i) {
        const double next = 0.5 * (r + x / r);
        if (next == r) break;
        r = next;
    }
    return r;
}

constexpr uint32_t Bits(double v) { return std::bit_cast<uint32_t>(static_cast<float>(v)); }
constexpr double Pow2(int e) {
    double r = 1.0;
    for (; e > 0; --e) r *= 2.0;
    for (; e < 0; ++e) r *= 0.5;
    return r;
}

// Entry i: mantissa of 1 / (1 + (i + 0.5) / 256), the middle of the input interval.
constexpr std::array<uint32_t, 256> BuildRecip() {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = Bits(1.0 / (1.0 + (i + 0.5) / 256.0)) & 0x7FFFFFu;
    return t;
}

// Index = exponent's low bit and 7 mantissa bits. Entries hold the result at the
// upper end of the interval for a representative exponent of that parity, with the
// exponent part that the lookup formula adds taken back out.
template <bool kRecipRoot>
constexpr std::array<uint32_t, 256> BuildRoot() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t biased = (i >> 7) ? 127 : 128;
        const double x = Pow2(static_cast<int>(biased) - 127) * (1.0 + ((i & 127) + 1) / 128.0);
        const double root = ConstSqrt(x);
        if (kRecipRoot)
            t[i] = Bits(1.0 / root) + ((biased >> 1) << 23) - 0x5E800000u;
        else
            t[i] = Bits(root) - (((biased >> 1) + 63) << 23);
    }
    return t;
}

float Dot2(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
float Cross2(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
Vec2 Sub2(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }

// Both circle forms: false for a zero direction or a negative discriminant.
bool CircleRoots(const Circle& c, const Vec2& start, const Vec2& dir, float* t0, float* t1) {
    const float a = Dot2(dir, dir);
    if (a == 0.0f) return false;
    const Vec2 f{start.x - c.x, start.y - c.y};
    const float b = 2.0f * Dot2(f, dir);
    const float k = Dot2(f, f) - c.radius * c.radius;
    const float disc = b * b - 4.0f * a * k;
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    *t0 = (-b - root) / (2.0f * a);
    *t1 = (-b + root) / (2.0f * a);
    return true;
}

}  // namespace

// Built at compile time so that code running during static initialisation sees them.
namespace mathdetail {
constinit const std::array<uint32_t, 256> kRecipTable = BuildRecip();
constinit const std::array<uint32_t, 256> kRsqrtTable = BuildRoot<true>();
constinit const std::array<uint32_t, 256> kSqrtTable = BuildRoot<false>();
}  // namespace mathdetail

bool PlaneFromPoints(Plane* out, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 e{a.x - b.x, a.y - b.y, a.z - b.z};
    const Vec3 f{c.x - b.x, c.y - b.y, c.z - b.z};
    Vec3 n{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
    // Points can come from content files, so a degenerate triangle is reported, not fatal.
    if (!Vec3NormalizeInPlace(&n)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return false;
    }
    out->nx = n.x;
    out->ny = n.y;
    out->nz = n.z;
    out->d = -(n.x * a.x + n.y * a.y + n.z * a.z);
    return true;
}

void ClosestPointOnSegment(Vec3* out, const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const float t = (p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z;
    const float lengthSq = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    if (t <= 0.0f) {
        *out = a;
    } else if (t >= lengthSq) {
        *out = b;
    } else {
        const float s = t / lengthSq;
        *out = {a.x + ab.x * s, a.y + ab.y * s, a.z + ab.z * s};
    }
}

float DistSqPointSegment2dParam(const Vec2& p, const Vec2& a, const Vec2& b, float* t) {
    const Vec2 ab = Sub2(b, a), ap = Sub2(p, a);
    const float lengthSq = Dot2(ab, ab);
    float s = lengthSq > 0.0f ? Dot2(ap, ab) / lengthSq : 0.0f;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    *t = s;
    const Vec2 d{ap.x - ab.x * s, ap.y - ab.y * s};
    return Dot2(d, d);
}

float DistSqPointSegment2d(const Vec2& p, const Vec2& a, const Vec2& b) {
    float t;
    return DistSqPointSegment2dParam(p, a, b, &t);
}

bool SegmentsIntersect2d(const Vec2& a, const Vec2& u, const Vec2& b, const Vec2& v) {
    const float denom = Cross2(u, v);
    if (denom == 0.0f) return false;
    const Vec2 w = Sub2(b, a);
    const float sNum = Cross2(w, v), tNum = Cross2(w, u);
    // Compare numerators against the denominator so no division is needed.
    if (denom > 0.0f) return sNum >= 0.0f && sNum <= denom && tNum >= 0.0f && tNum <= denom;
    return sNum <= 0.0f && sNum >= denom && tNum <= 0.0f && tNum >= denom;
}

bool LineIntersect2d(const Vec2& a, const Vec2& u, const Vec2& b, const Vec2& v, float* s,
                     float* t) {
    const float denom = Cross2(u, v);
    if (denom == 0.0f) return false;
    const Vec2 w = Sub2(b, a);
    *s = Cross2(w, v) / denom;
    *t = Cross2(w, u) / denom;
    return true;
}

bool SegmentCircleIntersect(const Circle& c, const Vec2& start, const Vec2& dir, float* t0,
                            float* t1) {
    if (!CircleRoots(c, start, dir, t0, t1)) return false;
    const auto inUnit = [](float t) { return t >= 0.0f && t <= 1.0f; };
    return inUnit(*t0) || inUnit(*t1) || (*t0 < 0.0f && *t1 > 1.0f);
}

bool RayCircleIntersect(const Circle& c, const Vec2& start, const Vec2& dir, float* t0,
                        float* t1) {
    return CircleRoots(c, start, dir, t0, t1);
}

// The length is taken in double precision, where squares of floats neither overflow
// nor underflow: only a vector of (positive or negative) zeros counts as zero, and
// huge or tiny vectors still come out at unit length.
void Vec2Normalize(Vec2* out, const Vec2& v) {
    *out = v;
    if (!Vec2NormalizeInPlace(out)) *out = {0.0f, 0.0f};
}

void Vec3Normalize(Vec3* out, const Vec3& v) {
    *out = v;
    if (!Vec3NormalizeInPlace(out)) *out = {0.0f, 0.0f, 0.0f};
}

bool Vec2NormalizeInPlace(Vec2* v) {
    const double x = v->x, y = v->y;
    const double lengthSq = x * x + y * y;
    if (!(lengthSq > 0.0)) return false;
    const double inv = 1.0 / std::sqrt(lengthSq);
    v->x = static_cast<float>(x * inv);
    v->y = static_cast<float>(y * inv);
    return true;
}

bool Vec3NormalizeInPlace(Vec3* v) {
    const double x = v->x, y = v->y, z = v->z;
    const double lengthSq = x * x + y * y + z * z;
    if (!(lengthSq > 0.0)) return false;
    const double inv = 1.0 / std::sqrt(lengthSq);
    v->x = static_cast<float>(x * inv);
    v->y = static_cast<float>(y * inv);
    v->z = static_cast<float>(z * inv);
    return true;
}
