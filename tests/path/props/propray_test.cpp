// Segment tests against props: the bounding cylinder, the drawn graphics models of the
// latest render pass, the nearest walk plane among the visible props, the walk-plane
// altitude, and the map's segment form of them through the layer table.
#include "path/props/propray.h"

#include <gtest/gtest.h>

#include <vector>

#include "map/layer/maplayer.h"
#include "model/instance/mdlinstance.h"
#include "path/props/props_internal.h"
#include "path/props/proprow.h"
#include "path/props/proptestmodels.h"
#include "support/loglines.h"

namespace {

// The view every ray test draws from: 5000 above the origin, looking along y.
struct PryMap : prtm::PropMap {
    using PropMap::PropMap;
    // The order matters: the view update decides which props are seen, and the render pass then
    // works on those. Tests need both before they can rely on the visible list, the built models
    // or the drawing of the latest pass.
    void Frame(uint32_t stamp = 1) {
        View({0, 0, -5000}, {0, 100, -5000});
        Render(stamp, 0.0f);
    }
};

// Z grows downward, so a larger z puts the prop lower.
propw::SourcePlacement PryAt(float x, float y, float z = 0) {
    propw::SourcePlacement p;
    p.x = x, p.y = y, p.z = z;
    return p;
}

struct PryBounds : ::testing::Test {
    PryMap m{{PryAt(0, 0)}};
    // Read back from the imported prop because a source scale rarely decodes to exactly 1; the
    // expected distances are multiplied by it.
    float s = 1;  // the placement's scale
    void SetUp() override {
        ASSERT_NE(m.props, nullptr);
        m.Frame();  // the model file learns its bounds
        s = m[0]->scale;
    }
    // The distance goes both ways: it holds the search limit on entry and the hit distance after a
    // hit. A miss leaves it as it was.
    bool Hit(const Vec3& origin, const Vec3& direction, float* distance) {
        return PrIntersectPropBounds(m.props, 0, origin, direction, distance);
    }
};

TEST_F(PryBounds, CylinderCases) {
    // Z grows downward, so the top is the negative value. Both ends are exclusive: a level ray
    // exactly at either z misses, while one unit inside the bottom hits.
    const float r = prtm::kRadius * s, top = -prtm::kHeight * s, bottom = prtm::kHeight * s;
    struct Case {
        const char* what;
        Vec3 origin, direction;
        float distance;
        bool hit;
        // For a miss this repeats the limit. Two hits are less obvious: from the centre the entry
        // lies r behind the origin and is reported as positive r, and a vertical ray reports 0,
        // not the distance to the top.
        float after;
    } cases[] = {
        {"across at mid height", {-200, 0, 0}, {1, 0, 0}, 400, true, 200 - r},
        {"a distance of 0.05 never hits", {-r - 0.01f, 0, 0}, {1, 0, 0}, 0.05f, false, 0.05f},
        {"short of the circle", {-200, 0, 0}, {1, 0, 0}, 100, false, 100},
        {"wholly above the top", {-200, 0, top - 1}, {1, 0, 0}, 400, false, 400},
        {"at the top's z", {-200, 0, top}, {1, 0, 0}, 400, false, 400},
        {"at the bottom's z", {-200, 0, bottom}, {1, 0, 0}, 400, false, 400},
        {"below the bottom", {-200, 0, bottom + 1}, {1, 0, 0}, 400, false, 400},
        {"just inside the bottom", {-200, 0, bottom - 1}, {1, 0, 0}, 400, true, 200 - r},
        {"starting inside: the entry behind the origin", {0, 0, 0}, {1, 0, 0}, 100, true, r},
        {"straight down through it", {0, 0, -1000}, {0, 0, 1}, 2000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float d = c.distance;
        EXPECT_EQ(Hit(c.origin, c.direction, &d), c.hit);
        // The tolerance is one percent of the expected value plus 0.01, so that an expected 0
        // still has some room.
        EXPECT_NEAR(d, c.after, 0.01f * c.after + 0.01f);
    }
}

TEST_F(PryBounds, ExactTestTakesTheLatestRenderPassOnly) {
    float d = 400;
    EXPECT_TRUE(PrIntersectPropModel(m.props, 0, {-200, 0, 0}, {1, 0, 0}, &d));
    // The exact test stops at the box's face, half a side from the centre, and not at the
    // surrounding cylinder.
    EXPECT_NEAR(d, 200 - prtm::kHalf * s, 0.5f);
    d = 100;
    EXPECT_FALSE(PrIntersectPropModel(m.props, 0, {-200, 0, 0}, {1, 0, 0}, &d));
    EXPECT_EQ(d, 100.0f);
    // A shadow pass does not count as the latest render pass's drawing.
    m.props->renderPass++;
    // The segment is the one that hit at first, with the same limit, so only the advanced pass
    // number can explain the miss.
    d = 400;
    EXPECT_FALSE(PrIntersectPropModel(m.props, 0, {-200, 0, 0}, {1, 0, 0}, &d));
}

// Two boxes on one vertical, their walk planes (floors) at z 300 and 120.
struct PryVisible : ::testing::Test {
    // A ray from the origin towards +z goes down and meets the floor at 120 first, so prop 1 is
    // the nearer one although it was placed second.
    PryMap m{{PryAt(0, 0, 300), PryAt(0, 0, 120)}};
    void SetUp() override {
        ASSERT_NE(m.props, nullptr);
        m.Frame();
        ASSERT_EQ(m.props->visibleList.Count(), 2u);
        ASSERT_NE(m[0]->model, nullptr);
        ASSERT_NE(m[1]->model, nullptr);
    }
    // Replaces the visible list with the same two props in a chosen order, so a test does not
    // depend on the order the view update gave.
    void Order(uint32_t first, uint32_t second) {
        m.props->visibleList.Truncate(0);
        m.props->visibleList.Add(m[first]);
        m.props->visibleList.Add(m[second]);
    }
};

TEST_F(PryVisible, TheNearestPlaneWinsInEitherOrder) {
    // With the far prop first, the nearer hit has to replace it; with the near prop first, the
    // farther hit must not. Taking simply the first or the last hit would pass one order and fail
    // the other.
    for (auto [first, second] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 0}}) {
        SCOPED_TRACE(first);
        Order(first, second);
        float d = 25000;
        uint32_t prop = 9, plane = 9;
        EXPECT_TRUE(PrIntersectVisible(m.props, {0, 0, 0}, {0, 0, 1}, &d, &prop, &plane));
        EXPECT_EQ(prop, 1u);
        // The plane comes back as 1 for the floor that PrGetPlaneAltitude addresses as sub-plane
        // 0, and a miss gives 0, so the ray counts planes from 1.
        EXPECT_EQ(plane, 1u);
        EXPECT_NEAR(d, 120.0f, 0.05f);
    }
}

