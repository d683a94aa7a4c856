// The outside path library bridge against an in-process fake library: a mesh of
// one square (0,0)-(100,100) whose edges run anticlockwise.
#include "path/pe/pe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/mapfixture.h"
#include "support/loglines.h"

namespace {

// Plays the outside library through a table of functions that share one global record. A test
// steers the answers by setting fields of g, such as route or refuse, and afterwards reads back
// the counters and the last query. The fixture clears g, installs the table and imports a mesh
// before each of its tests, so counts already include that import.
struct Fake {
    PeErrorReport report = nullptr;
    // Only the addresses matter: they serve as distinct opaque handles.
    int iface = 1, mesh = 2, shape = 3, path = 4, hit = 5;
    bool refuse = false;
    int forgets = 0, prepares = 0, pathReleases = 0, hitReleases = 0;
    PeLibEdge edge{};
    std::vector<PeLibPosition> route;
    std::vector<int32_t> lastQuery;
} g;

// The borders count as inside, so a walk that was stopped on x = 100 can go on from there.
bool Inside(int32_t x, int32_t y) { return x >= 0 && x <= 100 && y >= 0 && y <= 100; }

// Filled by position, so the entries must stay in the member order of PeLibraryOps. The lambdas
// capture nothing and reach their state through g.
const PeLibraryOps kFake = {
    [](PeErrorReport r) -> void* {
        g.report = r;
        return &g.iface;
    },
    [](void*, int32_t count, const int32_t*) -> void* { return count == 6 ? &g.shape : nullptr; },
    [](void*, const char* format, uint32_t, const void*, uint32_t) -> void* {
        // Accepts only the format "tok", so an import of "tok data" loads only if the bridge
        // passes the leading word alone.
        return g.refuse || std::string(format) != "tok" ? nullptr : &g.mesh;
    },
    [](void*) { ++g.forgets; },
    [](void*, PeLibPosition* out, int32_t x, int32_t y, int32_t range) {
        g.lastQuery = {x, y, range};
        *out = {x, y, Inside(x, y) ? 0 : -1};
    },
    [](void*, const PeLibPosition& at) { return float(at.x) / 4; },
    [](void*, void*, uint32_t) { ++g.prepares; },
    [](void*, void*, uint32_t) { ++g.prepares; },
    [](void*, void*, uint32_t, const PeLibPosition&, int32_t tx, int32_t ty, int32_t* out) -> void* {
        // The caller must set the output to -1 before asking.
        EXPECT_EQ(*out, -1);
        if (Inside(tx, ty)) return nullptr;
        // The first edge the target lies beyond.
        if (tx > 100) g.edge = {100, 0, 100, 100};
        else if (ty > 100) g.edge = {100, 100, 0, 100};
        else if (tx < 0) g.edge = {0, 100, 0, 0};
        else g.edge = {0, 0, 100, 0};
        // A non-null hit has to be released by the caller; hitReleases counts that.
        return &g.hit;
    },
    [](void*, void*, uint32_t, const PeLibPosition&, const PeLibPosition&) -> void* {
        return g.route.empty() ? nullptr : &g.path;
    },
    [](void*) { return uint32_t(g.route.size()); },
    [](void*) -> const PeLibPosition* { return g.route.data(); },
    [](void*) { ++g.pathReleases; },
    [](void*, PeLibEdge* out) { *out = g.edge; },
    [](void*) { ++g.hitReleases; },
};

class PeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the import, because the import itself stores the reporter and adds to
        // prepares.
        g = Fake{};
        PeSetLibrary(&kFake);
        pe_ = PeImport("tok data", 8);
        ASSERT_NE(pe_, nullptr);
        ASSERT_TRUE(PeIsLoaded(pe_));
    }
    void TearDown() override {
        PeDestroy(pe_);
        PeSetLibrary(nullptr);
    }
    PeComponent* pe_ = nullptr;
};

