// Model debug views: hull polygons from collision planes, walls and route lines
// from line records, bound columns, influence colours, and instances switching
// views (combined models among them).
#include "model/debug/mdldebugview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/containers/array.h"
#include "base/file/fileseam.h"
#include "image/bmp/imgbmp.h"
#include "platform/file/file.h"
#include "model/combine/mdlcombinst.h"
#include "model/debug/mdldebuggeom.h"
#include "model/debug/mdlmipview.h"
#include "model/fmt/mdlfmt.h"
#include "model/debug/mdlrendermode.h"
#include "model/modeltest.h"
#include "model/write/mdlsamplecomb.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

// Builds an axis-aligned cube as six outward-facing planes, two per axis, positive side first. A
// point lies on a plane when normal · point + distance is 0, so a half size of 10 stores the
// distance -10 and the first plane passes through x = 10.
std::vector<ModelDebugPlane> DbgCube(float half) {
    std::vector<ModelDebugPlane> planes;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            ModelDebugPlane p{{0, 0, 0}, -half};
            p.normal[axis] = sign;
            planes.push_back(p);
        }
    return planes;
}

// Takes the largest absolute coordinate of each vertex: on a cube's surface it equals the half
// size. With 10, (10, 3, -7) passes and (9, 9, 9) fails. A mesh without vertices passes too, so
// callers also check the index count.
void DbgExpectOnCube(const ModelDebugMesh& m, float half) {
    for (uint32_t v = 0; v < m.VertexCount(); ++v) {
        float most = 0;
        for (int k = 0; k < 3; ++k) most = std::max(most, std::fabs(m.positions[3 * v + k]));
        EXPECT_NEAR(most, half, 0.01f) << v;
    }
}

TEST(ModelDebugGeometry, TheHullOfACubeIsTwelveTrianglesOnTheCube) {
    const std::vector<ModelDebugPlane> planes = DbgCube(10);
    ModelDebugMesh m;
    ModelDebugHull(planes.data(), 6, &m);
    // Six faces of two triangles each, three indices per triangle: 36.
    EXPECT_EQ(m.indices.size(), 36u);
    DbgExpectOnCube(m, 10);
    // A plane without a normal cannot hold at its centre: skipped with a line, the
    // cube stays.
    std::vector<ModelDebugPlane> broken = planes;
    // With a zero normal the plane equation gives 5 at every point, so no point lies on this
    // plane.
    broken.push_back({{0, 0, 0}, 5});
    LogLines log(2);
    ModelDebugMesh b;
    ModelDebugHull(broken.data(), 7, &b);
    // Exactly one line: the six good planes must not be reported along with the broken one.
    EXPECT_EQ(log.Count("does not hold at its centre"), 1);
    EXPECT_EQ(b.indices.size(), 36u);
    DbgExpectOnCube(b, 10);
    EXPECT_EQ(ModelDebugHullColour(0), 0xFF000000u);
    EXPECT_EQ(ModelDebugHullColour(3), 0x6000FF00u);
    EXPECT_EQ(ModelDebugHullColour(12), 0x60CF6060u);
    EXPECT_EQ(ModelDebugHullColour(4), 0x60FFFF00u);
    EXPECT_EQ(ModelDebugHullColour(8), 0x6000FFFFu);
}

// Packs records of 16 bytes: four flag bytes, then x, y and z as floats in native byte order.
// Record k sits at (10k, 0, 0), so three records lie at x = 0, 10 and 20, and any height in a
// resulting mesh comes from the builder, not from the input.
std::vector<uint8_t> DbgLines(const std::vector<std::array<uint8_t, 4>>& flags) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < flags.size(); ++k) {
        out.insert(out.end(), flags[k].begin(), flags[k].end());
        const float p[3] = {float(k) * 10, 0, 0};
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + 12);
    }
    return out;
}

