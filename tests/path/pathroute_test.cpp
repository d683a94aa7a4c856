// Route search and direction walk on maps the path build made from source data.
#include "path/pathmap/pathwalk.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "path/pathcheck.h"
#include "base/core/mem.h"
#include "support/loglines.h"

namespace {

using Points = std::vector<PathPosition>;


// Null when either the build or the import fails; SetUp turns that into a failed test.
PathComponent* Build(const GenMap& m) {
    std::vector<uint8_t> chunk;
    if (!GenBloat(m, &chunk)) return nullptr;
    return GenImport(chunk);
}

// One square room with a prop footprint [1000,2000]^2 whose left and right edges
// are portals up to plane 1, the prop's floor over the same square.
GenMap PropRoom() {
    GenOptions o;
    o.roomCols = 1;
    o.roomRows = 1;
    o.roomW = 3000;
    o.roomH = 3000;
    GenMap m = GenerateMap(o);
    m.starts = {300, 300};
    const auto pt = [](float x, float y, uint32_t plane, uint32_t flags = 0, uint16_t id = 0, uint16_t target = 0) {
        return PathSourcePoint{x, y, 0, plane, flags, id, target};
    };
    // A portal flag on a point marks the edge to the next point: id 1 runs down the left side, id
    // 2 up the right. The same ids appear on both planes, each targeting the other, so that they
    // can pair. Each outline repeats its first point with PathSourceEnd to close, and the seed
    // lies inside plane 1's square.
    m.propPoints = {pt(1000, 2000, 0, 0x1C, 1, 1), pt(1000, 1000, 0), pt(2000, 1000, 0, 0x1C, 2, 1),
                    pt(2000, 2000, 0), pt(1000, 2000, 0, PathSourceEnd),
                    pt(1000, 2000, 1, 0x1C, 1, 0), pt(1000, 1000, 1), pt(2000, 1000, 1, 0x1C, 2, 0),
                    pt(2000, 2000, 1), pt(1000, 2000, 1, PathSourceEnd), pt(1500, 1500, 1, PathSourceSeed)};
    m.propLines = {1000, 2000, 1000, 1000, 2000, 1000, 2000, 2000};
    m.owners = {0, 0};
    return m;
}

// The vector is cut to the number of points written, so an empty result means none. A route leaves
// out the start.
Points Route(PathComponent* path, PathPosition a, PathPosition b, float limit = 1e9f, uint32_t capacity = 32) {
    Points out(capacity);
    const uint32_t n = PathFindRoute(path, a, b, limit, capacity, out.data());
    out.resize(n);
    return out;
}

Points Walk(PathComponent* path, PathPosition a, float dx, float dy, float distance, bool stop,
            uint32_t capacity = 32) {
    Points out(capacity);
    const uint32_t n = PathMoveDirection(path, a, dx, dy, distance, stop, capacity, out.data());
    out.resize(n);
    return out;
}

struct Want {
    float x, y;
    uint32_t plane;
};

// A fatal assert in a helper leaves only the helper, so it guards the indexing below while the
// calling test goes on. word is checked just for being nonzero.
void ExpectPoints(const Points& got, const std::vector<Want>& want, float tolerance, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << what << " point " << i;
        EXPECT_EQ(got[i].plane, want[i].plane) << what << " point " << i;
        EXPECT_NE(got[i].word, 0u) << what << " point " << i;
    }
}

// Exact equality, because the fallback route is expected to be the very same walk and not merely a
// close one.
void ExpectSame(const Points& a, const Points& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << what << " point " << i;
        EXPECT_EQ(a[i].y, b[i].y) << what << " point " << i;
        EXPECT_EQ(a[i].plane, b[i].plane) << what << " point " << i;
    }
}

