// The geometry and model entries of the callback table, read through the copy a
// back end receives with CreateDevice: real geosets, dynasets and models by id.
#include "graphics/device/grdevcallbacks.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/support/gfxtest.h"
#include "graphics/view/grview.h"
#include "graphics/xform/grtrans.h"

namespace {

// The device is made for its side effect as well: the recorder gets the callback table only when a
// device is created, so rec.callbacks cannot be used before.
class GrDevCallbacksTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();  // hands the table to the recording back end
        Take();
    }
    HGrDevice device = nullptr;
};

TEST_F(GrDevCallbacksTest, BackEndReadsGeosetsAndDynasetsById) {
    const float rect[4] = {0, 0, 2, 1};
    HGrGeoset geoset = GrBuildRectGeoset(rect, 1, 3);
    uint32_t geosetId = 0, verticesId = 0;
    // A geoset has two ids, one for the index entry and one for the vertex entry; they are not
    // interchangeable.
    GrGeosetGetIds(GrGeosetFromHandle(geoset), &geosetId, &verticesId);
    uint32_t indexCount = 0, vertexCount = 0, format = 0;
    const uint16_t* indices = nullptr;
    rec.callbacks.DdiGetGeosetIndices(geosetId, &indexCount, &indices, &vertexCount);
    ASSERT_EQ(indexCount, 6u);
    // Two triangles share the edge between vertices 1 and 2 and run in the same winding.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(vertexCount, 4u);
    const uint8_t* bytes = nullptr;
    // Reset so that the vertex entry has to fill in the count itself and not rely on the one from
    // the index entry.
    vertexCount = 0;
    rec.callbacks.DdiGetGeosetVertices(verticesId, &vertexCount, &bytes, &format);
    EXPECT_EQ(vertexCount, 4u);
    EXPECT_EQ(format, GrBuildVertexFormat);
    ASSERT_NE(bytes, nullptr);
    // Vertex 2 lies at the rectangle's far side in x, so reading 2 there confirms both the stride
    // and the vertex order.
    EXPECT_EQ(reinterpret_cast<const GrBuildVertex*>(bytes)[2].position.x, 2.0f);
    HandleClose(geoset);

    HGrDynaset dynaset = GrDynasetCreate(0x1, 0);
    const Vec3 lo{0, 0, 0}, hi{1, 1, 1};
    auto* v = static_cast<float*>(GrDynasetLockVertices(dynaset, 3));
    // Three vertices of three floats, alternating 0 and 1, which stay within the lo and hi bounds
    // given on unlock.
    for (int i = 0; i < 9; ++i) v[i] = float(i % 2);
    GrDynasetUnlockVertices(dynaset, &lo, &hi);
    const uint32_t id = GrDynamicFromHandle(dynaset)->Id();
    EXPECT_EQ(rec.callbacks.DdiDynasetFvf(id), 0x1u);
    EXPECT_EQ(rec.callbacks.DdiDynasetVertexCount(id), 3u);
    EXPECT_EQ(rec.callbacks.DdiDynasetIndexCount(id), 0u);
    float out[9] = {};
    uint32_t transformed = 7;
    // The requested format equals the stored one, so the nine floats come out unchanged. The
    // marker 7 must turn into 0, as nothing was transformed.
    rec.callbacks.DdiDynasetFill(3, out, 0x1, 0, nullptr, id, GrViewGetCurrent()->Id(), nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 0u);
    EXPECT_EQ(std::vector<float>(out, out + 9), std::vector<float>(v, v + 9));
    HandleClose(dynaset);
}

TEST_F(GrDevCallbacksTest, BackEndReadsModelsById) {
    const ArgbColor white = 0xFFFFFFFF;
    HGrTexture texture = GrBuildSolidTexture(&white);
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 4);
    // The material keeps the texture it was made with, so this handle can go now.
    HandleClose(texture);
    const float rect[4] = {0, 0, 1, 1};
    HGrModel model = GrBuildRectModel(rect, 1, 5, material);
    GrModel* m = GrModelFromHandle(model);
    GrModelSetDebugId(model, 77);
    GrTransLoadIdentity(GrTransWorld);
    const Vec3 shift{1, 2, 3};
    GrTransTranslate(GrTransWorld, &shift);
    // The order matters: the model takes the world matrix, translation included, then the current
    // view, and only then can GrModelCombine work out the matrices that the entries read.
    GrModelSetTransform(model, 0);
    GrModelCaptureView(model);
    GrModelCombine(m);
    // The entry answers the debug id set above, not the model's own id.
    EXPECT_EQ(rec.callbacks.DdiGetModel(m->Id()), 77u);

    const GrMatrix* direct = nullptr;
    rec.callbacks.DdiGetPartMatrices(m->Id(), 0, &direct);
    ASSERT_NE(direct, nullptr);
    // This matrix has its translation in the last column, so the x shift of 1 is at row 0, column
    // 3. The transforms read below are its transpose.
    EXPECT_EQ(direct->m[0][3], 1.0f);
    uint32_t count = 0;
    const float(*device4x4)[16] = nullptr;
    rec.callbacks.DdiGetPartTransforms(m->Id(), 0, &count, &device4x4);
    ASSERT_EQ(count, 1u);
    // Row-vector form: the translation is the last row.
    EXPECT_EQ(std::vector<float>(device4x4[0] + 12, device4x4[0] + 16), (std::vector<float>{1, 2, 3, 1}));

    uint32_t viewId, clipCount;
    const Plane *planes, *clipPlanes;
    float far;
    // The depth planes are looked up by view as well as by model, so the id of the captured view
    // is fetched first.
    GrViewGetCullData(m->view, &viewId, &planes, &far, &clipCount, &clipPlanes);
    const float(*rows)[4] = nullptr;
    rec.callbacks.DdiGetDepthPlanes(viewId, m->Id(), 0, &rows);
    ASSERT_NE(rows, nullptr);

    // Stages without a code are left as they were.
    const uint32_t none[1] = {0xFFFFFFFF}, full[1] = {0};
    // -1 is a marker. The code 0xFFFFFFFF means none for the stage, so neither this array nor the
    // texture matrices below may be written.
    float bump[1][4] = {{-1, -1, -1, -1}};
    rec.callbacks.DdiGetBumpMatrices(m->Id(), 1, none, bump);
    EXPECT_EQ(bump[0][0], -1.0f);
    float tex[1][16] = {{-1}};
    rec.callbacks.DdiGetTextureMatrices(m->Id(), 1, none, full, tex);
    EXPECT_EQ(tex[0][0], -1.0f);
    HandleClose(model);
    HandleClose(material);
}

}  // namespace
