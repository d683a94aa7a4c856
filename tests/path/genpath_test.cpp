// The path source the generated-terrain map carries: its bytes, and the path map the
// client builds from it when the map arrives, which the local server's character walks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map/data/mapdata.h"
#include "map/mapfixture.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnrow.h"
#include "map/write/mapwritelayers.h"
#include "path/pathmap/pathmap.h"
#include "path/pathmap/pathwalk.h"
#include "path/start/pathstart.h"

namespace {

TEST(GenPathSource, BytesAsTheBloatReadsThem) {
    const std::vector<uint8_t> want = {
        0x4C, 0x70, 0xFE, 0xEE,  // magic
        12,                      // version
        1, 0, 0, 0,              // source
        7, 2, 0,                 // start positions: two
        0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0,  // (1.5, -2)
        0, 0, 0, 0, 0, 0, 0x80, 0x44,     // (0, 1024)
        14, 4, 3, 2, 1, 0,                // checksum, not out of date
        255};
    EXPECT_EQ(MapWritePathSource({{1.5f, -2.0f}, {0.0f, 1024.0f}}, 0x01020304), want);
}

class GenPathMap : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        TrnInstallRow();
        PathStartInstall();
    }
    void TearDown() override {
        if (map_) MapDataDestroy(map_);
        PathStartRemove();
        MapTest::TearDown();
    }
    Map* map_ = nullptr;
};

// Bloated as the client's loader does, the map's ground is walkable from the flood's
// seed to the local server's spawn point and on along a straight walk.
TEST_F(GenPathMap, TheGroundIsWalkableFromTheSpawn) {
    const std::vector<uint8_t> source = TrnGenMapFile(2, 3, u"generated");
    TArray<uint8_t> bytes;
    ASSERT_TRUE(MapDataBloat(u"generated", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &bytes));
    map_ = MapDataImport(0, u"generated", bytes.Count(), bytes.Data(), nullptr);
    ASSERT_TRUE(map_);
    auto* path = static_cast<PathComponent*>(map_->components[MapCompPath]);
    ASSERT_NE(path, nullptr);
    struct Case {
        PathPosition from;
        float dx, dy;
    };
    const Case cases[] = {{{0, 0, 0, 0}, 1, 0}, {{100, 200, 0, 0}, 1, 0}, {{100, 200, 0, 0}, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ")");
        EXPECT_TRUE(PathIsOnMap(path, c.from));
        PathPosition out[9];
        const uint32_t n = PathMoveDirection(path, c.from, c.dx, c.dy, 1000.0f, false, 9, out);
        ASSERT_GE(n, 1u);
        // The walk is not cut short at the start: the hills are gentle here.
        const PathPosition& last = out[n - 1];
        EXPECT_GT((last.x - c.from.x) * c.dx + (last.y - c.from.y) * c.dy, 900.0f);
    }
}

}  // namespace
