/*
 * Writes small path maps to chunk bytes with WritePathChunk, imports them with PathImport and
 * checks the component that comes back. The first tests cover point location, prop ownership and
 * portal pairing on maps that import. Later ones spoil a value of a valid map and expect a null
 * result with a given log line. The last builds a structure that drives the exact walk into its
 * bound. A test owns each component it gets and releases it with PathDestroy.
 */
#include "path/pathmap/pathmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path/pathmap/pathlocate.h"
#include "path/pathwriter.h"
#include "support/loglines.h"

namespace {

const uint32_t kMapGuid[4] = {1, 2, 3, 4};
const MapRect kRect{-3072, -3072, 3072, 3072};

PathComponent* Import(const std::vector<uint8_t>& bytes) {
    return PathImport(kMapGuid, static_cast<uint32_t>(bytes.size()), bytes.data(), nullptr);
}

TestPathMap OneRoom() {
    TestPathMap m;
    m.planes = {SquareRoom()};
    m.owners = {0};
    return m;
}

// The room's right side lies near x 1000. A point inside is found by both walks, one 30 units out
// by the tolerant walk alone, and one 50.5 out by neither, so the tolerance ends between those two
// distances.
TEST(PathMap, SquareRoomIsLocatedExactlyAndWithinTheBand) {
    PathComponent* path = Import(WritePathChunk(OneRoom()));
    ASSERT_NE(path, nullptr);
    PathTrapezoid* t0 = &path->data->planes[0].trapezoids[0];
    EXPECT_EQ(FindTrapezoid(path, {500, 500, 0, 0}), t0);
    EXPECT_EQ(FindBufferTrapezoid(path, {500, 500, 0, 0}), t0);

    const PathPosition near{1030, 500, 0, 0};
    EXPECT_EQ(FindTrapezoid(path, near), nullptr);
    EXPECT_EQ(FindBufferTrapezoid(path, near), t0);
    PathPosition out{};
    EXPECT_EQ(PathLocateProject(path, near, &out), t0);
    EXPECT_FLOAT_EQ(out.x, 999.99f);
    EXPECT_EQ(out.y, 500.0f);
    // The word holds the trapezoid id plus one, so that 0 stays free to mean nothing was located,
    // as the failed projection below shows.
    EXPECT_EQ(out.word, t0->id + 1);
    EXPECT_TRUE(PathIsOnMap(path, near));
    EXPECT_FALSE(PathIsReachable(path, kRect, near));
    EXPECT_TRUE(PathIsReachable(path, kRect, {500, 500, 0, 0}));

    const PathPosition far{1050.5f, 500, 0, 0};
    EXPECT_EQ(FindTrapezoid(path, far), nullptr);
    EXPECT_EQ(FindBufferTrapezoid(path, far), nullptr);
    EXPECT_EQ(PathLocateProject(path, far, &out), nullptr);
    EXPECT_EQ(out.word, 0u);
    EXPECT_FALSE(PathIsOnMap(path, {500, 500, 1, 0}));  // no such plane
    EXPECT_TRUE(PathIsInSync(path));
    PathDestroy(path);
}

// With no planes at all, plane index 0 is already out of range, so the calls here must answer
// false or do nothing instead of indexing the plane array. A failed PathGetProp still writes both
// outputs.
TEST(PathMap, CreatedComponentHasNoPlanes) {
    const float start[2] = {0, 0};
    PathComponent* path = PathCreate(kMapGuid, 1, start);
    EXPECT_FALSE(PathIsOnMap(path, {0, 0, 0, 0}));
    EXPECT_FALSE(PathIsReachable(path, kRect, {0, 0, 0, 0}));
    LogLines log(1);
    uint32_t prop = 0, sub = 0;
    EXPECT_FALSE(PathGetProp(path, 0, &prop, &sub));
    EXPECT_EQ(prop, 0xFFFFFFFFu);
    EXPECT_EQ(sub, 0xFFFFFFFFu);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "PathGetProp: Map=0 (guid=00000001-00000002-00000003-00000004)");
    EXPECT_EQ(lines[1].rfind("PathGetProp: mission=", 0), 0u);
    PathDisablePlane(path, 0);  // logged and ignored
    PathDestroy(path);
}

