// Bounds: builds from points, boxes and spheres, overlap, picking distances and
// view culling with its depth key.
#include "graphics/geom/grbound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fatal.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

GrBound Box(Vec3 lo, Vec3 hi) {
    GrBound b;
    GrBoundFromBox(&b, &lo, &hi);
    return b;
}

TEST(GrBoundTest, BuildsFromPointsBoxesAndSpheres) {
    GrBound b;
    const float one[3] = {3, 4, 5};
    GrBoundFromPoints(&b, 1, one, 12);
    EXPECT_EQ(b.centre.x, 3);
    EXPECT_EQ(b.centre.y, 4);
    EXPECT_EQ(b.centre.z, 5);
    EXPECT_EQ(b.radius, 0);
    EXPECT_EQ(b.half.x + b.half.y + b.half.z, 0);

    // Points with a stride of 16 bytes (a fourth float between them).
    const float points[8] = {-2, 0, 0, 99, 2, 2, 2, 99};
    GrBoundFromPoints(&b, 2, points, 16);
    EXPECT_EQ(b.centre.x, 0);
    EXPECT_EQ(b.half.x, 2);
    EXPECT_NEAR(b.radius, std::sqrt(4.0f + 1 + 1), 0.05f);

    GrBoundFromPoints(&b, 0, points, 16);
    EXPECT_EQ(b.radius, 0);
    EXPECT_EQ(b.centre.x, 0);

    b = Box({0, 0, 0}, {2, 4, 6});
    EXPECT_EQ(b.centre.y, 2);
    EXPECT_EQ(b.half.z, 3);
    EXPECT_NEAR(b.radius, std::sqrt(1.0f + 4 + 9), 0.05f);

    // The box around the spheres and its circumscribed sphere.
    const float spheres[8] = {0, 0, 0, 1, 4, 0, 0, 1};
    GrBoundFromSpheres(&b, 2, spheres);
    EXPECT_EQ(b.centre.x, 2);
    EXPECT_EQ(b.half.x, 3);
    EXPECT_EQ(b.half.y, 1);
    EXPECT_NEAR(b.radius, std::sqrt(9.0f + 1 + 1), 0.05f);
    EXPECT_FATAL(GrBoundFromSpheres(&b, 0, spheres), nullptr);
}

TEST(GrBoundTest, PointsFromFilesNeverEndTheProcess) {
    struct Case {
        float points[6];
        bool ok;
    } cases[] = {
        {{0, 0, 0, 1, 1, 1}, true},
        {{0, 0, 0, 1e30f, 1e30f, 1e30f}, false},  // the squared radius overflows the table root
        {{0, 0, 0, 1e30f, 0, 0}, true},           // the rule looks for all three extents at once
    };
    for (const Case& c : cases) {
        GrBound b;
        EXPECT_EQ(GrBoundTryFromPoints(&b, 2, c.points, 12), c.ok);
        if (!c.ok) {
            EXPECT_EQ(b.radius, 0);
            EXPECT_EQ(b.centre.x, 0);
        }
    }
    GrBound b;
    const float far[6] = {0, 0, 0, 1e30f, 1e30f, 1e30f};
    EXPECT_FATAL(GrBoundFromPoints(&b, 2, far, 12), nullptr);
}

