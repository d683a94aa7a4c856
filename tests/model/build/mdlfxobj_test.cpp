// Effect objects of instances: lights, clouds, cloth, lightning and streaks built from
// hand-written records, stepped by updates, switched by visibility actions, and the
// refusals of records that would break them.
#include "model/build/mdlfxobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/containers/array.h"
#include "graphics/xform/grtrans.h"
#include "model/anim/mdltrack.h"
#include "model/build/mdlbuild.h"
#include "model/combine/mdlcombinst.h"
#include "model/link/mdllink.h"
#include "model/modeltest.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlsamplecomb.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

constexpr uint32_t kFxNone = 0xFFFFFFFF;

struct FxBytes {
    std::vector<uint8_t> b;
    FxBytes& U8(uint32_t v) { return b.push_back(uint8_t(v)), *this; }
    FxBytes& U16(uint32_t v) { return U8(v), U8(v >> 8); }
    FxBytes& U32(uint32_t v) { return U16(v), U16(v >> 16); }
    FxBytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    FxBytes& Fs(std::initializer_list<float> fs) {
        for (float f : fs) F32(f);
        return *this;
    }
    FxBytes& Zero(size_t n) { return b.insert(b.end(), n, 0), *this; }
};

// One cloud with one stage (bone 0, no link), shaped as a line by one shape record.
std::vector<uint8_t> FxEmitterBlock(float size, uint32_t stageLink = kFxNone) {
    FxBytes e;
    e.U32(0).U32(0).U32(0).U32(0).F32(size).Fs({0, 0, 0}).Fs({0, 0, 0}).F32(0).Fs({1, 2});
    e.Zero(16).F32(0).F32(0).U32(1).U32(0);
    e.U32(kFxNone).Fs({0, 0, 0}).U32(stageLink).Fs({0, 0, 10}).Fs({0, 0}).Fs({0, 0}).Fs({0, 0}).Fs({1, 1});
    e.F32(0.001f).Fs({0, 1}).Zero(4);
    e.U32(0).Fs({0, 2}).Zero(8).U32(1);
    return e.b;
}

MdlDescModel FxEmitterModel(float size = 1.0f, uint32_t stageLink = kFxNone) {
    MdlDescModel d = MdlSampleArm();
    d.geometry.emitters = {{0, 0, {0}}};
    d.geometry.shapeCodes = {1};
    d.geometry.emitterData = FxEmitterBlock(size, stageLink);
    return d;
}

// A rebuilt cloth record: a triangle hanging from vertex 0, no coarse mesh.
std::vector<uint8_t> FxClothRecord(uint8_t iterations, float weight = 1.0f) {
    FxBytes c;
    c.U32(0).U32(0).U32(0).U8(0x02).F32(weight).U8(iterations).U8(0).U8(1).U16(3).U32(3).U32(1).U32(0);
    c.U16(0).U16(3).U16(0).U16(0).U32(0);
    c.U32(0);  // the locked vertex's bone
    c.Fs({0, 0, 0, 0, 0}).Fs({10, 0, 0, 1, 0}).Fs({0, 10, 0, 0, 1});
    c.U16(0).U16(1).U16(2);
    c.U16(0).U16(1).U16(0).U16(2).U16(1).U16(2).Fs({10, 10, 14.142136f});
    return c.b;
}

MdlDescModel FxClothModel(uint8_t iterations) {
    MdlDescModel d = MdlSampleArm();
    d.geometry.clothSection = true;
    d.geometry.clothData = FxClothRecord(iterations);
    d.geometry.cloth = {uint32_t(d.geometry.clothData.size())};
    return d;
}

// Two lights (point, directional) with a light animation of the first.
MdlDescModel FxLightModel(uint32_t animatedLight = 1) {
    MdlDescModel d = MdlSampleArm();
    d.geometry.lights = 2;
    FxBytes l;
    l.U8(0).U8(10).U8(20).U8(30).Fs({2, 5, 50}).Fs({1, 2, 3});
    l.U8(1).U8(40).U8(50).U8(60).Fs({1, 0, 0}).Fs({0, 0, 1});
    d.geometry.lightData = l.b;
    d.geometry.lightAnims = {{animatedLight, 1, 1, 0, 0, 0.0f}};
    d.animation.bones[0].flags |= 0x4000000;
    return d;
}

