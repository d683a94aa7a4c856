// World rows as given, the tile grids and their checks, and world 7 without tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "base/file/fileid.h"
#include "support/fatal.h"
#include "text/mission/constworld.h"

namespace {

// Each row is compared as 12 words of 32 bits, so WorldRow must stay within 48 bytes. World 7
// repeats the numbers of world 0.
TEST(ConstWorld, RowsAsGiven) {
    const std::vector<uint32_t> rows[ConstWorldCount] = {
        {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216}, {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
        {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608}, {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
        {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608}, {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
        {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},  {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    };
    for (uint32_t world = 0; world < ConstWorldCount; ++world) {
        std::vector<uint32_t> words(12);
        std::memcpy(words.data(), ConstGetWorld(world), sizeof(WorldRow));
        EXPECT_EQ(words, rows[world]) << "world " << world;
    }
    EXPECT_FATAL(ConstGetWorld(8), "");
}

using TileFn = const char16_t* (*)(uint32_t, WorldTilePos);

// Each level pairs a getter with the two row fields that give its grid size, so the loops follow
// the rows. World 0 has 16 x 32 tiles at level 0, 4 x 8 at the middle level and 2 x 4 at the small
// one.
TEST(ConstWorld, EveryTileOfEveryGridIsADistinctArchiveName) {
    const struct {
        TileFn fn;
        uint32_t WorldRow::* across;
        uint32_t WorldRow::* down;
    } levels[] = {{&ConstGetWorldTile, &WorldRow::across0, &WorldRow::down0},
                  {&ConstGetWorldTileMid, &WorldRow::across1, &WorldRow::down1},
                  {&ConstGetWorldTileSmall, &WorldRow::across2, &WorldRow::down2}};
    // One set serves all levels and worlds, so a tile name reused in another grid fails just like
    // one repeated within its own.
    std::set<uint32_t> ids;
    for (const auto& level : levels) {
        for (uint32_t world = 0; world < 7; ++world) {
            const WorldRow& row = *ConstGetWorld(world);
            for (uint32_t y = 0; y < row.*level.down; ++y)
                for (uint32_t x = 0; x < row.*level.across; ++x) {
                    const char16_t* name = level.fn(world, {x, y});
                    // Stops here on a missing name, because the next line converts it to an id.
                    ASSERT_NE(name, nullptr);
                    const uint32_t id = FileNameToId(name);
                    EXPECT_NE(id, 0u);
                    EXPECT_TRUE(ids.insert(id).second) << "world " << world << " tile " << x << "," << y;
                }
        }
        // World 7 has a row but no tiles.
        EXPECT_EQ(level.fn(7, {0, 0}), nullptr);
    }
}

TEST(ConstWorld, PositionsOutsideTheGridAreFatal) {
    // World 1 level 0 is 4 x 8 in a 32-entry table: (4, 0) would be index 4, inside
    // the table, but outside the grid.
    EXPECT_FATAL(ConstGetWorldTile(1, {4, 0}), "");
    // Down runs from 0 to 7 in this grid, so 8 is the first row outside.
    EXPECT_FATAL(ConstGetWorldTile(1, {0, 8}), "");
    EXPECT_FATAL(ConstGetWorldTileMid(0, {4, 0}), "");
    EXPECT_FATAL(ConstGetWorldTileSmall(6, {0, 4}), "");
    // World 8 has no row at all and is fatal, unlike world 7, which answers null.
    EXPECT_FATAL(ConstGetWorldTile(8, {0, 0}), "");
}

}  // namespace
