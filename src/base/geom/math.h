// Shared numeric helpers: fast float-to-integer conversions (magic-constant adds,
// range-checked, ties to even), table-driven approximate reciprocal, reciprocal
// square root and square root (about 8 bits), 2-D/3-D geometry, and the rectangle,
// alignment and bit-mask checks. Pure functions, any thread; misuse is fatal.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/core/edassert.h"

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
// Points p on the plane satisfy nx*p.x + ny*p.y + nz*p.z + d = 0.
struct Plane {
    float nx, ny, nz, d;
};
struct Circle {
    float x, y, radius;
};
struct RectF {
    float left, top, right, bottom;
};

// ---- Float to integer --------------------------------------------------------
// Adding 1.75 x 2^23 (signed) or 1.5 x 2^23 (unsigned) leaves the rounded value in
// the low 22 mantissa bits; the add must stay in single precision (SSE does).
namespace mathdetail {
constexpr float kSignedMagic = 14680064.0f;
constexpr float kUnsignedMagic = 12582912.0f;
inline uint32_t Low22(float sum) { return std::bit_cast<uint32_t>(sum) & 0x3FFFFFu; }
inline int32_t RoundSigned(float x) {
    ED_ASSERT(x >= -2097151.0f && x <= 2097151.0f);
    return static_cast<int32_t>(Low22(x + kSignedMagic)) - 0x200000;
}
inline uint32_t RoundUnsigned(float x) { return Low22(x + kUnsignedMagic); }
}  // namespace mathdetail

inline int32_t FloatToIntRound(float x) { return mathdetail::RoundSigned(x); }
inline int32_t FloatToIntFloor(float x) {
    const int32_t r = mathdetail::RoundSigned(x);
    return static_cast<float>(r) > x ? r - 1 : r;
}
inline int32_t FloatToIntCeil(float x) {
    const int32_t r = mathdetail::RoundSigned(x);
    return x > static_cast<float>(r) ? r + 1 : r;
}
inline float FloatRoundFast(float x) { return static_cast<float>(FloatToIntRound(x)); }
inline float FloatFloorFast(float x) { return static_cast<float>(FloatToIntFloor(x)); }
inline float FloatCeilFast(float x) { return static_cast<float>(FloatToIntCeil(x)); }

inline uint32_t FloatToUIntRound(float x) {
    ED_ASSERT(x >= -0.5f && x <= 4194303.0f);
    return mathdetail::RoundUnsigned(x);
}
inline uint32_t FloatToUIntFloor(float x) {
    ED_ASSERT(x >= 0.0f && x <= 4194303.0f);
    const uint32_t r = mathdetail::RoundUnsigned(x);
    return static_cast<float>(r) > x ? r - 1 : r;
}
inline uint32_t FloatToUIntCeil(float x) {
    ED_ASSERT(x >= 0.0f && x <= 4194303.0f);
    const uint32_t r = mathdetail::RoundUnsigned(x);
    return x > static_cast<float>(r) ? r + 1 : r;
}

// ---- Table approximations (positive normal floats only) ----------------------
namespace mathdetail {
extern const std::array<uint32_t, 256> kRecipTable;
extern const std::array<uint32_t, 256> kRsqrtTable;
extern const std::array<uint32_t, 256> kSqrtTable;
}  // namespace mathdetail

inline float FloatRecipTable(float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    return std::bit_cast<float>(mathdetail::kRecipTable[(b & 0x7FFFFFu) >> 15] -
                                ((b & 0xFF800000u) + 0x817FFFFFu));
}
inline float FloatRsqrtTable(float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    return std::bit_cast<float>(mathdetail::kRsqrtTable[(b >> 16) & 0xFF] - ((b >> 24) << 23) +
                                0x5E800000u);
}
inline float FloatSqrtTable(float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    return std::bit_cast<float>(mathdetail::kSqrtTable[(b >> 16) & 0xFF] +
                                (((b >> 24) + 63) << 23));
}
inline void FloatRecipTable(float* x) { *x = FloatRecipTable(*x); }
inline void FloatRsqrtTable(float* x) { *x = FloatRsqrtTable(*x); }
inline void FloatSqrtTable(float* x) { *x = FloatSqrtTable(*x); }

// ---- Geometry ----------------------------------------------------------------
// Unit normal of (a - b) x (c - b) and d = -(normal . a). Collinear points give
// false and the zero plane.
bool PlaneFromPoints(Plane* out, const Vec3& a, const Vec3& b, const Vec3& c);
void ClosestPointOnSegment(Vec3* out, const Vec3& p, const Vec3& a, const Vec3& b);
float DistSqPointSegment2d(const Vec2& p, const Vec2& a, const Vec2& b);
float DistSqPointSegment2dParam(const Vec2& p, const Vec2& a, const Vec2& b, float* t);
// Segments a + s*u and b + t*v, s and t in [0, 1]; parallel directions never meet.
bool SegmentsIntersect2d(const Vec2& a, const Vec2& u, const Vec2& b, const Vec2& v);
bool LineIntersect2d(const Vec2& a, const Vec2& u, const Vec2& b, const Vec2& v, float* s,
                     float* t);
// Roots t0 <= t1 of |start + t*dir - centre| = radius.
bool SegmentCircleIntersect(const Circle& c, const Vec2& start, const Vec2& dir, float* t0,
                            float* t1);
bool RayCircleIntersect(const Circle& c, const Vec2& start, const Vec2& dir, float* t0,
                        float* t1);
// A vector of zeros (either sign) normalises to the zero vector; in place it stays
// unchanged and the call returns false.
void Vec2Normalize(Vec2* out, const Vec2& v);
void Vec3Normalize(Vec3* out, const Vec3& v);
bool Vec2NormalizeInPlace(Vec2* v);
bool Vec3NormalizeInPlace(Vec3* v);

// ---- Checks of the math header -----------------------------------------------
inline bool RectIsValid(const RectF& r) { return r.left <= r.right && r.top <= r.bottom; }
inline float RectWidth(const RectF& r) {
    ED_ASSERT(RectIsValid(r));
    return r.right - r.left;
}
inline float RectHeight(const RectF& r) {
    ED_ASSERT(RectIsValid(r));
    return r.bottom - r.top;
}
// Rounds up to a multiple of a power-of-two alignment.
template <typename T>
inline T AlignUp(T value, std::type_identity_t<T> alignment) {
    ED_ASSERT(alignment != 0);
    return (value + alignment - 1) & ~(alignment - 1);
}
inline uint32_t BitMask(uint32_t bits) {
    ED_ASSERT(bits <= 32);
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