TEST(PeEdges, NudgeAndSide) {
    struct Case {
        PeLibEdge e;
        PePoint want;
    };
    // The nudge moves one unit to the left of the edge's direction, which is the inner side of an
    // anticlockwise mesh: the edge going up takes (5,5) to (4,5).
    const Case cases[] = {{{0, 0, 0, 10}, {4, 5}}, {{0, 0, 10, 0}, {5, 6}}, {{10, 0, 0, 0}, {5, 4}},
                          {{0, 10, 0, 0}, {6, 5}}};
    for (const Case& c : cases) {
        const PePoint p = PeNudge(c.e, {5, 5});
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
    }
    EXPECT_EQ(PeLineSide({0, 0, 0, 10}, 1, 5), 1);
    EXPECT_EQ(PeLineSide({0, 0, 0, 10}, -1, 5), -1);
    // Zero holds for the endless line, not just the segment: y = 50 is far past the end at 10.
    EXPECT_EQ(PeLineSide({0, 0, 0, 10}, 0, 50), 0);
    // The ends of the integer range neither wrap nor overflow.
    EXPECT_EQ(PeNudge({0, 0, 0, 10}, {-2147483647 - 1, 0}).x, -2147483647 - 1);
    // The cross product here is about -9.22e18, just below the smallest signed 64-bit value, so
    // plain 64-bit arithmetic would overflow and could give the wrong side.
    EXPECT_EQ(PeLineSide({-2147483647 - 1, 0, 2147483647, 1}, 2147483647, -2147483647 - 1), 1);
    // A move parallel to the edge is not clipped; a zero-length edge slides nowhere.
    EXPECT_EQ(PeClipToEdge({0, 0, 0, 10}, {3, 3}, {3, 9}).y, 3);
    double dx = 5, dy = 5;
    PeSlideAlongEdge({7, 7, 7, 7}, {1, 1}, &dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(PeTest, LoadingPassesTheMeshAndPreparesTheShapeOnce) {
    EXPECT_EQ(g.prepares, 2);
    EXPECT_NE(g.report, nullptr);
    LogLines log(2);
    EXPECT_EQ(g.report("mesh", "bad cell", nullptr), 0);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Path error (mesh): bad cell"});
    // A second load forgets the first mesh.
    EXPECT_TRUE(PeLoadMesh(pe_, "tok", 3));
    EXPECT_EQ(g.forgets, 1);
    // A library that refuses the mesh makes the import return null, unlike an absent library,
    // which still gives an inactive component.
    g.refuse = true;
    EXPECT_EQ(PeImport("x", 1), nullptr);
}

TEST_F(PeTest, Moves) {
    struct Case {
        const char* what;
        PathPosition start;
        float dx, dy;
        bool stop;
        uint32_t capacity;
        std::vector<PePoint> want;
    };
    // The start is rounded before the move: 10.4 becomes 10, and 10 + 30.2 ends at 40, where
    // adding first would give 41. In the slide, (50,50) heading for (150,100) meets x = 100 at
    // (100,75). The whole move (100,50), not its remainder, is then projected on that edge to
    // (0,50); heading for (100,125), it meets the top at (100,100) and nothing is left to slide.
    const Case cases[] = {
        {"unblocked", {10.4f, 20.6f, 0, 0}, 30.2f, 0, false, 8, {{40, 21}}},
        {"blocked, slides", {50, 50, 0, 0}, 100, 50, false, 8, {{100, 75}, {100, 100}}},
        {"blocked, stops", {50, 50, 0, 0}, 100, 50, true, 8, {{100, 75}}},
        {"capacity 1", {50, 50, 0, 0}, 100, 50, false, 1, {{100, 75}}},
        {"unplaced", {-5, 50, 0, 0}, 10, 0, false, 8, {}},
    };
    for (const Case& c : cases) {
        PathPosition out[8];
        const uint32_t n = PeMoveDirection(pe_, c.start, c.dx, c.dy, c.stop, c.capacity, out);
        ASSERT_EQ(n, c.want.size()) << c.what;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].x, float(c.want[i].x)) << c.what;
            EXPECT_EQ(out[i].y, float(c.want[i].y)) << c.what;
            EXPECT_EQ(out[i].plane, 0u);
            EXPECT_EQ(out[i].word, 0u);
        }
    }
    // Capacity 1 still runs the slide: five collisions over the four walks.
    EXPECT_EQ(g.hitReleases, 5);
    // The third recorded value is the search range of the last position lookup.
    EXPECT_EQ(g.lastQuery[2], 50000);
}

