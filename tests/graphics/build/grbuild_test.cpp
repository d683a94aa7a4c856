// Stock builders: vertex and index counts, the box table, rectangle coordinates,
// cylinders and discs, solid blocks and the texture operation of solid materials.
#include "graphics/build/grbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/geom/grgeoset.h"
#include "graphics/model/fakematerial.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/support/handlekeeper.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex.h"
#include "image/dxt/imgdxt.h"
#include "support/fatal.h"

namespace {

// Shared fixture for the builder tests. Every handle passed through Keep stays open until
// TearDown, so raw geoset pointers taken from a handle can be used for the rest of the test body.
class GrBuildTest : public GfxTest {
protected:
    // Kept handles are closed before the base fixture tears down, while whatever the base set up
    // still exists.
    void TearDown() override {
        kept.CloseAll();
        GfxTest::TearDown();
    }
    Handle Keep(Handle h) {
        return kept.Keep(h);
    }
    // Gives a view of the geoset's vertex bytes, not a copy, so the geoset must stay open while
    // the result is read. The format is compared before the cast because the bytes are read as
    // GrBuildVertex.
    static const GrBuildVertex* Vertices(const GrGeoset* g) {
        uint32_t count, format;
        const uint8_t* bytes;
        GrGeosetDdiGetVertices(GrGeosetGetVerticesId(g), &count, &bytes, &format);
        EXPECT_EQ(format, GrBuildVertexFormat);
        return reinterpret_cast<const GrBuildVertex*>(bytes);
    }
    // Copies the indices out so that whole lists can be compared with ==. GrGeosetGetIds fills
    // both ids, but only the geoset id is needed here.
    static std::vector<uint16_t> Indices(const GrGeoset* g) {
        uint32_t count, vertices, geosetId, verticesId;
        const uint16_t* idx;
        GrGeosetGetIds(g, &geosetId, &verticesId);
        GrGeosetDdiGetIndices(geosetId, &count, &idx, &vertices);
        return {idx, idx + count};
    }
    FakeMaterials materials;
    HandleKeeper kept;
};

// The cylinder and column rows fit 4n + 6 vertices and 12n indices: n = 4 gives 22 and 48, n = 7
// gives 34 and 84, n = 3 gives 18 and 36. The disc has n + 1 vertices and 3n indices, so 5 and 12
// for four sides.
TEST_F(GrBuildTest, CountsOfStockShapes) {
    const float centre[2] = {1, 2}, heights[2] = {0, 3};
    const Vec3 lo{0, 0, 0}, hi{1, 2, 3}, c{0, 0, 5};
    const float rect[4] = {0, 0, 4, 2};
    HGrMaterial mat = materials.Make();
    struct Case {
        const GrGeoset* geoset;
        uint32_t vertices, indices;
    } cases[] = {
        {GrGeosetFromHandle(Keep(GrBuildCylinderGeoset(centre, heights, 1, 4))), 22, 48},
        {GrGeosetFromHandle(Keep(GrBuildCylinderGeoset2(centre, heights, 1, 7))), 34, 84},
        {GrGeosetFromHandle(Keep(GrBuildBoxGeoset(&lo, &hi))), 26, 48},
        {GrGeosetFromHandle(Keep(GrBuildRectGeoset(rect, 1, 0))), 4, 6},
        {GrModelFromHandle(Keep(GrBuildDiscModel(&c, 4, 2, 1, mat)))->parts[0].geoset, 5, 12},
        {GrModelFromHandle(Keep(GrBuildCylinderModel(centre, heights, 1, 3, mat)))->parts[0].geoset, 18, 36},
        {GrModelFromHandle(Keep(GrBuildRectModel(rect, 0, 1, mat)))->parts[0].geoset, 4, 6},
        {GrGeosetFromHandle(Keep(GrBuildColumnGeoset(centre, heights, 36, 4))), 22, 48},
        {GrModelFromHandle(Keep(GrBuildColumnModel(centre, heights, 36, 4, mat)))->parts[0].geoset, 22, 48},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(GrGeosetVertexCount(k.geoset), k.vertices);
        EXPECT_EQ(GrGeosetIndexCount(k.geoset), k.indices);
        // An index equal to the vertex count would already read past the last vertex, hence the
        // strict comparison.
        for (uint16_t i : Indices(k.geoset)) EXPECT_LT(i, k.vertices);
    }
    // Fewer than three sides enclose no area, so a count of 2 is fatal for disc, cylinder and
    // column alike, while 3 is accepted above.
    EXPECT_FATAL(GrBuildDiscModel(&c, 2, 1, 0, mat), nullptr);
    EXPECT_FATAL(GrBuildCylinderGeoset(centre, heights, 1, 2), nullptr);
    // The corners are swapped here: the low corner (1, 2, 3) exceeds the high corner (0, 0, 0) on
    // each axis.
    EXPECT_FATAL(GrBuildBoxGeoset(&hi, &lo), nullptr);
    EXPECT_FATAL(GrBuildColumnGeoset(centre, heights, 36, 2), nullptr);
}

TEST_F(GrBuildTest, BoxFollowsItsTable) {
    // Three different extents from the origin make a mixed-up axis visible. Halves such as (1, 2)
    // can only come from the middle of a face.
    const Vec3 p{0, 0, 0}, q{2, 4, 6};
    const GrGeoset* g = GrGeosetFromHandle(Keep(GrBuildBoxGeoset(&p, &q)));
    const GrBuildVertex* v = Vertices(g);
    // A sample of the 26 vertices: 0 and 5 are the centres of the bottom and top faces, the others
    // are corners, with each of the six normals present at least once.
    struct Row {
        int index;
        Vec3 pos, normal;
        float u, v;
    } rows[] = {
        {0, {1, 2, 0}, {0, 0, -1}, 0, 0},       {3, {2, 4, 0}, {0, 0, -1}, 0.5f, 0.25f},
        {5, {1, 2, 6}, {0, 0, 1}, 0, 1},        {9, {0, 4, 6}, {0, 0, 1}, 0.75f, 0.75f},
        {13, {2, 0, 6}, {0, -1, 0}, 0.25f, 0.75f}, {14, {2, 0, 0}, {1, 0, 0}, 0.25f, 0.25f},
        {19, {0, 4, 0}, {0, 1, 0}, 0.75f, 0.25f},  {25, {0, 0, 6}, {-1, 0, 0}, 1, 0.75f},
    };
    for (const Row& r : rows) {
        const GrBuildVertex& x = v[r.index];
        // Compares the three floats bit for bit, so even a negative zero in place of zero would
        // fail.
        EXPECT_EQ(std::memcmp(&x.position, &r.pos, 12), 0) << r.index;
        EXPECT_EQ(std::memcmp(&x.normal, &r.normal, 12), 0) << r.index;
        EXPECT_EQ(x.u, r.u) << r.index;
        EXPECT_EQ(x.v, r.v) << r.index;
    }
    const std::vector<uint16_t> idx = Indices(g);
    // Four triangles fan around vertex 0 for the bottom face, then the top fan starts at its own
    // centre, vertex 5. The bottom fan lists its rim backwards (2, 1) and the top forwards (6, 7),
    // because the two faces look in opposite directions.
    const std::vector<uint16_t> head = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 6, 7};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), idx.begin()));
    // The last side face is a quad of vertices 22 to 25, cut into two triangles that share the
    // edge 23-24.
    const std::vector<uint16_t> tail = {22, 23, 24, 24, 23, 25};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), idx.end() - 6));
}

