/*
 * Checks the path component's bloat step, which turns a compact source chunk into the form the
 * path import reads. Source writes the input, while BuildRoom and OnePlacement stand in for the
 * path build and the placement query, so every bloat here describes one square room with one
 * obstacle. The fixture installs these two before each test and removes them afterwards, and a
 * bloat without them has to fail. Results are checked by importing the output and asking about
 * sync and reachability, and at the end by driving the same steps through the map's component
 * registry.
 */
#include "path/pathmap/pathbloat.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/geom/crc.h"
#include "path/pathmap/pathlocate.h"
#include "path/pathwriter.h"
#include "support/loglines.h"

namespace {

const uint32_t kGuid[4] = {1, 2, 3, 4};

// The planes payload of the square room, as the path build would write it.
std::vector<uint8_t> RoomPlanes() {
    TestPathMap m;
    m.planes = {SquareRoom()};
    const std::vector<uint8_t> chunk = WritePathChunk(m);
    // Past the 12-byte header and the 15-byte start positions lies the planes sub-chunk: a tag
    // byte of 8, four length bytes, then the payload that is returned.
    const size_t at = 12 + 15;  // header, start positions
    EXPECT_EQ(chunk[at], 8);
    // The length is stored low byte first. The top byte is widened before its shift so that a
    // value of 0x80 or more does not move into the sign bit of an int.
    const uint32_t n = chunk[at + 1] | chunk[at + 2] << 8 | chunk[at + 3] << 16 | uint32_t(chunk[at + 4]) << 24;
    return {chunk.begin() + at + 5, chunk.begin() + at + 5 + n};
}

bool BuildRoom(MapBloatContext*, uint32_t count, const float*, MsProgress*, TArray<uint8_t>* out,
               TArray<uint16_t>* owners) {
    // Source holds a single position, so the build must be called with exactly one.
    EXPECT_EQ(count, 1u);
    for (uint8_t b : RoomPlanes()) out->Add(b);
    owners->Add(0);
    return true;
}

void OnePlacement(MapBloatContext*, TArray<PathPlacement>* out) { out->Add({100, 100, 30}); }

// Exactly one position is written whatever is announced, so announcing 2 gives a source that runs
// short. The checksum is stored as given and decides whether the imported path counts as in sync.
std::vector<uint8_t> Source(uint16_t announced, uint32_t checksum) {
    TArray<uint8_t> o;
    MsWriteU32(&o, kPathMagic);
    MsWriteU8(&o, 12);
    MsWriteU32(&o, 77);
    MsChunkWriteBegin(MapFormStripped, 7, 0, nullptr, &o);
    MsWriteU16(&o, announced);
    MsWriteF32(&o, 500);
    MsWriteF32(&o, 500);
    MsChunkWriteBegin(MapFormStripped, 14, 0, nullptr, &o);
    MsWriteU32(&o, checksum);
    MsWriteU8(&o, 0);
    MsChunkWriteBegin(MapFormStripped, 255, 0, nullptr, &o);
    return {o.begin(), o.end()};
}

class PathBloatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const PathBuildOps ops{&BuildRoom, &OnePlacement};
        PathSetBuildOps(&ops);
        // The rectangle is 6144 units on each side, the size the registry test passes to create.
        context.params.rect = {-3072, -3072, 3072, 3072};
        context.scratch = nullptr;
    }
    // The operations are installed globally, so they are removed for the tests that follow.
    void TearDown() override { PathSetBuildOps(nullptr); }
    // Computes the checksum a source needs to be in sync: the CRC of the planes XOR the CRC of the
    // obstacles, each started from 0. The placement repeats the one in OnePlacement, and changing
    // only one of them would make every source look stale.
    uint32_t ExpectedCrc() {
        const std::vector<uint8_t> planes = RoomPlanes();
        const PathPlacement p{100, 100, 30};
        PathObstacleGrid grid;
        PathObstacleBuild(context.params.rect, 1, &p, &grid);
        TArray<uint8_t> obstacles;
        EXPECT_TRUE(PathObstacleWrite(grid, &obstacles));
        return CrcCalc(0, planes.data(), uint32_t(planes.size())) ^ CrcCalc(0, obstacles.Data(), obstacles.Count());
    }
    MapBloatContext context{};
};

