// The multiplying operations: each builds its factor R as three rows, writes
// top x R into a new entry and, on stack 0, R^-1 x (hidden top) into stack 5.
#include <cmath>

#include "graphics/device/grdev.h"
#include "graphics/xform/grtrans.h"
#include "graphics/xform/grtrans_ops.h"

namespace {

using Rows = float[3][4];

// The product goes above the old top, which stays as it was for any mark that points at it. The
// depth rises only after the product, because the source entry is found from the old depth.
void PostMultiply(uint32_t stack, const float* row0, const float* row1, const float* row2, uint32_t flags) {
    GrTransStackRec& s = GrTransRec(stack);
    GrMatrix* out = GrTransNextEntry(s);
    GrMatrixMultiplyRows(out, &s.entries[s.depth], row0, row1, row2, flags);
    ++s.depth;
}

// The factor goes on the left because (top x R)^-1 = R^-1 x top^-1. Pairing this with the
// PostMultiply on stack 0 keeps the two depths equal.
void PreMultiplyHidden(const Rows& inverse, uint32_t flags) {
    GrTransStackRec& s = GrTransRec(GrTransInverseProjection);
    GrMatrix* out = GrTransNextEntry(s);
    GrMatrixPreMultiplyRows(out, inverse[0], inverse[1], inverse[2], flags, &s.entries[s.depth]);
    ++s.depth;
}

// Writes both; the inverse is asked for only on stack 0, where its checks hold.
template <class MakeInverse>
void Apply(uint32_t stack, const Rows& r, uint32_t flags, MakeInverse makeInverse) {
    if (stack != GrTransProjection) {
        PostMultiply(stack, r[0], r[1], r[2], flags);
        return;
    }
    // The inverse is built before either stack changes, so a zero scale stops in ScaleInverse with
    // both stacks still in step.
    Rows inverse;
    makeInverse(inverse);
    // Both stacks have the same depth, so this check covers the hidden one too.
    GrTransNextEntry(GrTransRec(GrTransProjection));
    PostMultiply(stack, r[0], r[1], r[2], flags);
    PreMultiplyHidden(inverse, flags);
}

void SetRows(Rows& r, float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3, float c0,
             float c1, float c2, float c3) {
    const float v[12] = {a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3};
    for (int i = 0; i < 12; ++i) r[i / 4][i % 4] = v[i];
}

// The inverse of a rotation: its transpose, with the translation taken back.
void RigidInverse(Rows& out, const Rows& r) {
    // Row i of the result is column i of r, ending in minus that column's dot product with the
    // translation. Rows (0,1,0,5), (-1,0,0,0), (0,0,1,0) give (0,-1,0,0), (1,0,0,-5), (0,0,1,0).
    // This needs perpendicular unit rows, and out must not be r, which is read until the end.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i][j] = r[j][i];
        out[i][3] = -(r[0][i] * r[0][3] + r[1][i] * r[1][3] + r[2][i] * r[2][3]);
    }
}

// The test is on absolute differences, so nearly equal scales pass as uniform: {1, 1, 1.005} sums
// to 0.000025 and gives 2, {1, 1, 1.02} sums to 0.0004 and gives 6.
uint32_t ScaleFlags(const float s[3]) {
    const float a = s[1] - s[2], b = s[0] - s[1];
    return a * a + b * b >= 0.0001f ? 6u : 2u;
}

void ScaleRows(Rows& r, const float s[3], const float t[3]) {
    SetRows(r, s[0], 0, 0, t[0], 0, s[1], 0, t[1], 0, 0, s[2], t[2]);
}

// The translation is divided by the scale too: scale 2 with translation 6 takes 1 to 8, and the
// inverse, 0.5 with -3, takes 8 back to 1.
void ScaleInverse(Rows& inv, const float s[3], const float t[3]) {
    ED_ASSERT(s[0] != 0.0f && s[1] != 0.0f && s[2] != 0.0f);
    SetRows(inv, 1 / s[0], 0, 0, -t[0] / s[0], 0, 1 / s[1], 0, -t[1] / s[1], 0, 0, 1 / s[2], -t[2] / s[2]);
}

}  // namespace

