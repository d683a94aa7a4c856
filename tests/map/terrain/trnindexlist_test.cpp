/*
 * Builds a single chunk without a terrain around it, marks how far its triangle trees are refined,
 * and checks the index list that TrnBuildIndexList writes for it. The order matters: node splits
 * come first, then the leaves are built and the bits cleared by Coarsest, then refinements are
 * set, and Build comes last. One test compares known lists, flags and fatal errors; the other
 * makes random selections and judges the list by triangle count, winding and area.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/core/mem.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trnindexlist.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"
#include "map/terrain/trnfixture.h"
#include "support/fatal.h"

namespace {
struct Chunk {
    TrnChunkTable table;
    // Owned by the table and freed with it, so the fixture only borrows the pointer.
    TrnChunk* c;
    Chunk() {
        TrnChunkTableInit(&table, 1, 1);
        c = TrnChunkAcquire(&table, 0, 0);
    }
    ~Chunk() { TrnChunkTableFree(&table); }
    TrnChunkBox* Box() { return &c->boxes[0]; }
    // tri counts inside the node's own tree: 0 and 1 are the roots, and triangle t has the
    // children 2t + 2 and 2t + 3.
    void Activate(uint32_t node, uint32_t tri) { TrnChunkBoxSetTriangleBit(Box(), TrnLod().nodes[node].triangleBits + tri); }
    // Leaves from the node bits, each leaf's tree down to its two root triangles.
    void Coarsest() {
        TrnChunkBoxBuildLeaves(Box());
        // 512 bytes hold 4096 bits. Clearing them drops earlier refinements, so this must run
        // before the root bits are set.
        memset(Box()->triangleBits, 0, 512);
        for (uint32_t i = 0; i < Box()->entryCount; ++i) {
            Activate(TrnChunkBoxLeaf(Box(), i), 0);
            Activate(TrnChunkBoxLeaf(Box(), i), 1);
        }
    }
    // Sets the changed flag first because an unchanged chunk is fatal, and afterwards frees and
    // clears the list because a pending one is fatal too. That is what lets a test call it
    // repeatedly.
    std::vector<uint16_t> Build() {
        c->flags |= TrnChunkFlagInChanged;
        TrnBuildIndexList(c);
        std::vector<uint16_t> v(c->indices, c->indices + c->indexCount);
        MemFree(c->indices);
        c->indices = nullptr;
        return v;
    }
};

// The cross product of two sides, kept doubled so it stays an integer. For (0,0), (32,0), (0,32)
// it is 32 * 32 = 1024; the opposite winding would give -1024.
int64_t TwiceArea(const std::vector<uint16_t>& v, size_t i) {
    const TrnLodTables& lod = TrnLod();
    const int64_t ax = lod.vertexX[v[i]], ay = lod.vertexY[v[i]];
    const int64_t bx = lod.vertexX[v[i + 1]] - ax, by = lod.vertexY[v[i + 1]] - ay;
    const int64_t cx = lod.vertexX[v[i + 2]] - ax, cy = lod.vertexY[v[i + 2]] - ay;
    return bx * cy - by * cx;
}
}  // namespace

TEST(TrnBuildIndexList, CoarsestFullAndHiDetail) {
    Chunk k;
    k.Coarsest();
    const std::vector<uint16_t> two = k.Build();
    const TrnLodTables& lod = TrnLod();
    // vertexAt is indexed row first, so [0][32] is x = 32, y = 0.
    const std::vector<uint16_t> corners = {lod.vertexAt[0][0], lod.vertexAt[0][32], lod.vertexAt[32][0],
                                           lod.vertexAt[32][32], lod.vertexAt[32][0], lod.vertexAt[0][32]};
    EXPECT_EQ(two, corners);
    EXPECT_EQ(k.c->vertexBound, 4u);
    EXPECT_FALSE(k.c->flags & TrnChunkFlagInChanged);

    TrnChunkBoxReset(k.Box());
    TrnChunkBoxBuildLeaves(k.Box());
    const std::vector<uint16_t> full = k.Build();
    // 32 * 32 cells, two triangles each, three indices per triangle.
    ASSERT_EQ(full.size(), 6144u);
    EXPECT_EQ(k.c->vertexBound, TrnVertexCount);
    // Leaf order: the first two triangles are the top-left cell's.
    for (size_t i = 0; i < 6; ++i) EXPECT_LE(lod.vertexX[full[i]] + lod.vertexY[full[i]], 2) << i;

    // With hi detail the count is set but no list is made, so Build, which copies through the
    // pointer, cannot be used here.
    k.c->flags |= TrnChunkFlagInChanged | TrnChunkFlagHiDetail;
    TrnBuildIndexList(k.c);
    EXPECT_EQ(k.c->indexCount, 4096u);
    EXPECT_EQ(k.c->indices, nullptr);

    EXPECT_FATAL(TrnBuildIndexList(k.c), "Index list for an unchanged chunk\n");
    // The first call leaves its list in the chunk, so it is the second one that must stop.
    k.c->flags = (k.c->flags & ~TrnChunkFlagHiDetail) | TrnChunkFlagInChanged;
    TrnBuildIndexList(k.c);
    k.c->flags |= TrnChunkFlagInChanged;
    EXPECT_FATAL(TrnBuildIndexList(k.c), "Index list already pending\n");
}

// Random selections and random refinements of every leaf tree: the list tiles the
// chunk exactly once, with one winding, one triangle per refined-tree leaf.
TEST(TrnBuildIndexList, RandomRefinementsTileTheChunk) {
    trntest::Lcg rng{31};
    const TrnLodTables& lod = TrnLod();
    for (int round = 0; round < 60; ++round) {
        Chunk k;
        // A stack of quadtree nodes still to be decided; node n has the children 4n + 1 to 4n + 4.
        std::vector<uint32_t> open = {0};
        while (!open.empty()) {
            const uint32_t n = open.back();
            open.pop_back();
            if (n < TrnSplitNodeCount && rng.Range(0, 99) < 55) {
                TrnChunkBoxSplit(k.Box(), n);
                for (uint32_t ch = 4 * n + 1; ch <= 4 * n + 4; ++ch) open.push_back(ch);
            }
        }
        k.Coarsest();
        size_t triangles = 0;
        for (uint32_t i = 0; i < k.Box()->entryCount; ++i) {
            const uint32_t n = TrnChunkBoxLeaf(k.Box(), i);
            // A node of size s has 2s² triangles on its finest level and 2s² - 2 above it, and
            // only the latter can be refined. Size 2 gives 6 with children and 8 without; size 1
            // gives 0.
            const uint32_t withChildren = 2u * lod.nodes[n].size * lod.nodes[n].size - 2;
            std::vector<uint32_t> tris = {0, 1};
            while (!tris.empty()) {
                const uint32_t t = tris.back();
                tris.pop_back();
                if (t < withChildren && rng.Range(0, 99) < 60) {
                    k.Activate(n, 2 * t + 2);
                    k.Activate(n, 2 * t + 3);
                    tris.push_back(2 * t + 2);
                    tris.push_back(2 * t + 3);
                } else {
                    ++triangles;
                }
            }
        }
        const std::vector<uint16_t> v = k.Build();
        ASSERT_EQ(v.size(), 3 * triangles);
        int64_t area = 0;
        uint16_t highest = 0;
        for (size_t i = 0; i < v.size(); i += 3) {
            const int64_t a = TwiceArea(v, i);
            ASSERT_GT(a, 0) << round << " " << i;
            area += a;
            for (size_t j = i; j < i + 3; ++j) highest = std::max(highest, v[j]);
        }
        // With each area positive, a missing or doubled triangle would change this sum.
        EXPECT_EQ(area, 2 * 32 * 32) << round;
        EXPECT_EQ(k.c->vertexBound, highest + 1u);
    }
}