TEST(ModelDebugGeometry, WallChainsAndRouteLines) {
    // A chain of three records: two quads from 100 above to 100 below.
    const std::vector<uint8_t> chain = DbgLines({{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 0, 0}});
    ModelDebugMesh walls[2], routes[3];
    ModelDebugWalls(chain.data(), 3, walls);
    // Three points joined in order make two segments. Each is a quad of two triangles, so 2 x 6 =
    // 12 indices.
    ASSERT_EQ(walls[0].indices.size(), 12u);
    EXPECT_TRUE(walls[1].indices.empty());
    // The limits start far outside the expected heights, so the first vertex replaces both. The z
    // coordinate is at offset 2 of each vertex's three floats.
    float lo = 1e9f, hi = -1e9f;
    for (uint32_t v = 0; v < walls[0].VertexCount(); ++v)
        lo = std::min(lo, walls[0].positions[3 * v + 2]), hi = std::max(hi, walls[0].positions[3 * v + 2]);
    EXPECT_EQ(lo, -100.0f);
    EXPECT_EQ(hi, 100.0f);
    // The third flag byte set: from 25 above down to the points.
    const std::vector<uint8_t> low = DbgLines({{0, 0, 1, 0}, {2, 2, 0, 0}});
    ModelDebugMesh low2[2];
    ModelDebugWalls(low.data(), 2, low2);
    // The flag moves the quad to the second mesh: two records make one segment and so six indices.
    ASSERT_EQ(low2[1].indices.size(), 6u);
    // Routes: the same chain wide, a marker square of its own.
    ModelDebugRoutes(chain.data(), 3, routes);
    EXPECT_EQ(routes[0].indices.size(), 12u);
    const std::vector<uint8_t> marker = DbgLines({{0, 1, 0, 0}});
    ModelDebugRoutes(marker.data(), 1, routes);
    // The array still holds the chain's result from the call before, so only the marker's own slot
    // is checked.
    EXPECT_EQ(routes[2].indices.size(), 6u);
    // A walk that would run off the last record stops with a line.
    LogLines log(2);
    // Neither record carries the 2, 2 flags that close the chains above. Record 0 still pairs with
    // record 1 for one quad, but record 1 has no successor.
    const std::vector<uint8_t> cut = DbgLines({{0, 0, 0, 0}, {0, 0, 0, 0}});
    ModelDebugMesh cutWalls[2];
    ModelDebugWalls(cut.data(), 2, cutWalls);
    EXPECT_EQ(cutWalls[0].indices.size(), 6u);
    EXPECT_EQ(log.Count("starts no segment"), 1);
}

