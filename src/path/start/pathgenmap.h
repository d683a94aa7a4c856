// The generated-terrain map as its maker serves it: the path source carries the
// checksum of the path data a client builds from the map, so a client whose build
// differs marks its path map stale. The map is bloated here as the client's loader
// does; the terrain's and path's registry rows are installed for it when they are
// missing and removed again after. Game thread (or a thread no client runs on).
#pragma once
#include <cstdint>
#include <vector>

#include "map/write/mapwrite.h"

// TrnGenMapFile's map with the path checksum filled in; empty when it cannot be made.
std::vector<uint8_t> PathGenMapFile(uint32_t chunks, uint8_t chunkFileType, const char16_t* name,
                                    const std::vector<MapFileChunk>& extra = {});
// The checksum of the path data built from a Stripped map file; false when it does not bloat.
bool PathMapBuiltChecksum(const char16_t* name, const std::vector<uint8_t>& map, uint32_t* checksum);