TEST(GrBoundTest, TouchingBoxesDoNotOverlap) {
    const GrBound b = Box({0, 0, 0}, {1, 1, 1});
    struct Case {
        Vec3 lo, hi;
        bool overlaps;
    } cases[] = {
        {{1, 0, 0}, {2, 1, 1}, false},       // face to face
        {{0.5f, 0.5f, 0.5f}, {2, 2, 2}, true},
        {{-1, -1, -1}, {0, 2, 2}, false},
        {{0.2f, 0.2f, 1}, {0.4f, 0.4f, 3}, false},
        {{0.2f, 0.2f, 0.9f}, {0.4f, 0.4f, 3}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(GrBoundOverlapsBox(&b, &c.lo, &c.hi), c.overlaps);
}

TEST(GrBoundTest, RayDistanceAndConeTouch) {
    const GrBound b = Box({-1, -1, 9}, {1, 1, 11});  // centre (0, 0, 10), radius sqrt 3
    const Vec3 z{0, 0, 1}, back{0, 0, -1};
    struct Case {
        Vec3 origin, dir;
        float want;
    } cases[] = {
        {{0, 0, 0}, z, 10 - std::sqrt(3.0f)},
        {{0, 0, 10}, z, 0},       // inside
        {{0, 0, 10.5f}, back, 0},  // inside, looking back
        {{0, 0, 0}, back, kInf},   // behind the origin, outside
        {{5, 0, 0}, z, kInf},      // passes beside
    };
    for (const Case& c : cases) {
        const float d = GrBoundRayDistance(&b, &c.origin, &c.dir);
        if (std::isinf(c.want)) EXPECT_TRUE(std::isinf(d) && d > 0);
        else EXPECT_NEAR(d, c.want, 0.05f);
    }
    const Vec3 apex{3, 0, 0};
    EXPECT_TRUE(GrBoundTouchesCone(&b, &apex, &z, 0.2f));    // 10 x 0.2 + 1.73 >= 3
    EXPECT_FALSE(GrBoundTouchesCone(&b, &apex, &z, 0.05f));  // 0.5 + 1.73 < 3
    const Vec3 behind{0, 0, 20};
    EXPECT_FALSE(GrBoundTouchesCone(&b, &behind, &z, 100.0f));  // a sphere behind the apex
}

// Side planes far away; plane 4 at z = 0 facing +z; far distance 100.
struct CullView {
    Plane planes[5] = {{-1, 0, 0, -1000}, {0, -1, 0, -1000}, {1, 0, 0, -1000}, {0, 1, 0, -1000}, {0, 0, 1, 0}};
    float far = 100;
};

TEST(GrBoundTest, CullsAPointAlongItsDepthRange) {
    const CullView v;
    struct Case {
        float z;
        bool visible;
        float depth;
    } cases[] = {
        {0, true, 1.0f},
        {-100, true, 0.0009765625f},
        {-50, true, 0.5f * 0.9990234375f + 0.0009765625f},
        {-100.5f, false, 0},
        {0.5f, false, 0},
    };
    for (const Case& c : cases) {
        GrBound b{};
        b.centre = {0, 0, c.z};
        float depth = -7;
        EXPECT_EQ(GrBoundCullView(&b, v.planes, v.far, 0, nullptr, &depth), c.visible) << c.z;
        EXPECT_FLOAT_EQ(depth, c.visible ? c.depth : -7) << c.z;
    }
}

TEST(GrBoundTest, CullsBoxesOutsideSidePlanesAndBehindOccluders) {
    CullView v;
    v.planes[0] = {-1, 0, 0, -2};  // outside where x < -2
    float depth;
    // The sphere straddles plane 0 but the box lies wholly outside it.
    GrBound thin = Box({-4, -1, -11}, {-2.5f, 1, -9});
    thin.radius = 3;  // a loose sphere reaching inside
    EXPECT_FALSE(GrBoundCullView(&thin, v.planes, v.far, 0, nullptr, &depth));
    const GrBound in = Box({-1, -1, -11}, {1, 1, -9});
    EXPECT_TRUE(GrBoundCullView(&in, v.planes, v.far, 0, nullptr, &depth));
    // An occluder whose five planes all have the sphere behind them.
    const Plane occluder[5] = {{1, 0, 0, -5}, {-1, 0, 0, -5}, {0, 1, 0, -5}, {0, -1, 0, -5}, {0, 0, 1, -5}};
    EXPECT_FALSE(GrBoundCullView(&in, v.planes, v.far, 5, occluder, &depth));
    const Plane partial[5] = {{1, 0, 0, -5}, {-1, 0, 0, -5}, {0, 1, 0, -5}, {0, -1, 0, -5}, {0, 0, 1, 20}};
    EXPECT_TRUE(GrBoundCullView(&in, v.planes, v.far, 5, partial, &depth));
}

}  // namespace