// The range ends are the negated second and third values, put in ascending order: {1, 50, 10}
// gives -50 to -10. When the two differ in sign, 0 takes the place of the third: {1, -20, 30}
// gives 0 to 20. The first value is 1 in all cases, so its effect is not tested here.
TEST(ModelDebugGeometry, BoundColumnsAndInfluenceColours) {
    const struct {
        ModelBoundTriple bound;
        float from, to;
    } cases[] = {{{1, 50, -10}, -50, 0}, {{1, -20, 30}, 0, 20}, {{1, 50, 10}, -50, -10}};
    for (const auto& c : cases) {
        float r[2];
        ModelDebugColumnRange(c.bound, r);
        EXPECT_EQ(r[0], c.from);
        EXPECT_EQ(r[1], c.to);
    }
    const uint32_t colours[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Influence counts start at 1 while the table starts at 0.
    for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(ModelDebugInfluenceColour(n), colours[n - 1]);
}

TEST(ModelDebugView, InstancesSwitchViews) {
    const std::u16string base = WriteModel(MdlSampleCombineBase());
    const std::u16string body = WriteModel(MdlSampleCombinePart(0)), arm = WriteModel(MdlSampleCombinePart(1));
    const Vec3 at{0, 0, 0};
    HModel h = ModelCreateForCombine(base.c_str(), &at);
    // The array borrows the strings' buffers. Both strings must outlive the second combine below,
    // which reads the array again.
    const char16_t* names[2] = {body.c_str(), arm.c_str()};
    ModelCombine(h, 2, names);
    CModelInstance* m = ModelFromHandle(h);
    for (uint32_t type : {5u, 6u}) {
        ModelSetDebugView(h, type);
        EXPECT_NE(m->debugModel, nullptr) << type;
        EXPECT_TRUE(m->flags & ModelFlagDebugFollows);
    }
    ASSERT_EQ(m->geom->influences.size(), 1u);
    // This view must clear the follow flag that the two views before it left set.
    ModelSetDebugView(h, 7);
    EXPECT_NE(m->debugModel, nullptr);
    EXPECT_FALSE(m->flags & ModelFlagDebugFollows);
    // No collision data: the collision views leave none.
    for (uint32_t type : {1u, 2u, 4u, 0u, 11u}) {
        // The first pass starts with view 7's model still attached, so it also proves that a view
        // with nothing to show drops the previous one.
        ModelSetDebugView(h, type);
        EXPECT_EQ(m->debugModel, nullptr) << type;
    }
    // A rebuild keeps the view.
    ModelSetDebugView(h, 6);
    // Only the first name is combined this time, so the parts really change under the view.
    ModelCombine(h, 1, names);
    EXPECT_NE(m->debugModel, nullptr);
    HandleClose(h);
}

// A model with a collision stream: a chain of three wall records and one surface,
// a cube of six planes, followed by a broken plane.
TEST(ModelDebugView, CollisionViewsReadTheCollisionStream) {
    const uint32_t id = FreshId();
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleArm()));
    // The second little-endian word is 3, the number of line records appended below; the two must
    // change together.
    std::vector<uint8_t> lines = {2, 0, 0, 0, 3, 0, 0, 0};
    const std::vector<uint8_t> chain = DbgLines({{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 0, 0}});
    lines.insert(lines.end(), chain.begin(), chain.end());
    std::vector<uint8_t> surfaces = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
    std::vector<ModelDebugPlane> planes = DbgCube(10);
    planes.push_back({{0, 0, 0}, 5});
    const auto* p = reinterpret_cast<const uint8_t*>(planes.data());
    // 16 is the size of a plane: three floats of normal and one of distance. The 7 in the header
    // above counts the six cube planes and the broken one.
    surfaces.insert(surfaces.end(), p, p + planes.size() * 16);
    // Both streams are written under one id before the instance opens it, so the model and its
    // collision data are found together.
    WriteStream(id, MDL_STREAM_COLLISION, MdlWriteChunkFile(2, {{4004, lines}, {4011, surfaces}}));
    TestInstance m(FileIdName(id));
    LogLines log(2);
    ModelSetDebugView(m.h, 1);
    ASSERT_NE(m->debugModel, nullptr);
    EXPECT_EQ(m->geom->hullCount, 1);
    EXPECT_EQ(m->geom->hullColours[0], ModelDebugHullColour(12));  // stored kind 0
    EXPECT_EQ(log.Count("does not hold at its centre"), 1);
    ModelSetDebugView(m.h, 2);
    ASSERT_NE(m->debugModel, nullptr);
    EXPECT_NE(m->geom->walls[0], nullptr);
    // No record has its third flag byte set, so the second wall mesh stays unbuilt.
    EXPECT_EQ(m->geom->walls[1], nullptr);
    ModelSetDebugView(m.h, 3);
    EXPECT_NE(m->debugModel, nullptr);
    ModelSetDebugView(m.h, 4);
    EXPECT_NE(m->debugModel, nullptr);
    EXPECT_NE(m->geom->routes[0], nullptr);
}

// A width of 100 is not a power of two although 64 is, so one bad side is enough to refuse the
// texture.
TEST(ModelDebugView, TexturesNotPowersOfTwoShowWhite) {
    std::vector<uint32_t> pixels(100 * 64, 0xFF336699);
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{100, 64};
    TArray<uint8_t> bytes;
    ImgBmpWriteBmp(image, nullptr, ImgFormatXrgb8888, &size, 1, &bytes);
    const uint32_t id = FreshId();
    WriteStream(id, 0, std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count()));
    MdlDescModel model = MdlSampleMinimal();
    model.texNames = {FileIdName(id)};
    TestInstance m(WriteModel(model));
    // The image loader reads through the file seam.
    FileInstallSeam();
    LogLines log(2);
    ModelSetRenderMode(m.h, 1);
    EXPECT_EQ(log.Count("MdlTex: Invalid texture dimensions for '0x"), 1);
    ASSERT_EQ(m->geom->mipViewTextures.size(), 1u);
    // The refused texture still leaves a usable handle in its slot, so the slot is never null for
    // drawing.
    EXPECT_NE(m->geom->mipViewTextures[0], nullptr);
    // The seam is shared by the whole process; removing it keeps later tests off it.
    FileSeamInstall(nullptr);
}

}  // namespace
