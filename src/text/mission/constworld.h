// The world-map pictures: for each world 0..7 its chapter, its tile grids at three
// zoom levels and the archive file name of every tile (world 7 has none). Immutable
// data built at compile time; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstWorldCount = 8;

// Layout (48 bytes): 12 u32 words.
struct WorldRow {
    uint32_t chapter;
    uint32_t across0, down0;  // tiles at zoom level 0
    uint32_t across1, down1;  // level 1
    uint32_t tileSize;        // pixels, 512 in every row
    uint32_t across2, down2;  // level 2
    uint32_t originX, originY;
    uint32_t width, height;   // of the world picture, in pixels
};
static_assert(sizeof(WorldRow) == 48);

struct WorldTilePos {
    uint32_t x, y;
};

// World 0..7.
const WorldRow* ConstGetWorld(uint32_t world);
// The FileIdName of the tile at zoom level 0, 1 or 2; null for world 7. A world
// above 7 or a position outside the level's grid is fatal.
const char16_t* ConstGetWorldTile(uint32_t world, WorldTilePos pos);
const char16_t* ConstGetWorldTileMid(uint32_t world, WorldTilePos pos);
const char16_t* ConstGetWorldTileSmall(uint32_t world, WorldTilePos pos);
