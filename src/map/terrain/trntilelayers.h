// Which tile layers paint a cell: the corners of each cell of a chunk sorted by
// their textures' order values (cached for the last chunk asked), and the choice
// of up to three layer words per cell: a whole quadrant of the lowest tile turned
// by a random or given rotation, then one or two quadrant layers per group of
// corners of a higher tile. The near geometry and the CPU blend call the same
// chunk routine, so both draw the same numbers for a chunk. Also the slot geometry
// of the tile atlas and the texture coordinates of a cell's layers. Game thread only.
#pragma once
#include <cstdint>

struct Terrain;
struct TrnTex;

// Layer word: texture index in the low 16 bits, quadrant code (bit 15 turned) above;
// a high half of 0xFFFF is no layer.
constexpr uint32_t TrnLayerNone = 0xFFFF0000u;

// The four corners (0 = (x, y), 1 = (x + 1, y), 2 = (x, y + 1), 3 = (x + 1, y + 1))
// sorted by order value, two bits each from the lowest: k0 | k1 << 2 | k2 << 4 | k3 << 6.
uint8_t TrnCornerOrder(const uint8_t orderValues[4]);
// Fills tex->cornerOrders for chunk (cx, cy) unless it is the cached one.
void TrnTexComputeCornerOrder(TrnTex* tex, const Terrain* t, uint32_t cx, uint32_t cy);
// A group of corners of one higher tile: its texture and corner mask.
struct TrnCornerGroup {
    uint32_t texture, mask;
};
// The layer words of one cell (unused ones TrnLayerNone); draws one number from the
// layer generator; a rotation of 0 takes the drawn one. Returns the layers used.
// With groups, the corner groups above the base go there too (at most 3; returned
// in *groupCount): the CPU blend draws one piece per group.
uint32_t TrnTexCellLayers(TrnTex* tex, const uint8_t textures[4], const uint8_t orderValues[4], uint8_t cornerOrder,
                          uint32_t rotation, uint32_t layers[3], TrnCornerGroup* groups = nullptr,
                          uint32_t* groupCount = nullptr);
// Every cell of a chunk in row order: corner orders, the chunk's seed, and each cell's
// layers with its cell-bits value as the rotation.
void TrnTexChunkLayers(TrnTex* tex, const Terrain* t, uint32_t cx, uint32_t cy, uint32_t layers[1024][3]);
// One cell of the chunk whose corner orders are current: its corner textures, orders
// and cell-bits rotation, through TrnTexCellLayers.
uint32_t TrnTexChunkCell(TrnTex* tex, const Terrain* t, uint32_t cx, uint32_t cy, uint32_t x, uint32_t y, uint32_t layers[3],
                         TrnCornerGroup* groups, uint32_t* groupCount);

struct TrnAtlasLayout {
    uint32_t columns, rows;
    float slotW, slotH, texelW, texelH, quadW, quadH;
    float quadOrigin[4][2];   // relative to a slot's origin
    float blankCentre[2];
};
// The atlas of n tiles (and the blank slot 0); n is at most 63.
TrnAtlasLayout TrnAtlasLayoutFor(uint32_t n);
// The origin of slot i (0 the blank slot), filled row by row.
void TrnAtlasSlotOrigin(const TrnAtlasLayout* a, uint32_t slot, float origin[2]);
// The (u, v) of a layer at the cell's four corners; tiles[i] is tile i's atlas origin.
// A tile index past count is taken as no layer.
void TrnTileLayerCoords(const TrnAtlasLayout* a, const float (*tiles)[2], uint32_t count, uint32_t layer, float uv[4][2]);
// The texture coordinates of a cell's three layers into its four near-detail vertices
// (corner order 0..3; set j at byte 24 + 8 j of each 56-byte vertex).
void TrnTileSetVertexCoords(const TrnTex* tex, const uint32_t layers[3], uint8_t* vertices[4]);
