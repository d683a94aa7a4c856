/*
 * Checks how a chunk's level of detail is picked. The eye's distance becomes a metric at each
 * corner, which is interpolated to the nodes, and node errors weighed against distance decide
 * which nodes split into four. TrnPredecimate leaves the outcome in boxes[0] and lists the chunks
 * that need a decimation. The tests act on the middle chunk of a small grid and clear flags by
 * hand where a decimation would have run. The LOD scale is global, so each test sets it to 1
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"
#include "support/fatal.h"

namespace {
// A 3 x 3-chunk grid; chunk (1, 1) covers x 3072 .. 6144, y -6144 .. -3072.
constexpr float kRect[4] = {0, -9216, 9216, 0};
// Midpoints of the chunk's span: (3072 + 6144) / 2 = 4608, and the same below zero for y.
constexpr float kCentreX = 4608, kCentreY = -4608;

// Links neighbours for the middle chunk alone; the outer chunks are there to be queued or left
// out. The destructor frees the table, so chunk pointers must not outlive the grid.
struct Grid {
    TrnChunkTable table;
    TArray<TrnChunkPair> decimate{32};
    Grid() {
        TrnChunkTableInit(&table, 3, 3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) TrnChunkSetOrigin(TrnChunkAcquire(&table, x, y), x, y, kRect);
        TrnChunk* c = Mid();
        c->neighbours[TrnSideWest] = TrnChunkGet(&table, 0, 1);
        c->neighbours[TrnSideEast] = TrnChunkGet(&table, 2, 1);
        // Row 0 is the northern edge, so north is y - 1 and south is y + 1.
        c->neighbours[TrnSideNorth] = TrnChunkGet(&table, 1, 0);
        c->neighbours[TrnSideSouth] = TrnChunkGet(&table, 1, 2);
    }
    ~Grid() { TrnChunkTableFree(&table); }
    TrnChunk* Mid() { return TrnChunkGet(&table, 1, 1); }
    bool Listed(uint32_t x, uint32_t y) {
        for (const TrnChunkPair& p : decimate)
            if (p.x == x && p.y == y) return true;
        return false;
    }
};

// Node errors by node size (32, 16, 8, 4, 2).
void SetErrors(TrnChunk* c, const uint8_t bySize[5]) {
    const TrnLodTables& lod = TrnLod();
    for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) {
        uint32_t level = 0;
        // Halves from 32 down to the node's size: size 32 gives level 0, size 8 gives level 2 and
        // size 2 gives level 4, the last entry.
        for (uint32_t s = 32; s > lod.nodes[n].size; s /= 2) ++level;
        c->nodeErrors[n] = bySize[level];
    }
}

// The eye above the chunk's centre at a 3D distance of `distance` from every corner.
void EyeAtCornerDistance(float distance, float eye[3]) {
    // Half the chunk's diagonal, about 2172. The distance must not be smaller, or the square root
    // below gets a negative number; 2200 puts the eye about 348 above the ground. Up is negative
    // z, and the corners are taken to be at height 0.
    const float half = 1536.0f * std::sqrt(2.0f);
    eye[0] = kCentreX, eye[1] = kCentreY, eye[2] = -std::sqrt(distance * distance - half * half);
}
}  // namespace

TEST(TrnEyeMetric, GrowsWithDistanceAndScaleAndBlendsOverTheChunk) {
    TrnSetLodScale(nullptr, 1.0f);
    const float eye[3] = {0, 0, 0};
    struct Case {
        float x, y, h, scale, metric;
    };
    // The metric is (D + 1e-13 D^4) / 5000 times the scale: D 5000 gives 5062.5 / 5000 = 1.0125.
    // The last row asks for a scale of 0.01 but gets the lower limit of 0.1.
    const Case cases[] = {
        {0, 0, 0, 1, 0},
        {3000, 0, -4000, 1, 1.0125f},                   // D 5000, plus 1e-13 D^4 = 62.5
        {40000, 0, 0, 1, (40000 + 256000) / 5000.0f},   // the fourth power dominates far away
        {3000, 0, -4000, 10, 10.125f},                  // the scale multiplies the metric
        {3000, 0, -4000, 0.01f, 0.10125f},              // down to 0.1
    };
    for (const Case& c : cases) {
        TrnSetLodScale(nullptr, c.scale);
        // One percent still tells 1.0125 from 1.0, the value without the fourth power. The small
        // constant keeps the zero case from demanding an exact match.
        EXPECT_NEAR(TrnEyeMetric(eye, c.x, c.y, c.h), c.metric, c.metric * 0.01f + 1e-6f) << c.x << " " << c.scale;
    }
    TrnSetLodScale(nullptr, 1.0f);
    // Rises by 4 from left to right and by 8 from top to bottom, so halfway across a 32-cell chunk
    // adds 2, halfway down adds 4, and the centre is 6.
    const float m[4] = {0, 4, 8, 12};
    EXPECT_FLOAT_EQ(TrnNodeMetric(m, 0), 0);
    EXPECT_FLOAT_EQ(TrnNodeMetric(m, 2), 2);   // x 16, y 0
    EXPECT_FLOAT_EQ(TrnNodeMetric(m, 3), 4);   // x 0, y 16
    EXPECT_FLOAT_EQ(TrnNodeMetric(m, 4), 6);   // x 16, y 16
    // Corners in the order top-left, top-right, bottom-left, bottom-right.
    Grid g;
    TrnChunk* c = g.Mid();
    const float heights[4] = {0, 0, 0, 0};
    TrnChunkSetCorners(c, heights);
    // The eye sits on the top-left corner: distance 0 there, equal distances to the two corners
    // beside it and the largest to the one opposite.
    const float near[3] = {3072, -3072, 0};
    float corners[4];
    TrnChunkCornerMetrics(c, near, corners);
    EXPECT_EQ(corners[0], 0);
    EXPECT_NEAR(corners[1], corners[2], 1e-3f);
    EXPECT_GT(corners[3], corners[1]);
}

TEST(TrnPredecimate, SelectionFollowsEyeDistanceAndGroundRoughness) {
    TrnSetLodScale(nullptr, 1.0f);
    struct Case {
        const char* what;
        float cornerDistance;
        uint8_t errors[5];   // by node size 32 .. 2
        uint32_t leaves;
    };
    // A node's gain is its error less that of the next size down. In the near rows 30 to 24 is a
    // gain of 6 and keeps the root, while 31 to 24 is 7 and splits it. In the far rows 40 keeps
    // the root and 41 splits it, with the same errors below. A split at size 2 needs all its
    // ancestors split, so the sixth row ends at 4^5 = 1024 leaves.
    const Case cases[] = {
        {"near, rough: every node of size 2 and up split", 2200, {250, 200, 150, 100, 50}, 1024},
        {"far, rough, root error 40: root kept", 40000, {40, 30, 20, 10, 5}, 1},
        {"far, root error 41: root split once", 40000, {41, 30, 20, 10, 5}, 4},
        {"near, smooth: every gain 6, root kept", 2200, {30, 24, 18, 12, 6}, 1},
        {"near, gain 7 at the root only", 2200, {31, 24, 18, 12, 6}, 4},
        {"near, gain 7 at size 2 only", 2200, {30, 24, 18, 12, 7}, 1024},
        {"near, flat", 2200, {0, 0, 0, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        Grid g;
        TrnChunk* c = g.Mid();
        SetErrors(c, k.errors);
        float eye[3];
        EyeAtCornerDistance(k.cornerDistance, eye);
        TrnPredecimate(c, eye, &g.decimate);
        const TrnChunkBox& box = c->boxes[0];
        EXPECT_EQ(box.leafCount, k.leaves) << k.what;
        // Each split replaces one leaf by four, a net gain of three. The full tree has 1 + 4 + 16
        // + 64 + 256 = 341 split nodes, and 1 + 3 * 341 = 1024.
        uint32_t split = 0;
        for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) split += TrnChunkBoxIsSplit(&box, n);
        EXPECT_EQ(1 + 3 * split, k.leaves) << k.what;
        // Only a selection that differs from the root alone needs a decimation.
        EXPECT_EQ(g.Listed(1, 1), k.leaves > 1) << k.what;
        EXPECT_EQ((c->flags & TrnChunkFlagInDecimate) != 0, k.leaves > 1) << k.what;
    }
}

TEST(TrnPredecimate, ChangesQueueTheChunkAndTheBuiltNeighboursOnce) {
    TrnSetLodScale(nullptr, 1.0f);
    Grid g;
    TrnChunk* c = g.Mid();
    const uint8_t rough[5] = {41, 30, 20, 10, 5};
    SetErrors(c, rough);
    // West and south stay unbuilt and north is queued already, so only the chunk itself and its
    // east neighbour are added.
    TrnChunkGet(&g.table, 2, 1)->flags |= TrnChunkFlagBuilt;
    TrnChunkGet(&g.table, 1, 0)->flags |= TrnChunkFlagBuilt | TrnChunkFlagInDecimate;  // already queued
    float eye[3];
    EyeAtCornerDistance(40000, eye);
    TrnPredecimate(c, eye, &g.decimate);
    ASSERT_EQ(g.decimate.Count(), 2u);
    EXPECT_TRUE(g.Listed(1, 1) && g.Listed(2, 1));
    EXPECT_EQ(c->box, &c->boxes[1]);   // the old state is drawn until decimated
    EXPECT_EQ(c->boxes[1].leafCount, 1u);

    // As after a decimation: the same eye again keeps the box and queues nobody.
    c->flags &= ~(TrnChunkFlagInDecimate | TrnChunkFlagFresh);
    TrnChunkGet(&g.table, 2, 1)->flags &= ~TrnChunkFlagInDecimate;
    g.decimate.Truncate(0);
    uint8_t before[TrnSplitMaskBytes];
    memcpy(before, c->boxes[0].bitsStore, sizeof before);
    const uint32_t signature = c->boxes[0].signature;
    TrnPredecimate(c, eye, &g.decimate);
    EXPECT_EQ(g.decimate.Count(), 0u);
    EXPECT_EQ(c->boxes[0].leafCount, 4u);
    EXPECT_EQ(c->boxes[0].signature, signature);
    EXPECT_EQ(memcmp(before, c->boxes[0].bitsStore, sizeof before), 0);

    // A new geoset forces a decimation of an unchanged selection, without the neighbours.
    c->flags |= TrnChunkFlagNewGeoset;
    TrnPredecimate(c, eye, &g.decimate);
    ASSERT_EQ(g.decimate.Count(), 1u);
    EXPECT_TRUE(g.Listed(1, 1));
    // The selection uses the flag up, so one new geoset forces one decimation.
    EXPECT_FALSE(c->flags & TrnChunkFlagNewGeoset);

    // Coarsening the root again touches all four sides: the built east neighbour is queued.
    c->flags &= ~TrnChunkFlagInDecimate;
    g.decimate.Truncate(0);
    // The gains are now 0, 0, 0, 5 and 5, so the root becomes a single leaf again although the eye
    // has not moved.
    const uint8_t smooth[5] = {10, 10, 10, 10, 5};
    SetErrors(c, smooth);
    TrnPredecimate(c, eye, &g.decimate);
    EXPECT_EQ(c->boxes[0].leafCount, 1u);
    EXPECT_TRUE(g.Listed(1, 1) && g.Listed(2, 1));
    EXPECT_FALSE(g.Listed(0, 1));   // not built
}

TEST(TrnPredecimate, NearChunksAreFullyRefinedAndPendingEdgeItemsAreFatal) {
    TrnSetLodScale(nullptr, 1.0f);
    Grid g;
    TrnChunk* c = g.Mid();
    // No errors are set in this test: the full refinement comes from the Near flag, not from rough
    // ground.
    c->flags = (c->flags & ~TrnChunkFlagFresh) | TrnChunkFlagNear;
    TrnChunkGet(&g.table, 0, 1)->flags |= TrnChunkFlagBuilt;
    const float eye[3] = {kCentreX, kCentreY, -100};
    TrnPredecimate(c, eye, &g.decimate);
    EXPECT_EQ(c->boxes[0].leafCount, 1024u);
    EXPECT_EQ(c->boxes[0].signature, 0xFFFFFFFFu);
    EXPECT_TRUE(g.Listed(1, 1) && g.Listed(0, 1));
    c->flags &= ~TrnChunkFlagInDecimate;
    TrnChunkGet(&g.table, 0, 1)->flags &= ~TrnChunkFlagInDecimate;
    g.decimate.Truncate(0);
    TrnPredecimate(c, eye, &g.decimate);
    EXPECT_EQ(g.decimate.Count(), 0u);
    // The count must be back at zero before a chunk is selected again; anything left over is
    // fatal.
    c->pendingForced = 2;
    EXPECT_FATAL(TrnPredecimate(c, eye, &g.decimate), "Edge items still pending at selection\n");
}