TEST(PathMap, OwnersGiveSubPlanesAndTheHash) {
    TestPathMap m;
    m.planes = {SquareRoom(), SquareRoom(), SquareRoom(), SquareRoom()};
    m.owners = {0, 5, 5, 7};
    PathComponent* path = Import(WritePathChunk(m));
    ASSERT_NE(path, nullptr);
    // Owner 0 means no prop, given as 0xFFFFFFFF twice. For the other owners the second value
    // counts the earlier planes of the same owner: planes 1 and 2 both belong to 5 and get 0 and
    // 1, while plane 3 starts again at 0 for owner 7.
    const uint32_t expected[4][2] = {{0xFFFFFFFF, 0xFFFFFFFF}, {5, 0}, {5, 1}, {7, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t prop = 0, sub = 0;
        ASSERT_TRUE(PathGetProp(path, i, &prop, &sub));
        EXPECT_EQ(prop, expected[i][0]);
        EXPECT_EQ(sub, expected[i][1]);
    }
    EXPECT_EQ(PathGetPlane(path, 5, 0), 1u);
    EXPECT_EQ(PathGetPlane(path, 5, 1), 2u);
    // Owner 5 has just the sub-planes 0 and 1; a miss answers plane 0, so the result alone does
    // not tell a miss from plane 0.
    EXPECT_EQ(PathGetPlane(path, 5, 2), 0u);
    EXPECT_EQ(PathGetPlane(path, 7, 0), 3u);
    // Trapezoid ids run through all planes; the node table has one slot for each.
    EXPECT_EQ(path->data->planes[3].trapezoids[0].id, 3u);
    EXPECT_EQ(path->nodeOfTrapezoid.Count(), 4u);
    PathDisablePlane(path, 2);
    EXPECT_EQ(path->planeWords[2], 1u);
    PathEnablePlane(path, 2);
    EXPECT_EQ(path->planeWords[2], 0u);
    PathDestroy(path);

    // One owner for the four planes still in the map: the import accepts the short list, and a
    // nonzero owner on plane 0 makes no prop entry.
    m.owners = {9};
    path = Import(WritePathChunk(m));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->data->propEntries.Count(), 0u);
    EXPECT_EQ(path->data->planes[0].prop, 0xFFFFFFFFu);
    EXPECT_EQ(PathGetPlane(path, 0, 0), 0u);
    PathDestroy(path);
}

// Portal values are count, first list index, target plane, pairing number and flags. Portals
// become partners when each targets the other's plane and the pairing numbers agree, so pairing1
// has to be 3 for a valid map: plane 0's trapezoid names portal 0 as its right portal, and the
// import refuses a named portal that has no partner.
TestPathMap TwoPlanesWithPortals(uint16_t pairing1) {
    TestPathMap m;
    TestPlane p0 = SquareRoom(), p1 = SquareRoom();
    p0.list = {0};
    p0.portals = {{1, 0, 1, 3, 0}, {1, 0, 1, 8, 4}};  // the second has no counterpart
    p0.trapezoids[0].rightPortal = 0;
    p1.list = {0};
    p1.portals = {{1, 0, 0, pairing1, 0}};
    m.planes = {p0, p1};
    m.owners = {0, 2};
    return m;
}

TEST(PathMap, PortalsPairAcrossPlanes) {
    PathComponent* path = Import(WritePathChunk(TwoPlanesWithPortals(3)));
    ASSERT_NE(path, nullptr);
    PathPlane& p0 = path->data->planes[0];
    PathPlane& p1 = path->data->planes[1];
    EXPECT_EQ(p0.portals[0].partner, &p1.portals[0]);
    EXPECT_EQ(p1.portals[0].partner, &p0.portals[0]);
    EXPECT_EQ(p0.portals[1].partner, nullptr);
    EXPECT_EQ(p0.portals[1].flags, 4);
    EXPECT_EQ(p0.portals[0].trapezoids[0], &p0.trapezoids[0]);
    PathDestroy(path);
}

TEST(PathMap, StaleByteAndAForeignStartTag) {
    TestPathMap m = OneRoom();
    m.stale = 1;
    // Neither this tag nor the stale byte stops the import: lookups still work, and the stale byte
    // is kept and makes PathIsInSync false.
    m.startsTag = 99;
    PathComponent* path = Import(WritePathChunk(m));
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(PathIsInSync(path));
    EXPECT_EQ(path->data->stale, 1u);
    EXPECT_EQ(FindTrapezoid(path, {500, 500, 0, 0}), &path->data->planes[0].trapezoids[0]);
    PathDestroy(path);
}

