// Terrain tile textures: the tile object made from one tile file, the file's final
// form (a 256 x 256 DXT3 image, a chunk file with the 128 x 128 blend image of 16
// pieces and the average colour, a 12-byte "XTTA" trailer), the converter that makes
// that form from an authored image, and the solid white tile used when a file fails.
// A file is rewritten only when it is an archive entry named by file id; any other
// name is only read. Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "image/mem/imgmem.h"

struct TrnTile {
    std::u16string name;
    ImgImage* blend = nullptr;   // 128 x 128 DXT3, 4 levels, piece-major
    ImgImage* main = nullptr;    // 256 x 256 DXT3, 9 levels; the atlas takes it over
    uint16_t colour = 0;         // average colour, RGB 5:6:5
    float atlasU = 0, atlasV = 0;
};

// The corner-mask table of the layer choice: per mask of cell corners, the quadrant
// codes of the one or two layers that cover them (bit 15: turned by 180 degrees;
// 0xFFFF: no second layer). Row 0 serves the blend image's piece 0.
constexpr uint16_t TrnQuadrantTurned = 0x8000, TrnQuadrantNone = 0xFFFF;
extern const uint16_t TrnCornerMaskLayers[16][2];

constexpr uint32_t TrnTileSize = 256, TrnTileLevels = 9, TrnBlendSize = 128, TrnBlendLevels = 4;

// Opens a tile file by name: an archive file id name read-write, any other name
// read-only (*writable says which). Null when it cannot be opened.
Handle TrnTileOpen(const char16_t* name, bool* writable);
// A tile from an open file (or none): its images, or the solid tile with the level-2
// message "Terrain texture '%s' failed to load.Solid texture substituted.".
TrnTile* TrnTileCreate(const char16_t* name, Handle file, bool writable);
// The tile "SolidWhite".
TrnTile* TrnTileCreateSolid();
void TrnTileDestroy(TrnTile* tile);
// Whether the bytes end in the final form's trailer.
bool TrnTileIsFinal(const void* bytes, uint32_t size);
// Takes the images of a file in its final form; false (tile unchanged) for anything else.
bool TrnTileRead(TrnTile* tile, const void* bytes, uint32_t size);
// Fills the tile with the solid white substitute (freeing what it held).
void TrnTileMakeSolid(TrnTile* tile);
// Converts an authored 256 x 256 DXT3 image file into the final form (out emptied
// first); false for any other source.
bool TrnTileFileWrite(const void* bytes, uint32_t size, TArray<uint8_t>* out);
// The name as messages show it: a file id as "%#08x", else the name.
std::string TrnTileDisplayName(const char16_t* name);
