// Posing: translation-only bones, blends towards the identity rotation, the bone rows,
// and texture animations on the model clock.
#include "model/pose/mdlpose.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grtrans.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"

namespace {

using namespace mdltest;

const GrMatrix& Slot(HGrModel model, uint32_t slot) {
    static GrMatrix m;
    GrTransPush(GrTransWorld);
    GrModelLoadTransform(model, slot);
    m = *GrTransGetTop(GrTransWorld);
    GrTransPop(GrTransWorld, 1);
    return m;
}

TEST(ModelPose, TranslationOnlyBone) {
    MdlDescModel desc = MdlSampleArm();
    MdlDescBone& b = desc.animation.bones[0];
    b.pivot[0] = 7, b.pivot[1] = 8;
    b.rotations.clear();
    b.positionTimes = {0, 100000};
    b.positions = {{0, 0, 0}, {10, 20, 30}};
    TestInstance m(WriteModel(desc));
    m->current = {ModelPlayNoFade, 50000, 0};
    ModelLoadInstanceTransform(m.operator->(), true);
    ModelPoseSkeleton(m.operator->(), 0);
    // Pivot in and out again: the animated translation alone, over the instance's.
    const GrMatrix& s = Slot(m->mainModel, 0);
    EXPECT_FLOAT_EQ(s.m[0][3], 1 + 5);
    EXPECT_FLOAT_EQ(s.m[1][3], 2 + 10);
    EXPECT_FLOAT_EQ(s.m[2][3], 3 + 15);
    EXPECT_FLOAT_EQ(s.m[0][0], 1);
    EXPECT_FLOAT_EQ(s.m[0][1], 0);
    EXPECT_TRUE(ModelIsPosed(m.h));
    GrTransLoadIdentity(GrTransWorld);
}

TEST(ModelPose, BlendTowardsIdentityAndRows) {
    const float half = std::sqrt(0.5f);
    ModelBoneSample turned;
    turned.hasR = true;
    turned.r = {0, 0, half, half};  // 90 degrees about z
    turned.hasT = true;
    turned.t = {4, 0, 0};
    const ModelBoneSample plain;  // no keys at all
    const ModelBoneSample mid = ModelBoneBlend(turned, plain, 0.5f);
    EXPECT_TRUE(mid.hasR);
    EXPECT_NEAR(std::atan2(mid.r.z, mid.r.w) * 2, 3.14159265f / 4, 2e-3);
    EXPECT_FLOAT_EQ(mid.t.x, 2);
    EXPECT_FALSE(mid.hasS);
    ModelBoneSample scaled;
    scaled.hasS = true;
    scaled.s = {3, 3, 3};
    EXPECT_FLOAT_EQ(ModelBoneBlend(plain, scaled, 0.25f).s.x, 1.5f);
    float rows[3][4];
    ModelBoneRows({1, 1, 1}, turned, rows);
    EXPECT_NEAR(rows[0][1], 1, 1e-6);
    EXPECT_NEAR(rows[1][0], -1, 1e-6);
    EXPECT_FLOAT_EQ(rows[0][3], 5);
    EXPECT_FLOAT_EQ(rows[1][3], 1);
}

TEST(ModelPose, TextureAnimationOnTheClockWithoutLengthStaysAtZero) {
    MdlDescModel desc = MdlSampleArm();
    desc.animation.uvAnims = {{1, 0}};  // one translation key at time 0
    const std::u16string name = WriteModel(desc);
    TestInstance m(name);
    // The record runs on the model clock.
    auto* head = const_cast<uint8_t*>(m->anim->uvAnims[0].head);
    const uint32_t flags = 0x8000000;
    std::memcpy(head + 12, &flags, 4);
    const int32_t clock = ModelGetClock();
    for (int32_t at : {12345, -5}) {
        ModelSetClock(at);
        ModelPoseTextures(m.operator->(), 0);
        const GrMatrix& t = GrModelFromHandle(m->mainModel)->texTransforms[0];
        EXPECT_FLOAT_EQ(t.m[0][3], -0.5f);  // the key's value (0) then the centring
        EXPECT_FLOAT_EQ(t.m[1][3], -0.5f);
    }
    ModelSetClock(clock);
    GrTransLoadIdentity(GrTransTexture);
}

}  // namespace
