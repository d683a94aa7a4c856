// Transform stacks: five public matrix stacks (0 projection, 1 view, 2 world,
// 3 texture coordinates, 4 bump-environment matrices) and a hidden sixth that every
// operation on stack 0 keeps equal to its inverse. Fixed arrays of 96 entries and
// 30 push marks, no allocation; every misuse is fatal. Changes of stacks 0 and 1
// drop the current view record. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/xform/grmatrix.h"

enum GrTransStack : uint32_t {
    GrTransProjection = 0,
    GrTransView = 1,
    GrTransWorld = 2,
    GrTransTexture = 3,
    GrTransBump = 4,
    GrTransInverseProjection = 5,  // hidden: read by view records only
};

constexpr uint32_t GrTransEntryCount = 96;
constexpr uint32_t GrTransMarkCount = 30;

// Valid until the next operation on the stack.
const GrMatrix* GrTransGetTop(uint32_t stack);

void GrTransLoadIdentity(uint32_t stack);
// Stack 2 only in practice: no inverse or view upkeep.
void GrTransLoad(uint32_t stack, const GrMatrix* m);
void GrTransPush(uint32_t stack);
void GrTransPop(uint32_t stack, uint32_t count);
void GrTransPopPush(uint32_t stack, uint32_t count);
// The push marks and entries a stack still has free, for a caller about to push many.
void GrTransGetRoom(uint32_t stack, uint32_t* marks, uint32_t* entries);
// A new push mark at the depth saved `levels` marks below (0: the current top), so a
// bone returns to its parent's transform.
inline void GrTransPushParent(uint32_t stack, uint32_t levels) { GrTransPopPush(stack, levels); }
// GrTransPushParent, then GrTransMultiply: a skeleton's bone step in one call, on any
// stack but the projection. Returns the new top (valid as GrTransGetTop's answer).
const GrMatrix* GrTransPushParentMultiply(uint32_t stack, uint32_t levels, const float rows[3][4]);

// The new top is the old top x R.
void GrTransMultiply(uint32_t stack, const float row0[4], const float row1[4], const float row2[4]);
void GrTransTranslate(uint32_t stack, const Vec3* v);
void GrTransRotate(uint32_t stack, const Vec3* axis, float angle);
void GrTransScaleUniform(uint32_t stack, float s);
void GrTransScale(uint32_t stack, const float s[3]);
void GrTransScaleTranslate(uint32_t stack, const Vec3* scale, const Vec3* translation);
void GrTransStrip(uint32_t stack, uint32_t what);
// Replaces the top's rotation, keeping its row scales (mode 2) and translation.
inline void GrTransResetRotation(uint32_t stack, uint32_t mode) { GrTransStrip(stack, mode); }
void GrTransLookAt(uint32_t stack, const Vec3* eye, const Vec3* target, const Vec3* up);
// rect = (x0, y0, x1, y1) at unit depth scaled by far.
void GrTransFrustum(uint32_t stack, const float rect[4], float farDistance);
// fov is the diagonal field of view in radians; the aspect is the default display's.
void GrTransPerspective(uint32_t stack, float fov, float farDistance);
void GrTransOrtho(uint32_t stack, const float rect[4], float depth);
struct GrTransSubRectArgs {
    float inner[4];
    float offset[2];
    float scale[2];
    uint32_t perspective;
};
void GrTransSubRect(uint32_t stack, const float outer[4], const GrTransSubRectArgs* args);
void GrTransMultiplyInverseView(uint32_t stack);
// N^-1 x A with A the entry saved by the last push and N the top; drops that mark.
void GrTransInvertPop(uint32_t stack);

// Queries; the stacks do not change.
void GrTransTransformPoints(uint32_t stack, uint32_t inverse, uint32_t count, Vec3* points);
void GrTransTransformVectors(uint32_t stack, uint32_t inverse, uint32_t count, Vec3* vectors);
// Each (x, y, z, w) times the device form of the projection.
void GrTransProjectPoints(uint32_t count, float (*points)[4]);
void GrTransGetProjectionSlopes(float out[2]);
// The world point under a normalised screen point, on the far plane or the near one.
Vec3* GrTransUnproject(Vec3* out, uint32_t farPlane, float x, float y);
Vec3* GrTransPickRay(Vec3* out, float x, float y);
