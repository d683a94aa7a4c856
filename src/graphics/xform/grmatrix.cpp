/*
 * Builds, combines, inverts and converts affine transforms, each carrying flags that decide how
 * later calls treat it. Builders measure or set the flags, products OR them, and the inverses and
 * the scale query branch on them. A missing scale flag would make an inverse by transposition
 * wrong, so the flags lean towards claiming too much. The device forms come last and turn columns
 * into rows for the back ends.
 */
#include "graphics/xform/grmatrix.h"

#include <cmath>
#include <cstring>

namespace {

// Applied to squared lengths, so a row about half a percent off unit length still counts as
// unscaled: 1.004 squared is 1.008.
constexpr float kFlagTolerance = 0.01f;

float RowLengthSq(const float r[4]) { return r[0] * r[0] + r[1] * r[1] + r[2] * r[2]; }

// The rule shared by rows and texture rows: scaled when a squared length is off 1,
// non-uniform when the lengths disagree with the first.
uint32_t ScaleFlags(const float* lengthsSq, int count) {
    uint32_t flags = 0;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(lengthsSq[i] - 1.0f) > kFlagTolerance) flags |= GrMatrixScaled;
    }
    if (flags) {
        // Rows are compared only once one of them is off 1. Squared lengths 4, 4, 9 give Scaled
        // and NonUniform, and 4, 4, 4 give Scaled alone; 0.992, 1.008, 1 give nothing, though the
        // first two are 0.016 apart.
        for (int i = 1; i < count; ++i) {
            if (std::fabs(lengthsSq[0] - lengthsSq[i]) > kFlagTolerance) flags |= GrMatrixNonUniform;
        }
    }
    return flags;
}

Vec3 Normalized(const Vec3& v) {
    Vec3 out;
    Vec3Normalize(&out, v);
    return out;
}

}  // namespace

void GrMatrixIdentity(GrMatrix* m) {
    *m = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

// Flags only accumulate: a scale by 2 times a scale by 0.5 has unit rows but stays Scaled.
void GrMatrixMultiply(GrMatrix* out, const GrMatrix* a, const GrMatrix* b) {
    ED_ASSERT(out != a && out != b);
    GrMatrixProduct(out, a->m, b->m[0], b->m[1], b->m[2], a->flags | b->flags);
}

// The rows are read whole, before out is written, so they may lie anywhere but in out.
void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix* a, const float row0[4], const float row1[4],
                          const float row2[4], uint32_t flags) {
    ED_ASSERT(out != a);
    GrMatrixProduct(out, a->m, row0, row1, row2, a->flags | flags);
}

void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4],
                             uint32_t flags, const GrMatrix* b) {
    ED_ASSERT(out != b);
    // The product takes its left side as one block of three rows, so rows passed separately are
    // gathered first.
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    GrMatrixProduct(out, rows, b->m[0], b->m[1], b->m[2], b->flags | flags);
}

void GrMatrixTranslate(GrMatrix* out, const GrMatrix* a, const Vec3* v) {
    // v goes through a's rows, before out is written because out may be a. With scale 2 and x
    // translation 1, v.x = 3 lands at 7, where GrMatrixPreTranslate would give 4.
    const Vec3 t = GrMatrixTransformPoint(a, *v);
    if (out != a) *out = *a;
    out->m[0][3] = t.x;
    out->m[1][3] = t.y;
    out->m[2][3] = t.z;
}

void GrMatrixPreTranslate(GrMatrix* out, const Vec3* v, const GrMatrix* a) {
    if (out != a) *out = *a;
    out->m[0][3] += v->x;
    out->m[1][3] += v->y;
    out->m[2][3] += v->z;
}

