/*
 * Feeds bytes built by WriteCollision to CollImport and checks the component that results, the
 * path source made from it, and the log line for each kind of refused data. CollImport's last
 * argument chooses between parsing (1) and keeping an empty component (0). The portal tests go
 * through Append, which imports, converts and destroys in one step and returns plain vectors to
 * compare. The last test reaches the same code through the map registry's row, which has to be
 * installed before it is looked up; there the component lives in a Map slot until the row's
 * destroy clears it.
 */
#include "path/coll/coll.h"

#include <gtest/gtest.h>

#include "map/data/mapregistry.h"
#include "path/coll/collrow.h"
#include "path/collwriter.h"
#include "support/loglines.h"

namespace {

struct Appended {
    std::vector<PathSourcePoint> points;
    // Four floats per portal segment: start x, start y, end x, end y.
    std::vector<float> lines;
};

Appended Append(const std::vector<uint8_t>& data) {
    CollisionComponent* c = CollImport(uint32_t(data.size()), data.data(), 1);
    EXPECT_NE(c, nullptr);
    TArray<PathSourcePoint> points;
    TArray<float> lines;
    CollAppendPathSource(c, &points, &lines);
    CollDestroy(c);
    return {{points.begin(), points.end()}, {lines.begin(), lines.end()}};
}

TEST(Collision, ParseFlagZeroKeepsAnEmptyComponentWhateverTheBytes) {
    const uint8_t garbage[] = {1, 2, 3};
    // Three bytes are less than the nine-byte header and would be refused if parsed.
    CollisionComponent* c = CollImport(sizeof garbage, garbage, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->polylines.Count(), 0u);
    EXPECT_EQ(c->points.Count(), 0u);
    CollDestroy(c);
}

TEST(Collision, PointsPortalsAndEndsBecomePathSource) {
    // (10,-3) portal open right, (20,5) portal open left, (30,5) both, (40,0) plain end;
    // an empty polyline; a last polyline of one point.
    const Appended a = Append(WriteCollision({{{10, -3, 1}, {20, 5, 2}, {30, 5, 3}, {40, 0}}, {}, {{7, 8}}}));
    // Four points from the first polyline, none from the empty one, one from the last.
    ASSERT_EQ(a.points.size(), 5u);
    // An open side sets 0x08 (right) or 0x10 (left), and either one adds 0x04, so both give 0x1C.
    // The last point of a polyline gets 2. Points that open no portal have id 0.
    const struct {
        float x, y;
        uint32_t flags;
        uint16_t id;
    } want[] = {{10, -3, 0x0C, 0x8000}, {20, 5, 0x14, 0x8001}, {30, 5, 0x1C, 0x8002}, {40, 0, 2, 0}, {7, 8, 2, 0}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.points[i].x, want[i].x);
        EXPECT_EQ(a.points[i].y, want[i].y);
        EXPECT_EQ(a.points[i].z, 0);
        EXPECT_EQ(a.points[i].plane, 0u);
        EXPECT_EQ(a.points[i].flags, want[i].flags);
        EXPECT_EQ(a.points[i].portalId, want[i].id);
        EXPECT_EQ(a.points[i].portalTarget, 0);
    }
    // Each portal segment: its start and the next point.
    EXPECT_EQ(a.lines, (std::vector<float>{10, -3, 20, 5, 20, 5, 30, 5, 30, 5, 40, 0}));
}

TEST(Collision, FlaggedLastPointsKeepPortalLinesInPairs) {
    // A flagged last point takes the next polyline's first point as its end; the
    // flagged last point of the last polyline has none and is dropped.
    const Appended a = Append(WriteCollision({{{0, 0}, {5, 5, 1}}, {{9, 9}, {12, 0, 2}}}));
    EXPECT_EQ(a.lines, (std::vector<float>{5, 5, 9, 9}));
    EXPECT_EQ(a.points[1].flags, 0x0Cu | 2u);
    // Its line was dropped, yet the point keeps its portal bits beside the end bit: 0x14 | 2 =
    // 0x16.
    EXPECT_EQ(a.points[3].flags, 0x14u | 2u);
}

TEST(Collision, ShortOrInconsistentDataIsRefused) {
    // 28 bytes: a nine-byte header, one count byte and two points of nine bytes. Dropping the last
    // byte cuts the second point's flags, while keeping only the first nine leaves a header that
    // announces a polyline with no count byte after it.
    std::vector<uint8_t> good = WriteCollision({{{1, 2}, {3, 4}}});
    std::vector<uint8_t> shortPoints(good.begin(), good.end() - 1);
    struct Case {
        const char* line;
        std::vector<uint8_t> data;
    } cases[] = {
        {"CollImport: short header", {0x50, 0x85, 0x9A, 0xFA, 0}},
        {"CollImport: bad magic or version", WriteCollision({}, 0, 0xFA9A8551)},
        {"CollImport: bad magic or version", WriteCollision({}, 0, 0xFA9A8550, 1)},
        {"CollImport: a polyline's points exceed the declared total", WriteCollision({{{1, 2}, {3, 4}}}, 1)},
        {"CollImport: short point data", shortPoints},
        {"CollImport: short polyline", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Made anew for each case, so the count of one belongs to that case alone.
        LogLines log(2);
        EXPECT_EQ(CollImport(uint32_t(c.data.size()), c.data.data(), 1), nullptr);
        EXPECT_EQ(log.Count(c.line), 1);
    }
    // Points past the last polyline are never read.
    std::vector<uint8_t> spare = WriteCollision({{{1, 2}, {3, 4}}}, 9);
    CollisionComponent* c = CollImport(uint32_t(spare.size()), spare.data(), 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->points.Count(), 2u);
    CollDestroy(c);
}

TEST(Collision, RowCopiesTheDataAndKeepsThePolylinesForThePathBuild) {
    CollInstallRow();
    const MapComponentRow& row = MapRegistryRow(MapCompCollision);
    const std::vector<uint8_t> data = WriteCollision({{{1, 2}, {3, 4}}});
    static Map scratch{};
    MapBloatContext context{};
    context.scratch = &scratch;
    TArray<uint8_t> out;
    // One call has two results: the unchanged bytes in out and a parsed component in the scratch
    // map.
    ASSERT_TRUE(row.bloat(MapFormBloated, 0, uint32_t(data.size()), data.data(), nullptr, &context, nullptr, &out));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), data);
    auto* coll = static_cast<CollisionComponent*>(scratch.components[MapCompCollision]);
    ASSERT_NE(coll, nullptr);
    EXPECT_EQ(coll->points.Count(), 2u);
    row.destroy(MapFormBloated, &scratch);
    // The slot must be null again, since the import below fills the same one.
    EXPECT_EQ(scratch.components[MapCompCollision], nullptr);
    // A load keeps an empty component even for data that would not parse.
    ASSERT_TRUE(row.import(MapFormBloated, u"m", 0, 3, "abc", nullptr, nullptr, &scratch));
    EXPECT_EQ(static_cast<CollisionComponent*>(scratch.components[MapCompCollision])->points.Count(), 0u);
    row.destroy(MapFormBloated, &scratch);
    CollRemoveRow();
    TArray<uint8_t> copy;
    // Called directly, so it works with the row already removed, and it copies bytes that are no
    // valid collision data.
    EXPECT_EQ(CollCopyData(3, "xyz", &copy), 1u);
    EXPECT_EQ(copy.Count(), 3u);
}

}  // namespace