// Builds the three maps once for the suite and shares them between tests. A test that disables a
// plane or sets a portal flag therefore has to undo it before it ends, or later tests would run on
// the altered map.
class RoomWithDoorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        door_ = Build(GenerateMap(GenRoomWithDoor()));
        closed_ = Build(GenerateMap(GenRoomWithDoor(0)));
        prop_ = Build(PropRoom());
    }
    static void TearDownTestSuite() {
        for (PathComponent* p : {door_, closed_, prop_})
            if (p) PathDestroy(p);
        door_ = closed_ = prop_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(door_, nullptr);
        ASSERT_NE(closed_, nullptr);
        ASSERT_NE(prop_, nullptr);
    }
    static PathComponent* door_;
    static PathComponent* closed_;
    static PathComponent* prop_;
};
PathComponent* RoomWithDoorTest::door_ = nullptr;
PathComponent* RoomWithDoorTest::closed_ = nullptr;
PathComponent* RoomWithDoorTest::prop_ = nullptr;

TEST_F(RoomWithDoorTest, RoutesTurnAtTheDoorPosts) {
    struct Case {
        PathPosition a, b;
        std::vector<Want> want;
    };
    // The door spans y 1400 to 1600 in the wall at x 1500. In the third case the straight line
    // would cross the wall at y 200 + 2600 * 100 / 150 = 1933, above the door, so the route bends
    // at the upper post.
    const Case cases[] = {
        {{750, 500, 0, 0}, {2250, 500, 0, 0}, {{1500, 1400, 0}, {2250, 500, 0}}},
        {{750, 2500, 0, 0}, {2250, 2500, 0, 0}, {{1500, 1600, 0}, {2250, 2500, 0}}},
        {{1600, 200, 0, 0}, {1450, 2800, 0, 0}, {{1500, 1600, 0}, {1450, 2800, 0}}},
        // Through the door on a straight line: no corner.
        {{750, 1500, 0, 0}, {2250, 1500, 0, 0}, {{2250, 1500, 0}}},
        // Start and goal in one trapezoid: the goal alone.
        {{200, 200, 0, 0}, {700, 900, 0, 0}, {{700, 900, 0}}},
    };
    for (const Case& c : cases) {
        const Points got = Route(door_, c.a, c.b);
        ExpectPoints(got, c.want, 0.001f, "route");
    }
}

TEST_F(RoomWithDoorTest, WithoutARouteTheWalkTowardsTheGoalStandsIn) {
    const PathPosition a{750, 500, 0, 0}, b{2250, 500, 0, 0};
    // The straight walk along (1, 0) leans up by 0.001 per unit: 0.75 over 750.
    const std::vector<Want> wall = {{1500, 500.75f, 0}};
    ExpectPoints(Route(door_, a, b, 1000), wall, 0.01f, "cost limit");
    // The route by the door post is about 2343 long, over the limit of 1000, so the limit becomes
    // the distance of a stopping walk towards the goal.
    ExpectSame(Route(door_, a, b, 1000), Walk(door_, a, 1, 0, 1000, true), "cost limit");
    ExpectPoints(Route(closed_, a, b), wall, 0.01f, "door closed");
    // A limit short of the wall ends the walk on the way.
    ExpectPoints(Route(door_, a, b, 600), {{1350, 500.6f, 0}}, 0.01f, "short limit");
    // An unlocated start gives nothing.
    EXPECT_TRUE(Route(door_, {-5000, 500, 0, 0}, b).empty());
    EXPECT_TRUE(Route(door_, {750, 500, 7, 0}, b).empty());
}

TEST_F(RoomWithDoorTest, CapacityKeepsTheFirstCorners) {
    // Four rooms in a row with boxes: this pair's route has five corners.
    GenOptions o = GenRoomWithDoor();
    o.roomCols = 4;
    o.boxes = 8;
    PathGuard g{Build(GenerateMap(o))};
    ASSERT_NE(g.path, nullptr);
    const PathPosition a{100, 100, 0, 0}, b{4500, 100, 0, 0};
    const Points full = Route(g.path, a, b);
    ASSERT_EQ(full.size(), 5u);
    EXPECT_EQ(full.back().x, b.x);
    EXPECT_EQ(full.back().y, b.y);
    // A short buffer cuts the route at its end, so the last point is then a corner on the way and
    // not the goal.
    for (uint32_t capacity : {1u, 3u}) {
        const Points part = Route(g.path, a, b, 1e9f, capacity);
        ASSERT_EQ(part.size(), capacity);
        for (size_t i = 0; i < capacity; ++i) {
            EXPECT_EQ(part[i].x, full[i].x);
            EXPECT_EQ(part[i].y, full[i].y);
        }
    }
}