// The rows must be a rotation, with or without a translation: the product is flagged
// GrMatrixRotation, and on stack 0 the inverse is made by transposing, which does not hold for
// scaled rows.
void GrTransMultiply(uint32_t stack, const float row0[4], const float row1[4], const float row2[4]) {
    GrTransBegin(stack);
    if (stack != GrTransProjection) {
        // No inverse to keep: the rows go to the product as they are.
        PostMultiply(stack, row0, row1, row2, GrMatrixRotation);
        return;
    }
    Rows r;
    for (int c = 0; c < 4; ++c) {
        r[0][c] = row0[c];
        r[1][c] = row1[c];
        r[2][c] = row2[c];
    }
    Apply(stack, r, GrMatrixRotation, [&](Rows& inv) { RigidInverse(inv, r); });
}

// Changes the top in place instead of adding an entry, except when the top is the marked one,
// which must survive for the pop.
void GrTransTranslate(uint32_t stack, const Vec3* v) {
    GrTransBegin(stack);
    if (stack == GrTransProjection) {
        GrTransStackRec& s = GrTransRec(stack);
        // A marked top makes both stacks take a new entry in the steps that follow, so the room is
        // checked before stack 0 changes.
        if (s.depth == s.marks[s.level]) GrTransNextEntry(s);
    }
    GrMatrix* top = GrTransWritableTop(GrTransRec(stack));
    GrMatrixTranslate(top, top, v);
    if (stack == GrTransProjection) {
        GrMatrix* hidden = GrTransWritableTop(GrTransRec(GrTransInverseProjection));
        // The inverse of top x T(v) is T(-v) x inverse, hence the negated vector applied from the
        // left.
        const Vec3 back = {-v->x, -v->y, -v->z};
        GrMatrixPreTranslate(hidden, &back, hidden);
    }
}

// The angle is in radians, and the axis must have unit length, with 0.02 allowed on its square.
// Taking points as columns, a quarter turn about +Z has rows (0,1,0), (-1,0,0), (0,0,1) and takes
// (1,0,0) to (0,-1,0).
void GrTransRotate(uint32_t stack, const Vec3* axis, float angle) {
    const float x = axis->x, y = axis->y, z = axis->z;
    ED_ASSERT(std::fabs(x * x + y * y + z * z - 1.0f) < 0.02f);
    GrTransBegin(stack);
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    Rows r;
    SetRows(r, c + x * x * k, x * y * k + z * s, x * z * k - y * s, 0, x * y * k - z * s, c + y * y * k,
            y * z * k + x * s, 0, x * z * k + y * s, y * z * k - x * s, c + z * z * k, 0);
    Apply(stack, r, GrMatrixRotation, [&](Rows& inv) { RigidInverse(inv, r); });
}

void GrTransScaleUniform(uint32_t stack, float s) {
    ED_ASSERT(stack != GrTransView);
    if (stack != GrTransTexture) ED_ASSERT(s > 0.0f && s < 10000.0f);
    GrTransBegin(stack);
    const float v[3] = {s, s, s}, zero[3] = {0, 0, 0};
    Rows r;
    ScaleRows(r, v, zero);
    Apply(stack, r, GrMatrixScaled, [&](Rows& inv) { ScaleInverse(inv, v, zero); });
}

void GrTransScale(uint32_t stack, const float s[3]) {
    ED_ASSERT(stack != GrTransView);
    // Texture and bump scales may be negative or zero, as no inverse is built for them; on stack 0
    // positive values keep the divisions in ScaleInverse defined.
    if (stack != GrTransTexture && stack != GrTransBump) ED_ASSERT(s[0] > 0.0f && s[1] > 0.0f && s[2] > 0.0f);
    GrTransBegin(stack);
    const float zero[3] = {0, 0, 0};
    Rows r;
    ScaleRows(r, s, zero);
    Apply(stack, r, ScaleFlags(s), [&](Rows& inv) { ScaleInverse(inv, s, zero); });
}

// The scale acts first and leaves the translation unscaled: x becomes x * s[0] + t[0]. Unlike in
// GrTransScale, the bump stack needs positive scales here.
void GrTransScaleTranslate(uint32_t stack, const Vec3* scale, const Vec3* translation) {
    const float s[3] = {scale->x, scale->y, scale->z};
    const float t[3] = {translation->x, translation->y, translation->z};
    ED_ASSERT(stack != GrTransView);
    if (stack != GrTransTexture) ED_ASSERT(s[0] > 0.0f && s[1] > 0.0f && s[2] > 0.0f);
    GrTransBegin(stack);
    Rows r;
    ScaleRows(r, s, t);
    Apply(stack, r, ScaleFlags(s), [&](Rows& inv) { ScaleInverse(inv, s, t); });
}