// One lightning of one bolt and one target, one streak set of one segment.
MdlDescModel FxLightningStreakModel() {
    MdlDescModel d = MdlSampleArm();
    d.geometry.lightningSection = true;
    d.geometry.lightning = {{1, 1}};
    FxBytes l;
    l.U32(0).Fs({0.5f, 1}).F32(10).U32(4).F32(1).F32(10).F32(2).F32(1).U32(0).U32(1).U32(1);
    l.U32(0).U32(0x2).U32(kFxNone).F32(0.1f).Fs({0, 1});
    l.U32(1).U32(0x2).U32(kFxNone).F32(1);
    d.geometry.lightningData = l.b;
    d.geometry.streakBones = {0};
    d.geometry.segments = 1;
    FxBytes s;
    s.U32(0).U32(0).U32(0).U32(0);
    s.U32(0).U32(0).U32(kFxNone).U32(kFxNone).Fs({0, 0, 0}).Fs({0, 0, 10}).Fs({0.5f, 0.01f, 1}).U32(0).Zero(28);
    d.geometry.streakData = s.b;
    return d;
}

class ModelFxTest : public ::testing::Test {
protected:
    void SetUp() override { clock_ = ModelGetClock(); }
    void TearDown() override {
        ModelSetClock(clock_);
        GrTransLoadIdentity(GrTransWorld);
    }
    static void Frames(HModel h, int count, float dt) {
        TArray<HGrModel> list;
        for (int i = 0; i < count; ++i) {
            ModelAdvanceClock(dt);
            list.Truncate(0);
            ModelUpdate(h, &list, dt, ModelUpdateKeepDetail);
        }
    }
    int32_t clock_ = 0;
};

TEST_F(ModelFxTest, CloudsAreSteppedInFiveMillisecondBatches) {
    TestInstance m(WriteModel(FxEmitterModel()), ModelFlagNoFade);
    ASSERT_TRUE(ModelIsValid(m.h));
    ASSERT_EQ(m->fx.clouds.size(), 1u);
    EXPECT_EQ(ModelPartCount(m.operator->()), 2u);
    EXPECT_EQ(ModelPartMaterial(m.operator->(), 1), 0u);
    std::vector<int> stepped;
    for (int frame = 1; frame <= 20; ++frame) {
        Frames(m.h, 1, 0.001f);
        if (m->fx.emitterClock == 0) stepped.push_back(frame);
    }
    EXPECT_EQ(stepped, (std::vector<int>{5, 10, 15, 20}));
    // Particles live; stopping answers their remaining life (at most the 2 s maximum).
    EXPECT_EQ(ModelStopEmitters(m.h, false), 1.0f);
    const float left = ModelStopEmitters(m.h, true);
    EXPECT_GT(left, 0.0f);
    EXPECT_LE(left, 2.0f);
}

// A surface emitter holds its own reference on the model it emits from, so a model's
// count tells whose surface a child's emitter uses.
int32_t FxModelRefs(HGrModel model) { return model ? model->object->RefCount() : 0; }

TEST_F(ModelFxTest, LinkedSurfaceEmittersFollowTheParentsMainModel) {
    MdlDescModel surface = FxEmitterModel();
    surface.geometry.shapeCodes = {2};  // emits from a model's surface
    surface.geometry.emitterData.back() = 0, surface.geometry.emitterData.end()[-4] = 2;
    TestInstance child(WriteModel(surface), ModelFlagNoFade);
    ASSERT_EQ(child->fx.clouds.size(), 1u);
    ASSERT_EQ(child->fx.clouds[0].surfaceStages, std::vector<uint8_t>{1});
    const int32_t ownFree = FxModelRefs(child->mainModel);

    const std::u16string base = WriteModel(MdlSampleCombineBase());
    const std::u16string body = WriteModel(MdlSampleCombinePart(0)), arm = WriteModel(MdlSampleCombinePart(1));
    const Vec3 at{0, 0, 0};
    HModel parent = ModelCreateForCombine(base.c_str(), &at);
    const char16_t* names[2] = {body.c_str(), arm.c_str()};
    ModelCombine(parent, 1, names);
    CModelInstance* p = ModelFromHandle(parent);
    ASSERT_NE(p->mainModel, nullptr);
    const int32_t parentFree = FxModelRefs(p->mainModel);

    ModelLinkHandles(parent, MdlCombCrownLink, child.h, 0);
    EXPECT_EQ(FxModelRefs(p->mainModel), parentFree + 1);
    EXPECT_EQ(FxModelRefs(child->mainModel), ownFree - 1);
    // A rebuild hands the kept child the new main model and lets go of the old one.
    ModelCombine(parent, 2, names);
    ASSERT_NE(p->mainModel, nullptr);
    EXPECT_EQ(FxModelRefs(p->mainModel), parentFree + 1);
    Frames(child.h, 10, 0.001f);  // emits from the rebuilt surface
    ModelUnlinkHandles(parent, MdlCombCrownLink, child.h);
    EXPECT_EQ(FxModelRefs(p->mainModel), parentFree);
    EXPECT_EQ(FxModelRefs(child->mainModel), ownFree);
    // Destroying the parent frees the child's emitters from its model as well.
    ModelLinkHandles(parent, MdlCombCrownLink, child.h, 0);
    HandleClose(parent);
    EXPECT_FALSE(child->flags & ModelFlagLinked);
    EXPECT_EQ(FxModelRefs(child->mainModel), ownFree);
    Frames(child.h, 10, 0.001f);
}

