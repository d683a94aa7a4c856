// The model clock, the view stack, levels of detail, fade-in, draw lists and the
// mended track rules as instances are updated.
#include "model/update/mdlupdate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/link/mdllink.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"
#include "support/fatal.h"

namespace {

using namespace mdltest;

bool Holds(const TArray<HGrModel>& list, HGrModel model) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i] == model) return true;
    return false;
}

// Restores the process-wide clock and view after each test.
class ModelUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = ModelGetClock();
        view_ = *ModelViewTop();
        ModelViewChanged(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        ModelSetClock(clock_);
        ModelViewChanged(view_.eye.x, view_.eye.y, view_.eye.z, 0, 1, 0);
        GrTransLoadIdentity(GrTransWorld);
    }
    int32_t clock_ = 0;
    ModelView view_{};
};

TEST_F(ModelUpdateTest, CachePurgeEveryTenSeconds) {
    ModelAdvanceClock(20.0f);  // a purge, and the cache clock starts again
    const uint32_t purges = ModelClockPurgeCount();
    // Exactly 10 s in steps of 0.1 s: not yet past the period.
    for (int i = 0; i < 100; ++i) ModelAdvanceClock(0.1f);
    EXPECT_EQ(ModelClockPurgeCount(), purges);
    ModelAdvanceClock(0.0001f);
    EXPECT_EQ(ModelClockPurgeCount(), purges + 1);
}

TEST_F(ModelUpdateTest, ViewStack) {
    ModelViewChanged(1, 2, 3, 1, 0, 0);
    const ModelView before = *ModelViewTop();
    ModelViewChanged(9, 9, 9, 0, 0, 1);  // straight down: unchanged
    EXPECT_EQ(ModelViewTop()->eye.x, before.eye.x);
    EXPECT_EQ(ModelViewTop()->spherical[0][0], before.spherical[0][0]);
    // Looking along +x the horizontal right vector is (0, 1, 0) turned: b = (-1, 0, 0).
    EXPECT_FLOAT_EQ(before.spherical[0][1], -1.0f);
    EXPECT_FLOAT_EQ(before.cylindrical[2][2], 1.0f);
    const uint32_t depth = ModelViewDepth();
    ASSERT_EQ(depth, 1u);
    for (uint32_t k = 1; k < 9; ++k) ModelViewPush();
    EXPECT_FATAL(ModelViewPush(), nullptr);
    for (uint32_t k = 1; k < 9; ++k) ModelViewPop();
    EXPECT_FATAL(ModelViewPop(), nullptr);
    EXPECT_EQ(ModelViewTop()->eye.x, 1.0f);
}

TEST_F(ModelUpdateTest, LevelsOfDetail) {
    struct Case {
        float distance;
        uint32_t level;
    } cases[] = {{0, 1}, {499.9f, 1}, {500, 2}, {1249.9f, 2}, {1250, 4}, {5000, 4}};
    for (const Case& c : cases) EXPECT_EQ(ModelDetailLevel(c.distance * c.distance, 36, 72), c.level) << c.distance;
    MdlDescModel desc = MdlSampleArm();
    desc.animation.bounds = {{0, 36, 72, 0}};
    TestInstance m(WriteModel(desc));
    for (const Case& c : cases) {
        ModelViewChanged(1 - c.distance, 2, 3, 1, 0, 0);
        ModelUpdate(m.h, nullptr, 0, 0);
        EXPECT_EQ(m->stateFlags & ModelStateLevels, c.level) << c.distance;
        ModelForceFullDetail(true);
        ModelUpdate(m.h, nullptr, 0, 0);
        EXPECT_EQ(m->stateFlags & ModelStateLevels, 1u);
        ModelForceFullDetail(false);
        ModelUpdate(m.h, nullptr, 0, ModelUpdateKeepDetail);
        EXPECT_EQ(m->stateFlags & ModelStateLevels, 1u);
    }
}

TEST_F(ModelUpdateTest, FadeInAcrossTheClockWrap) {
    TestInstance m(WriteModel(MdlSampleArm()));
    ModelSetClock(INT32_MAX - 100000 + 1);  // 2^31 - 100,000
    TArray<HGrModel> list;
    ModelUpdate(m.h, &list, 0, 0);
    // Ready at the first draw: full opacity at once.
    EXPECT_TRUE(m->stateFlags & ModelStateTexturesReady);
    EXPECT_FALSE(m->stateFlags & ModelStateFadePending);
    EXPECT_EQ(m->opacity, 255u);
    EXPECT_TRUE(Holds(list, m->mainModel));
    // As if drawn once before the textures were ready: a fade of 40,000 ticks that
    // crosses the wrap of the clock.
    m->stateFlags = (m->stateFlags & ~ModelStateTexturesReady) | ModelStateFadePending;
    ModelSetClock(INT32_MAX - 20000);
    struct Step {
        float dt;
        uint32_t opacity;
    } steps[] = {{0, 0}, {0.1f, 63}, {0.1f, 127}, {0.1f, 191}, {0.09999f, 254}, {0.00002f, 255}, {0.1f, 255}};
    int32_t sequenceTime = m->current.time;
    for (const Step& s : steps) {
        ModelAdvanceClock(s.dt);
        list.Truncate(0);
        ModelUpdate(m.h, &list, s.dt, 0);
        EXPECT_EQ(m->opacity, s.opacity) << ModelGetClock();
    }
    EXPECT_FALSE(m->stateFlags & ModelStateFadePending);
    EXPECT_LT(ModelGetClock(), 0);  // wrapped
    EXPECT_NE(m->current.time, sequenceTime);  // and the sequence went on
}

