#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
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
using Tri = std::array<Point, 3>;

// A grid of built, linked chunks, run through selection and the decimate stages the
// way the terrain update runs them. Each chunk's drawn list is kept until a new one
// comes, as its model would keep it; a hi-detail chunk draws its full grid.
struct Grid {
    TrnChunkTable table;
    TArray<TrnChunkPair> decimate{32}, changed{32};
    TArray<TrnEdgeItem> items{21};
    std::vector<std::vector<uint16_t>> lists = std::vector<std::vector<uint16_t>>(kSide * kSide);
    std::vector<std::vector<uint16_t>> covered = lists;  // lists already shown to cover their square
    uint32_t decimations = 0;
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
                c->flags |= TrnChunkFlagBuilt | TrnChunkFlagNewGeoset;
            }
    }
    ~Grid() { TrnChunkTableFree(&table); }
    TrnChunk* At(uint32_t x, uint32_t y) { return TrnChunkGet(&table, x, y); }
    const TrnChunk* At(uint32_t x, uint32_t y) const { return TrnChunkGet(&table, x, y); }
    void Run(const float eye[3]) {
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) TrnPredecimate(At(x, y), eye, &decimate);
        decimations = TrnDecimateRunOut(&table, &decimate, &items, &changed);
        for (uint32_t k = 0; k < kSide * kSide; ++k) {
            TrnChunk* c = At(k % kSide, k / kSide);
            if (c->indices) {
                lists[k].assign(c->indices, c->indices + c->indexCount);
                MemFree(c->indices);
                c->indices = nullptr;
            } else if (c->flags & TrnChunkFlagHiDetail) {
                lists[k] = FullGrid();
            }
        }
    }
    static const std::vector<uint16_t>& FullGrid() {
        static const std::vector<uint16_t> grid = [] {
        std::vector<uint16_t> full;
        const TrnLodTables& lod = TrnLod();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint16_t a = lod.vertexAt[y][x], b = lod.vertexAt[y][x + 1], c = lod.vertexAt[y + 1][x],
                               d = lod.vertexAt[y + 1][x + 1];
                full.insert(full.end(), {a, b, c, c, b, d});
            }
        return full;
        }();
        return grid;
    }
    // The list each chunk's current bits give now: the kept lists must equal it.
    std::vector<uint16_t> Rebuilt(uint32_t k) {
        TrnChunk* c = At(k % kSide, k / kSide);
        if (c->flags & TrnChunkFlagHiDetail) return FullGrid();
        c->flags |= TrnChunkFlagInChanged;
        TrnBuildIndexList(c);
        std::vector<uint16_t> list(c->indices, c->indices + c->indexCount);
        MemFree(c->indices);
        c->indices = nullptr;
        return list;
    }
    void Triangles(uint32_t k, std::vector<Tri>* out) const {
        const TrnLodTables& lod = TrnLod();
        const int ox = 32 * int(k % kSide), oy = 32 * int(k / kSide);
        std::vector<Tri>& tris = *out;
        tris.clear();
        for (size_t i = 0; i + 2 < lists[k].size(); i += 3) {
            Tri t;
            for (int j = 0; j < 3; ++j) t[j] = {ox + lod.vertexX[lists[k][i + j]], oy + lod.vertexY[lists[k][i + j]]};
            tris.push_back(t);
        }
    }
};

int Cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The surface the grid draws, checked whole: an empty string when sound.
std::string SurfaceFault(Grid& g) {
    constexpr int span = 32 * int(kSide) + 1;
    bool used[span][span] = {};
    static std::vector<std::vector<Tri>> tris(kSide * kSide);  // kept: the check runs 200 times
    for (uint32_t k = 0; k < kSide * kSide; ++k) {
        g.Triangles(k, &tris[k]);
        for (const Tri& t : tris[k])
            for (const Point& p : t) used[p.y][p.x] = true;
        if (g.lists[k] != g.Rebuilt(k)) return "chunk " + std::to_string(k) + " drawn list is stale";
    }
    // (b) No used vertex strictly inside any drawn edge, within or across chunks.
    for (const auto& list : tris)
        for (const Tri& t : list)
            for (int e = 0; e < 3; ++e) {
                const Point a = t[e], b = t[(e + 1) % 3];
                const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
                for (int s = 1; s < steps; ++s) {
                    const int x = a.x + s * (b.x - a.x) / steps, y = a.y + s * (b.y - a.y) / steps;
                    if (used[y][x]) return "vertex " + std::to_string(x) + "," + std::to_string(y) + " inside an edge";
                }
            }
    for (uint32_t k = 0; k < kSide * kSide; ++k) {
        const int ox = 32 * int(k % kSide), oy = 32 * int(k / kSide);
        // (a) The border vertices of this chunk and its east and south neighbours agree.
        auto border = [&](uint32_t chunk, bool vertical, int line) {
            std::set<int> at;
            for (const Tri& t : tris[chunk])
                for (const Point& p : t)
                    if (vertical ? p.x == line : p.y == line) at.insert(vertical ? p.y : p.x);
            return at;
        };
        if (k % kSide + 1 < kSide && border(k, true, ox + 32) != border(k + 1, true, ox + 32))
            return "east border of chunk " + std::to_string(k);
        if (k / kSide + 1 < kSide && border(k, false, oy + 32) != border(k + kSide, false, oy + 32))
            return "south border of chunk " + std::to_string(k);
        const TrnChunk* c = g.At(k % kSide, k / kSide);
        if (c->flags & (TrnChunkFlagInDecimate | TrnChunkFlagInChanged | TrnChunkFlagFresh) || c->pendingForced)
            return "chunk " + std::to_string(k) + " left with work pending";
        // (c) The triangles cover the square once: areas add up, every quarter-cell sample once.
        if (g.covered[k] == g.lists[k]) continue;
        g.covered[k] = g.lists[k];
        int area = 0;
        int hits[32 * 32 * 4] = {};
        static constexpr float kSample[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.25f}, {0.5f, 0.75f}};
        for (const Tri& t : tris[k]) {
            area += std::abs(Cross(t[0], t[1], t[2]));
            const int x0 = std::min({t[0].x, t[1].x, t[2].x}), x1 = std::max({t[0].x, t[1].x, t[2].x});
            const int y0 = std::min({t[0].y, t[1].y, t[2].y}), y1 = std::max({t[0].y, t[1].y, t[2].y});
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int q = 0; q < 4; ++q) {
                        const float px = float(x) + kSample[q][0], py = float(y) + kSample[q][1];
                        float side[3];
                        for (int e = 0; e < 3; ++e) {
                            const Point a = t[e], b = t[(e + 1) % 3];
                            side[e] = float(b.x - a.x) * (py - float(a.y)) - float(b.y - a.y) * (px - float(a.x));
                        }
                        const bool in = (side[0] > 0 && side[1] > 0 && side[2] > 0) || (side[0] < 0 && side[1] < 0 && side[2] < 0);
                        if (in) ++hits[((y - oy) * 32 + (x - ox)) * 4 + q];
                    }
        }
        if (area != 2 * 32 * 32) return "chunk " + std::to_string(k) + " area " + std::to_string(area);
        for (int h : hits)
            if (h != 1) return "chunk " + std::to_string(k) + " covers a sample " + std::to_string(h) + " times";
    }
    return "";
}

void Smooth(TrnChunk* c, uint8_t rootError) {
    for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) c->nodeErrors[n] = 0;
    c->nodeErrors[0] = rootError;
}

uint32_t ChainEntries(Grid& g) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < kSide * kSide; ++k)
        for (const TrnEdgeChain& chain : g.At(k % kSide, k / kSide)->edgeChains) n += chain.count;
    return n;
}
}  // namespace