TEST_F(RoomWithDoorTest, RoutesCrossPortalsOnlyWhenTheyMay) {
    const PathPosition a{300, 1500, 0, 0}, up{1500, 1500, 1, 0};
    // The line is straight, yet the crossing is a point of its own, and it already carries the
    // plane being entered.
    ExpectPoints(Route(prop_, a, up), {{1000, 1500, 1}, {1500, 1500, 1}}, 0.001f, "up");
    // And back down on the far side.
    ExpectPoints(Route(prop_, {1500, 1200, 1, 0}, {2700, 1200, 0, 0}), {{2000, 1200, 0}, {2700, 1200, 0}}, 0.001f,
                 "down");
    const Points walk = Walk(prop_, a, 1, 0, 1e9f, true);
    PathDisablePlane(prop_, 1);
    // With plane 1 disabled no route exists, and the fallback walk stops at the portal at x 1000,
    // risen by 0.7 over 700 units.
    const Points disabled = Route(prop_, a, up);
    PathEnablePlane(prop_, 1);
    // The walk ignores the disabled plane's portal flags but not the plane word.
    PathDisablePlane(prop_, 1);
    ExpectSame(disabled, Walk(prop_, a, 1, 0, 1e9f, true), "disabled plane");
    PathEnablePlane(prop_, 1);
    ExpectPoints(disabled, {{1000, 1500.7f, 0}}, 0.01f, "disabled plane");
    // Flag 4 on the ground's portals: the route never crosses; the walk still does.
    PathPlane& ground = prop_->data->planes[0];
    for (PathPortal& p : ground.portals) p.flags |= 4;
    const Points flagged = Route(prop_, a, up);
    // Cleared before comparing, so the shared map is restored whatever the result.
    for (PathPortal& p : ground.portals) p.flags &= ~4;
    ExpectSame(flagged, walk, "portal flag 4");
    // The walk went up onto the prop's floor and down again on its far side.
    ASSERT_GE(walk.size(), 2u);
    EXPECT_EQ(walk[0].plane, 1u);
    EXPECT_EQ(walk.back().plane, 0u);
}

TEST_F(RoomWithDoorTest, DirectionWalks) {
    struct Case {
        const char* what;
        PathComponent* PathComponentOf;
        PathPosition a;
        float dx, dy, distance;
        bool stop;
        uint32_t capacity;
        std::vector<Want> want;
    };
    // The slide spends 750 to the wall, 899.25 up to the door post at y 1400, and the remaining
    // 2000 - 750 - 899.25 = 350.75 beyond it, ending at x 1850.75. Through the portal, 700 units
    // reach x 1000 and 300 are left on plane 1. A distance of 0 still yields one point, the start.
    const Case cases[] = {
        {"stop at wall", door_, {750, 500, 0, 0}, 1, 0, 2000, true, 8, {{1500, 500.75f, 0}}},
        {"slide", door_, {750, 500, 0, 0}, 1, 0, 2000, false, 8,
         {{1500, 500.75f, 0}, {1500, 1400, 0}, {1850.75f, 1400.35f, 0}}},
        {"distance 0", door_, {750, 500, 0, 0}, 1, 0, 0, false, 8, {{750, 500, 0}}},
        {"capacity 1", door_, {750, 500, 0, 0}, 1, 0, 2000, false, 1, {{1500, 500.75f, 0}}},
        {"open floor", door_, {750, 500, 0, 0}, 0.6f, 0.8f, 500, true, 8, {{1050, 900, 0}}},
        {"through a portal", prop_, {300, 1500, 0, 0}, 1, 0, 1000, true, 8,
         {{1000, 1500.7f, 1}, {1300, 1501.0f, 1}}},
    };
    for (const Case& c : cases) {
        ExpectPoints(Walk(c.PathComponentOf, c.a, c.dx, c.dy, c.distance, c.stop, c.capacity), c.want, 0.02f,
                     c.what);
    }
    // (1, 0) walks as (0.999999, 0.001): the lean is exactly the documented one.
    const Points w = Walk(door_, {750, 500, 0, 0}, 1, 0, 300, true);
    ASSERT_EQ(w.size(), 1u);
    // This is 17 float steps below 1, about 0.999999; the bit pattern fixes exactly which float is
    // meant.
    const float nearOne = std::bit_cast<float>(0x3F7FFFEFu);
    EXPECT_FLOAT_EQ(w[0].x, 750 + 300 * nearOne);
    EXPECT_FLOAT_EQ(w[0].y, 500 + 300 * 0.001f);
    // A start 30 units outside, walked no distance, lands inside its trapezoid.
    const Points outside = Walk(door_, {-30, 500, 0, 0}, 1, 0, 0, false);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_NEAR(outside[0].x, 0, 0.02f);
    EXPECT_EQ(outside[0].y, 500);
    // Nothing located: success with nothing written.
    EXPECT_TRUE(Walk(door_, {-5000, 500, 0, 0}, 1, 0, 100, false).empty());
}

