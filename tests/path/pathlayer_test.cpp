// The map core's path queries reach the current map's path component.
#include "path/pathmap/pathlayer.h"

#include <gtest/gtest.h>

#include "map/mapfixture.h"
#include "path/pathcheck.h"

namespace {

class PathLayerTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(GenerateMap(GenRoomWithDoor()), &chunk));
        path_ = GenImport(chunk);
        ASSERT_NE(path_, nullptr);
        ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
        Map* map = MapGetCurrent();
        saved_ = map->components[MapCompPath];
        map->components[MapCompPath] = path_;
        PathInstallLayerOps();
    }
    void TearDown() override {
        PathRemoveLayerOps();
        if (Map* map = MapGetCurrent()) map->components[MapCompPath] = saved_;
        MapTest::TearDown();
        if (path_) PathDestroy(path_);
    }
    PathComponent* path_ = nullptr;
    void* saved_ = nullptr;
};

TEST_F(PathLayerTest, MapQueriesUseThePathMap) {
    PathPosition out[8];
    uint32_t count = 0;
    const PathPosition a{750, 500, 0, 0}, b{2250, 500, 0, 0};
    MapPathFind(a, b, 1e9f, 8, &count, out);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(out[0].x, 1500);
    EXPECT_EQ(out[0].y, 1400);
    EXPECT_EQ(out[1].x, 2250);
    EXPECT_EQ(out[1].y, 500);
    // Through the door on a straight line: the straight walk answers.
    MapPathFind({750, 1500, 0, 0}, {2250, 1500, 0, 0}, 1e9f, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].x, 2250);
    // The route's length: 750 -> (1500,1400) -> (2250,500), about 2 x 1171.5.
    EXPECT_NEAR(MapPathDistance(a, b, 1e6f, false), 2343.1f, 2.0f);
    // Walking along (1000, 0) with flag 1 stops at the wall between the rooms;
    // without it the walk slides up the wall for the rest.
    MapPathDirection(a, 1000, 0, 1, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].x, 1500, 0.01f);
    MapPathDirection(a, 1000, 0, 0, 8, &count, out);
    ASSERT_EQ(count, 2u);
    EXPECT_NEAR(out[1].x, 1500, 0.01f);
    EXPECT_NEAR(out[1].y, 500.75f + 250.5f, 0.1f);
    EXPECT_TRUE(MapPathIsReachable(a));
    EXPECT_FALSE(MapPathIsReachable({-500, 500, 0, 0}));
    EXPECT_TRUE(MapPathIsOnMap({-30, 500, 0, 0}));
}

TEST_F(PathLayerTest, RemovingTheMembersRestoresStraightRoutes) {
    PathRemoveLayerOps();
    PathPosition out[4];
    uint32_t count = 0;
    MapPathFind({750, 500, 0, 0}, {2250, 500, 0, 0}, 1e9f, 4, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].x, 2250);
    EXPECT_TRUE(MapPathIsReachable({-500, 500, 0, 0}));
}

}  // namespace
