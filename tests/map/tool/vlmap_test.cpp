// The map tool as a maintainer runs it: the minimal map's source, and loading a map
// from an archive (expanding its source when the loaded form is missing).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "map/data/mapdata.h"
#include "map/terrain/trngenmap.h"
#include "map/write/mapwrite.h"
#include "support/tempdir.h"

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun Tool(const std::string& tool, const std::string& args, const TempDir& dir) {
    const std::string out = dir.Native("out.txt"), err = dir.Native("err.txt");
    const int status = std::system((tool + " " + args + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out), ReadWholeFile(err)};
}

std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(VlmapTool, WritesTheMinimalMapsSource) {
    TempDir dir;
    ASSERT_EQ(Tool(VLMAP_PATH, "minimal " + dir.Native("a.map"), dir).status, 0);
    EXPECT_EQ(ReadWholeFile(dir.Native("a.map")), Str(MapWriteMinimal(1, MapFormStripped, nullptr)));
    char16_t name[3];
    FileIdToName(0x2B000, name);
    ASSERT_EQ(Tool(VLMAP_PATH, "minimal " + dir.Native("b.map") + " 3 0x2B000", dir).status, 0);
    EXPECT_EQ(ReadWholeFile(dir.Native("b.map")), Str(MapWriteMinimal(3, MapFormStripped, name)));
    EXPECT_EQ(Tool(VLMAP_PATH, "minimal " + dir.Native("c.map") + " 2", dir).status, 2);
}

TEST(VlmapTool, LoadsAMapFromItsSourceAndStoresTheLoadedForm) {
    TempDir dir;
    const std::string archive = dir.Native("data.dat");
    ASSERT_EQ(Tool(VLMAP_PATH, "minimal " + dir.Native("min.map"), dir).status, 0);
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "create " + archive, dir).status, 0);
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "add " + archive + " 176128:0 " + dir.Native("min.map"), dir).status, 0);
    const ToolRun info = Tool(VLMAP_PATH, "info " + archive + " 0x2B000", dir);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "rect -3072 -3072 3072 3072\nkind 0\ncomponents 19\n");
    EXPECT_NE(info.err.find("Attempting to re-bloat."), std::string::npos);
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "extract " + archive + " 176128:1 " + dir.Native("loaded.map"), dir).status, 0);
    EXPECT_EQ(ReadWholeFile(dir.Native("loaded.map")), Str(MapWriteMinimal(3, MapFormBloated, nullptr)));
    // Loaded again from stream 1: no expansion this time.
    const ToolRun again = Tool(VLMAP_PATH, "info " + archive + " 0x2B000", dir);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
}

TEST(VlmapTool, AMapThatFailsToLoadExitsOneAfterTheLogLines) {
    TempDir dir;
    const std::string archive = dir.Native("data.dat");
    WriteWholeFile(dir.Native("bad.map"), "ffvc\x02");
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "create " + archive, dir).status, 0);
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "add " + archive + " 176128:0 " + dir.Native("bad.map"), dir).status, 0);
    const ToolRun info = Tool(VLMAP_PATH, "info " + archive + " 0x2B000", dir);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(info.err,
              "Map file '0x02b000' failed to load.  Attempting to re-bloat.\n"
              "Map '0x02b000' is not a valid riff type\n"
              "Map '0x02b000' failed to load\n");
}

}  // namespace

// The generated terrain's map and its tiles, as the local server offers them; the map
// loads (its terrain bloated on the way) from an archive holding it.
TEST(VlmapTool, WritesTheGeneratedTerrainMapAndItsTiles) {
    TempDir dir;
    const std::string map = dir.Native("hills.map");
    const ToolRun run = Tool(VLMAP_PATH, "terrain " + map + " 4 0x2B000", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    char16_t name[3];
    FileIdToName(0x2B000, name);
    // The generated map with a checksum of its path data stored (the path tests check
    // its value): where the stored checksum's bytes lie, found by two unequal ones.
    const std::vector<uint8_t> zero = TrnGenMapFile(4, 3, name), ones = TrnGenMapFile(4, 3, name, {}, 0xFFFFFFFFu);
    ASSERT_EQ(zero.size(), ones.size());
    const size_t at = size_t(std::mismatch(zero.begin(), zero.end(), ones.begin()).first - zero.begin());
    const std::string written = ReadWholeFile(map);
    ASSERT_LE(at + 4, written.size());
    uint32_t checksum = 0;
    for (int k = 3; k >= 0; --k) checksum = checksum << 8 | uint8_t(written[at + size_t(k)]);
    EXPECT_NE(checksum, 0u);
    EXPECT_EQ(written, Str(TrnGenMapFile(4, 3, name, {}, checksum)));
    for (uint32_t k = 0; k < TrnGenTileCount; ++k)
        EXPECT_EQ(ReadWholeFile(map + ".tile" + std::to_string(k)), Str(TrnGenTileFile(k))) << k;
    EXPECT_EQ(Tool(VLMAP_PATH, "terrain " + map + " 65", dir).status, 2);
    // Loading it needs the models its props stand on in the archive as well: the path
    // tests, which can write them, load it with the tool.
    const std::string archive = dir.Native("data.dat");
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "create " + archive, dir).status, 0);
    ASSERT_EQ(Tool(VLARCHIVE_PATH, "add " + archive + " 176128:0 " + map, dir).status, 0);
    const ToolRun info = Tool(VLMAP_PATH, "info " + archive + " 0x2B000", dir);
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.find("PrBloat: placements: the collision build failed"), std::string::npos) << info.err;
}
