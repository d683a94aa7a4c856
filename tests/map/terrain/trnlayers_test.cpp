/*
 * Checks the data under a terrain: its size and default layers, the paged heights and walks over
 * them, the recycling of chunk records, the shared LOD tables, scratch slots and the shadow
 * decoding stage. The usual terrain has 64 x 64 cells, which is two chunks a side, with one extra
 * border row and column of samples. Height tests give samples values computed from row and column,
 * so a read from the wrong page shows up in the number itself. The LOD tests need no terrain and
 * recompute the tables' rules entry by entry.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "map/terrain/terrain.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnshadow.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

TEST(TrnCreate, SizesDefaultsAndIntensity) {
    // A cell is 96 units and a chunk 32 cells, so 3072 units. A side of 6144 gives 64 cells, 100
    // is rounded up to one whole chunk, and an empty rectangle gets 64 x 64.
    struct Case {
        MapRect rect;
        uint32_t width, height;
    };
    const Case cases[] = {
        {{-3072, -3072, 3072, 3072}, 64, 64},
        {{0, 0, 100, 100}, 32, 32},
        {{500, 500, 500, 500}, 64, 64},
        {{0, 0, 3072 * 3, 3072}, 96, 32},
    };
    for (const Case& c : cases) {
        TerrainPtr t(TrnCreate(c.rect, 0x20));
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.height);
        EXPECT_EQ(t->chunksX, c.width / 32);
        EXPECT_EQ(t->rect[0], c.rect.minX);
        EXPECT_EQ(t->rect[3], c.rect.maxY);
        // The left and top edges stay where they were given and the other two follow from the
        // size. The 100-unit case ends up reaching from x = 0 to 3072 and from y = 100 down to
        // -2972.
        EXPECT_EQ(t->rect[2], c.rect.minX + 96.0f * c.width);
        EXPECT_EQ(t->rect[1], c.rect.maxY - 96.0f * c.height);
        EXPECT_EQ(t->tex.variant, 1u);
    }
    TerrainPtr t(TrnCreate({-3072, -3072, 3072, 3072}, 0));
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i) {
            // 64 cells need 65 samples a side. The last row and column start at 0, unlike the -100
            // inside.
            const bool border = i == 64 || j == 64;
            ASSERT_EQ(*TrnPagedAt(&t->layers.heights, i, j), border ? 0.0f : -100.0f) << i << "," << j;
            if (!border) {
                ASSERT_EQ(*TrnPagedAt(&t->layers.intensity, i, j), 255);
                ASSERT_EQ(*TrnPagedAt(&t->layers.texIndices, i, j), 0);
            }
        }
    uint32_t count = 0;
    const uint32_t* flags = TrnGetTextureTable(t.get(), &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(flags[0], 0u);
    EXPECT_EQ(t->layers.textures.order[0], 0);
    EXPECT_EQ(TrnGetSurfaceType(t.get(), 63, 63), 0u);
    const TrnShadowEntry& e = t->layers.shadows.entries[3];
    EXPECT_EQ(std::vector<uint8_t>(e.data, e.data + e.length), trntest::EmptyMaskCode());
    // Entries 0 and 3 point at the same empty-mask code, not at copies of it.
    EXPECT_EQ(t->layers.shadows.entries[0].data, e.data);
    EXPECT_EQ(t->tex.tileNames, std::vector<std::u16string>{u"SolidWhite"});
}

TEST(TrnLayers, WalksPagesAndBorders) {
    // A 32 x 32-cell terrain has one real page, one border column page, one border row page and the corner.
    TerrainPtr small(TrnCreate({0, 0, 3072, 3072}, 0));
    EXPECT_EQ(small->layers.heights.pagesX, 2u);
    EXPECT_EQ(small->layers.heights.pagesY, 2u);

    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    // rows holds each sample's own row-major index, row * 64 + column; tiled holds the same
    // samples chunk by chunk, the order TrnPagedLoadChunks reads.
    std::vector<float> tiled(64 * 64), rows(64 * 64);
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<float>(i);
    TrnTileFloats(64, 64, rows.data(), tiled.data());
    TrnPagedLoadChunks(&t->layers.heights, reinterpret_cast<const uint8_t*>(tiled.data()));

    MapIter it;
    TrnMapIterInit(&it, t.get(), TrnCellRectAll(t.get()));
    std::vector<float> walked;
    // The rectangle covers 64 x 64 cells, but the walk also yields the closing sample of each row
    // and the closing row, hence 65 * 65.
    for (uint32_t n = 0; n < 65 * 65; ++n) walked.push_back(TrnMapIterTake(&it));
    // The border repeats the nearest real sample: (64, 0) reads 63, and (64, 64) reads 63 * 64 +
    // 63 = 4095.
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i)
            ASSERT_EQ(walked[j * 65 + i], rows[std::min(j, 63u) * 64 + std::min(i, 63u)]) << i << "," << j;

    uint32_t w, h;
    TArray<float> copy;
    TrnCopyHeights(t.get(), &w, &h, &copy);
    // The copy leaves the border out.
    ASSERT_EQ(copy.Count(), 64u * 64u);
    EXPECT_EQ(0, memcmp(copy.Data(), rows.data(), rows.size() * 4));
    std::vector<float> back(64 * 64);
    TrnUntileFloats(64, 64, tiled.data(), back.data());
    EXPECT_EQ(back, rows);

    // A walk whose start lies outside the pages starts at sample (0, 0).
    MapIter wild;
    TrnMapIterStart(&wild, &t->layers.heights, {0, 100, 3, 101});
    EXPECT_EQ(*wild.cur, 0.0f);
    EXPECT_EQ(wild.x, 0u);

    TrnUpdateAllChunkBounds(&t->layers.heights);
    // Chunk (1, 0) reads columns 32..64 and rows 0..32 (64 repeating 63).
    EXPECT_EQ(t->layers.heights.bounds[1].min, 32.0f);
    // The largest sample is in row 32, column 63: 32 * 64 + 63 = 2111.
    EXPECT_EQ(t->layers.heights.bounds[1].max, 32.0f * 64 + 63);
}

TEST(TrnChunkTable, ReleasedRecordsAreRecycledWithTheirNodeBlocks) {
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    TrnChunk* a = TrnChunkAcquire(&t->chunks, 1, 0);
    // Row by row with two chunks to a row: 1 * 2 + 1 = 3.
    EXPECT_EQ(TrnChunkIndex(&t->chunks, 1, 1), 3u);
    EXPECT_EQ(a->flags, 0xA00u);
    EXPECT_EQ(a->level, -1);
    EXPECT_EQ(a->box, &a->boxes[0]);
    EXPECT_EQ(a->boxes[1].splitMask[0], 0xFF);
    // Acquiring a position that already has a record returns that record.
    EXPECT_EQ(TrnChunkAcquire(&t->chunks, 1, 0), a);
    uint8_t* block = a->nodeBlock;
    // Dirties the record so that the checks after recycling prove these fields were reset and do
    // not merely still hold their first values.
    a->flags |= 0x10;
    a->highest = 5;
    const float rect[4] = {0, -6144, 6144, 0};
    TrnChunkSetOrigin(a, 1, 0, rect);
    // One chunk to the right: 32 * 96 units.
    EXPECT_EQ(a->originX, 3072.0f);
    TrnChunkRelease(&t->chunks, 1, 0);
    EXPECT_EQ(TrnChunkGet(&t->chunks, 1, 0), nullptr);
    TrnChunk* b = TrnChunkAcquire(&t->chunks, 0, 1);
    // The released record serves a different position. Its node block comes along, while flags and
    // highest start afresh.
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->nodeBlock, block);
    EXPECT_EQ(b->flags, 0xA00u);
    EXPECT_EQ(b->highest, 0.0f);
    TrnChunkAcquire(&t->chunks, 0, 0);  // a new record, freed with the table
    TrnChunkRelease(&t->chunks, 0, 0);  // and one left on the recycled list
}

TEST(TrnLodTables, TrianglesVerticesAndNodes) {
    const TrnLodTables& l = TrnLod();
    // The four corners, then the centre, where the first split puts its new vertex.
    const int first[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(l.vertexX[v], first[v][0]);
        EXPECT_EQ(l.vertexY[v], first[v][1]);
    }
    // Triangles 0 and 1 share the diagonal between vertices 0 and 2, with left and right swapped
    // so that both wind the same way.
    EXPECT_EQ(l.triangles[0].apex, 1);
    EXPECT_EQ(l.triangles[0].left, 2);
    EXPECT_EQ(l.triangles[0].right, 0);
    EXPECT_EQ(l.triangles[1].apex, 3);
    EXPECT_EQ(l.triangles[1].left, 0);
    EXPECT_EQ(l.triangles[1].right, 2);
    // The set catches two vertices at one position, and the lookup below checks that vertexAt
    // inverts vertexX and vertexY.
    std::set<std::pair<int, int>> seen;
    for (uint32_t v = 0; v < TrnVertexCount; ++v) {
        seen.insert({l.vertexX[v], l.vertexY[v]});
        ASSERT_EQ(l.vertexAt[l.vertexY[v]][l.vertexX[v]], v);
    }
    EXPECT_EQ(seen.size(), TrnVertexCount);
    // Level k has 2 << k triangles, so the levels end at 2, 6, 14 and so on.
    uint32_t level = 0, levelEnd = 2;
    for (uint32_t t = 0; t < TrnTriangleCount; ++t) {
        if (t == levelEnd) {
            ++level;
            levelEnd += 2u << level;
        }
        const TrnLodTriangle& d = l.triangles[t];
        ASSERT_EQ(d.level, level);
        ASSERT_EQ(l.triangles[d.partner].partner, t);
        ASSERT_EQ(l.triangles[d.partner].level, level);
        // Two splits halve the extent: 32 on levels 0 and 1, 16 on levels 2 and 3.
        ASSERT_EQ(d.extent, 32u >> (level / 2)) << t;
        ASSERT_EQ(d.flags, level <= 1 ? 1 : 0);
        // From here on, 2t + 2 would lie past the end of the table.
        if (t >= TrnTriangleCount / 2 - 1) continue;  // leaves
        const TrnLodTriangle& a = l.triangles[2 * t + 2];
        const TrnLodTriangle& b = l.triangles[2 * t + 3];
        // Both children have their apex at the middle of the parent's left-right edge. For
        // triangle 0 that is between (32, 0) and (0, 32), so (16, 16), vertex 4.
        const uint32_t mx = (l.vertexX[d.left] + l.vertexX[d.right]) / 2, my = (l.vertexY[d.left] + l.vertexY[d.right]) / 2;
        ASSERT_EQ(a.apex, l.vertexAt[my][mx]);
        ASSERT_EQ(b.apex, a.apex);
        // Both branches describe the same two halves with the same winding; only their order
        // changes. Children on odd levels list the half at the parent's right end first, those on
        // even levels the half at its left.
        if ((level + 1) % 2) {
            ASSERT_TRUE(a.left == d.right && a.right == d.apex && b.left == d.apex && b.right == d.left) << t;
        } else {
            ASSERT_TRUE(a.left == d.apex && a.right == d.left && b.left == d.right && b.right == d.apex) << t;
        }
    }
    EXPECT_EQ(l.triangles[0].partner, 1);
    // Quadtree: children in reading order, neighbours as if the chunk repeated.
    EXPECT_EQ(l.nodes[4].x, 16);
    EXPECT_EQ(l.nodes[4].y, 16);
    EXPECT_EQ(l.nodes[1].neighbours[TrnSideWest], 2);
    EXPECT_EQ(l.nodes[1].neighbours[TrnSideNorth], 3);
    EXPECT_EQ(l.nodes[1].edges, TrnEdgeLeft | TrnEdgeTop);
    // Its level starts at node 341, so 1023 nodes come before it there, and 4092 is four bits for
    // each of them.
    EXPECT_EQ(l.nodes[1364].triangleBits, 4092);
    for (uint32_t n = 1; n < TrnNodeCount; ++n) {
        const TrnLodNode& d = l.nodes[n];
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int s = 0; s < 4; ++s) {
            const TrnLodNode& m = l.nodes[d.neighbours[s]];
            ASSERT_EQ(m.size, d.size);
            // Adding 32 keeps the operand of % from going negative, where C++ would give a
            // negative remainder: x = 0 and size 16 going west is (0 - 16 + 32) % 32 = 16.
            ASSERT_EQ(m.x, (d.x + dx[s] * d.size + 32) % 32) << n << " side " << s;
            ASSERT_EQ(m.y, (d.y + dy[s] * d.size + 32) % 32) << n << " side " << s;
        }
    }
    uint32_t count = 0;
    const uint16_t* q = TrnQuadIndices(&count);
    ASSERT_EQ(count, 6144u);
    // Quad 7: six indices per quad put it at 42, and four vertices per quad make its first vertex
    // 28.
    const uint16_t k7[6] = {28, 29, 30, 30, 29, 31};
    EXPECT_EQ(0, memcmp(q + 42, k7, sizeof k7));
    EXPECT_EQ(l.recip65536[255], 257u);
}

TEST(TrnScratch, SlotsAreTakenAndReturned) {
    void* a = TrnScratchAlloc(2);
    EXPECT_EQ(TrnScratchGet(2), a);
    // Touches the last byte to show that the slot spans the full TrnScratchBytes.
    static_cast<uint8_t*>(a)[TrnScratchBytes - 1] = 1;
    TrnScratchFree(2);
}

}  // namespace

namespace {

TEST(TrnShadowStage, DecodesTheTaskChunksMaskOrZeroesIt) {
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    TrnChunkAcquire(&t->chunks, 1, 1);
    TrnTaskAdd(&t->tasks, TrnTaskTexture, 1, 1, 1);
    // Chunk 3's mask: a first row of ones, the rest zeros.
    static const uint8_t ones[] = {0, 255, 18};
    std::vector<uint8_t> code(ones, ones + 3);
    // 271 more rows complete the 272. A row is 272 bits or 34 bytes, hence the i < 34 below.
    for (int r = 1; r < 272; ++r) code.insert(code.end(), {255, 18});
    t->layers.shadows.entries[3].data = code.data();
    t->layers.shadows.entries[3].length = static_cast<uint32_t>(code.size());
    // One short of the 300 the stage costs: it must refuse and leave the budget untouched.
    uint32_t budget = 299;
    EXPECT_FALSE(TrnShadowStage(t.get(), &budget));
    EXPECT_EQ(budget, 299u);
    budget = 1000;
    ASSERT_TRUE(TrnShadowStage(t.get(), &budget));
    EXPECT_EQ(budget, 700u);
    EXPECT_EQ(TrnTaskCurrentTexture(&t->tasks)->stage, 2u);
    for (uint32_t i = 0; i < TrnShadowMaskBytes; ++i) ASSERT_EQ(t->tex.shadowBuffer[i], i < 34 ? 0xFF : 0) << i;

    LogLines log(2);
    // An empty code cannot be decoded. The stage still reports success, logs the failure and
    // clears the buffer, whose first 34 bytes were ones until now.
    t->layers.shadows.entries[3].length = 0;
    ASSERT_TRUE(TrnShadowStage(t.get(), &budget));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Shadow decompression failure"});
    for (uint8_t b : t->tex.shadowBuffer) ASSERT_EQ(b, 0);
    // code is destroyed before t, so the terrain must not be left pointing into it.
    t->layers.shadows.entries[3].data = nullptr;
}

}  // namespace

namespace {

TEST(TrnLodTables, NodesAcrossEdges) {
    struct Case {
        // across is numbered within its own chunk even when inNeighbour says that is the next
        // chunk. West of node 5 wraps round to the top-right child of node 2: 4 * 2 + 2 = 10.
        uint32_t node, edge, across;
        bool inNeighbour;
    };
    // Node 1 is the top-left quarter, 4 the bottom-right; 5 the top-left of node 1.
    const Case cases[] = {
        {1, TrnEdgeWest, 2, true},  {1, TrnEdgeEast, 2, false}, {1, TrnEdgeNorth, 3, true},
        {4, TrnEdgeSouth, 2, true}, {4, TrnEdgeWest, 3, false}, {5, TrnEdgeEast, 6, false},
        {5, TrnEdgeWest, 10, true}, {0, TrnEdgeNorth, 0, true},
    };
    for (const Case& c : cases) {
        // Starts as the wrong answer, so a call that never writes it fails the check.
        bool in = !c.inNeighbour;
        EXPECT_EQ(TrnLodAcross(c.node, c.edge, &in), c.across) << c.node << " " << c.edge;
        EXPECT_EQ(in, c.inNeighbour) << c.node << " " << c.edge;
    }
    bool in;
    EXPECT_FATAL(TrnLodAcross(1, 33, &in), "Unknown edge type.");
}

TEST(TrnLayers, SamplesBesideTheWalkCrossPages) {
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    // The thousands give the row and the rest the column: 31032 is row 31, column 32.
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i) *TrnPagedAt(&t->layers.heights, i, j) = static_cast<float>(1000 * j + i);
    MapIter it;
    TrnMapIterInit(&it, t.get(), {31, 31, 34, 34});  // at (31, 31), the corner of page (0, 0)
    EXPECT_EQ(TrnMapIterRight(&it), 31032.0f);
    EXPECT_EQ(TrnMapIterBelow(&it), 32031.0f);
    EXPECT_EQ(TrnMapIterLeft(&it), 31030.0f);
    EXPECT_EQ(TrnMapIterAbove(&it), 30031.0f);
    // From here the left neighbour lies back in page (0, 0), so the step must cross the page edge
    // in the other direction as well.
    TrnMapIterTake(&it);  // now (32, 31), first sample of page (1, 0)
    EXPECT_EQ(TrnMapIterLeft(&it), 31031.0f);
    EXPECT_EQ(TrnMapIterBelow(&it), 32032.0f);
    MapIter edge;
    TrnMapIterInit(&edge, t.get(), {63, 0, 65, 1});
    EXPECT_EQ(TrnMapIterRight(&edge), 64.0f);  // the border column
}

}  // namespace
