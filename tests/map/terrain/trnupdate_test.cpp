#include <gtest/gtest.h>

#include <functional>

#include "map/terrain/terrain.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnselect.h"
#include "map/terrain/trnwork.h"

namespace {

// A terrain of n x n chunks over (0, -3072 n) .. (3072 n, 0), flat at -100.
TerrainPtr UpdMake(uint32_t n) {
    const float size = 3072.0f * float(n);
    TerrainPtr t(TrnCreate({0, -size, size, 0}, 0));
    for (uint32_t j = 0; j <= t->height; ++j)
        for (uint32_t i = 0; i <= t->width; ++i) *TrnPagedAt(&t->layers.heights, i, j) = -100.0f;
    TrnUpdateAllChunkBounds(&t->layers.heights);
    return t;
}

// The world point at chunk (cx, cy) plus an offset into it (east, south).
void UpdEyeAt(const Terrain* t, float cx, float cy, float eye[3]) {
    eye[0] = t->rect[0] + 3072.0f * cx;
    eye[1] = t->rect[3] - 3072.0f * cy;
    eye[2] = -500;
}

void UpdView(Terrain* t, const float eye[3], bool runNow = false) {
    const float target[3] = {eye[0], eye[1], 0};
    TrnUpdateView(t, eye, target, runNow);
}

uint32_t UpdCount(const Terrain* t, uint32_t kind) { return t->tasks.queues[kind].count; }

bool UpdHasTask(Terrain* t, uint32_t kind, uint32_t x, uint32_t y) {
    for (TrnTask* task = t->tasks.queues[kind].list.First(); task; task = t->tasks.queues[kind].list.Next(task)) {
        auto* c = static_cast<TrnChunkTask*>(task);
        if (c->x == x && c->y == y) return true;
    }
    return false;
}

struct UpdMultiplier {
    explicit UpdMultiplier(uint32_t m) { TrnSetRadiusMultiplier(m); }
    ~UpdMultiplier() { TrnSetRadiusMultiplier(1); }
};

}  // namespace

TEST(TrnUpdate, FirstStepQueuesTheViewAtStampOne) {
    TerrainPtr t = UpdMake(32);
    float eye[3];
    UpdEyeAt(t.get(), 16.5f, 16.5f, eye);
    UpdView(t.get(), eye);
    const TrnChunkRect v = t->update.view;
    EXPECT_EQ(v.x0, 8u);
    EXPECT_EQ(v.x1, 25u);
    EXPECT_EQ(v.y0, 8u);
    EXPECT_EQ(v.y1, 25u);
    for (uint32_t kind : {TrnTaskBuild, TrnTaskPredecimate, TrnTaskTexture}) EXPECT_EQ(UpdCount(t.get(), kind), 17u * 17u);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskDecimate), 1u);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskLight), 0u);
    for (uint32_t k = 0; k < 5; ++k)
        for (TrnTask* task = t->tasks.queues[k].list.First(); task; task = t->tasks.queues[k].list.Next(task))
            EXPECT_EQ(task->stamp, 1u);
    EXPECT_TRUE(UpdHasTask(t.get(), TrnTaskBuild, 8, 24));
    EXPECT_FALSE(UpdHasTask(t.get(), TrnTaskBuild, 7, 16));
}

TEST(TrnUpdate, RadiusMultiplierAndEdges) {
    struct Case {
        float cx, cy;
        TrnChunkRect want;
    };
    const Case cases[] = {{16.5f, 16.5f, {4, 4, 29, 29}},   // 25 x 25: the radius 16 is held at 12
                          {2.5f, 3.5f, {0, 0, 15, 16}},     // clipped at the west and north edges
                          {31.5f, 30.5f, {19, 18, 32, 32}}};
    UpdMultiplier twice(2);
    for (const Case& c : cases) {
        TerrainPtr t = UpdMake(32);
        float eye[3];
        UpdEyeAt(t.get(), c.cx, c.cy, eye);
        UpdView(t.get(), eye);
        const TrnChunkRect v = t->update.view;
        EXPECT_EQ(v.x0, c.want.x0);
        EXPECT_EQ(v.y0, c.want.y0);
        EXPECT_EQ(v.x1, c.want.x1);
        EXPECT_EQ(v.y1, c.want.y1);
        EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), (c.want.x1 - c.want.x0) * (c.want.y1 - c.want.y0));
    }
}

