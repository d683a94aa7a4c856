// GrMatrix: the engine's affine 3 x 4 transform (row r maps a point to
// m[r][0] x + m[r][1] y + m[r][2] z + m[r][3]; A x B applies B first) with a flags
// word saying what it may hold, so users can take cheaper paths. Products OR the
// flags. Also the 4 x 4 row-vector forms the back ends load. Pure functions.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/geom/math.h"

enum GrMatrixFlag : uint32_t {
    GrMatrixRotation = 0x1,     // an element off the 3 x 3 diagonal may be nonzero
    GrMatrixScaled = 0x2,       // a row's squared length may differ from 1
    GrMatrixNonUniform = 0x4,   // the rows' squared lengths may differ
    GrMatrixNoTranspose = 0x8,  // the inverse needs the general rule
    GrMatrixOrtho = 0x10,       // an orthographic projection
};

// Layout: 12 floats row after row, then the flags word (52 bytes).
struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};
static_assert(sizeof(GrMatrix) == 52);

// A row of four lanes, loaded and stored whole: a product read back right after it
// is written (the next bone's parent, a model's slot) then comes from the store
// buffer instead of waiting for it to drain.
typedef float GrMatrixLanes __attribute__((vector_size(16), aligned(4)));

// out = a x rows with flags, the one rule of every product here, inline for the
// skeleton's bone step; the lanes form hands the rows back in registers. Row by row,
// lanes in the same order of operations as one element at a time, so every result is
// the same to the bit. The translation is added
// as a whole row with -0 in lanes 0..2: x + -0 is x for every x, -0 and NaN included,
// where +0 would turn -0 into +0; one mask and one add instead of moving lane 3 out and back.
struct GrMatrixRowLanes {
    GrMatrixLanes r0, r1, r2;
};

inline GrMatrixRowLanes GrMatrixProductLanes(const float (*a)[4], const float* row0, const float* row1,
                                             const float* row2) {
    typedef uint32_t GrMatrixBits __attribute__((vector_size(16), aligned(4)));
    const GrMatrixBits keepLast = {0, 0, 0, ~0u};
    const GrMatrixBits negZeros = {0x80000000u, 0x80000000u, 0x80000000u, 0};
    GrMatrixLanes b0, b1, b2;
    std::memcpy(&b0, row0, 16);
    std::memcpy(&b1, row1, 16);
    std::memcpy(&b2, row2, 16);
    auto row = [&](const float* ar) {
        GrMatrixBits bits;
        std::memcpy(&bits, ar, 16);
        const GrMatrixLanes add = reinterpret_cast<GrMatrixLanes>((bits & keepLast) | negZeros);
        return ar[0] * b0 + ar[1] * b1 + ar[2] * b2 + add;
    };
    return {row(a[0]), row(a[1]), row(a[2])};
}

// Stores rows from registers into a matrix with flags.
inline void GrMatrixStoreLanes(GrMatrix* out, const GrMatrixRowLanes& v, uint32_t flags) {
    // Stored through the lanes type, so each row goes out as one 16-byte store.
    *reinterpret_cast<GrMatrixLanes*>(out->m[0]) = v.r0;
    *reinterpret_cast<GrMatrixLanes*>(out->m[1]) = v.r1;
    *reinterpret_cast<GrMatrixLanes*>(out->m[2]) = v.r2;
    out->flags = flags;
}

inline void GrMatrixProduct(GrMatrix* out, const float (*a)[4], const float* row0, const float* row1,
                            const float* row2, uint32_t flags) {
    GrMatrixStoreLanes(out, GrMatrixProductLanes(a, row0, row1, row2), flags);
}

// Outputs may not alias inputs unless said otherwise.
void GrMatrixIdentity(GrMatrix* m);
void GrMatrixMultiply(GrMatrix* out, const GrMatrix* a, const GrMatrix* b);
// out = a x rows; flags | a->flags.
void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix* a, const float row0[4], const float row1[4],
                          const float row2[4], uint32_t flags);
// out = rows x b; flags | b->flags.
void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4],
                             uint32_t flags, const GrMatrix* b);
// out = a x translation(v); out may be a.
void GrMatrixTranslate(GrMatrix* out, const GrMatrix* a, const Vec3* v);
// out = translation(v) x a; out may be a.
void GrMatrixPreTranslate(GrMatrix* out, const Vec3* v, const GrMatrix* a);
// In place; a rotation with uniform scale (flags 0x4 and 0x8 are fatal).
void GrMatrixInvertOrthogonal(GrMatrix* m);
// In place; a determinant not above 1e-8 (mirrors included) gives all zeros.
void GrMatrixInvert(GrMatrix* m);
// The inverse the flags allow: general with 0x4 or 0x8, by transposition otherwise.
void GrMatrixInverse(GrMatrix* out, const GrMatrix* m);
// parts: 0x1 translation, 0x2 rotation (keeping row lengths unless 0x4), 0x4 scale.
void GrMatrixStrip(GrMatrix* m, uint32_t parts);
float GrMatrixGetScale(const GrMatrix* m);
void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4]);
// Rows {a, b, t}: u' = a0 u + b0 v + t0, v' = a1 u + b1 v + t1.
void GrMatrixFromUV(GrMatrix* out, const float uRow[3], const float vRow[3]);
void GrMatrixLookAt(GrMatrix* out, const Vec3* origin, const Vec3* forward, const Vec3* up);

Vec3 GrMatrixTransformPoint(const GrMatrix* m, const Vec3& p);
Vec3 GrMatrixTransformVector(const GrMatrix* m, const Vec3& v);
// 3x3^T (p - t), divided by the first column's squared length when scaled; a
// non-uniform scale is fatal.
Vec3 GrMatrixInverseTransformPoint(const GrMatrix* m, const Vec3& p);

// Device forms: 16 floats, rows of a row-vector 4 x 4 (point x matrix).
void GrMatrixToDevice(float out[16], const GrMatrix* m);
// A perspective projection whose third row is (0, 0, c, 0): depth 0 at w' = 1/1024
// and 1 at w' = 1; any other form is fatal.
void GrMatrixToDeviceProjection(float out[16], const GrMatrix* p);
void GrMatrixToDeviceTexture2d(float out[16], const GrMatrix* m);

// Small vector helpers.
inline float Vec3LengthSquared(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Vec3Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline void Vec3Negate(Vec3* out, const Vec3& v) { *out = {-v.x, -v.y, -v.z}; }
// normalise((c - b) x (a - b)) with the table reciprocal square root.
Vec3 Vec3PlaneNormal(const Vec3& a, const Vec3& b, const Vec3& c);
// Stores four 32-bit values into a four-value record and returns it.
void* Rect4Set(void* record, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
