// Particle clouds: point masses emitted along their emitters' motion (ring, line,
// model surface, rectangle, ball), with drag, a constant acceleration, collision
// planes, and colour and size tables sampled from key curves over their age; drawn
// as camera-facing or flat quads or single triangles. A dynamic geometry (id type
// 2, key 'grgm') writing format 265 in world space. Values that come from model
// files and would break the cloud are refused with a level-2 log (null handle or
// -1); programmer misuse is fatal. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrCloud = Handle;
using HGrModel = Handle;

enum GrCloudEmitterShape : uint32_t {
    GrCloudRing = 0,
    GrCloudLine = 1,
    GrCloudModelSurface = 2,
    GrCloudRectangle = 3,
    GrCloudBall = 4,
};

enum GrCloudPlaneMode : uint32_t {
    GrCloudBounce = 0,
    GrCloudSlide = 1,
    GrCloudStick = 2,
    GrCloudKill = 3,
};

enum GrCloudFlag : uint32_t {
    GrCloudQuads = 0x1,  // 4 vertices and 6 indices per particle; else one triangle
    GrCloudFlat = 0x2,   // quads lying in the world x-y plane, turned randomly (implies quads)
};

constexpr uint32_t GrCloudFormat = 265;

// Null for a lifetime minimum not above 0 or above the maximum. A child probability
// without a child is logged and kept as 0.
HGrCloud GrCloudCreate(uint32_t matrixNumber, float defaultSize, const float force[3], const float gravity[3],
                       float drag, const float lifetime[2], float childProbability, HGrCloud child, uint32_t flags);
// The emitter's index, or -1 for an unknown shape, an interval or mass minimum not
// above 0, an interval that would keep more than 16384 particles alive, or a range
// whose minimum is above its maximum.
int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float interval, const float shapeRange[2],
                          const float baseVelocity[3], const float inheritRange[2], const float radialRange[2],
                          const float spreadRange[2], const float massRange[2]);
// An index at or past the emitter count is ignored. Holds its own reference on model.
void GrCloudSetEmitterSource(HGrCloud cloud, int32_t index, HGrModel model, uint32_t partCount,
                             const uint32_t* parts);
// Takes the top of transform stack 2 (before the first update also as the previous position).
void GrCloudCaptureEmitterTransform(HGrCloud cloud, uint32_t index);
// Non-zero when particles remain. Emitter i emits while emitFlags[i] (i < n) is non-zero.
uint32_t GrCloudUpdate(HGrCloud cloud, float dt, uint32_t n, const uint32_t* emitFlags);
// Removes every emitter; the longest remaining life of the particles, 0 without any.
float GrCloudStopEmitters(HGrCloud cloud);
// 0, or -1 for no keys. The colour curve must come after the size curve.
int32_t GrCloudSetColorCurve(HGrCloud cloud, uint32_t keyCount, const float* times, const uint32_t* colours);
int32_t GrCloudSetSizeCurve(HGrCloud cloud, uint32_t keyCount, const float* times, const float* sizes);
// 0, or -1 for no columns, rows or frames.
int32_t GrCloudSetTextureAnim(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstCell,
                              uint32_t frameCount, float framesPerSecond);
// Replaces the planes ({nx, ny, nz, d}, front where n.p + d > 0); 0, or -1 (nothing
// changed) for an unknown mode.
int32_t GrCloudSetCollisionPlanes(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t* modes,
                                  const float* losses);