// Each check the reader makes, with one chunk that fails it and its line.
TEST(PathMap, EachCheckRefusesItsChunk) {
    struct Case {
        const char* name;
        void (*mend)(TestPathMap&);
        const char* line;
    };
    // The base map has one trapezoid per plane, so index 1 is already out of range for neighbours,
    // leaves and lists. The number in brackets is the plane, except that the version row shows the
    // version, 11, and the owners row the owner count, 3 for two planes. The obstacle bytes read
    // as a 1 by 1 grid with 0 obstacles whose cell claims one from index 0, hence 0+1 of 0.
    const Case cases[] = {
        {"version 11", [](TestPathMap& m) { m.version = 11; }, "PathImport: header: unknown version (plane 11)"},
        {"neighbour", [](TestPathMap& m) { m.planes[0].trapezoids[0].ul = 1; },
         "PathImport: trapezoids: neighbour index out of range (plane 0)"},
        {"vertex", [](TestPathMap& m) { m.planes[0].segments[0].v1 = 4; },
         "PathImport: segment nodes: vertex index out of range (plane 0)"},
        {"point vertex", [](TestPathMap& m) { m.planes[0].points[0].v = 9; },
         "PathImport: point nodes: vertex index out of range (plane 0)"},
        {"node kind bits", [](TestPathMap& m) { m.planes[0].points[1].above = kRefPoint + 2; },
         "PathImport: point nodes: node reference out of range (plane 0)"},
        {"node index", [](TestPathMap& m) { m.planes[0].segments[0].right = 2; },
         "PathImport: segment nodes: node reference out of range (plane 0)"},
        {"leaf", [](TestPathMap& m) { m.planes[0].leaves[0] = 1; },
         "PathImport: leaves: trapezoid index out of range (plane 0)"},
        {"list", [](TestPathMap& m) { m.planes[0].list = {1}; },
         "PathImport: trapezoid list: trapezoid index out of range (plane 0)"},
        {"portal run", [](TestPathMap& m) { m.planes[0].portals[0].count = 2; },
         "PathImport: portals: trapezoid run outside the list (plane 0)"},
        {"side portal", [](TestPathMap& m) { m.planes[0].trapezoids[0].leftPortal = 2; },
         "PathImport: trapezoids: side portal index out of range (plane 0)"},
        {"root kind", [](TestPathMap& m) { m.planes[0].rootKind = 3; },
         "PathImport: root: unknown root kind (plane 0)"},
        {"owners", [](TestPathMap& m) { m.owners = {0, 1, 1}; },
         "PathImport: plane owners: more owners than planes (plane 3)"},
        {"second partner", [](TestPathMap& m) { m.planes[1].portals.push_back({1, 0, 0, 3, 0}); },
         "PathImport: portals: second partner (plane 1)"},
        {"portal without partner", [](TestPathMap& m) { m.planes[0].trapezoids[0].rightPortal = 1; },
         "PathImport: planes: a trapezoid names a portal without partner (plane 0)"},
        {"unmatched id named", [](TestPathMap& m) { m.planes[1].portals[0].pairing = 5; },
         "PathImport: planes: a trapezoid names a portal without partner (plane 0)"},
        {"target plane", [](TestPathMap& m) { m.planes[1].portals[0].target = 2; },
         "PathImport: portals: target plane out of range (plane 1)"},
        {"obstacle cell", [](TestPathMap& m) { m.obstacles = {1, 0, 1, 0, 0, 0, 1, 0, 0}; },
         "PathObstacleRead: cell 0 names obstacles 0+1 of 0"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        TestPathMap m = TwoPlanesWithPortals(3);
        tc.mend(m);
        LogLines log(2);
        PathComponent* path = Import(WritePathChunk(m));
        EXPECT_EQ(path, nullptr);
        if (path) PathDestroy(path);
        const std::vector<std::string> lines = log.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], tc.line);
    }
}

TEST(PathMap, CountsPastTheChunkAreRefusedBeforeSizing) {
    std::vector<uint8_t> bytes = WritePathChunk(OneRoom());
    // The plane header follows: 12 header, 15 starts, 5+4 planes, 5 plane header tag.
    const size_t counts = 12 + 15 + 9 + 5;
    // Setting the two low bytes turns the count of 1 into 65535, far more trapezoids than the
    // chunk's bytes can hold.
    bytes[counts + 8] = 0xFF;  // trapezoid count
    bytes[counts + 9] = 0xFF;
    LogLines log(2);
    EXPECT_EQ(Import(bytes), nullptr);
    EXPECT_EQ(log.Count("PathImport: plane header: counts exceed the chunk (plane 0)"), 1);
}

}  // namespace

namespace {

// A chain of point nodes that all sit on the query point: the exact walk explores
// both children of each, so the pops double per level until the bound stops it.
TEST(PathMap, WalkBoundStopsARunawayStructure) {
    TestPathMap m = OneRoom();
    TestPlane chain;
    chain.vertices = {0, 0};
    // Both children of node i are node i + 1, so a walk without a bound would pop 2^20 - 1 =
    // 1048575 entries. The last node ends in kRefNull because kRefPoint + 20 would be refused as
    // out of range.
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t next = i + 1 < 20 ? kRefPoint + i + 1 : kRefNull;
        chain.points.push_back({0, next, next});
    }
    m.planes.push_back(chain);
    PathComponent* path = Import(WritePathChunk(m));
    ASSERT_NE(path, nullptr);
    LogLines log(1);
    EXPECT_EQ(FindTrapezoid(path, {0, 0, 1, 0}), nullptr);
    EXPECT_EQ(log.Count("Path: FindTrapezoid loop count exceeded"), 1);
    // The tolerant walk visits each shared node once and finds nothing.
    EXPECT_EQ(FindBufferTrapezoid(path, {0, 0, 1, 0}), nullptr);
    EXPECT_EQ(log.Count("loop count exceeded"), 0);
    // The visited entries are scratch kept in the component, so a walk has to leave them empty for
    // the next one.
    EXPECT_EQ(path->visited.count, 0u);
    // The next walk starts from a clean stack.
    EXPECT_EQ(FindTrapezoid(path, {500, 500, 0, 0}), &path->data->planes[0].trapezoids[0]);
    PathDestroy(path);
}

}  // namespace
