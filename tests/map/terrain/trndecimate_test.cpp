#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/core/mem.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndecimate.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnindexlist.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"
#include "support/fatal.h"

namespace {
constexpr uint32_t kSide = 3;
constexpr float kDecimateRect[4] = {0, -3072.0f * kSide, 3072.0f * kSide, 0};

struct Point {
    int x, y;   // in cells over the whole grid
};

// A grid of built, linked chunks, run through selection, decimation and index lists
// the way the terrain update runs them.
struct Grid {
    TrnChunkTable table;
    TArray<TrnChunkPair> decimate{32};
    std::vector<std::vector<uint16_t>> lists;
    Grid() {
        TrnChunkTableInit(&table, kSide, kSide);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) TrnChunkSetOrigin(TrnChunkAcquire(&table, x, y), x, y, kDecimateRect);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                TrnChunk* c = At(x, y);
                c->neighbours[TrnSideWest] = x ? At(x - 1, y) : nullptr;
                c->neighbours[TrnSideEast] = x + 1 < kSide ? At(x + 1, y) : nullptr;
                c->neighbours[TrnSideNorth] = y ? At(x, y - 1) : nullptr;
                c->neighbours[TrnSideSouth] = y + 1 < kSide ? At(x, y + 1) : nullptr;
                c->flags |= TrnChunkFlagBuilt;
            }
    }
    ~Grid() { TrnChunkTableFree(&table); }
    TrnChunk* At(uint32_t x, uint32_t y) { return TrnChunkGet(&table, x, y); }
    void Run(const float eye[3]) {
        decimate.Truncate(0);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) TrnPredecimate(At(x, y), eye, &decimate);
        for (uint32_t i = 0; i < decimate.Count(); ++i) {
            ASSERT_LT(i, 1000u) << "decimation does not settle";
            TrnChunk* c = At(decimate[i].x, decimate[i].y);
            if (c->flags & TrnChunkFlagInDecimate) TrnDecimate(c, &decimate);
        }
        lists.clear();
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                TrnChunk* c = At(x, y);
                c->flags |= TrnChunkFlagInChanged;
                TrnBuildIndexList(c);
                lists.emplace_back(c->indices, c->indices + c->indexCount);
                MemFree(c->indices);
                c->indices = nullptr;
            }
    }
    // Every used vertex of the whole surface, and the triangles, in grid cells.
    void Surface(std::vector<std::vector<bool>>* used, std::vector<std::array<Point, 3>>* tris) const {
        const TrnLodTables& lod = TrnLod();
        used->assign(32 * kSide + 1, std::vector<bool>(32 * kSide + 1, false));
        for (uint32_t k = 0; k < lists.size(); ++k) {
            const int ox = 32 * int(k % kSide), oy = 32 * int(k / kSide);
            for (size_t i = 0; i < lists[k].size(); i += 3) {
                std::array<Point, 3> t;
                for (int j = 0; j < 3; ++j) {
                    const uint16_t v = lists[k][i + j];
                    t[j] = {ox + lod.vertexX[v], oy + lod.vertexY[v]};
                    (*used)[t[j].y][t[j].x] = true;
                }
                tris->push_back(t);
            }
        }
    }
};

// Whether any used vertex lies strictly inside an edge of a drawn triangle.
bool HasCrack(const Grid& g, std::string* where) {
    std::vector<std::vector<bool>> used;
    std::vector<std::array<Point, 3>> tris;
    g.Surface(&used, &tris);
    for (const auto& t : tris)
        for (int e = 0; e < 3; ++e) {
            const Point a = t[e], b = t[(e + 1) % 3];
            const int dx = b.x - a.x, dy = b.y - a.y, steps = std::max(std::abs(dx), std::abs(dy));
            for (int k = 1; k < steps; ++k) {
                const int x = a.x + k * dx / steps, y = a.y + k * dy / steps;
                if (used[y][x]) {
                    *where = std::to_string(x) + "," + std::to_string(y);
                    return true;
                }
            }
        }
    return false;
}
}  // namespace

TEST(TrnDecimate, LodStitchingIsCrackFree) {
    TrnSetLodScale(nullptr, 1.0f);
    trntest::Lcg rng{2024};
    for (int round = 0; round < 12; ++round) {
        Grid g;
        for (uint32_t k = 0; k < kSide * kSide; ++k) {
            TrnChunk* c = g.At(k % kSide, k / kSide);
            for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) c->nodeErrors[n] = static_cast<uint8_t>(rng.Range(0, 255));
            if (rng.Range(0, 9) == 0) c->flags |= TrnChunkFlagNear;
        }
        // Eyes wandering over and around the grid, low and high; the state carries over.
        for (int step = 0; step < 3; ++step) {
            const float eye[3] = {float(rng.Range(-2000, 11000)), -float(rng.Range(-2000, 11000)),
                                  -float(rng.Range(50, 30000))};
            g.Run(eye);
            std::string where;
            ASSERT_FALSE(HasCrack(g, &where)) << "round " << round << " step " << step << " at " << where;
            for (uint32_t k = 0; k < kSide * kSide; ++k) {
                const TrnChunk* c = g.At(k % kSide, k / kSide);
                EXPECT_FALSE(c->flags & (TrnChunkFlagInDecimate | TrnChunkFlagFresh));
                EXPECT_EQ(c->box, &c->boxes[0]);
            }
        }
    }
}

TEST(TrnDecimate, CoarseLeavesFollowFinerNeighbours) {
    TrnSetLodScale(nullptr, 1.0f);
    Grid g;
    // Only the top-left quarter of the middle chunk is rough.
    TrnChunk* c = g.At(1, 1);
    for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) c->nodeErrors[n] = 0;
    c->nodeErrors[0] = 100;
    c->nodeErrors[1] = 100;
    const float eye[3] = {4608, -4608, -30000};
    g.Run(eye);
    EXPECT_EQ(c->boxes[0].leafCount, 7u);
    std::string where;
    EXPECT_FALSE(HasCrack(g, &where)) << where;
    // The untouched neighbours took the middle chunk's border vertices: more than two triangles.
    EXPECT_GT(g.lists[1 * kSide + 0].size(), 6u);   // west of it
    EXPECT_GT(g.lists[0 * kSide + 1].size(), 6u);   // north of it
    EXPECT_EQ(g.lists[2 * kSide + 2].size(), 6u);   // far corner: two halves
    // A chunk that was not selected cannot be decimated.
    EXPECT_FATAL(TrnDecimate(c, &g.decimate), "Decimating a chunk not selected\n");
}