// Works in place like GrTransTranslate, with the same early check for room, and applies the same
// `what` to the hidden top on stack 0.
void GrTransStrip(uint32_t stack, uint32_t what) {
    GrTransBegin(stack);
    if (stack == GrTransProjection) {
        GrTransStackRec& s = GrTransRec(stack);
        if (s.depth == s.marks[s.level]) GrTransNextEntry(s);
    }
    GrMatrixStrip(GrTransWritableTop(GrTransRec(stack)), what);
    if (stack == GrTransProjection) GrMatrixStrip(GrTransWritableTop(GrTransRec(GrTransInverseProjection)), what);
}

// Moves the eye to the origin and the target onto +Z: eye (0,0,-5), target (0,0,0) and up (0,1,0)
// put the target at z = 5. The line of sight must not be zero or parallel to up, or a side axis
// has no direction.
void GrTransLookAt(uint32_t stack, const Vec3* eye, const Vec3* target, const Vec3* up) {
    ED_ASSERT(std::fabs(std::sqrt(Vec3LengthSquared(*up)) - 1.0f) < 0.01f);
    GrTransBegin(stack);
    Vec3 f, s, u;
    Vec3Normalize(&f, Vec3Sub(*target, *eye));
    Vec3Normalize(&s, Vec3Cross(*up, f));
    Vec3Normalize(&u, Vec3Cross(f, s));
    Rows r;
    SetRows(r, s.x, s.y, s.z, -Vec3Dot(s, *eye), u.x, u.y, u.z, -Vec3Dot(u, *eye), f.x, f.y, f.z,
            -Vec3Dot(f, *eye));
    Apply(stack, r, GrMatrixRotation, [&](Rows& inv) {
        // The axes become columns and the translation is the eye itself, so no dot products are
        // needed.
        SetRows(inv, s.x, u.x, f.x, eye->x, s.y, u.y, f.y, eye->y, s.z, u.z, f.z, eye->z);
    });
}

// The rectangle {x0, y0, x1, y1} lies at farDistance and maps to -1..1 after division by the new
// z. With {-2,-1,2,1} and distance 10, the corner (2,1,10) becomes (1,1,1).
void GrTransFrustum(uint32_t stack, const float rect[4], float farDistance) {
    ED_ASSERT(stack != GrTransView);
    GrTransBegin(stack);
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    const float cx = rect[0] + rect[2], cy = rect[1] + rect[3];
    Rows r;
    SetRows(r, 2 / w, 0, -cx / (farDistance * w), 0, 0, 2 / h, -cy / (farDistance * h), 0, 0, 0, 1 / farDistance,
            0);
    // An off-centre rectangle puts terms in the third column, and the flags must tell this from a
    // pure scale.
    const uint32_t flags = (r[0][2] != 0.0f || r[1][2] != 0.0f) ? 14u : 6u;
    Apply(stack, r, flags, [&](Rows& inv) {
        SetRows(inv, w / 2, 0, cx / 2, 0, 0, h / 2, cy / 2, 0, 0, 0, farDistance, 0);
    });
}

void GrTransPerspective(uint32_t stack, float fov, float farDistance) {
    // Without a device there is no display to take the shape from.
    float aspect = 1.0f;
    if (GrDevExists()) {
        const uint32_t width = GrDevGetCap(nullptr, GrDevValueWidth);
        const uint32_t height = GrDevGetCap(nullptr, GrDevValueHeight);
        // A zero width or height keeps the square shape and avoids a division by zero.
        if (width && height) aspect = static_cast<float>(width) / static_cast<float>(height);
    }
    float g = std::tan(fov * 0.5f);
    ED_ASSERT(g != 0.0f);
    // The angle spans the diagonal, and g becomes half the height at farDistance. At aspect 4/3
    // the root is 5/3, so the half sides are 0.8 and 0.6 of tan(fov / 2) * farDistance.
    g = g * farDistance / std::sqrt(aspect * aspect + 1.0f);
    const float rect[4] = {-aspect * g, -g, aspect * g, g};
    GrTransFrustum(stack, rect, farDistance);
}

