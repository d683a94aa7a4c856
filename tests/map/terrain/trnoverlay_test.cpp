#include <gtest/gtest.h>

#include <memory>

#include "graphics/geom/grgeoset.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trngeo.h"
#include "map/terrain/trnptr.h"

namespace {

// 64 x 64 cells over (0, -6144) .. (6144, 0), every chunk in view, heights i + 100 j.
TerrainPtr MakeOverlayTerrain() {
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i) *TrnPagedAt(&t->layers.heights, i, j) = static_cast<float>(i + 100 * j);
    t->update.view = {0, 0, 2, 2};
    return t;
}

uint32_t Vertices(const TrnOverlay& o) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < o.geosets.Count(); ++i) n += GrGeosetVertexCount(GrGeosetFromHandle(o.geosets[i]));
    return n;
}

struct OverlayGuard {
    TrnOverlay o;
    ~OverlayGuard() { TrnOverlayClose(&o); }
};

}  // namespace

TEST(TrnOverlay, CirclesKeepTheirGeosetWhileUnchanged) {
    TerrainPtr t = MakeOverlayTerrain();
    OverlayGuard g;
    uint32_t changed = 7;
    TrnQueryGeoCircle(t.get(), {1008, -1008}, 0, &g.o, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(g.o.geosets.Count(), 0u);

    // The centre of cell (10, 10) lies on its diagonal: both triangles, heights from the layer.
    TrnQueryGeoCircle(t.get(), {1008, -1008}, 10, &g.o, &changed);
    EXPECT_EQ(changed, 1u);
    ASSERT_EQ(g.o.geosets.Count(), 1u);
    const GrGeoset* gs = GrGeosetFromHandle(g.o.geosets[0]);
    EXPECT_EQ(GrGeosetVertexCount(gs), 6u);
    EXPECT_EQ(GrGeosetIndexCount(gs), 6u);
    const HGrGeoset first = g.o.geosets[0];
    const uint32_t word = g.o.content;
    EXPECT_NE(word, 0u);
    TrnQueryGeoCircle(t.get(), {1008, -1008}, 10, &g.o, &changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(g.o.geosets[0], first);
    // Without a level-of-detail record whole cells count: both triangles of the next cell.
    TrnQueryGeoCircle(t.get(), {1065, -965}, 4, &g.o, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(Vertices(g.o), 6u);
    EXPECT_NE(g.o.content, word);

    // Off the terrain or outside the view: nothing.
    TrnQueryGeoCircle(t.get(), {-500, 500}, 10, &g.o, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(g.o.geosets.Count(), 0u);
    EXPECT_EQ(g.o.content, 0u);
    t->update.view = {1, 1, 2, 2};
    TrnQueryGeoCircle(t.get(), {1008, -1008}, 10, &g.o, &changed);
    EXPECT_EQ(g.o.geosets.Count(), 0u);

    // A large circle makes more vertices than one geoset holds: several geosets.
    t->update.view = {0, 0, 2, 2};
    TrnQueryGeoCircle(t.get(), {3072, -3072}, 3000, &g.o, &changed);
    EXPECT_GE(g.o.geosets.Count(), 2u);
    EXPECT_GT(Vertices(g.o), 16383u);
    EXPECT_EQ(Vertices(g.o) % 3, 0u);
}

TEST(TrnOverlay, QuadrilateralsByEdgesAndContainment) {
    TerrainPtr t = MakeOverlayTerrain();
    OverlayGuard g;
    uint32_t changed = 0;
    // Cells 2..5 on both axes; the edges cross the ring of 12 cells around 4 inner ones.
    const Vec2 clockwise[4] = {{202, -202}, {490, -202}, {490, -490}, {202, -490}};
    const Vec2 counter[4] = {{202, -202}, {202, -490}, {490, -490}, {490, -202}};
    TrnQueryGeoQuad(t.get(), clockwise, &g.o, &changed);
    EXPECT_EQ(Vertices(g.o), 16u * 6u);
    TrnQueryGeoQuad(t.get(), counter, &g.o, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(Vertices(g.o), 12u * 6u);
    const Vec2 flat[4] = {{202, -202}, {490, -202}, {490, -202}, {202, -202}};  // no area after clipping
    TrnQueryGeoQuad(t.get(), flat, &g.o, &changed);
    EXPECT_EQ(g.o.geosets.Count(), 0u);
}

TEST(TrnOverlay, ChunksWithARecordGiveTheirDrawnTriangles) {
    TerrainPtr t = MakeOverlayTerrain();
    TrnChunk* c = TrnChunkAcquire(&t->chunks, 0, 0);
    OverlayGuard g;
    uint32_t changed = 0;
    // The coarsest state draws the chunk as two triangles over its corners.
    TrnQueryGeoCircle(t.get(), {1000, -500}, 10, &g.o, &changed);
    ASSERT_EQ(Vertices(g.o), 3u);
    TrnChunkBoxReset(c->box);  // fully refined: the cells again
    TrnQueryGeoCircle(t.get(), {1008, -1008}, 10, &g.o, &changed);
    EXPECT_EQ(Vertices(g.o), 6u);
    TrnChunkBoxInit(c->box, &t->chunks);
    TrnChunkBoxSplit(c->box, 0);  // four 16-cell nodes, two triangles each
    TrnQueryGeoCircle(t.get(), {1536, -1536}, 10, &g.o, &changed);
    EXPECT_EQ(Vertices(g.o), 4u * 2u * 3u);
}
