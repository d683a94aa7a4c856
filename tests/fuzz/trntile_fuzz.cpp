// Terrain tile files from the archive: the bytes are read as a file in its final
// form and, when they are not, converted the way a first load converts them. No
// input may reach a fatal check or a sanitizer report.
#include <cstddef>
#include <cstdint>

#include "graphics/image/grimage.h"
#include "map/terrain/trntile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    TrnTile tile;
    if (TrnTileRead(&tile, data, static_cast<uint32_t>(size))) {
        GrImageFree(tile.main);
        GrImageFree(tile.blend);
        return 0;
    }
    TArray<uint8_t> out;
    if (TrnTileFileWrite(data, static_cast<uint32_t>(size), &out) && TrnTileRead(&tile, out.Data(), out.Count())) {
        GrImageFree(tile.main);
        GrImageFree(tile.blend);
    }
    return 0;
}
