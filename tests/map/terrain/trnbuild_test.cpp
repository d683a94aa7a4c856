/*
 * Builds small terrains from height functions and checks the way from height samples to drawn
 * models: vertices, node errors, light, and the geosets and models installed on chunks. The
 * helpers share one order: BldMake completes the heights before anything reads them, BldLook
 * chooses the view, and BldDrain then runs the queued tasks and installs their results. The
 * earlier tests call single build steps directly. The last two go through the whole loop, and the
 * final one then takes a chunk through the change to near detail by hand. Height grows towards
 * negative z throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "graphics/geom/grgeoset.h"
#include "graphics/geom/grgeoset_internal.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbuild.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trninstall.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnwork.h"

namespace {

// An n x n-chunk terrain over (0, -3072 n) .. (3072 n, 0) with heights f(i, j) of the
// samples; the border column and row repeat the last real ones.
TerrainPtr BldMake(uint32_t n, const std::function<float(uint32_t, uint32_t)>& f) {
    const float size = 3072.0f * float(n);
    TerrainPtr t(TrnCreate({0, -size, size, 0}, 0));
    // The loop sets only the real samples, with indices below width and height. The border copies
    // them, so it must be filled afterwards, and the bounds come last, when every height is in
    // place.
    for (uint32_t j = 0; j < t->height; ++j)
        for (uint32_t i = 0; i < t->width; ++i) *TrnPagedAt(&t->layers.heights, i, j) = f(i, j);
    TrnPagedFillBorders(&t->layers.heights);
    TrnUpdateAllChunkBounds(&t->layers.heights);
    return t;
}

// An index equal to width or height is allowed and reads the border sample.
float BldH(const Terrain* t, uint32_t i, uint32_t j) { return *TrnPagedAt(&t->layers.heights, i, j); }

const float* BldVertex(const uint8_t* bytes, uint32_t stride, uint32_t n) {
    return reinterpret_cast<const float*>(bytes + n * stride);
}

// Runs every queued task and installs what they made.
void BldDrain(Terrain* t) {
    // The loop ends when no task is left and nothing waits to be installed. The limit of 100
    // rounds keeps a task that never finishes from hanging the test.
    for (int i = 0; i < 100 && (t->tasks.total || !t->update.finalize.Empty()); ++i) TrnRunTasks(t, 5000);
    TrnFlushFinalize(t);
}

void BldLook(Terrain* t, float x, float y) {
    const float eye[3] = {x, y, -600}, target[3] = {x, y, 0};
    TrnUpdateView(t, eye, target, true);
}

}  // namespace

TEST(TrnBuild, NormalVerticesFollowTheHeights) {
    EXPECT_EQ(TrnTexCoord(0), 1.0f / 2048);
    EXPECT_EQ(TrnTexCoord(32), 2047.0f / 2048);
    // The three values lie on one line, 1/2048 + c x 2046 / (32 x 2048), so the middle column
    // gives 1024/2048 = 0.5.
    EXPECT_FLOAT_EQ(TrnTexCoord(16), 0.5f);
    // The slopes differ in the two directions and the last term is irregular, so swapped axes or a
    // wrong neighbour would show up in the heights and normals.
    auto f = [](uint32_t i, uint32_t j) { return -3.0f * float(i) + 2.0f * float(j) + float((i * j) % 7); };
    TerrainPtr t = BldMake(2, f);
    TrnBuildVertices(&t->update, t.get(), 1, 0);
    const TrnLodTables& lod = TrnLod();
    for (uint32_t r = 0; r <= 32; r += 4)
        for (uint32_t c = 0; c <= 32; c += 4) {
            // A vertex has 32 bytes, or eight floats: position, normal and texture coordinates.
            // The table turns a grid row and column into the vertex's place in the buffer.
            const float* v = BldVertex(t->update.vertices, 32, lod.vertexAt[r][c]);
            // Chunk (1, 0) starts at sample column 32, which lies 32 x 96 = 3072 units east of the
            // origin.
            const uint32_t i = 32 + c, j = r;
            EXPECT_EQ(v[0], 3072.0f + 96.0f * float(c));
            EXPECT_EQ(v[1], -96.0f * float(r));
            EXPECT_EQ(v[2], BldH(t.get(), i, j));
            // At the terrain's edges the missing neighbour is replaced by the sample itself. West
            // needs no such care, because i is at least 32 here.
            const float east = BldH(t.get(), std::min(i + 1, t->width), j), west = BldH(t.get(), i - 1, j);
            const float north = j ? BldH(t.get(), i, j - 1) : BldH(t.get(), i, j), south = BldH(t.get(), i, j + 1);
            // The factor is 1/96, one over the sample spacing, while the difference spans two
            // cells. The result is twice the slope, which matches the fixed z of -2; the normal is
            // not brought to unit length.
            EXPECT_FLOAT_EQ(v[3], (east - west) * 0.010416667f);
            EXPECT_FLOAT_EQ(v[4], (north - south) * 0.010416667f);
            EXPECT_EQ(v[5], -2.0f);
            EXPECT_EQ(v[6], TrnTexCoord(c));
            EXPECT_EQ(v[7], TrnTexCoord(r));
        }
    // The east edge repeats its last column, so the east normals have no x.
    for (uint32_t r = 0; r <= 32; ++r) EXPECT_EQ(BldVertex(t->update.vertices, 32, lod.vertexAt[r][32])[3], 0.0f);

    // The same chunk again leaves the buffer alone; another chunk refills it.
    t->update.vertices[0] ^= 0x55;
    TrnBuildVertices(&t->update, t.get(), 1, 0);
    EXPECT_EQ(t->update.bufferX, 1);
    // The first byte belongs to an x that is a small multiple of 96, whose lowest byte is 0, so
    // the flip left 0x55 there. Had the repeated call refilled the buffer, this would read 0 and
    // the comparison after the next build would fail.
    const uint8_t marked = t->update.vertices[0];
    TrnBuildVertices(&t->update, t.get(), 0, 1);
    EXPECT_NE(t->update.vertices[0], marked);
}

TEST(TrnBuild, NodeErrorsTopVerticesAndLight) {
    TerrainPtr flat = BldMake(2, [](uint32_t, uint32_t) { return -40.0f; });
    TrnChunk* c = TrnChunkAcquire(&flat->chunks, 0, 0);
    TrnComputeNodeErrors(flat.get(), c);
    for (uint32_t k = 0; k < TrnSplitNodeCount; ++k) ASSERT_EQ(c->nodeErrors[k], 0) << k;
    // One peak: the topmost vertex of every node above it is the peak's.
    TerrainPtr peak = BldMake(2, [](uint32_t i, uint32_t j) { return i == 21 && j == 10 ? -900.0f : -40.0f; });
    TrnChunk* p = TrnChunkAcquire(&peak->chunks, 0, 0);
    TrnComputeTopVertices(peak.get(), p);
    TrnComputeNodeErrors(peak.get(), p);
    // The node block begins with 16-bit vertex numbers, one for each node, with the root at entry
    // 0.
    const auto* top = reinterpret_cast<const uint16_t*>(p->nodeBlock);
    EXPECT_EQ(top[0], TrnLod().vertexAt[10][21]);
    // The highest point has the smallest z, since up is negative.
    EXPECT_EQ(p->highest, -900.0f);
    EXPECT_EQ(p->lowest, -40.0f);
    EXPECT_GT(p->nodeErrors[0], 0);

    // A flat terrain under a 40 degree sun: 255 (1 - (1 - sin 40)^4) = 251.
    TrnTexSetSunAngle(&flat->tex, 40.0f * 3.14159265f / 180.0f);
    // Here sin 40 is 0.643, so the formula gives 255 x (1 - 0.357^4) = 255 x 0.984 = 250.9,
    // rounded to 251. The rectangle's end is exclusive: 65 takes in sample 64, the border.
    TrnLightRect(&flat->tex, flat.get(), {0, 0, 65, 65});
    for (uint32_t j : {0u, 17u, 64u})
        for (uint32_t i : {0u, 31u, 32u, 64u}) EXPECT_EQ(*TrnPagedAt(&flat->layers.intensity, i, j), 251) << i << "," << j;
    // On the rectangle's east column the sample is its own east neighbour.
    TerrainPtr ramp = BldMake(2, [](uint32_t i, uint32_t) { return -10.0f * float(i); });
    TrnLightRect(&ramp->tex, ramp.get(), {0, 0, 33, 33});
    // An even ramp would light both columns alike if column 32 read sample 33. Stopping at the
    // rectangle halves the height difference there and changes the light.
    EXPECT_NE(*TrnPagedAt(&ramp->layers.intensity, 32, 5), *TrnPagedAt(&ramp->layers.intensity, 31, 5));
}

// Finite heights far apart overflow the error sums; such nodes count as the worst.
TEST(TrnBuild, ExtremeHeightsGiveTheLargestNodeError) {
    // Neighbours differ by 6e38, more than a float can hold, so differences become infinite and
    // sums of them may not be numbers at all. Neither can be converted to an integer error
    // directly.
    TerrainPtr t = BldMake(2, [](uint32_t i, uint32_t j) { return (i + j) % 2 ? 3e38f : -3e38f; });
    TrnChunk* c = TrnChunkAcquire(&t->chunks, 0, 0);
    TrnComputeTopVertices(t.get(), c);
    TrnComputeNodeErrors(t.get(), c);
    for (uint32_t k = 0; k < TrnSplitNodeCount; ++k) ASSERT_EQ(c->nodeErrors[k], 255) << k;
    // No value is checked here; the lighting only has to get through slopes that overflow.
    TrnLightRect(&t->tex, t.get(), {0, 0, 65, 65});
}

TEST(TrnBuild, TheLoopGivesEveryChunkItsModel) {
    TerrainPtr t = BldMake(4, [](uint32_t i, uint32_t j) { return -30.0f * std::sin(float(i) * 0.2f) * std::cos(float(j) * 0.15f); });
    // The eye stands over chunk (1, 1), close to the middle of the terrain, so some chunks come
    // out near and others normal.
    BldLook(t.get(), 6000, -6000);
    BldDrain(t.get());
    uint32_t nearChunks = 0, normalChunks = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            TrnChunk* c = TrnChunkGet(&t->chunks, x, y);
            ASSERT_TRUE(c && c->model) << x << "," << y;
            EXPECT_EQ(GrModelFromHandle(c->model)->layer, TrnChunkModelLayer);
            GrGeoset* g = GrGeosetFromHandle(c->geoset);
            // The detail flag decides which layout to expect. Near chunks have fixed vertex and
            // index counts, while the index count of a normal chunk varies with its triangles.
            if (c->flags & TrnChunkFlagHiDetail) {
                ++nearChunks;
                EXPECT_EQ(g->vertices->format, TrnNearFormat);
                EXPECT_EQ(g->vertices->vertexCount, TrnNearVertices);
                EXPECT_EQ(g->indices.Count(), TrnNearIndices);
                EXPECT_TRUE(c->flags & TrnChunkFlagNearModel);
            } else {
                ++normalChunks;
                EXPECT_EQ(g->vertices->format, TrnNormalFormat);
                EXPECT_EQ(g->vertices->vertexCount, TrnVertexCount);
                EXPECT_GT(g->indices.Count(), 0u);
                EXPECT_EQ(g->indices.Count() % 3, 0u);
                EXPECT_EQ(c->triangleCount, g->indices.Count() / 3);
            }
            // Installing empties both pending slots; anything left here would be a part still
            // waiting for its partner.
            EXPECT_EQ(c->pendingGeoset, nullptr);
            EXPECT_EQ(c->pendingMaterial, nullptr);
        }
    // Both kinds must occur, or one branch of the loop would have checked nothing.
    EXPECT_GT(nearChunks, 0u);
    EXPECT_GT(normalChunks, 0u);
    TArray<void*> models;
    TrnRender(t.get(), 0, &models);
    EXPECT_EQ(models.Count(), 16u);
    // With the grid switch on every chunk brings its grid model too.
    t->debugGrid = 1;
    // Rendering appends to the list, so it is emptied first to count this call alone: 16 chunk
    // models and 16 grids.
    models.Truncate(0);
    TrnRender(t.get(), 0, &models);
    EXPECT_EQ(models.Count(), 32u);
}

TEST(TrnBuild, NearGeosetWaitsForItsMaterial) {
    TerrainPtr t = BldMake(2, [](uint32_t, uint32_t) { return -50.0f; });
    BldLook(t.get(), 20000, -20000);  // off the terrain, within the view radius: every chunk normal
    TrnRunTasks(t.get(), 5000);
    BldDrain(t.get());
    TrnChunk* c = TrnChunkGet(&t->chunks, 0, 0);
    ASSERT_TRUE(c && c->model);
    ASSERT_FALSE(c->flags & TrnChunkFlagNearModel);
    const Handle normalModel = c->model;
    // The near geometry arrives first.
    c->flags |= TrnChunkFlagHiDetail | TrnChunkFlagNear;
    // The flags and levels put the chunk into the near state by hand, in place of a view update.
    c->level = c->targetLevel = 0;
    TrnBuildNearVertices(&t->update, t.get(), 0, 0);
    TrnBuildHiGeoset(c, &t->update);
    // Making the geoset uses up the near block, so the vertices must be built again before another
    // near geoset is made.
    EXPECT_EQ(t->update.nearBlock, nullptr);
    TrnChunkInstall(c, t.get());
    // With only half of the pair present the chunk keeps its old model, so it can still be drawn
    // while the material is on its way.
    EXPECT_EQ(c->model, normalModel);
    EXPECT_TRUE(c->pendingGeoset);
    // Then its material: a new near model replaces the normal one.
    Handle m = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
    TrnChunkSetMaterial(c, m);
    // The test gives up its own handle before the install, so the chunk has to keep the material
    // alive by itself.
    HandleClose(m);
    TrnChunkInstall(c, t.get());
    EXPECT_EQ(c->pendingGeoset, nullptr);
    EXPECT_TRUE(c->flags & TrnChunkFlagNearModel);
    EXPECT_EQ(GrGeosetFromHandle(c->geoset)->vertices->vertexCount, TrnNearVertices);
}
