// Generated terrain content for tests, benchmarks and the map tool: hills with a
// pit and a band of shadow over a given number of chunks, three uniformly coloured
// tiles in their final file form, and the texture layers that lay the tiles out in
// bands. Deterministic; pure except for filling a terrain the caller made.
#pragma once
#include <cstdint>
#include <vector>

#include "base/geom/math.h"

struct Terrain;

constexpr uint32_t TrnGenTileCount = 3;
// The tiles' colours (their averages): A, R, G, B.
constexpr uint32_t TrnGenTileColours[TrnGenTileCount] = {0xFFB08040, 0xFF40A050, 0xFF6070C0};

// The centre of the pit (a bowl below the hills) in samples, not on a sample.
Vec2 TrnGenPitCentre(uint32_t chunksX, uint32_t chunksY);
// The generated height of sample (i, j) of a terrain of chunksX x chunksY chunks.
float TrnGenHeight(uint32_t chunksX, uint32_t chunksY, uint32_t i, uint32_t j);
// Whether cell (i, j) lies in the shadow band (wholly shadowed).
bool TrnGenShadowed(uint32_t chunksX, uint32_t chunksY, uint32_t i, uint32_t j);
// The tile of cell (i, j): bands across the terrain.
uint32_t TrnGenTile(uint32_t chunksX, uint32_t chunksY, uint32_t i, uint32_t j);
// Tile k in the final tile file form (256 x 256 DXT3 of one colour, blend pieces,
// average colour); empty when the conversion fails.
std::vector<uint8_t> TrnGenTileFile(uint32_t k);
// Fills a terrain made by TrnCreate: heights, texture indices and table, the shadow
// masks and blocks of the band, and the light bytes for its sun.
void TrnGenFill(Terrain* t);