TEST_F(PathBloatTest, BloatedChunkImportsAndCarriesTheStaleByte) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale);
        // Flipping one bit of the right checksum gives the stale case. The import still succeeds,
        // and only PathIsInSync tells the two apart.
        const std::vector<uint8_t> source = Source(1, stale ? ExpectedCrc() ^ 1 : ExpectedCrc());
        TArray<uint8_t> out;
        ASSERT_TRUE(PathBloat(&context, source.data(), uint32_t(source.size()), nullptr, &out));
        // The header keeps the source value; version becomes a u32.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12),
                  (std::vector<uint8_t>{0x4C, 0x70, 0xFE, 0xEE, 12, 0, 0, 0, 77, 0, 0, 0}));
        PathComponent* path = PathImport(kGuid, out.Count(), out.Data(), nullptr);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(PathIsInSync(path), !stale);
        EXPECT_NE(FindTrapezoid(path, {500, 500, 0, 0}), nullptr);
        const MapRect rect = context.params.rect;
        EXPECT_FALSE(PathIsReachable(path, rect, {110, 100, 0, 0}));  // inside the obstacle
        EXPECT_TRUE(PathIsReachable(path, rect, {500, 500, 0, 0}));
        PathDestroy(path);
    }
}

TEST_F(PathBloatTest, ShortSourcesAndAMissingBuildFailWithoutOutput) {
    struct Case {
        const char* name;
        std::vector<uint8_t> source;
        const char* line;
    };
    std::vector<uint8_t> noEnd = Source(1, 0);
    // Drops the last byte, where the end tag is written.
    noEnd.pop_back();
    std::vector<uint8_t> badVersion = Source(1, 0);
    // The version is the single byte after the four of the magic.
    badVersion[4] = 11;
    const Case cases[] = {
        {"too many positions", Source(2, 0), "PathBloat: start positions: fewer positions than announced"},
        {"no end", noEnd, "PathBloat: end: missing"},
        {"version", badVersion, "PathBloat: header: bad magic or version"},
        {"short", {0x4C, 0x70}, "PathBloat: header: short source"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        LogLines log(2);
        TArray<uint8_t> out;
        // A byte placed beforehand shows that a failed bloat leaves the caller's array as it was.
        out.Add(0xAB);
        EXPECT_FALSE(PathBloat(&context, tc.source.data(), uint32_t(tc.source.size()), nullptr, &out));
        EXPECT_EQ(out.Count(), 1u);
        EXPECT_EQ(log.Count(tc.line), 1);
    }
    // The source is valid this time, so only the lack of a build can cause the failure.
    PathSetBuildOps(nullptr);
    LogLines log(2);
    TArray<uint8_t> out;
    const std::vector<uint8_t> good = Source(1, 0);
    EXPECT_FALSE(PathBloat(&context, good.data(), uint32_t(good.size()), nullptr, &out));
    EXPECT_EQ(log.Count("PathBloat: planes: no path build installed"), 1);
}

TEST_F(PathBloatTest, RegistryRowCreatesImportsAndDestroys) {
    PathInstallRow();
    const MapComponentRow& row = MapRegistryRow(MapCompPath);
    Map map{};
    // Create copies the map's path id into the component's guid, which the check below reads back.
    map.params.pathId[0] = 9;
    row.create(6144, 6144, 0, MapFormBloated, nullptr, &map);
    auto* created = static_cast<PathComponent*>(map.components[MapCompPath]);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->data->guid[0], 9u);
    EXPECT_EQ(created->data->planes.Count(), 0u);
    // Destroy also clears the map's slot, which the import below fills again.
    row.destroy(MapFormBloated, &map);
    EXPECT_EQ(map.components[MapCompPath], nullptr);

    // The checksum of 0 is not meant to match; a mismatch does not stop the import.
    const std::vector<uint8_t> source = Source(1, 0);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(row.bloat(MapFormBloated, 0, uint32_t(source.size()), source.data(), nullptr, &context, nullptr,
                          &bloated));
    ASSERT_TRUE(row.import(MapFormBloated, u"m", 0, bloated.Count(), bloated.Data(), nullptr, nullptr, &map));
    EXPECT_EQ(static_cast<PathComponent*>(map.components[MapCompPath])->data->planes.Count(), 1u);
    row.destroy(MapFormBloated, &map);
    {
        LogLines log(2);
        // The bytes are the ones accepted above, so the refusal comes from the form alone.
        EXPECT_FALSE(row.import(MapFormRaw, u"m", 0, bloated.Count(), bloated.Data(), nullptr, nullptr, &map));
        EXPECT_EQ(log.Count("PathImport: form 0 is not the Bloated form"), 1);
    }
    PathRemoveRow();
}

}  // namespace