TEST_F(PeTest, RoutesAndAltitude) {
    g.route = {{10, 10, 0}, {20, 20, 0}, {30, 30, 0}, {40, 40, 0}, {50, 50, 0}};
    PathPosition out[8];
    EXPECT_EQ(PeFindRoute(pe_, {1, 1, 0, 0}, {50, 50, 0, 0}, 8, out), 5u);
    // A short buffer cuts the route to its first points instead of failing, and the path is still
    // released.
    EXPECT_EQ(PeFindRoute(pe_, {1, 1, 0, 0}, {50, 50, 0, 0}, 3, out), 3u);
    EXPECT_EQ(out[2].x, 30);
    EXPECT_EQ(g.pathReleases, 2);
    // The route is still filled here, so the 0 comes from the target lying off the mesh.
    EXPECT_EQ(PeFindRoute(pe_, {1, 1, 0, 0}, {500, 50, 0, 0}, 8, out), 0u);
    g.route.clear();
    EXPECT_EQ(PeFindRoute(pe_, {1, 1, 0, 0}, {50, 50, 0, 0}, 8, out), 0u);
    float altitude = 1;
    EXPECT_TRUE(PeQueryAltitude(pe_, {50, 10, 0, 0}, &altitude));
    // The fake's height is x / 4 = 12.5; the bridge flips its sign.
    EXPECT_EQ(altitude, -12.5f);
    EXPECT_FALSE(PeQueryAltitude(pe_, {500, 10, 0, 0}, &altitude));
    // A failed query overwrites the output with 0.
    EXPECT_EQ(altitude, 0);
    // Coordinates past the integer range are held at its ends, not converted wildly.
    EXPECT_FALSE(PeQueryAltitude(pe_, {3e30f, -3e30f, 0, 0}, &altitude));
    EXPECT_EQ(g.lastQuery[0], 2147483647);
}

TEST(PeAbsent, WithoutTheLibraryEveryComponentIsInactive) {
    PeSetLibrary(nullptr);
    EXPECT_EQ(PeFindLibrary(), nullptr);
    // The import still succeeds, so callers get a component they can query and destroy.
    PeComponent* pe = PeImport("anything at all", 15);
    ASSERT_NE(pe, nullptr);
    EXPECT_FALSE(PeIsLoaded(pe));
    PathPosition out[2];
    EXPECT_EQ(PeFindRoute(pe, {0, 0, 0, 0}, {1, 1, 0, 0}, 2, out), 0u);
    float altitude = 1;
    EXPECT_FALSE(PeQueryAltitude(pe, {0, 0, 0, 0}, &altitude));
    PeDestroy(pe);
    PeDestroy(nullptr);
}

}  // namespace

namespace {

TEST_F(PeTest, InstalledMembersAndRowReachTheBridge) {
    PeInstall();
    const MapLayerOps& layer = MapLayer();
    EXPECT_TRUE(layer.peIsLoaded(pe_));
    g.route = {{7, 8, 0}, {9, 10, 0}};
    PathPosition out[4];
    EXPECT_EQ(layer.peFindPath(pe_, {1, 1, 0, 0}, {9, 10, 0, 0}, 0, 4, out), 2u);
    // The 1 asks to stop at the first edge, so one point comes back where a slide would give two.
    EXPECT_EQ(layer.peMoveDirection(pe_, {50, 50, 0, 0}, 100, 50, 1, 4, out), 1u);
    float altitude = 0;
    EXPECT_TRUE(layer.peAltitude(pe_, {40, 0, 0, 0}, &altitude));
    EXPECT_EQ(altitude, -10);
    // Copied by value, so the bridge's bloat pointer is still there to compare with after
    // PeRemove.
    const MapComponentRow row = MapRegistryRow(MapCompOutsidePath);
    ASSERT_NE(row.bloat, nullptr);
    TArray<uint8_t> bloated;
    EXPECT_TRUE(row.bloat(0, 0, 3, "tok", nullptr, nullptr, nullptr, &bloated));
    EXPECT_EQ(std::string(bloated.begin(), bloated.end()), "tok");
    PeRemove();
    // The component is still loaded; the neutral member answers false for it.
    EXPECT_FALSE(MapLayer().peIsLoaded(pe_));
    EXPECT_NE(MapRegistryRow(MapCompOutsidePath).bloat, row.bloat);
    MapResetAll();
}

}  // namespace
