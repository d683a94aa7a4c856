/*
 * Makes a generated map that carries the checksum of its own path data. The map is written once
 * without the checksum, bloated in memory to build the path chunk, and written again with the
 * value read from that chunk. Registry rows are borrowed for the bloat through a scoped object, so
 * the program's own rows are left alone.
 */
#include "path/start/pathgenmap.h"

#include "base/containers/array.h"
#include "base/data/riff.h"
#include "base/time/handle.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnrow.h"
#include "path/pathmap/pathbloat.h"
#include "path/start/pathstart.h"

namespace {

// The rows a bloat needs, installed for the while when the program has not.
struct PgmRows {
    // Member initialisers run before the constructor body, so these record what was missing before
    // anything is installed. The destructor undoes just that, and rows the program had installed
    // stay. The path row alone decides for everything PathStartInstall sets up.
    bool terrain = !MapRegistryRow(MapCompTerrain).bloat, path = !MapRegistryRow(MapCompPath).bloat;
    PgmRows() {
        if (terrain) TrnInstallRow();
        if (path) PathStartInstall();
    }
    ~PgmRows() {
        if (path) PathStartRemove();
        if (terrain) TrnRemoveRow();
    }
    // A copy would remove the same rows a second time.
    PgmRows(const PgmRows&) = delete;
    PgmRows& operator=(const PgmRows&) = delete;
};

}  // namespace

bool PathMapBuiltChecksum(const char16_t* name, const std::vector<uint8_t>& map, uint32_t* checksum) {
    if (map.empty()) return false;
    // Declared first so that the rows outlive the bloat and everything read from it.
    const PgmRows rows;
    TArray<uint8_t> bloated;
    if (!MapDataBloat(name, uint32_t(map.size()), map.data(), 0, MapFormBloated, nullptr, &bloated)) return false;
    // The file is opened in borrow mode on the bytes of bloated, which must stay alive and
    // unresized until HandleClose.
    const HRiff file = RiffOpen(RiffModeBorrow, bloated.Count(), bloated.Data());
    if (!file) return false;
    const uint32_t id = MapChunkId(MapCompPath, MapFormBloated, false);
    uint32_t size = 0;
    const void* chunk = RiffLockChunk(file, id, &size);
    // The checksum is taken while the chunk is locked; the result is kept so that unlock and close
    // still run when it fails.
    const bool ok = chunk && PathBloatedChecksum(size, chunk, checksum);
    if (chunk) RiffUnlockChunk(file, id);
    HandleClose(file);
    return ok;
}

std::vector<uint8_t> PathGenMapFile(uint32_t chunks, uint8_t chunkFileType, const char16_t* name,
                                    const std::vector<MapFileChunk>& extra) {
    // The checksum covers only built data, never itself: one pass finds it.
    const std::vector<uint8_t> unsummed = TrnGenMapFile(chunks, chunkFileType, name, extra);
    uint32_t checksum = 0;
    if (!PathMapBuiltChecksum(name ? name : u"generated", unsummed, &checksum)) return {};
    // The arguments must match the first pass exactly, or the checksum would describe a different
    // map.
    return TrnGenMapFile(chunks, chunkFileType, name, extra, checksum);
}
