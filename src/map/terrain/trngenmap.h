// The generated map that the local server offers and tools/vlmap writes: the project's
// map (its parameters, water and environment) over a generated terrain of n x n chunks
// with hills, a pit and a shadowed band, centred on the origin, and the terrain's three
// tile files; the water fills the pit, with a shore around it and two ambient sources;
// decks and ground cover around the spawn point (mapwritelayers.h). Pure; any thread that may make a terrain.
#pragma once
#include <cstdint>
#include <vector>

#include "map/terrain/trngen.h"
#include "map/write/mapwrite.h"

// The tiles' file ids (the terrain names them in this order).
constexpr uint32_t TrnGenTileFileIds[TrnGenTileCount] = {206310, 206311, 206312};
// The chunks a side of the map tools/run shows.
constexpr uint32_t TrnGenMapChunks = 8;

// The map file in the source (Stripped) form of the given chunk-file type, its
// identifier scrambled for `name` when given; empty when chunks is 0 or above 64, or
// the terrain writer fails. Extra chunks (a caller's walls, say) go in after the
// terrain's, water's, environment's and path's. The path source stores pathChecksum
// (the path layer computes the right one: PathGenMapFile).
std::vector<uint8_t> TrnGenMapFile(uint32_t chunks, uint8_t chunkFileType, const char16_t* name,
                                   const std::vector<MapFileChunk>& extra = {}, uint32_t pathChecksum = 0);
