// Cluster models: the ground-cover models' geosets and their textures' places in the
// atlas, with the white quad standing in for a model that fails to load, and a block's
// placements merged into one model as far as its 16-bit indices reach.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset_internal.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "map/zones/zncluster.h"
#include "map/zones/znfixture.h"
#include "support/loglines.h"

namespace {
using namespace zntest;

constexpr uint8_t kZclWhite[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// A block the loader's texture is filled with, unlike the white one.
constexpr uint8_t kZclLoaded[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                    0x1F, 0x00, 0xE0, 0x07, 0x1B, 0x1B, 0x1B, 0x1B};

// One definition of level-0 entries over a small square; texture codes per name
// (code 2: 16 x 16).
Zones* ZclImport(const std::vector<std::u16string>& models, const std::vector<uint8_t>& codes) {
    DefSpec def;
    def.entries[0].radius = 5.0f;
    def.entries[0].models = models;
    def.entries[0].weights.assign(models.size(), 1.0f);
    def.entries[0].flags.assign(models.size(), 0x1);
    for (size_t i = 0; i < models.size(); ++i) def.entries[0].weights[i] = float(i + 1) / float(models.size());
    TexSpec tex;
    for (uint32_t i = 0; i < models.size(); ++i) tex.indices.push_back(i);
    tex.codes = codes;
    ZoneSpec zone;
    zone.v = Square(0.0f, 0.0f, 100.0f, 100.0f);
    return BloatAndImport(F7Rect(), {def}, tex, {zone});
}

// The atlas' 4 x 4 block at texel (x, y).
std::vector<uint8_t> ZclAtlasBlock(Handle atlas, uint32_t x, uint32_t y) {
    const GrTextureState s = GrTextureInspect(atlas);
    EXPECT_EQ(s.format, ImgFormatDxt3);
    const auto* level = static_cast<const uint8_t*>(s.pixels[0]);
    const uint8_t* b = level + 16 * ((y / 4) * (s.size.width / 4) + x / 4);
    return {b, b + 16};
}

Handle ZclBlockTexture(uint32_t side, const uint8_t block[16]) {
    const ImgSize size{side, side};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt3, &size, 1, nullptr);
    auto* level = static_cast<uint8_t*>(image[0]);
    for (uint32_t b = 0; b < (side / 4) * (side / 4); ++b) std::memcpy(level + 16 * b, block, 16);
    return GrTextureCreate(image, ImgFormatDxt3, &size, 1, GrTexFlagHandOver | GrTexFlagSingleLevel);
}

TEST(ZnCluster, AModelThatFailsToLoadIsTheDefaultQuadWithAWhiteTexture) {
    ScopedModels models;  // the neutral loader: every model fails
    std::unique_ptr<Zones, void (*)(Zones*)> z(ZclImport({u"grass.mdl"}, {2}), &ZnDestroy);
    ASSERT_TRUE(z);
    ZoneMap& map = z->map;
    ASSERT_EQ(map.clusterModels.Count(), 2u);
    const ClusterModel& m = map.clusterModels.Data()[1];
    EXPECT_EQ(map.clusterModels.Data()[0].geoset, nullptr);
    ASSERT_NE(m.geoset, nullptr);
    EXPECT_EQ(m.flags, 0u);
    // The whole 16 x 16 atlas is the white texture.
    for (float v : {m.uRow[0], m.uRow[1], m.vRow[0], m.vRow[1]}) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(m.uRow[2], 1.0f);
    EXPECT_EQ(m.vRow[2], 1.0f);
    ASSERT_NE(map.atlas, nullptr);
    const GrTextureState s = GrTextureInspect(map.atlas);
    EXPECT_EQ(s.size.width, 16u);
    EXPECT_EQ(s.size.height, 16u);
    EXPECT_EQ(s.levelCount, 1u);
    const std::vector<uint8_t> white(kZclWhite, kZclWhite + 16);
    for (uint32_t y = 0; y < 16; y += 4)
        for (uint32_t x = 0; x < 16; x += 4) EXPECT_EQ(ZclAtlasBlock(map.atlas, x, y), white) << x << "," << y;
    // The quad: 32 wide, hanging 32 down from the origin, facing -z.
    const GrGeoset* g = GrGeosetFromHandle(m.geoset);
    ASSERT_EQ(g->vertexCount, 4u);
    EXPECT_EQ(g->vertices->format, uint32_t(GrFvfPosition | GrFvfNormal | GrFvfTex0));
    const float want[4][8] = {{-16, 0, 0, 0, 0, -1, 0, 1},
                              {-16, 0, -32, 0, 0, -1, 0, 0},
                              {16, 0, 0, 0, 0, -1, 1, 1},
                              {16, 0, -32, 0, 0, -1, 1, 0}};
    ASSERT_EQ(g->vertices->bytes.Count(), sizeof(want));
    EXPECT_EQ(std::memcmp(g->vertices->bytes.Data(), want, sizeof(want)), 0);
    const std::vector<uint16_t> indices(g->indices.begin(), g->indices.end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

// A loader that loads "good.mdl" (texture 0, flags 3) and fails every other name.
std::vector<Handle> g_zclGivenGeosets;
void ZclLoader(uint32_t count, const char16_t* const* names, Handle* geosets, uint32_t* textureIndex,
               Handle* textures, uint32_t* textureCount, uint32_t* flags) {
    *textureCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        geosets[i] = nullptr, textureIndex[i] = 0, flags[i] = 0;
        if (std::u16string(names[i]) != u"good.mdl") continue;
        geosets[i] = ZnDefaultQuadGeoset();
        g_zclGivenGeosets.push_back(geosets[i]);
        textures[0] = ZclBlockTexture(16, kZclLoaded);
        *textureCount = 1;
        flags[i] = 3;
    }
}

TEST(ZnCluster, WhiteTexturesFollowTheLoadedOnesInTheAtlas) {
    ScopedModels models;
    ZnModelOps ops = DoubleOps();
    ops.clusterLoad = &ZclLoader;
    ZnSetModelOps(&ops);
    g_zclGivenGeosets.clear();
    std::unique_ptr<Zones, void (*)(Zones*)> z(ZclImport({u"bad.mdl", u"good.mdl"}, {2, 2}), &ZnDestroy);
    ASSERT_TRUE(z);
    ZoneMap& map = z->map;
    ASSERT_EQ(map.clusterModels.Count(), 3u);
    const ClusterModel& bad = map.clusterModels.Data()[1];
    const ClusterModel& good = map.clusterModels.Data()[2];
    ASSERT_EQ(g_zclGivenGeosets.size(), 1u);
    EXPECT_EQ(good.geoset, g_zclGivenGeosets[0]);
    EXPECT_NE(bad.geoset, nullptr);
    EXPECT_NE(bad.geoset, good.geoset);
    EXPECT_EQ(good.flags, 3u);
    EXPECT_EQ(bad.flags, 0u);
    // Two 16 x 16 textures: a 32 x 16 atlas, the white one (index 1) at (0, 0), the
    // loaded one (index 0) at (16, 0).
    const GrTextureState s = GrTextureInspect(map.atlas);
    EXPECT_EQ(s.size.width, 32u);
    EXPECT_EQ(s.size.height, 16u);
    EXPECT_EQ(bad.uRow[0], 0.0f);
    EXPECT_EQ(good.uRow[0], 0.5f);
    EXPECT_EQ(good.uRow[2], 0.5f);
    EXPECT_EQ(good.vRow[1], 0.0f);
    EXPECT_EQ(good.vRow[2], 1.0f);
    EXPECT_EQ(ZclAtlasBlock(map.atlas, 4, 8), std::vector<uint8_t>(kZclWhite, kZclWhite + 16));
    EXPECT_EQ(ZclAtlasBlock(map.atlas, 20, 8), std::vector<uint8_t>(kZclLoaded, kZclLoaded + 16));
}

}  // namespace

namespace {

TEST(ZnCluster, ABlockMergesItsCellsPlacementsIntoOneModelAndAnEmptyBlockHasNone) {
    ScopedModels models;  // quads for every ground-cover model
    std::unique_ptr<Zones, void (*)(Zones*)> z(ZclImport({u"grass.mdl"}, {2}), &ZnDestroy);
    ASSERT_TRUE(z);
    ZnUpdateView(z.get(), Vec3{200.0f, 200.0f, 0.0f}, Vec3{210.0f, 200.0f, 0.0f});
    ZoneMap& map = z->map;
    ASSERT_FALSE(map.clusters.Empty());
    // Two placements in cell (1, 1), one in (2, 3), of ground cover 1.
    ZonePlacement p[2];
    for (ZonePlacement& one : p) one.groundCover = 1, one.forward = {0, 1, 0}, one.up = {0, 0, 1};
    p[0].position = {100, 100, 10}, p[1].position = {150, 120, 20};
    const bool slots[5] = {true, true, false, false, false};
    ZnCellStore(&map, 0, 1, 1, 2, slots, p);
    p[0].position = {200, 300, 60};
    ZnCellStore(&map, 0, 2, 3, 1, slots, p);
    ZnBuildCluster(&map, 0, 0);
    const ZoneCluster* c = ZnClusterAt(&map, 0, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->model, nullptr);
    EXPECT_EQ(c->centre[0], 192.0f);
    EXPECT_EQ(c->centre[1], 192.0f);
    EXPECT_FLOAT_EQ(c->averageZ, 30.0f);
    EXPECT_EQ(c->alpha, 255);
    // One quad of four vertices per placement, merged into one part.
    const GrModel* m = GrModelFromHandle(c->model);
    ASSERT_EQ(m->parts.Count(), 1u);
    EXPECT_EQ(GrGeosetVertexCount(m->parts[0].geoset), 12u);
    // A block whose cells hold nothing keeps no model.
    ZnBuildCluster(&map, 2, 2);
    const ZoneCluster* empty = ZnClusterAt(&map, 2, 2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->model, nullptr);
    ZnReleaseCluster(&map, 0, 0);
    EXPECT_EQ(c->model, nullptr);
}

}  // namespace

namespace {

// A block's merged model has 16-bit indices: placements past 65536 vertices are left out.
TEST(ZnCluster, ABlockKeepsThePlacementsWhoseVerticesFitOneModel) {
    ScopedModels models;
    std::unique_ptr<Zones, void (*)(Zones*)> z(ZclImport({u"grass.mdl"}, {2}), &ZnDestroy);
    ASSERT_TRUE(z);
    ZnUpdateView(z.get(), Vec3{200.0f, 200.0f, 0.0f}, Vec3{210.0f, 200.0f, 0.0f});
    ZoneMap& map = z->map;
    ASSERT_GT(map.clusterModels.Count(), 1u);
    // Ground cover 1 becomes a model of 20000 vertices: three fit, the fourth does not.
    ClusterModel& cover = map.clusterModels.Data()[1];
    ASSERT_NE(cover.geoset, nullptr);
    HandleClose(cover.geoset);
    std::vector<float> vertices(size_t{20000} * 8, 0.0f);
    uint16_t idx[3] = {0, 1, 2};
    cover.geoset = GrGeosetCreate(20000, GrFvfPosition | GrFvfNormal | GrFvfTex0, vertices.data(), 3, idx, 0);
    ZonePlacement p[2];
    for (ZonePlacement& one : p) one.groundCover = 1, one.forward = {0, 1, 0}, one.up = {0, 0, 1};
    const bool slots[5] = {true, true, false, false, false};
    ZnCellStore(&map, 0, 1, 1, 2, slots, p);
    ZnCellStore(&map, 0, 2, 3, 2, slots, p);
    LogLines log(2);
    ZnBuildCluster(&map, 0, 0);
    const ZoneCluster* c = ZnClusterAt(&map, 0, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->model, nullptr);
    EXPECT_EQ(GrGeosetVertexCount(GrModelFromHandle(c->model)->parts[0].geoset), 60000u);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ZnBuildCluster"), std::string::npos);
    ZnReleaseCluster(&map, 0, 0);
}

}  // namespace
