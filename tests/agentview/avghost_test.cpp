// Ghost effects: their lifetimes by duration, the fade-out and removal triggers, a
// ghost destroyed from its own callback, following a view that goes, beams.
#include <gtest/gtest.h>

#include <limits>

#include "agentview/avtest.h"
#include "model/update/mdlclock.h"
#include "support/fatal.h"

namespace {

using namespace avtest;

constexpr float kAvGhostNever = std::numeric_limits<float>::infinity();

class AvGhostTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        model_ = MakeModel(ModelDesc(10, 20, {{5, 1.0f}, {6, 2.0f}}, {31}));
    }
    void TearDown() override {
        HandleClose(model_);
        AvTest::TearDown();
    }
    // Frames of dt: the trigger clock, then the ghosts into a draw list.
    void Frames(int count, float dt) {
        for (int i = 0; i < count; ++i) {
            AvTriggerAdvance(dt);
            list_.Truncate(0);
            AvGhostUpdateAll(dt, &list_);
        }
    }
    HModel model_ = nullptr;
    TArray<HGrModel> list_;
};

TEST_F(AvGhostTest, DurationZeroLivesItsSequencesLengthThenGoes) {
    AvGhost* g = AvGhostCreate(model_, 6, 0.0f, {1, 2, 3}, 0);
    EXPECT_EQ(ModelFromHandle(g->model)->current.index, 1u);
    Frames(19, 0.1f);  // 1.9 s of the 2 s sequence
    EXPECT_EQ(AvGhostActiveCount(), 1u);
    EXPECT_FALSE(list_.Empty());
    Frames(2, 0.1f);
    // No particles: the fade-out takes no time and the end removes it at once.
    EXPECT_EQ(AvGhostActiveCount(), 0u);
}

TEST_F(AvGhostTest, ParticlesFadeOutBeforeTheRemoval) {
    HModel emitting = MakeModel(EmitterDesc());
    AvGhost* g = AvGhostCreate(emitting, 1, 0.5f, {0, 0, 0}, 0);
    Frames(3, 0.1f);
    Frames(3, 0.1f);  // the end at 0.5 s: emitters stop, particles live on
    ASSERT_EQ(AvGhostActiveCount(), 1u);
    EXPECT_TRUE(g->flags & AvGhostFading);
    Frames(25, 0.1f);  // particles live at most 2 s
    EXPECT_EQ(AvGhostActiveCount(), 0u);
    HandleClose(emitting);
}

TEST_F(AvGhostTest, AnInfiniteDurationNeverEndsByTime) {
    AvGhostCreate(model_, 5, kAvGhostNever, {0, 0, 0}, 0);
    Frames(10, 10.0f);
    EXPECT_EQ(AvGhostActiveCount(), 1u);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

void AvGhostDestroyItself(AvGhost* g) { AvGhostDestroy(g); }

TEST_F(AvGhostTest, DestroyedInsideItsOwnCallbackTheRecordWaitsForTheNextUpdate) {
    AvGhost* g = AvGhostCreate(model_, 5, 0.1f, {0, 0, 0}, 0);
    g->endHook = &AvGhostDestroyItself;
    AvTriggerAdvance(0.2);  // the end trigger fires; its hook destroys the ghost
    EXPECT_EQ(AvGhostActiveCount(), 0u);
    EXPECT_EQ(AvGhostDyingCount(), 1u);
    EXPECT_TRUE(g->dying);  // still readable: freed only by the next update
    list_.Truncate(0);
    AvGhostUpdateAll(0.1f, &list_);
    EXPECT_EQ(AvGhostDyingCount(), 0u);
    // Its record is reused by the next ghost.
    EXPECT_EQ(AvGhostCreate(model_, 5, kAvGhostNever, {0, 0, 0}, 0), g);
}

TEST_F(AvGhostTest, AZeroFadeOutRemovesItInTheSameCallback) {
    AvGhostCreate(model_, 5, 0.3f, {0, 0, 0}, 0);
    AvTriggerAdvance(0.3);
    EXPECT_EQ(AvGhostActiveCount(), 0u);
    EXPECT_EQ(AvGhostDyingCount(), 1u);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);  // no removal trigger was needed
}

TEST_F(AvGhostTest, AGhostFollowingAViewThatGoesStaysWhereItWas) {
    TestView* v = AddView(4, AvKindGadget, 500, 600);
    AvGhost* g = AvGhostCreate(model_, 5, kAvGhostNever, {0, 0, 0}, 0);
    AvGhostFollow(g, 4);
    Frames(1, 0.1f);
    EXPECT_EQ(g->position.x, 500.0f);
    EXPECT_EQ(g->position.y, 600.0f);
    EXPECT_EQ(g->position.z, v->pos.z);
    AvManagerRemoveView(v);
    Frames(3, 0.1f);
    EXPECT_EQ(g->position.x, 500.0f);
    EXPECT_EQ(g->position.y, 600.0f);
}

TEST_F(AvGhostTest, ABeamsColoursAreItsTwoEnds) {
    HModel body = MakeModel(ModelDesc(10, 40, {{1, 1.0f}}));
    AddView(2, AvKindGadget, 0, 0, body);
    AddView(3, AvKindGadget, 300, 0, body);
    AvGhost* g = AvGhostCreate(model_, 5, kAvGhostNever, {0, 0, 0}, 0);
    AvGhostFollow(g, 2);
    g->linkId = 0;  // the views' centres
    AvGhostBeam(g, 3);
    Frames(1, 0.1f);
    const CModelInstance* m = ModelFromHandle(g->model);
    EXPECT_EQ(m->effectParams[1][0], 0.0f);
    EXPECT_EQ(m->effectParams[1][2], AvGetView(2)->pos.z - 20);
    EXPECT_EQ(m->effectParams[2][0], 300.0f);
    EXPECT_EQ(m->effectParams[2][2], AvGetView(3)->pos.z - 20);
    EXPECT_EQ(g->position.x, 0.0f);
    HandleClose(body);
}

TEST_F(AvGhostTest, LoweredAndOnWaterTogetherAreFatal) {
    EXPECT_FATAL(AvGhostCreate(model_, 5, 1.0f, {0, 0, 0}, AvGhostLowered | AvGhostOnWater),
                 "AvGhostCreate: flags 0x1 and 0x8 together");
}

}  // namespace