TEST_F(PryVisible, UnbuiltPropsArePassedOverAndMissesClearTheOutputs) {
    Order(0, 1);
    // The handle is kept so it can be put back before the fixture is torn down. Without its model
    // the nearer prop is skipped and the ray goes on to the floor at 300.
    HModel held = m[1]->model;
    m[1]->model = nullptr;  // listed this frame, not yet built
    float d = 25000;
    uint32_t prop = 9, plane = 9;
    EXPECT_TRUE(PrIntersectVisible(m.props, {0, 0, 0}, {0, 0, 1}, &d, &prop, &plane));
    EXPECT_EQ(prop, 0u);
    EXPECT_NEAR(d, 300.0f, 0.05f);
    float altitude = -1;
    EXPECT_FALSE(PrGetPlaneAltitude(m.props, 1, 0, {0, 0, 1000}, 0, &altitude));
    // A failed altitude query writes 0 over the -1 instead of leaving the output alone.
    EXPECT_EQ(altitude, 0.0f);
    m[1]->model = held;
    // A limit of 50 ends before the nearer floor at 120. The miss resets prop and plane to 0 but
    // leaves the distance as it was, so callers must go by the return value: 0 is also a valid
    // prop index.
    d = 50;
    EXPECT_FALSE(PrIntersectVisible(m.props, {0, 0, 0}, {0, 0, 1}, &d, &prop, &plane));
    EXPECT_EQ(prop, 0u);
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(d, 50.0f);
}

TEST_F(PryVisible, PlaneAltitude) {
    float altitude = -1;
    // The point's z of 1000 is below the floor at 300, yet the floor is found: x and y choose the
    // spot, and the result is the plane's own z.
    EXPECT_TRUE(PrGetPlaneAltitude(m.props, 0, 0, {10, 10, 1000}, 5, &altitude));
    EXPECT_NEAR(altitude, 300.0f, 0.05f);
    EXPECT_FALSE(PrGetPlaneAltitude(m.props, 0, 1, {10, 10, 1000}, 5, &altitude));  // no second plane
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_FALSE(PrGetPlaneAltitude(m.props, 0, 0, {500, 10, 1000}, 5, &altitude));  // beside the floor
    EXPECT_FALSE(PrGetPlaneAltitude(m.props, 7, 0, {10, 10, 1000}, 5, &altitude));   // no such prop
}

TEST_F(PryVisible, TheMapsSegmentFormThroughTheLayerTable) {
    PrInstallLayerOps();
    const MapLayerOps& layer = MapLayer();
    // The map's form: a segment's ends and a fraction of it.
    float t = 1.0f;
    EXPECT_TRUE(layer.propHitBounds(m.props, 1, {-200, 0, 100}, {200, 0, 100}, &t));
    // The segment is 400 long and centred on the prop, so entering at 200 minus the radius gives
    // that distance over 400. The z of 100 is 20 above prop 1's origin.
    EXPECT_NEAR(t, (200 - prtm::kRadius * m[1]->scale) / 400, 0.005f);
    t = 1.0f;
    EXPECT_TRUE(layer.propHitExact(m.props, 1, {-200, 0, 100}, {200, 0, 100}, &t));
    EXPECT_NEAR(t, (200 - prtm::kHalf * m[1]->scale) / 400, 0.005f);
    t = 1.0f;
    // Equal ends give no direction to trace along, so the answer has to be a miss and not a
    // division by zero.
    EXPECT_FALSE(layer.propHitExact(m.props, 1, {5, 5, 5}, {5, 5, 5}, &t));  // no length
    EXPECT_FALSE(layer.propHitBounds(m.props, 9, {-200, 0, 100}, {200, 0, 100}, &t));
    float d = 25000;
    uint32_t prop = 0, plane = 0;
    // Unlike the two segment calls, this entry takes a direction and a distance limit, as
    // PrIntersectVisible does.
    EXPECT_TRUE(layer.propRay(m.props, {0, 0, 0}, {0, 0, 1}, &d, &prop, &plane));
    EXPECT_EQ(prop, 1u);
    float altitude = 0;
    EXPECT_TRUE(layer.propAltitude(m.props, 0, 0, {0, 0, 1000}, 0, &altitude));
    EXPECT_NEAR(altitude, 300.0f, 0.05f);
    PrRemoveLayerOps();
    // With the props' entries removed, the table must still be callable and report a miss, so map
    // code can ask without checking whether props are installed.
    EXPECT_FALSE(MapLayer().propRay(m.props, {0, 0, 0}, {0, 0, 1}, &d, &prop, &plane));
}

}  // namespace