TEST_F(RoomWithDoorTest, DisabledPlaneDoesNotStopAWalkThatStartsOnIt) {
    // The plane word blocks entry from another plane, not movement on the plane itself. Along (0,
    // 1) the lean goes into x: 200 * 0.001 = 0.2.
    PathDisablePlane(prop_, 1);
    const Points w = Walk(prop_, {1500, 1500, 1, 0}, 0, 1, 200, true);
    PathEnablePlane(prop_, 1);
    ExpectPoints(w, {{1500.2f, 1700, 1}}, 0.02f, "on a disabled plane");
}

#if defined(__SANITIZE_ADDRESS__)
}  // namespace
// Declared at global scope, with the unnamed namespace closed around it, so that it names the
// sanitizer's own C function.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
uint32_t g_allocs = 0;
void CountAlloc(const volatile void*, size_t) { ++g_allocs; }
void NoFree(const volatile void*) {}
#endif

TEST_F(RoomWithDoorTest, QueriesAllocateNothingOnceTheScratchHasGrown) {
#if defined(__SANITIZE_ADDRESS__)
    Points out(16);
    const PathPosition pairs[][2] = {{{750, 500, 0, 0}, {2250, 500, 0, 0}}, {{2250, 2900, 0, 0}, {100, 100, 0, 0}}};
    const auto run = [&] {
        for (const auto& p : pairs) {
            PathFindRoute(door_, p[0], p[1], 1e9f, 16, out.data());
            // A limit of 100 is too short for either pair, so this call exercises the fallback
            // walk as well.
            PathFindRoute(door_, p[0], p[1], 100, 16, out.data());
            PathMoveDirection(door_, p[0], 0.6f, 0.8f, 5000, false, 16, out.data());
        }
    };
    // The first pass lets the component's scratch grow; only the later passes must stay free of
    // allocation.
    run();
    static bool installed = false;
    // Hooks stay installed for the life of the process, and a second install would add another
    // pair and count twice, so the static flag lets a repeated test install them once.
    if (!installed) installed = __sanitizer_install_malloc_and_free_hooks(&CountAlloc, &NoFree) != 0;
    ASSERT_TRUE(installed);
    g_allocs = 0;
    // Each run makes 6 queries, so 1000 / 6 + 1 = 167 runs make 1002.
    for (int i = 0; i < 1000 / 6 + 1; ++i) run();
    // Copied first, because a failing expectation allocates while it builds its message and would
    // move the counter.
    const uint32_t allocs = g_allocs;
    EXPECT_EQ(allocs, 0u);
    // The hook does see the allocator.
    MemFree(MemAlloc(16, 0, "test", 0));
    const uint32_t after = g_allocs;
    EXPECT_EQ(after, allocs + 1);
#else
    GTEST_SKIP() << "allocations are counted through the sanitizer's hooks";
#endif
}

}  // namespace