void GrMatrixInvertOrthogonal(GrMatrix* m) {
    ED_ASSERT((m->flags & (GrMatrixNonUniform | GrMatrixNoTranspose)) == 0);
    const GrMatrix in = *m;
    // The inverse of a rotation scaled by s is its transpose over s squared, which is the squared
    // length of row 0. Scale 2 with x translation 6 gives k = 0.25, a diagonal of 0.5 and x
    // translation -3.
    const float k = 1.0f / RowLengthSq(in.m[0]);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m->m[r][c] = in.m[c][r] * k;
        m->m[r][3] = -(in.m[0][r] * in.m[0][3] + in.m[1][r] * in.m[1][3] + in.m[2][r] * in.m[2][3]) * k;
    }
}

void GrMatrixInvert(GrMatrix* m) {
    const float (*a)[4] = m->m;
    // These cofactors serve both the determinant and the first column of the inverse. a points
    // into m, so the result is built apart and copied over at the end.
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    GrMatrix out;
    out.flags = m->flags;
    // Written as a negation so that a NaN determinant also ends in zeros. Small scales fall under
    // the limit as well: a uniform 0.002 has the determinant 8e-9. The flags are kept.
    if (!(det > 1e-8f)) {
        std::memset(out.m, 0, sizeof out.m);
        *m = out;
        return;
    }
    const float k = 1.0f / det;
    out.m[0][0] = c00 * k;
    out.m[1][0] = c01 * k;
    out.m[2][0] = c02 * k;
    out.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    out.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    out.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    out.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    out.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    out.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    for (int r = 0; r < 3; ++r) {
        out.m[r][3] = -(out.m[r][0] * a[0][3] + out.m[r][1] * a[1][3] + out.m[r][2] * a[2][3]);
    }
    *m = out;
}

// out must not be m: the transposing path still reads m after it has begun to write out.
void GrMatrixInverse(GrMatrix* out, const GrMatrix* m) {
    if (m->flags & (GrMatrixNonUniform | GrMatrixNoTranspose)) {
        *out = *m;
        GrMatrixInvert(out);
        return;
    }
    // Rotation with at most a uniform scale: the transpose over the squared scale.
    const float k = (m->flags & GrMatrixScaled)
                        ? 1.0f / (m->m[0][0] * m->m[0][0] + m->m[1][0] * m->m[1][0] + m->m[2][0] * m->m[2][0])
                        : 1.0f;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out->m[r][c] = m->m[c][r] * k;
    }
    for (int r = 0; r < 3; ++r) {
        out->m[r][3] = -(out->m[r][0] * m->m[0][3] + out->m[r][1] * m->m[1][3] + out->m[r][2] * m->m[2][3]);
    }
    out->flags = m->flags;
}

void GrMatrixStrip(GrMatrix* m, uint32_t parts) {
    if (parts & 0x2) {
        // Each row shrinks to its length on the diagonal, so (0, 3, 0) in row 0 becomes (3, 0, 0),
        // or to 1 when the scale goes too. The lengths are positive, so a mirror is lost.
        float diag[3] = {1, 1, 1};
        if (!(parts & 0x4)) {
            for (int r = 0; r < 3; ++r) diag[r] = FloatSqrtTable(RowLengthSq(m->m[r]));
        }
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m->m[r][c] = r == c ? diag[r] : 0.0f;
        }
    } else if (parts & 0x4) {
        for (int r = 0; r < 3; ++r) {
            const float k = FloatRsqrtTable(RowLengthSq(m->m[r]));
            for (int c = 0; c < 3; ++c) m->m[r][c] *= k;
        }
    }
    if (parts & 0x1) {
        for (int r = 0; r < 3; ++r) m->m[r][3] = 0.0f;
    }
    // NoTranspose and Ortho survive every kind of strip.
    if (parts & 0x4) m->flags &= ~uint32_t{GrMatrixScaled | GrMatrixNonUniform};
    if (parts & 0x2) m->flags &= ~uint32_t{GrMatrixRotation};
}

