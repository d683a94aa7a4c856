// Frame drawing models: quad and texture-rectangle corners with half-texel insets, the
// nine-grid golden tables (normal, mirrored, narrower than its borders), the shared
// texture cache, the outline's stipple, and how every model is finished.
#include "frame/model/frmodel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/geom/grgeoset_internal.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "support/rootfixture.h"

namespace {

// Tests hand their models to Keep, and TearDown releases things in a fixed order: first the
// models, then the texture cache their textures came from, and last the root in the base class.
class FrModelTest : public FrameRootTest {
protected:
    void TearDown() override {
        for (HGrModel m : models) HandleClose(m);
        FrFlushTextureCache();
        FrameRootTest::TearDown();
    }
    // The fixture closes the handle in TearDown, so a test must not close it as well.
    HGrModel Keep(HGrModel m) {
        EXPECT_NE(m, nullptr);
        models.push_back(m);
        return m;
    }
    static std::vector<FrModelVertex> Vertices(HGrModel m) {
        GrModel* model = GrModelFromHandle(m);
        EXPECT_EQ(model->parts.Count(), 1u);
        const GrGeoset* g = model->parts[0].geoset;
        std::vector<FrModelVertex> v(g->vertexCount);
        // The copy takes raw bytes from the start of the buffer and reads them as FrModelVertex,
        // so geometry in another vertex layout would give wrong numbers here and no clear error.
        std::memcpy(v.data(), g->vertices->bytes.Data(), v.size() * sizeof(FrModelVertex));
        return v;
    }
    static std::vector<uint16_t> Indices(HGrModel m) {
        const GrGeoset* g = GrModelFromHandle(m)->parts[0].geoset;
        return {g->indices.Data(), g->indices.Data() + g->indices.Count()};
    }
    static const GrMaterial* Material(HGrModel m) {
        return static_cast<const GrMaterial*>(GrModelFromHandle(m)->parts[0].material);
    }
    std::vector<HGrModel> models;
};

void ExpectVertex(const FrModelVertex& v, const float want[4], int i) {
    EXPECT_FLOAT_EQ(v.x, want[0]) << "vertex " << i;
    EXPECT_FLOAT_EQ(v.y, want[1]) << "vertex " << i;
    EXPECT_FLOAT_EQ(v.z, 0.0f) << "vertex " << i;
    EXPECT_NEAR(v.u, want[2], 1e-6f) << "vertex " << i;
    EXPECT_NEAR(v.v, want[3], 1e-6f) << "vertex " << i;
}

TEST_F(FrModelTest, QuadAndTextureRectCornersAndFinish) {
    const ImgSize four{4, 4};
    const HGrTexture t = GrTextureCreateEmpty(ImgFormatArgb8888, &four, 0, 0x70);
    const uint32_t op = 7, flags = 0x12;
    HGrMaterial mat = GrMaterialCreate(1, &t, &op, &flags, nullptr, nullptr, 0x3E0, 0);
    const float rect[4] = {10, 20, 30, 50}, o[2] = {0.25f, 0.5f}, e[2] = {0.75f, 1};
    HGrModel q = Keep(FrModelQuad(rect, o, e, mat));
    // Corners run bottom left, bottom right, top left, top right. The v axis runs against y, so
    // the bottom takes the 1 from e and the top the 0.5 from o.
    const float quad[4][4] = {{10, 20, 0.25f, 1}, {30, 20, 0.75f, 1}, {10, 50, 0.25f, 0.5f}, {30, 50, 0.75f, 0.5f}};
    auto v = Vertices(q);
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) ExpectVertex(v[i], quad[i], i);
    EXPECT_EQ(Indices(q), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(GrModelFromHandle(q)->debugId, 0x66726D65u);  // 'frme'
    EXPECT_EQ(GrModelFromHandle(q)->layer, 6u);
    EXPECT_EQ(Material(q), GrMaterialFromHandle(mat)) << "the caller's material is used as given";
    HandleClose(mat);
    HandleClose(t);

    // A 64 x 32 texture, source rectangle at (8, 4) of 16 x 8 texels.
    const uint32_t size[2] = {64, 32}, pos[2] = {8, 4}, src[2] = {16, 8};
    HGrModel r = Keep(FrModelTextureRect(rect, u"Art/Box.dds", size, pos, src, 7, 0));
    // Sampling is pulled in by half a texel at both ends: u goes from (8 + 0.5) / 64 to (8 + 16 -
    // 0.5) / 64 and v from 4.5 / 32 to (4 + 8 - 0.5) / 32. The corners now go round the rectangle,
    // so the index list differs from the quad's.
    const float u0 = 8.5f / 64, u1 = 23.5f / 64, va = 4.5f / 32, vb = 11.5f / 32;
    const float tr[4][4] = {{10, 20, u0, vb}, {30, 20, u1, vb}, {30, 50, u1, va}, {10, 50, u0, va}};
    v = Vertices(r);
    for (int i = 0; i < 4; ++i) ExpectVertex(v[i], tr[i], i);
    EXPECT_EQ(Indices(r), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(Material(r)->flags, 0x3E0u);
}

// Borders are left, bottom, right, top: in a 100 x 50 rectangle 8, 4, 12, 6 put the inner lines at
// x 8 and 88 and at y 4 and 44.
struct NineCase {
    const char* name;
    float rect[4];
    float borders[4];
    float want[16][4];  // x, y, u, v
};

// W = 64, H = 32: hu = 1/128, hv = 1/64. Columns of the normal case: U1 = hu + (1 - 2hu) 8 / 64,
// U2 = hu + (1 - 2hu)(1 - 12 / 64); rows: V1 = hv + (1 - 2hv)(1 - 6 / 32), V2 = hv + (1 - 2hv) 4 / 32.
constexpr float hu = 1.0f / 128, hv = 1.0f / 64;
constexpr float U1 = hu + (1 - 2 * hu) * 8 / 64, U2 = hu + (1 - 2 * hu) * (1 - 12.0f / 64);
constexpr float V1 = hv + (1 - 2 * hv) * (1 - 6.0f / 32), V2 = hv + (1 - 2 * hv) * 4 / 32;
constexpr float U0 = hu, U3 = 1 - hu, VT = 1 - hv, VB = hv;
// Narrow: 0..10 wide with borders 8 and 12 meet at 10 * 8 / 20 = 4; U1 = 4 / 64, U2 = 1 - 6 / 64.
constexpr float NU1 = 4.0f / 64, NU2 = 1 - 6.0f / 64;

// Vertices come in four corner blocks of four: bottom left, bottom right, top right, top left, and
// a block goes round in that same order. Mirroring changes only the x positions, 100 - 8 = 92 and
// 0 + 12 = 12, and keeps u and v. In the narrow case both inner lines sit at x 4, so the middle
// column has no width although its u still jumps from NU1 to NU2.
const NineCase kNine[] = {
    {"normal",
     {0, 0, 100, 50},
     {8, 4, 12, 6},
     {{0, 0, U0, VT},    {8, 0, U1, VT},    {8, 4, U1, V1},     {0, 4, U0, V1},
      {88, 0, U2, VT},   {100, 0, U3, VT},  {100, 4, U3, V1},   {88, 4, U2, V1},
      {88, 44, U2, V2},  {100, 44, U3, V2}, {100, 50, U3, VB},  {88, 50, U2, VB},
      {0, 44, U0, V2},   {8, 44, U1, V2},   {8, 50, U1, VB},    {0, 50, U0, VB}}},
    {"mirrored in x",
     {100, 0, 0, 50},
     {8, 4, 12, 6},
     {{100, 0, U0, VT},  {92, 0, U1, VT},   {92, 4, U1, V1},    {100, 4, U0, V1},
      {12, 0, U2, VT},   {0, 0, U3, VT},    {0, 4, U3, V1},     {12, 4, U2, V1},
      {12, 44, U2, V2},  {0, 44, U3, V2},   {0, 50, U3, VB},    {12, 50, U2, VB},
      {100, 44, U0, V2}, {92, 44, U1, V2},  {92, 50, U1, VB},   {100, 50, U0, VB}}},
    {"narrower than left + right",
     {0, 0, 10, 50},
     {8, 4, 12, 6},
     {{0, 0, U0, VT},    {4, 0, NU1, VT},   {4, 4, NU1, V1},    {0, 4, U0, V1},
      {4, 0, NU2, VT},   {10, 0, U3, VT},   {10, 4, U3, V1},    {4, 4, NU2, V1},
      {4, 44, NU2, V2},  {10, 44, U3, V2},  {10, 50, U3, VB},   {4, 50, NU2, VB},
      {0, 44, U0, V2},   {4, 44, NU1, V2},  {4, 50, NU1, VB},   {0, 50, U0, VB}}},
};

TEST_F(FrModelTest, NineGridGoldenTables) {
    const uint32_t size[2] = {64, 32};
    for (const NineCase& c : kNine) {
        SCOPED_TRACE(c.name);
        HGrModel m = Keep(FrModelNineGrid(c.rect, c.borders, u"Art/Panel.dds", size, 7, 0));
        auto v = Vertices(m);
        ASSERT_EQ(v.size(), 16u);
        for (int i = 0; i < 16; ++i) ExpectVertex(v[i], c.want[i], i);
        auto idx = Indices(m);
        // Nine cells of two triangles with three corners make 54 indices.
        EXPECT_EQ(idx.size(), 54u);
        EXPECT_TRUE(std::equal(idx.begin(), idx.end(), FrModelNineGridTriangles));
    }
    // Triangle 17 starts at entry 51. In the normal case it joins (8, 44), (8, 50) and (88, 50),
    // half of the top strip between the corners.
    EXPECT_EQ(FrModelNineGridTriangles[3 * 17], 13);  // the last triangle (13, 14, 11)
    EXPECT_EQ(FrModelNineGridTriangles[3 * 17 + 2], 11);
}

TEST_F(FrModelTest, NamesDifferingInCaseShareOneCachedTexture) {
    HGrMaterial a = FrModelTextureMaterial(u"Art/Button.DDS", 7, 0);
    HGrMaterial b = FrModelTextureMaterial(u"art/button.dds", 13, 0x100000);
    EXPECT_EQ(FrTextureCacheCount(), 1u);
    const GrMaterial* ma = GrMaterialFromHandle(a);
    const GrMaterial* mb = GrMaterialFromHandle(b);
    EXPECT_NE(ma, mb) << "every request makes its own material";
    // Stops the test when there is no texture, since the next check reads entry 0.
    ASSERT_EQ(ma->textures->Count(), 1u);
    EXPECT_EQ(ma->textures->textures[0], mb->textures->textures[0]);
    EXPECT_NE(ma->sortOrder, mb->sortOrder) << "texture op 13 and above sort late";
    HandleClose(a);
    HandleClose(b);
    FrFlushTextureCache();
    EXPECT_EQ(FrTextureCacheCount(), 0u);
    HGrMaterial c = FrModelTextureMaterial(u"ART/BUTTON.dds", 7, 0);
    EXPECT_EQ(FrTextureCacheCount(), 1u) << "opened again after the flush";
    HandleClose(c);
}

TEST_F(FrModelTest, OutlineRepeatsItsStippleEvery32Units) {
    const uint32_t colour = 0xFF20C040;
    const float rect[4] = {0, 0, 96, 40};
    HGrModel m = Keep(FrModelOutline(rect, &colour, 0x0F0F0F0F));
    auto v = Vertices(m);
    float maxU = 0;
    for (const FrModelVertex& x : v) maxU = std::max(maxU, x.u);
    EXPECT_FLOAT_EQ(maxU, 3.0f) << "96 units along the top edge are three patterns";
    // Along every edge the u of the far end is its length / 32.
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        // Two neighbouring vertices are taken as the ends of an edge. Adding both differences
        // gives the length because the edges are parallel to an axis; a side 40 long needs its u
        // to differ by 1.25. Pairs no longer than one unit are left out.
        const float length = std::abs(v[i + 1].x - v[i].x) + std::abs(v[i + 1].y - v[i].y);
        if (length > 1) {
            EXPECT_FLOAT_EQ(std::abs(v[i + 1].u - v[i].u), length / 32) << "pair " << i;
        }
    }
    const GrMaterial* mat = Material(m);
    EXPECT_EQ(mat->flags, 0x3E0u);
    ASSERT_EQ(mat->textures->Count(), 1u);
    // Texel i of every row follows bit i of the pattern.
    HGrTexture t = GrTextureHandle(mat->textures->textures[0]);
    const GrTextureState st = GrTextureInspect(t);
    // The cast below reads four bytes for a texel, so another format has to stop the test here.
    ASSERT_EQ(st.format, ImgFormatArgb8888);
    ASSERT_NE(st.pixels, nullptr);
    // Row 7 of the first level, at 32 texels a row. 0x0F0F0F0F sets bits 0 to 3 and clears 4 to 7,
    // so texels 0 to 3 hold the colour and 4 to 7 hold 0.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(st.pixels[0]) + 7 * 32;
    for (uint32_t x = 0; x < 32; ++x)
        EXPECT_EQ(row[x], (0x0F0F0F0Fu >> x) & 1 ? colour : 0u) << "texel " << x;
    HandleClose(t);
}

}  // namespace
