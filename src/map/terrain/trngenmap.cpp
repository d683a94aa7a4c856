/*
 * Assembles a whole map file in memory from a generated terrain and the project's fixed chunks.
 * The terrain is created and filled first, since the writer and the later altitude queries for the
 * pond and the decks read it; it is destroyed on return. Chunks gather in one list, the caller's
 * extras following the path source and preceding the pond, deck and ground cover layers, and the
 * list is serialised at the end. A refused size, or a terrain that can't be made or written, gives
 * an empty result.
 */
#include "map/terrain/trngenmap.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "base/file/fileid.h"
#include "map/data/mapdata.h"
#include "map/env/envproject.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trnwrite.h"
#include "map/write/mapwrite.h"
#include "map/write/mapwritelayers.h"

namespace {

constexpr uint32_t kMapFlags = 0x03000020;  // the project map's
constexpr uint32_t kRangeChunks = 10;

// Lets the smart pointer that owns the terrain give it back through TrnDestroy on every return
// path.
struct GenMapTerrainGone {
    void operator()(Terrain* t) const { TrnDestroy(t); }
};

// The pit's water: the shore where the ground along 16 rays from the pit's centre
// first rises to the water's level; false when the centre is dry.
bool GenMapPond(const Terrain* t, uint32_t chunks, MapWritePond* pond) {
    const Vec2 pit = TrnGenPitCentre(chunks, chunks);
    const Vec2 centre{t->rect[0] + pit.x * TrnCellSize, t->rect[3] - pit.y * TrnCellSize};
    const auto wet = [t](float x, float y) {
        float z = 0;
        // z grows downwards, so ground with a larger z than the water's level lies under it.
        return TrnQueryAltitude(t, {x, y, 0}, &z, nullptr) && z > EnvProjectWaterLevel;
    };
    if (!wet(centre.x, centre.y)) return false;
    // A ray stops at its first dry sample, at most 8 units past the last wet one, or once it has
    // gone 12 cells.
    constexpr float kStep = 8, kReach = 12 * TrnCellSize;
    pond->shore.clear();
    for (int i = 0; i < 16; ++i) {
        // The rays are pi / 8 apart, so ray 4 points along +y.
        const float a = float(i) * std::numbers::pi_v<float> / 8, dx = std::cos(a), dy = std::sin(a);
        float r = kStep;
        while (r < kReach && wet(centre.x + r * dx, centre.y + r * dy)) r += kStep;
        pond->shore.push_back({centre.x + r * dx, centre.y + r * dy});
    }
    pond->level = EnvProjectWaterLevel;
    pond->centre = centre;
    pond->second = {0, 0};  // where a character starts
    return true;
}

}  // namespace

std::vector<uint8_t> TrnGenMapFile(uint32_t chunks, uint8_t chunkFileType, const char16_t* name,
                                   const std::vector<MapFileChunk>& extra, uint32_t pathChecksum) {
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
        // Room for two characters and the terminator that emplace_back needs to find the end.
        char16_t tile[3];
        FileIdToName(id, tile);
        tiles.emplace_back(tile);
    }
    const uint32_t pathId[4] = {1, 2, 3, 4};
    const uint32_t form = MapFormStripped;
    std::vector<MapFileChunk> out = {{MapChunkId(MapCompHeader, form, false), MapWriteHeader()},
                                     {MapChunkId(MapCompParams, form, false), MapWriteParams(rect, kMapFlags, pathId, name)},
                                     {MapChunkId(MapCompTerrain, form, false), terrain},
                                     {MapChunkId(MapCompTerrain, form, true), MapWriteDeps(tiles)},
                                     {MapChunkId(MapCompWater, form, false), MapWriteWater(true)},
                                     {MapChunkId(MapCompEnvironment, form, false), EnvProjectChunk()},
                                     {MapChunkId(MapCompEnvironment, form, true), MapWriteDeps(EnvProjectDeps())}};
    // Walkable ground flooded from where a character starts.
    out.push_back({MapChunkId(MapCompPath, form, false), MapWritePathSource({{0, 0}}, pathChecksum)});
    out.insert(out.end(), extra.begin(), extra.end());
    MapWritePond pond{};
    // A dry pit centre adds no pond layers; the map is still written.
    if (GenMapPond(t.get(), chunks, &pond))
        for (MapFileChunk& c : MapWritePondLayers(form, pond)) out.push_back(std::move(c));
    // Decks standing on the ground beside the spawn point, and ground cover about it.
    std::vector<Vec3> decks;
    // Each deck takes the ground's z at its place, so this has to run while the filled terrain is
    // alive.
    for (const Vec2& p : MapProjectDeckPlaces()) {
        float z = 0;
        TrnQueryAltitude(t.get(), {p.x, p.y, 0}, &z, nullptr);
        decks.push_back({p.x, p.y, z});
    }
    for (MapFileChunk& c : MapWriteSpawnLayers(form, decks, MapProjectSpawn, 600)) out.push_back(std::move(c));
    return MapWriteFile(chunkFileType, out);
}