// Maps the rectangle to -1..1 and z from 0..depth to 0..1. The centre shift sits in the
// translation column, so unlike the frustum's it does not grow with z.
void GrTransOrtho(uint32_t stack, const float rect[4], float depth) {
    GrTransBegin(stack);
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    const float cx = rect[0] + rect[2], cy = rect[1] + rect[3];
    Rows r;
    SetRows(r, 2 / w, 0, 0, -cx / w, 0, 2 / h, 0, -cy / h, 0, 0, 1 / depth, 0);
    Apply(stack, r, 22u, [&](Rows& inv) { SetRows(inv, w / 2, 0, 0, cx / 2, 0, h / 2, 0, cy / 2, 0, 0, depth, 0); });
}

void GrTransSubRect(uint32_t stack, const float outer[4], const GrTransSubRectArgs* a) {
    ED_ASSERT(stack != GrTransView);
    GrTransBegin(stack);
    // The ratio of sizes scales and the distance between centres shifts: outer {-1,-1,1,1} and
    // inner {0,0,1,1}, with scale 1 and offset 0, give b = 0.5 and f = 0.5, so -1..1 becomes 0..1.
    const float b = (a->inner[2] - a->inner[0]) / (outer[2] - outer[0]) * a->scale[0];
    const float d = (a->inner[3] - a->inner[1]) / (outer[3] - outer[1]) * a->scale[1];
    const float f = ((a->inner[0] + a->inner[2]) - (outer[0] + outer[2])) * 0.5f + a->offset[0];
    const float g = ((a->inner[1] + a->inner[3]) - (outer[1] + outer[3])) * 0.5f + a->offset[1];
    uint32_t flags = (b == 1.0f && d == 1.0f) ? 0u : (b == d ? 2u : 6u);
    Rows r;
    if (a->perspective) {
        // In perspective the shift is multiplied by z, so that it is constant after the division
        // by z.
        if (f != 0.0f || g != 0.0f) flags |= GrMatrixNoTranspose;
        SetRows(r, b, 0, f, 0, 0, d, g, 0, 0, 0, 1, 0);
        Apply(stack, r, flags, [&](Rows& inv) { SetRows(inv, 1 / b, 0, -f / b, 0, 0, 1 / d, -g / d, 0, 0, 0, 1, 0); });
    } else {
        SetRows(r, b, 0, 0, f, 0, d, 0, g, 0, 0, 1, 0);
        Apply(stack, r, flags, [&](Rows& inv) { SetRows(inv, 1 / b, 0, 0, -f / b, 0, 1 / d, 0, -g / d, 0, 0, 1, 0); });
    }
}

void GrTransMultiplyInverseView(uint32_t stack) {
    // The view is copied before GrTransBegin and the push, which may change the view stack itself.
    // The copy also serves as the exact inverse of the factor.
    const GrMatrix view = *GrTransGetTop(GrTransView);
    ED_ASSERT(!(view.flags & (GrMatrixNonUniform | GrMatrixNoTranspose)));
    GrTransBegin(stack);
    GrMatrix inverse;
    GrMatrixInverse(&inverse, &view);
    Apply(stack, inverse.m, view.flags, [&](Rows& inv) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) inv[i][j] = view.m[i][j];
        }
    });
}

// Pops one mark and leaves top^-1 x (marked entry) as the new top. With the mark at entry 4 and
// the top at 7, the result goes to entry 5 and entry 4 stays intact.
void GrTransInvertPop(uint32_t stack) {
    GrTransBegin(stack);
    GrTransStackRec& s = GrTransRec(stack);
    ED_ASSERT(s.level != 0);
    const uint32_t d = s.marks[s.level];
    ED_ASSERT(d + 1 < GrTransEntryCount);
    // A copy, because the top may itself be entry d + 1, which the result overwrites.
    const GrMatrix top = s.entries[s.depth];
    GrMatrix x;
    GrMatrixInverse(&x, &top);
    if (stack == GrTransProjection) {
        // Exact only when the two factors commute; no client inverts stack 0 this way.
        GrTransStackRec& h = GrTransRec(GrTransInverseProjection);
        const GrMatrix marked = h.entries[h.marks[h.level]];
        --h.level;
        h.depth = d + 1;
        GrMatrixMultiply(&h.entries[d + 1], &top, &marked);
    }
    const GrMatrix a = s.entries[d];
    --s.level;
    s.depth = d + 1;
    GrMatrixMultiply(&s.entries[d + 1], &x, &a);
}
