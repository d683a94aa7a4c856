// Skeleton posing: every bone's transform from the instance's sequence states (blended
// with the blend-from state or its overlays) built on the world stack over the
// instance transform and stored into the bone's slot of the main model; the same pass
// places the link slots and their children. Also the texture-coordinate animations.
// Game thread only; the world stack's top must hold the instance transform.
#pragma once
#include <cstdint>

#include "model/anim/mdltrack.h"
#include "model/instance/mdlinstance.h"

// One bone's animated values at a time; absent parts are identity.
struct ModelBoneSample {
    bool hasT = false, hasR = false, hasS = false;
    Vec3 t{0, 0, 0};
    ModelQuat r = ModelQuatIdentity;
    Vec3 s{1, 1, 1};
};
ModelBoneSample ModelBoneAt(const ModelBone& bone, int32_t time);
// (1 - w) a + w b per part; a side without keys counts as identity.
ModelBoneSample ModelBoneBlend(const ModelBoneSample& a, const ModelBoneSample& b, float w);
// The bone's local rows: translation pivot + t, rotation r, then scale s.
void ModelBoneRows(const Vec3& pivot, const ModelBoneSample& v, float rows[3][4]);

// Bones' local transforms before the world stack at the instance's states: the rows
// where a bone rotates or scales, its translation alone where it does neither. Several
// at once, four bones at a time without overlays, or one: the same results to the bit.
void ModelPoseBoneLocals(CModelInstance* m, float w, uint32_t first, uint32_t count, ModelPoseMemoBone* out);
void ModelPoseBoneLocal(CModelInstance* m, float w, uint32_t bone, ModelPoseMemoBone* out);
// Tests: the four-at-a-time pass's AVX2 form on or off (on only where the processor
// has AVX2; it starts on there). Both give the same results to the bit.
void ModelPoseUseWide(bool on);
// The bone pass with blend-from weight w; sets the posed flag.
void ModelPoseSkeleton(CModelInstance* m, float w);
// Texture transforms of the animation data's texture-coordinate animations.
void ModelPoseTextures(CModelInstance* m, float w);
// The instance transform on the world stack (translation, or the oriented rows), with
// the scale unless it is exactly 1 or `scaled` is false.
void ModelLoadInstanceTransform(const CModelInstance* m, bool scaled);
// The animated material constants of every part's material in the set in use.
void ModelPoseConstants(CModelInstance* m);