TEST(TrnUpdate, SmallMovesKeepTheStampAndJumpsBurst) {
    TerrainPtr t = UpdMake(32);
    TrnEnableUpdates(t.get(), false);
    float eye[3];
    UpdEyeAt(t.get(), 16.0f, 16.0f, eye);
    eye[0] += 200;
    UpdView(t.get(), eye);
    const uint32_t stamp = t->update.stampCounter;
    const TrnChunkRect view = t->update.view;
    eye[0] += 1000;  // still inside the same half-chunk cell
    UpdView(t.get(), eye);
    EXPECT_EQ(t->update.stampCounter, stamp);
    EXPECT_EQ(t->update.view.x0, view.x0);
    // No frame has run since the first step's jump from far off: the burst it asked for waits.
    EXPECT_EQ(t->update.burst, 5000u);
    eye[0] += 400;  // into the next half cell: a new stamp and a revisit, same chunk
    UpdView(t.get(), eye);
    EXPECT_EQ(t->update.stampCounter, stamp + 1);
    EXPECT_TRUE(t->update.flags & TrnUpdateFlagRevisit);

    // A jump of 2000 asks for 5000 thousand units for that frame, then 3 again.
    TrnEnableUpdates(t.get(), true);
    eye[1] -= 2000;
    UpdView(t.get(), eye, false);
    EXPECT_EQ(t->update.burst, 5000u);
    TrnRunTasks(t.get(), 0);
    EXPECT_EQ(t->update.burst, 3u);
    EXPECT_EQ(t->tasks.total, 0u) << "5,000,000 units fill a 17 x 17 view";
}

TEST(TrnUpdate, BudgetFloorsAndStepCosts) {
    TerrainPtr t = UpdMake(2);
    const uint32_t want[3] = {3, 5, 5000};
    for (uint32_t mode = 0; mode < 3; ++mode) {
        TrnSetUpdateBudget(t.get(), mode);
        EXPECT_EQ(t->update.floor, want[mode]);
        EXPECT_EQ(TrnBudgetFloors[mode], want[mode]);
    }
    struct Cost {
        uint32_t kind, n, cost;
    };
    for (const Cost& c : {Cost{2, 0, 45}, Cost{3, 0, 200}, Cost{3, 1000, 1000}, Cost{3, 100, 339}, Cost{4, 0, 5},
                          Cost{5, 7, 107}, Cost{5, 2000, 1000}, Cost{6, 0, 5}, Cost{7, 0, 1000}})
        EXPECT_EQ(TrnWorkCost(c.kind, c.n), c.cost) << c.kind << " " << c.n;
    // With 100 units left a Build stage 0 (120) does not fit and costs nothing; two
    // Predecimate steps (45 each) do.
    TrnUnits units = 100;
    EXPECT_FALSE(units >= 120);
    EXPECT_TRUE(TrnWorkCharge(2, &units, 0));
    EXPECT_TRUE(TrnWorkCharge(2, &units, 0));
    EXPECT_EQ(units, 10);
    EXPECT_FALSE(TrnWorkCharge(2, &units, 0));
    EXPECT_EQ(units, 10);
    // Work units count past 32 bits.
    units = TrnUnits{TrnBudgetFloors[2]} * 1000 * 1000;
    EXPECT_EQ(units, 5000000000);
}

TEST(TrnUpdate, BuildRefusedWithoutChargeWhenShort) {
    TerrainPtr t = UpdMake(4);
    float eye[3];
    UpdEyeAt(t.get(), 2.0f, 2.0f, eye);
    UpdView(t.get(), eye);
    // 2000 units: chunk (0, 0) whole (120, then 100 + 870 for its errors), then stage 0
    // of (1, 0); its stage 1 (970) is refused and waits at the head.
    TrnRunTasks(t.get(), 2);
    const TrnChunk* first = TrnChunkGet(&t->chunks, 0, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->flags & TrnChunkFlagBuilt);
    EXPECT_TRUE(first->pendingGeoset);
    const TrnChunk* second = TrnChunkGet(&t->chunks, 1, 0);
    EXPECT_TRUE(second->flags & TrnChunkFlagBuildHalfDone);
    EXPECT_FALSE(second->pendingGeoset);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), 15u);
    EXPECT_TRUE(UpdHasTask(t.get(), TrnTaskBuild, 1, 0));
}

