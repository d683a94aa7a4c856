// Overlays standing on a prop: a current map with a flat terrain, a path map whose
// planes 1 and 2 belong to prop 0, and a raised box prop whose model has one collision
// mesh (its floor). The overlay's geometry is the floor's triangles under it, at the
// floor's height; beside the floor, on a sub-plane the model lacks, or before the prop
// has a model, there is none, and nothing is fatal.
#include "path/props/propoverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/geom/grgeoset.h"
#include "map/current/map.h"
#include "map/data/mapdata_internal.h"
#include "map/mapfixture.h"
#include "map/overlay/mapoverlay.h"
#include "map/terrain/terrain.h"
#include "model/instance/mdlinstance.h"
#include "path/pathmap/pathlayer.h"
#include "path/pathwriter.h"
#include "path/props/proprow.h"
#include "path/props/proptestmodels.h"
#include "support/loglines.h"

namespace {

constexpr float kPrOvlX = 500, kPrOvlY = 500, kPrOvlZ = -50;  // the box's origin: 50 above the ground
const uint32_t kPrOvlGuid[4] = {9, 8, 7, 6};

propw::SourcePlacement PrOvlPlacement() {
    propw::SourcePlacement p;
    p.x = kPrOvlX, p.y = kPrOvlY, p.z = kPrOvlZ;
    return p;
}

// The floor's vertices of a geoset (position-only).
std::vector<Vec3> PrOvlPoints(Handle geoset) {
    std::vector<Vec3> out;
    if (!geoset) return out;
    const GrGeoset* g = GrGeosetFromHandle(geoset);
    uint32_t count = 0, format = 0;
    const uint8_t* bytes = nullptr;
    GrGeosetDdiGetVertices(GrGeosetGetVerticesId(g), &count, &bytes, &format);
    const uint32_t stride = GrGeosetVertexSize(g);
    for (uint32_t i = 0; i < count; ++i) {
        Vec3 v;
        std::memcpy(&v, bytes + size_t{i} * stride, sizeof v);
        out.push_back(v);
    }
    return out;
}

class PrOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapResetAll();
        ASSERT_NE(props.props, nullptr);
        map = MapRecordNew(0);
        map->params.rect = {0, 0, 3072, 3072};
        map->components[MapCompTerrain] = TrnCreate(map->params.rect, 0);
        TestPathMap m;
        m.planes = {SquareRoom(), SquareRoom(), SquareRoom()};
        m.owners = {0, 0, 0};  // planes 1 and 2: prop 0's sub-planes 0 and 1
        const std::vector<uint8_t> bytes = WritePathChunk(m);
        map->components[MapCompPath] = PathImport(kPrOvlGuid, uint32_t(bytes.size()), bytes.data(), nullptr);
        ASSERT_NE(map->components[MapCompPath], nullptr);
        map->components[MapCompProps] = props.props;
        MapSetCurrent(map);
        PathInstallLayerOps();
        PrInstallLayerOps();
        PrInstallOverlayOps();
        const ArgbColor white = 0xFFFFFFFF;
        texture = GrBuildSolidTexture(&white);
        ASSERT_NE(texture, nullptr);
        overlay = MapOverlayCreate(1, &texture, 40, nullptr);
        ASSERT_NE(overlay, nullptr);
    }
    void TearDown() override {
        if (overlay) HandleClose(overlay);
        if (texture) HandleClose(texture);
        PrRemoveOverlayOps();
        if (map) {
            TrnDestroy(static_cast<Terrain*>(map->components[MapCompTerrain]));
            PathDestroy(static_cast<PathComponent*>(map->components[MapCompPath]));
            for (void*& c : map->components) c = nullptr;  // the props stay with their fixture
        }
        MapResetAll();
    }
    // The prop's model is built once the view has seen it.
    void SeeTheProp() {
        props.View({kPrOvlX, kPrOvlY - 2000, -500}, {kPrOvlX, kPrOvlY, 0});
        props.Render(1, 0.0f);
        ASSERT_NE(props[0]->model, nullptr);
    }
    CMapOverlay* At(float x, float y, uint32_t plane) {
        MapOverlayUpdate(overlay, {x, y, plane, 0}, 0, 1);
        TArray<void*> models;
        MapOverlayRenderAll(&map->overlays, map, 0.016f, &models);
        return MapOverlayGet(overlay);
    }
    prtm::PropMap props{{PrOvlPlacement()}};
    Map* map = nullptr;
    HMapOverlay overlay = nullptr;
    Handle texture = nullptr;
};

TEST_F(PrOverlayTest, TheOverlayLiesOnThePropsFloor) {
    SeeTheProp();
    const float half = 100 * props[0]->scale;
    CMapOverlay* o = At(kPrOvlX + 10, kPrOvlY - 20, 1);
    ASSERT_NE(o->geoset, nullptr);
    EXPECT_NE(o->geometryHash, 0u);
    const std::vector<Vec3> points = PrOvlPoints(o->geoset);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.size() % 3, 0u);
    for (const Vec3& p : points) {
        EXPECT_NEAR(p.z, kPrOvlZ, 0.01f);
        EXPECT_LE(std::fabs(p.x - kPrOvlX), half + 0.01f);
        EXPECT_LE(std::fabs(p.y - kPrOvlY), half + 0.01f);
    }
    // The same place keeps the geometry; the ground plane there takes the terrain's,
    // not the floor's.
    const Handle first = o->geoset;
    const uint32_t hash = o->geometryHash;
    o = At(kPrOvlX + 10, kPrOvlY - 20, 1);
    EXPECT_EQ(o->geoset, first);
    EXPECT_EQ(o->geometryHash, hash);
    o = At(kPrOvlX + 10, kPrOvlY - 20, 0);
    for (const Vec3& p : PrOvlPoints(o->geoset)) EXPECT_GT(std::fabs(p.z - kPrOvlZ), 1.0f);
    EXPECT_NE(o->geometryHash, hash);
}

TEST_F(PrOverlayTest, NothingUnderTheOverlayGivesNoGeometry) {
    struct Case {
        const char* what;
        float x, y;
        uint32_t plane;
    } cases[] = {
        {"beside the floor", kPrOvlX + 1500, kPrOvlY, 1},
        {"a sub-plane the model has no mesh for", kPrOvlX, kPrOvlY, 2},
        {"a plane the path map lacks", kPrOvlX, kPrOvlY, 7},
    };
    SeeTheProp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On the floor first, so each case has geometry to lose.
        ASSERT_NE(At(kPrOvlX, kPrOvlY, 1)->geoset, nullptr);
        LogLines quiet(2);
        CMapOverlay* o = At(c.x, c.y, c.plane);
        EXPECT_EQ(o->geoset, nullptr);
        EXPECT_EQ(o->geometryHash, 0u);
        EXPECT_EQ(o->model, nullptr);
    }
}

TEST_F(PrOverlayTest, APropNotSeenYetHasNoModelSoNothingLiesUnderTheOverlay) {
    EXPECT_EQ(At(kPrOvlX, kPrOvlY, 1)->geoset, nullptr);
    SeeTheProp();
    EXPECT_NE(At(kPrOvlX + 1, kPrOvlY, 1)->geoset, nullptr);
}

}  // namespace
