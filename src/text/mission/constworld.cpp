/*
 * Answers which archive file holds a given tile of a world picture. Tile file names are generated
 * at compile time into one flat array, ordered by level, then world, then row, and a start table
 * finds each block. The three tile lookups differ only in the grid they take from the world row;
 * all end in Tile, which checks the position and indexes the array. Changing a tile count shifts
 * the id of every tile after it, so the counts and the archive must change together.
 */
#include "text/mission/constworld.h"

#include <array>

#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "text/const/consttable.h"

namespace {

// Every value given; world 7 repeats world 0.
constexpr WorldRow kWorlds[ConstWorldCount] = {
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
    {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
    {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
    {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
    {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
};

constexpr uint32_t kTiledWorlds = 7;  // world 7 has no tiles
constexpr uint32_t kLevels = 3;

// Tile table sizes per level and world: given.
constexpr uint32_t kTileCounts[kLevels][kTiledWorlds] = {
    {512, 32, 192, 32, 192, 32, 128},
    {32, 2, 12, 8, 12, 8, 8},
    {8, 2, 4, 2, 4, 2, 8},
};

// The tile files are ours: consecutive archive ids from kFirstTileId, level by level,
// world by world, row by row.
constexpr uint32_t kFirstTileId = 900001;

// Sizes the name array: 1120 tiles at level 0, 82 at level 1 and 30 at level 2 make 1232, so the
// ids run from 900001 to 901232.
constexpr uint32_t TotalTiles() {
    uint32_t total = 0;
    for (const auto& level : kTileCounts)
        for (uint32_t count : level) total += count;
    return total;
}
constexpr uint32_t kTotalTiles = TotalTiles();

using TileName = std::array<char16_t, 3>;

// start holds the position in names of the first tile of each level and world; level 1 of world 0
// starts at 1120.
struct TileTables {
    std::array<TileName, kTotalTiles> names{};
    uint32_t start[kLevels][kTiledWorlds] = {};
};

constexpr TileTables BuildTiles() {
    TileTables tables;
    uint32_t at = 0;
    for (uint32_t level = 0; level < kLevels; ++level) {
        for (uint32_t world = 0; world < kTiledWorlds; ++world) {
            tables.start[level][world] = at;
            // at runs on across worlds and levels without a reset, which keeps the ids
            // consecutive.
            for (uint32_t i = 0; i < kTileCounts[level][world]; ++i, ++at) {
                // The FileIdName of the id, stream 0.
                const uint32_t id = kFirstTileId + at;
                // Ids count from 1, hence the id - 1. The remainder goes in the first unit and the
                // quotient in the second, and the 0 ends the string.
                tables.names[at] = {char16_t((id - 1) % FileIdCharSpan + FileIdCharBase),
                                    char16_t((id - 1) / FileIdCharSpan + FileIdCharBase), 0};
            }
        }
    }
    return tables;
}
constexpr TileTables kTiles = BuildTiles();

// Proves that every position inside a grid has a name in its own block; world 0 needs 16 * 32 =
// 512 at level 0, exactly its count.
constexpr bool GridsFitTheirTables() {
    for (uint32_t world = 0; world < kTiledWorlds; ++world) {
        const WorldRow& w = kWorlds[world];
        if (w.across0 * w.down0 > kTileCounts[0][world] || w.across1 * w.down1 > kTileCounts[1][world] ||
            w.across2 * w.down2 > kTileCounts[2][world])
            return false;
    }
    return true;
}
static_assert(GridsFitTheirTables());

// Rows are stored one after another. Level 0 of world 2 at x 3, y 1 gives 3 + 16 * 1 = 19; its
// block starts at 544, so the name is entry 563, id 900564.
const char16_t* Tile(uint32_t level, uint32_t across, uint32_t down, uint32_t world, WorldTilePos pos) {
    // x needs its own check: an x past the row's end could still give an index within the block
    // and return a tile of a lower row.
    ED_ASSERT(pos.x < across);
    ED_ASSERT(pos.y < down);
    const uint32_t index = pos.x + across * pos.y;
    ED_ASSERT(index < kTileCounts[level][world]);
    return kTiles.names[kTiles.start[level][world] + index].data();
}

}  // namespace

const WorldRow* ConstGetWorld(uint32_t world) { return &CONST_ROW(kWorlds, world); }

const char16_t* ConstGetWorldTile(uint32_t world, WorldTilePos pos) {
    ED_ASSERT(world < ConstWorldCount);
    // World 7 has a row in kWorlds but no column in the tile tables, so it must leave before Tile
    // indexes them. The position is not checked in this case.
    if (world == kTiledWorlds) return nullptr;
    const WorldRow& w = kWorlds[world];
    return Tile(0, w.across0, w.down0, world, pos);
}

const char16_t* ConstGetWorldTileMid(uint32_t world, WorldTilePos pos) {
    ED_ASSERT(world < ConstWorldCount);
    if (world == kTiledWorlds) return nullptr;
    const WorldRow& w = kWorlds[world];
    return Tile(1, w.across1, w.down1, world, pos);
}

const char16_t* ConstGetWorldTileSmall(uint32_t world, WorldTilePos pos) {
    ED_ASSERT(world < ConstWorldCount);
    if (world == kTiledWorlds) return nullptr;
    const WorldRow& w = kWorlds[world];
    return Tile(2, w.across2, w.down2, world, pos);
}
