// Cloth: simulated geometry hanging from a model's bones. Verlet at a fixed
// 30 Hz with square-root-free distance constraints, bone-attached sphere, plane
// and half-cylinder colliders, pinned particles, a push against the root bone's
// motion, teleport and scale handling for the root, an optional reduced level,
// and output interpolated between the last two steps. A dynamic geometry (id
// type 2, key 'grgm') writing position, normal and 1 to 4 texture sets. Values
// that come from model files and would break the cloth are refused with a
// level-2 log (null handle or -1); programmer misuse is fatal. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrCloth = Handle;
using HGrModel = Handle;
struct GrMatrix;

enum GrClothFlag : uint32_t {
    GrClothDoubleSided = 0x1,  // every vertex twice (normal negated), reversed twin triangles
    GrClothNormalize = 0x2,    // normalise normals after each step
    GrClothSkinned = 0x4,      // every vertex has a bone and a weight; output blends with the skinned pose
};

enum GrClothColliderKind : uint32_t {
    GrClothHalfCylinder = 0,
    GrClothPlane = 1,
    GrClothSphere = 2,
};

constexpr float GrClothStepTime = 0.033333335f;

// 0x05 | ((2^sets - 1) << 8): position, normal and the texture sets.
constexpr uint32_t GrClothFormat(uint32_t sets) { return 0x05u | (((1u << sets) - 1u) << 8); }

// records: vertexCount x {position[3], sets x (u, v)}. bones: vertexCount entries
// with GrClothSkinned, else P, or null for zeros. Null for sets outside 1..4, P
// above the vertex count, or indices past the vertices.
HGrCloth GrClothCreate(uint32_t sets, uint32_t vertexCount, const float* records, uint32_t indexCount,
                       const uint16_t* indices, uint32_t pinnedCount, const uint32_t* bones, uint32_t groupCount,
                       const uint8_t* matrixCounts, uint32_t numberCount, const uint32_t* numbers, uint32_t flags);
// pairs: count x {a, b}; sorted by a then b. -1 for a particle past the level's
// count or a rest length not above 0.
int32_t GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
                              const float* restLengths);
// Level 1 of n particles; weights and particles: (level-0 count - n) x 3 each,
// naming level-1 particles. -1 for a second level, n outside P..level-0 count,
// or a skin particle or index past n.
int32_t GrClothAddLevel(HGrCloth cloth, uint32_t particleCount, uint32_t indexCount, const uint16_t* indices,
                        const float* weights, const uint16_t* particles);
// -1 for an unknown kind, a radius not above 0 or a zero axis where one is used.
int32_t GrClothAddCollider(HGrCloth cloth, uint32_t kind, uint32_t bone, const float centre[3],
                           const float axis[3], float radius);
// -1 unless count is the vertex count - P; sets GrClothSkinned.
int32_t GrClothSetWeights(HGrCloth cloth, uint32_t count, const float* weights);
// Clamped to the levels present.
void GrClothSelectLevel(HGrCloth cloth, uint32_t level);
// One call per model update with the model part's bone matrices.
void GrClothSimulate(HGrCloth cloth, uint32_t iterations, float dt, HGrModel model, uint32_t part,
                     const float acceleration[3], float weight);
// The same with the bone matrices given (bone 0 is the root).
void GrClothStep(HGrCloth cloth, uint32_t iterations, float dt, const GrMatrix* bones, uint32_t boneCount,
                 const float acceleration[3], float weight);
// For every cloth: while 0 nothing simulates and every cloth reports no geometry.
void GrClothEnable(uint32_t on);
