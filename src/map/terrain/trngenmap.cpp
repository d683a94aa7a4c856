#include "map/terrain/trngenmap.h"

#include <memory>
#include <string>

#include "base/file/fileid.h"
#include "map/data/mapdata.h"
#include "map/env/envproject.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnwrite.h"
#include "map/write/mapwrite.h"

namespace {

constexpr uint32_t kMapFlags = 0x03000020;  // the project map's
constexpr uint32_t kRangeChunks = 10;

struct GenMapTerrainGone {
    void operator()(Terrain* t) const { TrnDestroy(t); }
};

}  // namespace

std::vector<uint8_t> TrnGenMapFile(uint32_t chunks, uint8_t chunkFileType, const char16_t* name) {
    if (chunks == 0 || chunks > 64) return {};
    const float half = float(chunks) * TrnChunkSize / 2;
    const MapRect rect{-half, -half, half, half};
    std::unique_ptr<Terrain, GenMapTerrainGone> t(TrnCreate(rect, kMapFlags));
    if (!t) return {};
    TrnGenFill(t.get());
    const std::vector<uint8_t> terrain = TrnWriteStripped(t.get(), kRangeChunks);
    if (terrain.empty()) return {};
    std::vector<std::u16string> tiles;
    for (uint32_t id : TrnGenTileFileIds) {
        char16_t tile[3];
        FileIdToName(id, tile);
        tiles.emplace_back(tile);
    }
    const uint32_t pathId[4] = {1, 2, 3, 4};
    const uint32_t form = MapFormStripped;
    return MapWriteFile(chunkFileType, {{MapChunkId(MapCompHeader, form, false), MapWriteHeader()},
                                        {MapChunkId(MapCompParams, form, false),
                                         MapWriteParams(rect, kMapFlags, pathId, name)},
                                        {MapChunkId(MapCompTerrain, form, false), terrain},
                                        {MapChunkId(MapCompTerrain, form, true), MapWriteDeps(tiles)},
                                        {MapChunkId(MapCompEnvironment, form, false), EnvProjectChunk()},
                                        {MapChunkId(MapCompEnvironment, form, true), MapWriteDeps(EnvProjectDeps())}});
}