TEST(TrnUpdate, ReleasingAChunkMidBuild) {
    TerrainPtr t = UpdMake(4);
    float eye[3];
    UpdEyeAt(t.get(), 2.0f, 2.0f, eye);
    UpdView(t.get(), eye);
    // 3000 units: (0, 0) and (1, 0) whole (1090 each), (2, 0)'s first stage, not its second.
    TrnRunTasks(t.get(), 3);
    TrnChunk* half = TrnChunkGet(&t->chunks, 2, 0);
    ASSERT_TRUE(half);
    ASSERT_TRUE(half->flags & TrnChunkFlagBuildHalfDone);
    TrnChunk* west = TrnChunkGet(&t->chunks, 1, 0);
    ASSERT_EQ(west->neighbours[TrnSideEast], half);
    const uint32_t builds = UpdCount(t.get(), TrnTaskBuild);
    TrnReleaseChunks(t.get(), {2, 0, 3, 1});
    EXPECT_EQ(TrnChunkGet(&t->chunks, 2, 0), nullptr);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), builds - 1);
    for (uint32_t kind : {TrnTaskBuild, TrnTaskPredecimate, TrnTaskTexture}) EXPECT_FALSE(UpdHasTask(t.get(), kind, 2, 0));
    EXPECT_EQ(west->neighbours[TrnSideEast], nullptr);
    // The rest still runs to the end.
    TrnRunTasks(t.get(), 100000);
    EXPECT_EQ(t->tasks.total, 0u);
}

TEST(TrnUpdate, DisabledUpdatesStillFollowAndReadyChunksRun) {
    TerrainPtr t = UpdMake(4);
    TrnEnableUpdates(t.get(), false);
    float eye[3];
    UpdEyeAt(t.get(), 1.5f, 1.5f, eye);
    UpdView(t.get(), eye, true);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), 16u);
    TrnRunTasks(t.get(), 5000);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), 16u);
    TrnRunUntilChunkReady(t.get(), 3, 3, 1);
    const TrnChunk* c = TrnChunkGet(&t->chunks, 3, 3);
    EXPECT_TRUE(c->flags & TrnChunkFlagBuilt);
    EXPECT_FALSE(c->flags & TrnChunkFlagFresh);
    EXPECT_TRUE(t->update.flags & TrnUpdateFlagDisabled);
}

TEST(TrnUpdate, RadiusAndEyeChunkChangingTogetherLeaveNothingOutside) {
    TerrainPtr t = UpdMake(40);
    float eye[3];
    UpdEyeAt(t.get(), 20.5f, 20.5f, eye);
    UpdMultiplier m(2);
    UpdView(t.get(), eye);
    TrnSetRadiusMultiplier(1);
    UpdEyeAt(t.get(), 22.5f, 19.5f, eye);  // the rectangle shrinks on both sides and moves
    UpdView(t.get(), eye);
    const TrnChunkRect v = t->update.view;
    EXPECT_EQ(v.x0, 14u);
    EXPECT_EQ(v.y1, 28u);
    uint32_t live = 0;
    for (uint32_t y = 0; y < t->chunksY; ++y)
        for (uint32_t x = 0; x < t->chunksX; ++x) {
            if (!TrnChunkGet(&t->chunks, x, y)) continue;
            ++live;
            EXPECT_TRUE(x >= v.x0 && x < v.x1 && y >= v.y0 && y < v.y1) << x << "," << y;
        }
    EXPECT_EQ(live, 17u * 17u);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), 17u * 17u);
    // And growing again adds exactly what is missing.
    TrnSetRadiusMultiplier(2);
    UpdEyeAt(t.get(), 21.5f, 21.5f, eye);
    UpdView(t.get(), eye);
    EXPECT_EQ(UpdCount(t.get(), TrnTaskBuild), 25u * 25u);
}