TEST_F(GrBuildTest, RectangleAndDiscCoordinates) {
    const float rect[4] = {1, 2, 3, 4};
    const GrBuildVertex* unit = Vertices(GrGeosetFromHandle(Keep(GrBuildRectGeoset(rect, 1, 0.5f))));
    // The rectangle is given as low x, low y, high x, high y, so vertex 1 lies on the high y edge
    // at 4. Its v of 0 shows that v falls as y rises.
    EXPECT_EQ(unit[1].position.y, 4);
    EXPECT_EQ(unit[1].position.z, 0.5f);
    EXPECT_EQ(unit[1].v, 0);
    EXPECT_EQ(unit[2].u, 1);
    EXPECT_EQ(unit[2].normal.z, -1);
    // A zero second argument makes the texture coordinates run from -1 to 1 instead of 0 to 1.
    const GrBuildVertex* signedUv = Vertices(GrGeosetFromHandle(Keep(GrBuildRectGeoset(rect, 0, 0))));
    EXPECT_EQ(signedUv[0].u, -1);
    EXPECT_EQ(signedUv[3].v, 1);

    const Vec3 c{1, 1, 2};
    HGrModel disc = Keep(GrBuildDiscModel(&c, 4, 2, 1, materials.Make()));
    const GrGeoset* g = GrModelFromHandle(disc)->parts[0].geoset;
    const GrBuildVertex* v = Vertices(g);
    EXPECT_EQ(v[0].u, 0.5f);
    // Four sides step by 90 degrees, and with radius 2 around y = 1 the second rim vertex lands at
    // 1 + 2 = 3. The sine is rounded, so the comparison has a tolerance.
    EXPECT_NEAR(v[2].position.y, 3, 1e-5);  // theta = 90 degrees
    EXPECT_NEAR(v[2].v, 0, 1e-6);
    const std::vector<uint16_t> idx = Indices(g);
    // The last triangle returns to rim vertex 1 instead of using a duplicate of it, which is why
    // five vertices are enough.
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
}

