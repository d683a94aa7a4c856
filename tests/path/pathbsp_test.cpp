/*
 * Feeds segments one at a time into a new BSP and checks the split points that come back for the
 * last one. The table cases look only at the split list, while the closing test also checks where
 * the clipped segment ends. One splits array serves every call, so the expected counts hold only
 * if each clip replaces the previous result.
 */
#include "path/pathbuild/pathbsp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct BspSeg {
    double x0, y0, x1, y1;
};

struct BspCase {
    const char* name;
    std::vector<BspSeg> earlier;
    BspSeg segment;
    // Expected points, with t running from the upper endpoint (0) to the lower (1). Here flag is 0
    // where the point lies on an endpoint of an earlier segment, else 1; an empty list means fully
    // covered. In "collinear extension" y runs 200 to 0 over an earlier 100 to 0, so t 0.5 and 1
    // carry 0.
    std::vector<PathBspSplit> splits;
};

// Orienting makes the direction irrelevant, which is why "identical segment" can pass its
// endpoints reversed.
PathBuildSegment Make(const BspSeg& s) { return PathBuildOrient(s.x0, s.y0, s.x1, s.y1, 0, kPathBuildNoPortal); }

const BspCase kCases[] = {
    {"first segment", {}, {0, 0, 0, 100}, {{0, 1}, {1, 1}}},
    {"identical segment", {{0, 0, 0, 100}}, {0, 100, 0, 0}, {}},
    {"on a longer segment", {{0, -50, 0, 150}}, {0, 0, 0, 100}, {}},
    {"crossing in the middle", {{-50, 50, 50, 50}}, {0, 0, 0, 100}, {{0, 1}, {0.5, 1}, {1, 1}}},
    {"ending on an endpoint", {{0, 0, 100, 0}}, {0, 0, 0, 100}, {{0, 1}, {1, 0}}},
    {"passing an endpoint", {{0, 50, 100, 50}}, {0, 0, 0, 100}, {{0, 1}, {0.5, 0}, {1, 1}}},
    {"collinear extension", {{0, 0, 0, 100}}, {0, 0, 0, 200}, {{0, 1}, {0.5, 0}, {1, 0}}},
    {"crossing and endpoint merge to 0", {{-50, 50, 50, 50}, {0, 50, 80, 120}}, {0, 0, 0, 100},
     {{0, 1}, {0.5, 0}, {1, 1}}},
    {"two crossings merge to 1", {{-50, 50, 50, 50}, {-50, 0, 50, 100}}, {0, 0, 0, 100}, {{0, 1}, {0.5, 1}, {1, 1}}},
    {"parallel apart", {{10, 0, 10, 100}}, {0, 0, 0, 100}, {{0, 1}, {1, 1}}},
};

class BspTable : public ::testing::TestWithParam<BspCase> {};

TEST_P(BspTable, SplitPointsAndFlags) {
    const BspCase& c = GetParam();
    PathBsp* bsp = PathBspCreate(0);
    PathBuildSegment clipped;
    TArray<PathBspSplit> splits;
    for (const BspSeg& s : c.earlier) PathBspClip(bsp, Make(s), &clipped, &splits);
    PathBspClip(bsp, Make(c.segment), &clipped, &splits);
    // Must stop the test on a mismatch, since the loop below indexes c.splits by the result's
    // count.
    ASSERT_EQ(splits.Count(), c.splits.size());
    for (uint32_t i = 0; i < splits.Count(); ++i) {
        EXPECT_EQ(splits[i].t, c.splits[i].t) << i;
        EXPECT_EQ(splits[i].flag, c.splits[i].flag) << i;
    }
    // A segment that came back empty was not added: the same one again is clipped the same way.
    if (c.splits.empty()) {
        PathBspClip(bsp, Make(c.segment), &clipped, &splits);
        EXPECT_EQ(splits.Count(), 0u);
    }
    PathBspDestroy(bsp);
}

INSTANTIATE_TEST_SUITE_P(Path, BspTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(PathBsp, ClippedSegmentSpansTheKeptSplitPoints) {
    PathBsp* bsp = PathBspCreate(0);
    PathBuildSegment clipped;
    TArray<PathBspSplit> splits;
    PathBspClip(bsp, Make({0, 0, 0, 100}), &clipped, &splits);
    // Extends the earlier segment both ways: the covered middle keeps its ends.
    PathBspClip(bsp, Make({0, -100, 0, 200}), &clipped, &splits);
    ASSERT_EQ(splits.Count(), 4u);
    EXPECT_EQ(clipped.uy, 200);
    EXPECT_EQ(clipped.ly, -100);
    // Only the part above the earlier segments is new: the clipped segment ends at their top.
    PathBspClip(bsp, Make({0, 150, 0, 300}), &clipped, &splits);
    // The request spans y 300 to 150 and 200 downwards is already covered, so only 300 and 200
    // remain.
    ASSERT_EQ(splits.Count(), 2u);
    EXPECT_EQ(clipped.uy, 300);
    EXPECT_EQ(clipped.ly, 200);
    PathBspDestroy(bsp);
}

}  // namespace