TEST(TrnDecimate, LodStitchingIsCrackFree) {
    trntest::Lcg rng{2024};
    uint32_t chained = 0, mostDecimations = 0;
    for (int round = 0; round < 20; ++round) {
        Grid g;
        for (uint32_t k = 0; k < kSide * kSide; ++k) {
            TrnChunk* c = g.At(k % kSide, k / kSide);
            for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) c->nodeErrors[n] = static_cast<uint8_t>(rng.Range(0, 255));
        }
        const bool hiDetail = round % 2;  // detail preference 2 gives near chunks their own grid
        // Eyes wandering over and around the grid, low and high, with any scale; the state carries over.
        for (int step = 0; step < 10; ++step) {
            TrnSetLodScale(nullptr, float(rng.Range(1, 100)) / 10.0f);
            for (uint32_t k = 0; k < kSide * kSide; ++k) {
                TrnChunk* c = g.At(k % kSide, k / kSide);
                c->flags &= ~(TrnChunkFlagNear | TrnChunkFlagHiDetail);
                if (rng.Range(0, 7) == 0) c->flags |= TrnChunkFlagNear | (hiDetail ? TrnChunkFlagHiDetail : 0);
            }
            const float eye[3] = {float(rng.Range(-2000, 11000)), -float(rng.Range(-2000, 11000)),
                                  -float(rng.Range(50, 30000))};
            g.Run(eye);
            const std::string fault = SurfaceFault(g);
            ASSERT_EQ(fault, "") << "round " << round << " step " << step;
            chained += ChainEntries(g);
            mostDecimations = std::max(mostDecimations, g.decimations);
        }
    }
    TrnSetLodScale(nullptr, 1.0f);
    EXPECT_GT(chained, 0u);  // splits did cross chunk borders through chains
    // Bounded work: a chunk is decimated again only when a neighbour's chain shrank.
    EXPECT_LE(mostDecimations, 3 * kSide * kSide);
}

TEST(TrnDecimate, BordersFollowAndThenCoarsen) {
    TrnSetLodScale(nullptr, 1.0f);
    Grid g;
    for (uint32_t k = 0; k < kSide * kSide; ++k) Smooth(g.At(k % kSide, k / kSide), 0);
    // Only the top-left quarter of the middle chunk is rough.
    TrnChunk* c = g.At(1, 1);
    c->nodeErrors[0] = 100;
    c->nodeErrors[1] = 100;
    const float eye[3] = {4608, -4608, -30000};
    g.Run(eye);
    EXPECT_EQ(c->boxes[0].leafCount, 7u);
    EXPECT_EQ(SurfaceFault(g), "");
    EXPECT_GT(g.lists[1 * kSide + 0].size(), 6u);   // west of it took its border vertices
    EXPECT_GT(g.lists[0 * kSide + 1].size(), 6u);   // north of it too
    EXPECT_EQ(g.lists[1 * kSide + 2].size(), 15u);  // east of it: only the root's midpoint
    EXPECT_EQ(g.lists[2 * kSide + 2].size(), 6u);   // far corner: two halves
    // The same eye again does no work.
    g.Run(eye);
    EXPECT_EQ(g.decimations, 0u);
    // Smooth again: the middle chunk and its neighbours' borders go back to two halves.
    Smooth(c, 0);
    g.Run(eye);
    EXPECT_EQ(c->boxes[0].leafCount, 1u);
    EXPECT_EQ(SurfaceFault(g), "");
    for (uint32_t k = 0; k < kSide * kSide; ++k) EXPECT_EQ(g.lists[k].size(), 6u) << k;
    // A chunk that was not selected cannot be decimated.
    EXPECT_FATAL(TrnDecimate(c, kSide, kSide, &g.decimate, &g.items), "Decimating a chunk not selected\n");
}

TEST(TrnDecimate, TheTerrainEdgeHasNoNeighbour) {
    Grid g;
    TrnChunk* west = g.At(0, 1);
    TrnChunk* middle = g.At(1, 1);
    TrnChunkBoxReset(&middle->boxes[0]);  // every node split
    // Node 3 (bottom-left) lies on the chunk's west edge; its same-size node across is node 4 of the west chunk.
    west->neighbours[TrnSideWest] = middle;  // a stray link is never followed past the edge
    EXPECT_FALSE(TrnEdgeNeighbourSplit(west, kSide, kSide, 3, TrnEdgeWest));
    west->neighbours[TrnSideWest] = nullptr;
    EXPECT_TRUE(TrnEdgeNeighbourSplit(west, kSide, kSide, 4, TrnEdgeEast));
    EXPECT_FALSE(TrnEdgeNeighbourSplit(west, kSide, kSide, 4, TrnEdgeNorth));  // node 2 of its own box: unsplit
    EXPECT_FALSE(TrnEdgeNeighbourSplit(middle, kSide, kSide, 341, TrnEdgeWest)); // single cells never split
    EXPECT_FATAL(TrnEdgeNeighbourSplit(west, kSide, kSide, 4, 19), "Unknown edge type.");
}