// Alpha is the top byte of the colour. Only exactly 0 and exactly 255 fit the 8-byte DXT1 block;
// the neighbours 0x01 and 0xFE check that both limits are exact. Operation 0 goes with full
// opacity alone.
TEST_F(GrBuildTest, SolidBlocksByAlpha) {
    struct Case {
        ArgbColor colour;
        ImgFormat format;
        uint32_t op;
    } cases[] = {{0x80204060, ImgFormatDxt5, 7}, {0xFF204060, ImgFormatDxt1, 0}, {0x00204060, ImgFormatDxt1, 7},
                 {0x01FFFFFF, ImgFormatDxt5, 7}, {0xFE000000, ImgFormatDxt5, 7}};
    for (const Case& c : cases) {
        uint8_t block[16];
        EXPECT_EQ(GrBuildSolidBlock(&c.colour, block), c.format);
        EXPECT_EQ(GrBuildSolidTextureOp(&c.colour), c.op);
        uint32_t want[4];
        const uint32_t alpha = c.colour >> 24;
        if (alpha == 0) {
            // With both end colours equal, DXT1 uses its three-colour mode, in which index 3 is
            // transparent; all-ones index bits select it for every texel.
            std::memset(want, 0xFF, 8);
        } else if (alpha == 255) {
            ImgDxtSolidColor(want, c.colour, true);
        } else {
            // A DXT5 block holds 8 bytes of alpha first and 8 bytes of colour after them, hence
            // the offset of two words.
            ImgDxtSolidAlpha(want, alpha);
            ImgDxtSolidColor(want + 2, c.colour, false);
        }
        // A DXT1 result fills only the first 8 bytes of the block, so the rest is left out of the
        // comparison.
        EXPECT_EQ(std::memcmp(block, want, c.format == ImgFormatDxt5 ? 16 : 8), 0) << std::hex << c.colour;
    }
}

TEST_F(GrBuildTest, SolidTexturesAndMaterials) {
    const ArgbColor half = 0x80FF0000, opaque = 0xFF00FF00;
    HGrTexture t = GrBuildSolidTexture(&half);
    ASSERT_NE(t, nullptr);
    HandleClose(t);
    HGrTextureCube cube = GrBuildSolidCubeTexture(&opaque, 0);
    ASSERT_NE(cube, nullptr);
    HandleClose(cube);

    EXPECT_NE(GrBuildSolidMaterial(&half, 992, 0), nullptr);  // the test table owns what it made
    EXPECT_NE(GrBuildSolidMaterialDefault(&opaque), nullptr);
    // Stops the test here if an entry is missing, since the lines below index both of them.
    ASSERT_EQ(materials.solids.size(), 2u);
    EXPECT_EQ(materials.solids[0].op, 7u);
    EXPECT_EQ(materials.solids[0].flags, 992u);
    EXPECT_EQ(materials.solids[1].op, 0u);
    EXPECT_EQ(materials.solids[1].sortOrder, 0u);
}

}  // namespace