TEST_F(ModelUpdateTest, OpacityZeroDrawsChildrenNotItself) {
    MdlDescModel desc = MdlSampleArm();
    desc.animation.links = 1;
    TestInstance parent(WriteModel(desc));
    TestInstance child(WriteModel(MdlSampleArm()));
    ModelLinkHandles(parent.h, 1, child.h, ModelLinkOwnOpacity);
    TArray<HGrModel> list;
    ModelUpdate(parent.h, &list, 0.01f, 0);
    EXPECT_TRUE(Holds(list, parent->mainModel));
    EXPECT_TRUE(Holds(list, child->mainModel));
    ModelSetOpacity(parent.h, 0);
    for (int frame = 0; frame < 2; ++frame) {
        list.Truncate(0);
        ModelUpdate(parent.h, &list, 0.01f, 0);
    }
    EXPECT_EQ(parent->opacity, 0u);
    EXPECT_FALSE(Holds(list, parent->mainModel));
    EXPECT_TRUE(Holds(list, child->mainModel));
    // A static instance (nothing to recompute) is drawn by the same rule.
    parent->flags &= ~(ModelFlagDirty | ModelFlagColours);
    list.Truncate(0);
    ModelUpdate(parent.h, &list, 0, 0);
    EXPECT_FALSE(Holds(list, parent->mainModel));
    EXPECT_TRUE(Holds(list, child->mainModel));
}

TEST_F(ModelUpdateTest, OneKeyTracksAndRepeatedTimesPlay) {
    MdlDescModel desc = MdlSampleArm();
    auto& bones = desc.animation.bones;
    bones[0].positionTimes = {0};  // one key: constant
    bones[0].positions = {{5, 0, 0}};
    bones[1].positionTimes = {0, 50000, 50000, 100000};  // a step at 50000
    bones[1].positions = {{0, 0, 0}, {0, 0, 0}, {0, 9, 0}, {0, 9, 0}};
    bones[2].rotations = {{30000, 0.5f}};
    TestInstance m(WriteModel(desc));
    ModelPlaySequenceIndex(m.h, 0, ModelPlayNoFade);
    TArray<HGrModel> list;
    for (int frame = 0; frame < 12; ++frame) {
        list.Truncate(0);
        ModelUpdate(m.h, &list, 0.1f, 0);
    }
    EXPECT_TRUE(ModelIsPosed(m.h));
    // Bone 0 (slot 0, pivot 0): the instance at (1, 2, 3) moved by its one key.
    GrTransPush(GrTransWorld);
    GrModelLoadTransform(m->mainModel, 0);
    EXPECT_FLOAT_EQ(GrTransGetTop(GrTransWorld)->m[0][3], 1 + 5);
    GrTransPop(GrTransWorld, 1);
}

}  // namespace

namespace {

TEST_F(ModelUpdateTest, EveryBoneReachesItsSlot) {
    MdlDescModel desc = MdlSampleArm();
    auto& bones = desc.animation.bones;
    bones.resize(8);
    for (uint32_t i = 0; i < 8; ++i) {
        bones[i].pivot[0] = 0;
        bones[i].rotations.clear();
        bones[i].positionTimes = {0};
        bones[i].positions = {{0, 0, 1}};  // each bone one unit further down the chain
    }
    desc.animation.skeletonWord = 8;
    MdlDescGeoset& g = desc.geometry.geosets[0];
    g.code = 0x17;  // with a blend word: the last vertex is in the second run
    g.vertices.assign(3 * 36, 0);
    g.vertices[2 * 36 + 12] = 1;
    g.runs = {4, 4};
    g.palette = {0, 1, 2, 3, 4, 5, 6, 7};
    TestInstance m(WriteModel(desc));
    ASSERT_EQ(GrModelSlotCount(m->mainModel), 8u);
    TArray<HGrModel> list;
    ModelUpdate(m.h, &list, 0.01f, 0);
    for (uint32_t slot = 0; slot < 8; ++slot) {
        GrTransPush(GrTransWorld);
        GrModelLoadTransform(m->mainModel, slot);
        EXPECT_FLOAT_EQ(GrTransGetTop(GrTransWorld)->m[2][3], 3 + float(slot + 1)) << slot;
        GrTransPop(GrTransWorld, 1);
    }
}

}  // namespace

namespace {

// A sequence from a merged animation file plays that file's visibility tracks: the
// model's own data has none, the file's one track switches part 0's action on at time 0
// and back off from tick 1000.
TEST_F(ModelUpdateTest, VisibilityTracksComeWithTheSequencesFile) {
    MdlDescModel dep = MdlSampleArm();
    dep.animation.visTracks = {2};
    MdlDescModel d = MdlSampleArm();
    d.geometry.visGroups = {{{0, 0}}};
    d.animFiles = {WriteModel(dep)};
    MdlDescSequence merged;
    merged.id = 7;
    merged.fileIndex = 1;
    d.animation.sequences.push_back(merged);
    TestInstance m(WriteModel(d), ModelFlagNoFade);
    ASSERT_TRUE(ModelIsValid(m.h));
    ModelPlaySequence(m.h, 7, 0);
    TArray<HGrModel> list;
    ModelUpdate(m.h, &list, 0.002f, 0);
    EXPECT_EQ(m->visibility & 1u, 1u);
    ModelUpdate(m.h, &list, 0.02f, 0);
    EXPECT_EQ(m->visibility & 1u, 0u);
}

}  // namespace