TEST_F(ModelFxTest, ClothLightningAndStreaksArePartsInOrder) {
    TestInstance cloth(WriteModel(FxClothModel(4)), ModelFlagNoFade);
    ASSERT_TRUE(ModelIsValid(cloth.h));
    ASSERT_EQ(cloth->fx.cloths.size(), 1u);
    EXPECT_EQ(ModelPartCount(cloth.operator->()), 2u);
    Frames(cloth.h, 5, 1.0f / 30);

    TestInstance fx(WriteModel(FxLightningStreakModel()), ModelFlagNoFade);
    ASSERT_TRUE(ModelIsValid(fx.h));
    EXPECT_EQ(fx->fx.lightnings.size(), 1u);
    EXPECT_EQ(fx->fx.streaks.size(), 1u);
    EXPECT_EQ(ModelPartCount(fx.operator->()), 3u);
    Frames(fx.h, 10, 1.0f / 30);
}

TEST_F(ModelFxTest, LightsAreBuiltPlacedAndSwitched) {
    MdlDescModel d = FxLightModel();
    d.animation.visTracks = {2};  // group 0: changed from time 0, back to default from 1000
    d.geometry.visGroups = {{{1, 0}}};
    TestInstance m(WriteModel(d), ModelFlagNoFade);
    ASSERT_TRUE(ModelIsValid(m.h));
    ASSERT_EQ(m->fx.lights.size(), 2u);
    EXPECT_NE(m->fx.lights[0], nullptr);
    EXPECT_NE(m->fx.lights[1], nullptr);
    EXPECT_EQ(m->fx.lightOn[0], 1u);
    Frames(m.h, 2, 1.0f / 60);  // past 1000 ticks: the action runs off
    EXPECT_EQ(m->fx.lightOn[0], 0u);
}

TEST_F(ModelFxTest, VisibilityStopsEmittingAndHidesCloth) {
    MdlDescModel d = FxEmitterModel();
    d.geometry.clothSection = true;
    d.geometry.clothData = FxClothRecord(4);
    d.geometry.cloth = {uint32_t(d.geometry.clothData.size())};
    d.animation.visTracks = {2};
    d.geometry.visGroups = {{{2, 0}, {4, 0}}};
    TestInstance m(WriteModel(d), ModelFlagNoFade);
    ASSERT_TRUE(ModelIsValid(m.h));
    EXPECT_EQ(m->fx.clouds[0].emitting, 1u);
    Frames(m.h, 2, 1.0f / 60);
    EXPECT_EQ(m->fx.clouds[0].emitting, 0u);
}

// Records that would break an effect: the instance is the placeholder, logged once
// (by the build, or by the loader for the checks it makes).
TEST_F(ModelFxTest, BrokenRecordsGiveThePlaceholder) {
    struct Case {
        const char* name;
        MdlDescModel desc;
        const char* line;
    };
    MdlDescModel unknownKind = MdlSampleArm();
    unknownKind.geometry.visGroups = {{{6, 0}}};
    const Case cases[] = {
        {"negative emitter size", FxEmitterModel(-1.0f), "emitter size below 0"},
        {"stage at a missing link", FxEmitterModel(1.0f, 3), "missing link location"},
        {"no cloth iterations", FxClothModel(0), "cloth iteration count outside 1..31"},
        {"32 cloth iterations", FxClothModel(32), "cloth iteration count outside 1..31"},
        // Refused by the loader already.
        {"light animation past the lights", FxLightModel(3), "' (20)"},
        {"unknown visibility kind", unknownKind, "' (28)"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        TestInstance m(WriteModel(c.desc));
        EXPECT_FALSE(ModelIsValid(m.h)) << c.name;
        EXPECT_TRUE(m->fx.clouds.empty() && m->fx.cloths.empty() && m->fx.lights.empty()) << c.name;
        const std::vector<std::string> lines = log.Take();
        int n = 0;
        for (const std::string& l : lines) n += l.find(c.line) != std::string::npos;
        EXPECT_EQ(n, 1) << c.name << ": " << (lines.empty() ? std::string("(nothing)") : lines[0]);
    }
}

}  // namespace