// Gives the largest row length, compared squared so that one root is enough: rows of length 1, 2
// and 3 give 3. Without the Scaled flag the rows are not looked at.
float GrMatrixGetScale(const GrMatrix* m) {
    if (!(m->flags & GrMatrixScaled)) return 1.0f;
    float lengthSq = RowLengthSq(m->m[0]);
    if (m->flags & GrMatrixNonUniform) {
        for (int r = 1; r < 3; ++r) {
            const float l = RowLengthSq(m->m[r]);
            if (l > lengthSq) lengthSq = l;
        }
    }
    return FloatSqrtTable(lengthSq);
}

void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4]) {
    const float* rows[3] = {row0, row1, row2};
    for (int r = 0; r < 3; ++r) std::memcpy(out->m[r], rows[r], sizeof out->m[r]);
    uint32_t flags = 0;
    // An exact test, unlike the tolerance used for scale. NoTranspose and Ortho are never set
    // here; a caller that needs them adds them afterwards.
    if (row0[1] != 0 || row0[2] != 0 || row1[0] != 0 || row1[2] != 0 || row2[0] != 0 || row2[1] != 0) {
        flags |= GrMatrixRotation;
    }
    const float lengths[3] = {RowLengthSq(row0), RowLengthSq(row1), RowLengthSq(row2)};
    out->flags = flags | ScaleFlags(lengths, 3);
}

// The third value of each row is an offset and moves to the translation column. Only these two
// rows are measured, so {2, 0, 0.5} and {0, 2, 0} give Scaled without NonUniform.
void GrMatrixFromUV(GrMatrix* out, const float uRow[3], const float vRow[3]) {
    *out = GrMatrix{{{uRow[0], uRow[1], 0, uRow[2]}, {vRow[0], vRow[1], 0, vRow[2]}, {0, 0, 1, 0}}, 0};
    uint32_t flags = (uRow[1] != 0 || vRow[0] != 0) ? uint32_t{GrMatrixRotation} : 0u;
    const float lengths[2] = {uRow[0] * uRow[0] + uRow[1] * uRow[1], vRow[0] * vRow[0] + vRow[1] * vRow[1]};
    out->flags = flags | ScaleFlags(lengths, 2);
}

// forward becomes the third row unchanged, so it must already have unit length. up need not, but
// it must not be parallel to forward, or their cross product is zero. The translation sends origin
// to 0, and a point 5 along forward to z = 5.
void GrMatrixLookAt(GrMatrix* out, const Vec3* origin, const Vec3* forward, const Vec3* up) {
    const Vec3 x = Normalized(Vec3Cross(*up, *forward));
    const Vec3 y = Normalized(Vec3Cross(*forward, x));
    const Vec3 rows[3] = {x, y, *forward};
    for (int r = 0; r < 3; ++r) {
        out->m[r][0] = rows[r].x;
        out->m[r][1] = rows[r].y;
        out->m[r][2] = rows[r].z;
        out->m[r][3] = -Vec3Dot(rows[r], *origin);
    }
    out->flags = GrMatrixRotation;
}

Vec3 GrMatrixTransformPoint(const GrMatrix* m, const Vec3& p) {
    const float (*a)[4] = m->m;
    return {a[0][0] * p.x + a[0][1] * p.y + a[0][2] * p.z + a[0][3],
            a[1][0] * p.x + a[1][1] * p.y + a[1][2] * p.z + a[1][3],
            a[2][0] * p.x + a[2][1] * p.y + a[2][2] * p.z + a[2][3]};
}

Vec3 GrMatrixTransformVector(const GrMatrix* m, const Vec3& v) {
    const float (*a)[4] = m->m;
    return {a[0][0] * v.x + a[0][1] * v.y + a[0][2] * v.z, a[1][0] * v.x + a[1][1] * v.y + a[1][2] * v.z,
            a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z};
}

