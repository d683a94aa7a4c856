// Point and query operations: read the tops, never change a stack.
#include "graphics/xform/grtrans.h"
#include "graphics/xform/grtrans_ops.h"

namespace {

// The index is not checked here, so that the hidden stack 5 can be read too; the public functions
// check what their callers pass.
const GrMatrix* Top(uint32_t stack) {
    const GrTransStackRec& s = GrTransRec(stack);
    return &s.entries[s.depth];
}

// 3x3^T v, divided by the first column's squared length when scaled.
Vec3 InverseRotate(const GrMatrix* m, const Vec3& v) {
    // Works on a copy so that the translation can be cleared without changing the stack entry.
    GrMatrix rotation = *m;
    rotation.m[0][3] = rotation.m[1][3] = rotation.m[2][3] = 0.0f;
    return GrMatrixInverseTransformPoint(&rotation, v);
}

}  // namespace

void GrTransTransformPoints(uint32_t stack, uint32_t inverse, uint32_t count, Vec3* points) {
    ED_ASSERT(stack <= GrTransBump);
    // Stack 0 already keeps its inverse in stack 5, so that top is applied forwards; other stacks
    // invert their own top for each point.
    const bool hidden = inverse && stack == GrTransProjection;
    const GrMatrix* m = Top(hidden ? uint32_t{GrTransInverseProjection} : stack);
    for (uint32_t i = 0; i < count; ++i) {
        points[i] = (inverse && !hidden) ? GrMatrixInverseTransformPoint(m, points[i])
                                         : GrMatrixTransformPoint(m, points[i]);
    }
}

void GrTransTransformVectors(uint32_t stack, uint32_t inverse, uint32_t count, Vec3* vectors) {
    ED_ASSERT(stack <= GrTransBump);
    const bool hidden = inverse && stack == GrTransProjection;
    const GrMatrix* m = Top(hidden ? uint32_t{GrTransInverseProjection} : stack);
    for (uint32_t i = 0; i < count; ++i) {
        vectors[i] = (inverse && !hidden) ? InverseRotate(m, vectors[i]) : GrMatrixTransformVector(m, vectors[i]);
    }
}

// Points are rows multiplied by a 4x4 matrix, and the results stay homogeneous: no division by the
// fourth component is made here.
void GrTransProjectPoints(uint32_t count, float (*points)[4]) {
    const GrMatrix* p = Top(GrTransProjection);
    float device[16];
    if (p->flags & GrMatrixOrtho) {
        GrMatrixToDevice(device, p);
    } else {
        GrMatrixToDeviceProjection(device, p);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each result needs all four inputs, so the point is overwritten only after the last sum.
        float out[4];
        for (int c = 0; c < 4; ++c) {
            out[c] = points[i][0] * device[c] + points[i][1] * device[4 + c] + points[i][2] * device[8 + c] +
                     points[i][3] * device[12 + c];
        }
        for (int c = 0; c < 4; ++c) points[i][c] = out[c];
    }
}

// For a centred frustum these are the half width and half height per unit of distance: width 4 at
// distance 10 gives 0.1 / 0.5 = 0.2.
void GrTransGetProjectionSlopes(float out[2]) {
    const GrMatrix* p = Top(GrTransProjection);
    out[0] = p->m[2][2] / p->m[0][0];
    out[1] = p->m[2][2] / p->m[1][1];
}

Vec3* GrTransUnproject(Vec3* out, uint32_t farPlane, float x, float y) {
    // The projected z is also the divisor, so x and y are scaled by the same e. With a far
    // distance of 1024, the near point lies at distance 1.
    const float e = farPlane ? 1.0f : 1.0f / 1024.0f;
    const Vec3 q = GrMatrixTransformPoint(Top(GrTransInverseProjection), Vec3{x * e, y * e, e});
    *out = GrMatrixInverseTransformPoint(Top(GrTransView), q);
    return out;
}

Vec3* GrTransPickRay(Vec3* out, float x, float y) {
    // A direction, so the view's translation must stay out: InverseRotate clears it before turning
    // the ray back through the view.
    const Vec3 d = GrMatrixTransformVector(Top(GrTransInverseProjection), Vec3{x, y, 1.0f});
    const Vec3 w = InverseRotate(Top(GrTransView), d);
    const float k = FloatRsqrtTable(Vec3LengthSquared(w));
    *out = {w.x * k, w.y * k, w.z * k};
    return out;
}