TEST(TrnDecimate, EdgeChainsCarrySplitsAcross) {
    TrnSetLodScale(nullptr, 1.0f);
    Grid g;
    for (uint32_t k = 0; k < kSide * kSide; ++k) Smooth(g.At(k % kSide, k / kSide), 0);
    const float eye[3] = {4608, -4608, -30000};
    g.Run(eye);
    TrnChunk* a = g.At(0, 1);
    TrnChunk* b = g.At(1, 1);
    // The cell of b at column 0, row 5 (node 341 + the cell's quadtree number) must be
    // split along its west edge: b's west border takes vertices (0, 5) and (0, 6).
    uint32_t cell = 0;
    for (uint32_t n = 341; n < TrnNodeCount; ++n)
        if (TrnLod().nodes[n].x == 0 && TrnLod().nodes[n].y == 5) cell = n;
    TrnEdgeChainPush(&g.table, &a->edgeChains[TrnSideEast], cell);
    b->pendingChains |= 1u << TrnSideWest;
    // b gathers a's chain once: one item, a's pending-forced bit set.
    TrnGatherEdgeItems(b, &g.items);
    TrnGatherEdgeItems(b, &g.items);
    ASSERT_EQ(g.items.Count(), 1u);
    EXPECT_EQ(g.items[0].x, 0u);
    EXPECT_EQ(g.items[0].side, uint32_t(TrnSideEast));
    EXPECT_EQ(a->pendingForced, 1u << TrnSideEast);
    TrnApplyEdgeChain(a, kSide, kSide, b, TrnSideEast, &g.items);
    EXPECT_EQ(a->pendingForced, 0u);
    g.items.Truncate(0);
    b->flags |= TrnChunkFlagInChanged;
    TrnBuildIndexList(b);
    std::set<int> rows;
    for (uint32_t i = 0; i < b->indexCount; ++i)
        if (TrnLod().vertexX[b->indices[i]] == 0) rows.insert(TrnLod().vertexY[b->indices[i]]);
    MemFree(b->indices);
    b->indices = nullptr;
    EXPECT_EQ(rows, (std::set<int>{0, 4, 5, 6, 8, 16, 32}));  // the cell's corners and the halvings above them
    // a's next decimation drops the entry: b, whose forced split is now stale, is decimated again.
    a->flags |= TrnChunkFlagInDecimate;
    g.decimate.Truncate(0);
    TrnDecimate(a, kSide, kSide, &g.decimate, &g.items);
    ASSERT_EQ(g.decimate.Count(), 1u);
    EXPECT_EQ(g.decimate[0].x, 1u);
    EXPECT_TRUE(b->flags & TrnChunkFlagInDecimate);
    EXPECT_EQ(a->edgeChains[TrnSideEast].count, 0u);
    EXPECT_FALSE(b->pendingChains & (1u << TrnSideWest));
    // An old chain that is empty never queues anybody.
    b->flags &= ~TrnChunkFlagInDecimate;
    a->flags |= TrnChunkFlagInDecimate;
    g.decimate.Truncate(0);
    TrnDecimate(a, kSide, kSide, &g.decimate, &g.items);
    EXPECT_EQ(g.decimate.Count(), 0u);
}

TEST(TrnDecimate, ReleasedChunksReturnTheirChains) {
    Grid g;
    TrnChunk* c = g.At(2, 2);
    for (uint32_t i = 0; i < 40; ++i) TrnEdgeChainPush(&g.table, &c->edgeChains[i % 4], i);
    EXPECT_EQ(c->edgeChains[0].count, 10u);
    EXPECT_EQ(c->edgeChains[0].first->value, 36u);  // newest first
    const TrnEdgeBlock* blocks = g.table.edgeBlocks;
    TrnChunkRelease(&g.table, 2, 2);
    TrnChunk* d = TrnChunkAcquire(&g.table, 2, 2);
    for (const TrnEdgeChain& chain : d->edgeChains) EXPECT_EQ(chain.count, 0u);
    for (uint32_t i = 0; i < 64; ++i) TrnEdgeChainPush(&g.table, &d->edgeChains[0], i);
    EXPECT_EQ(g.table.edgeBlocks, blocks);  // two blocks held 40 and now 64 again: none added
}