// Undoes GrMatrixTransformPoint without building an inverse. At scale 2 and translation 6, 10
// becomes 4, then 8 through the transpose, then 2 with k = 0.25.
Vec3 GrMatrixInverseTransformPoint(const GrMatrix* m, const Vec3& p) {
    ED_ASSERT(!(m->flags & GrMatrixNonUniform));
    const float (*a)[4] = m->m;
    const Vec3 d = {p.x - a[0][3], p.y - a[1][3], p.z - a[2][3]};
    Vec3 out = {a[0][0] * d.x + a[1][0] * d.y + a[2][0] * d.z, a[0][1] * d.x + a[1][1] * d.y + a[2][1] * d.z,
                a[0][2] * d.x + a[1][2] * d.y + a[2][2] * d.z};
    if (m->flags & GrMatrixScaled) {
        const float k = 1.0f / (a[0][0] * a[0][0] + a[1][0] * a[1][0] + a[2][0] * a[2][0]);
        out = {out.x * k, out.y * k, out.z * k};
    }
    return out;
}

// Each column of m becomes a row, which puts the translation in elements 12 to 14.
void GrMatrixToDevice(float out[16], const GrMatrix* m) {
    const float (*a)[4] = m->m;
    const float rows[16] = {a[0][0], a[1][0], a[2][0], 0, a[0][1], a[1][1], a[2][1], 0,
                            a[0][2], a[1][2], a[2][2], 0, a[0][3], a[1][3], a[2][3], 1};
    std::memcpy(out, rows, sizeof rows);
}

void GrMatrixToDeviceProjection(float out[16], const GrMatrix* p) {
    // Depth k (1 - 1/(1024 w')) keeps a near plane at 1/1024 of the far one.
    constexpr float k = 1024.0f / 1023.0f;
    const float (*a)[4] = p->m;
    // Each row's last element carries w', so the divide by w yields the depth above: 0 at w' =
    // 1/1024, about 0.999 at 0.5 and 1 at 1.
    const float rows[16] = {a[0][0], a[1][0], k * a[2][0], a[2][0], a[0][1], a[1][1], k * a[2][1], a[2][1],
                            a[0][2], a[1][2], k * a[2][2], a[2][2], a[0][3], a[1][3], k * (a[2][3] - 1.0f / 1024.0f),
                            a[2][3]};
    std::memcpy(out, rows, sizeof rows);
    const float p22 = a[2][2];
    // Scaling all sixteen elements alike changes nothing after the divide by w, but makes w the
    // view-space z: with p22 = 0.01, z = 50 has w' = 0.5 before and w = 50 after.
    if (p22 != 1.0f) {
        ED_ASSERT(p22 != 0.0f);
        for (int i = 0; i < 16; ++i) out[i] /= p22;
        out[11] = 1.0f;
    }
    ED_ASSERT(out[3] == 0.0f && out[7] == 0.0f && out[15] == 0.0f && out[11] == 1.0f);
}

// The translation goes into the third row, not the fourth, so a coordinate (u, v, 1) picks it up.
// The third row and column of m are not read.
void GrMatrixToDeviceTexture2d(float out[16], const GrMatrix* m) {
    const float (*a)[4] = m->m;
    const float rows[16] = {a[0][0], a[1][0], 0, 0, a[0][1], a[1][1], 0, 0, a[0][3], a[1][3], 1, 0, 0, 0, 0, 1};
    std::memcpy(out, rows, sizeof rows);
}

Vec3 Vec3PlaneNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = Vec3Cross(Vec3Sub(c, b), Vec3Sub(a, b));
    const float lengthSq = Vec3LengthSquared(n);
    // Points in a line, or a NaN among them, give a zero normal; callers get no error.
    if (!(lengthSq > 0.0f)) return {0, 0, 0};
    const float k = FloatRsqrtTable(lengthSq);
    return {n.x * k, n.y * k, n.z * k};
}

// The values are copied as raw bits, so a record of floats receives bit patterns. It needs room
// for 16 bytes.
void* Rect4Set(void* record, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t values[4] = {a, b, c, d};
    std::memcpy(record, values, sizeof values);
    return record;
}
