/*
 * Writes the shore, sound and path chunks byte by byte, and puts together the layers that maps
 * carry: a pond with its shore and sounds, and decks and tufts around the spawn point. The layer
 * functions return each component's data chunk followed by its dependency chunk. Models, textures
 * and sounds are referred to by position in that dependency list, so the two chunks of a pair must
 * be changed together.
 */
#include "map/write/mapwritelayers.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "base/file/fileid.h"
#include "map/data/mapdata.h"
#include "map/env/envproject.h"
#include "map/write/mapwriteprops.h"
#include "map/write/mapwritezones.h"
#include "model/write/mdlsample.h"

namespace {

constexpr uint32_t kMwlShoreMagic = 0x53484F52, kMwlShoreVersion = 3;
constexpr uint32_t kMwlSoundMagic = 0x6D736E64, kMwlSoundVersion = 2;
constexpr uint32_t kMwlPathMagic = 0xEEFE704C, kMwlPathVersion = 12;

// Shifts put the low byte first whatever the host's byte order.
void MwlU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void MwlU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void MwlF32(std::vector<uint8_t>* out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    MwlU32(out, v);
}

// The string is built from a bare pointer, so the third unit has to be the terminating null.
std::u16string MwlIdName(uint32_t id) {
    char16_t n[3];
    FileIdToName(id, n);
    return n;
}

}  // namespace

std::vector<uint8_t> MapWriteShore(const std::vector<MapWriteShoreChain>& chains) {
    std::vector<uint8_t> out;
    MwlU32(&out, kMwlShoreMagic);
    MwlU32(&out, kMwlShoreVersion);
    MwlU32(&out, uint32_t(chains.size()));
    for (const MapWriteShoreChain& c : chains) {
        MwlU32(&out, c.closed ? 1 : 0);
        MwlF32(&out, c.level);
        MwlF32(&out, c.opacity);
        MwlF32(&out, c.frequency);
        MwlU32(&out, uint32_t(c.points.size()));
        for (const Vec2& p : c.points) MwlF32(&out, p.x), MwlF32(&out, p.y);
        MwlU32(&out, c.texture);
    }
    out.push_back(255);  // the end sub-chunk, tag and an empty length
    MwlU32(&out, 0);
    return out;
}

std::vector<uint8_t> MapWriteSound(uint16_t globalA, uint16_t globalB, const std::vector<MapWriteSoundSource>& sources) {
    std::vector<uint8_t> out;
    MwlU32(&out, kMwlSoundMagic);
    MwlU32(&out, kMwlSoundVersion);
    out.push_back(0);
    MwlU16(&out, globalA);
    MwlU16(&out, globalB);
    out.push_back(1);
    MwlU16(&out, uint16_t(sources.size()));
    for (const MapWriteSoundSource& s : sources) {
        MwlU16(&out, s.nameA);
        MwlU16(&out, s.nameB);
        // The cast keeps the bit pattern of a negative coordinate: -1 is written as four bytes of
        // 255.
        MwlU32(&out, uint32_t(s.x));
        MwlU32(&out, uint32_t(s.y));
        MwlU32(&out, s.inner);
        MwlU32(&out, s.outer);  // the file keeps outer before middle
        MwlU32(&out, s.middle);
    }
    // Unlike the end of the shore chunk, this one has no length after it.
    out.push_back(255);
    return out;
}

std::vector<uint8_t> MapWritePathSource(const std::vector<Vec2>& seeds, uint32_t checksum) {
    std::vector<uint8_t> out;
    MwlU32(&out, kMwlPathMagic);
    // The version takes one byte here, while the shore and sound writers give theirs four.
    out.push_back(uint8_t(kMwlPathVersion));
    MwlU32(&out, 1);
    out.push_back(7);
    MwlU16(&out, uint16_t(seeds.size()));
    for (const Vec2& p : seeds) {
        MwlF32(&out, p.x);
        MwlF32(&out, p.y);
    }
    out.push_back(14);
    MwlU32(&out, checksum);
    out.push_back(0);
    out.push_back(255);
    return out;
}

std::vector<MapFileChunk> MapWritePondLayers(uint32_t form, const MapWritePond& pond) {
    // The final 0 is the texture's index, which picks the one name in the shore's dependency chunk
    // below.
    const MapWriteShoreChain shore{true, pond.level, 0.8f, 0.25f, pond.shore, 0};
    // The leading 0 of each source is likewise the only name in the sound dependency chunk. The
    // casts drop the fraction of the positions.
    const std::vector<MapWriteSoundSource> sources = {
        {0, MapWriteNoSound, int32_t(pond.centre.x), int32_t(pond.centre.y), 600, 1200, 2000},
        {0, MapWriteNoSound, int32_t(pond.second.x), int32_t(pond.second.y), 400, 900, 1600},
    };
    return {{MapChunkId(MapCompShore, form, false), MapWriteShore({shore})},
            {MapChunkId(MapCompShore, form, true), MapWriteDeps({MwlIdName(EnvProjectCloudTextureId)})},
            {MapChunkId(MapCompSound, form, false), MapWriteSound(MapWriteNoSound, MapWriteNoSound, sources)},
            {MapChunkId(MapCompSound, form, true), MapWriteDeps({MwlIdName(MapProjectAmbientSoundId)})}};
}

std::vector<MapFileChunk> MapWriteProjectLayers(uint32_t form) {
    MapWritePond pond{{}, 1, MapProjectPondCentre, {-1800, -1500}};
    for (int i = 0; i < 16; ++i) {
        // Steps of pi / 8 take 16 points once round: i = 0 gives (1900, 900) and i = 4 about
        // (1200, 1600). The first point is not repeated at the end, because the chain is written
        // as closed.
        const float a = float(i) * std::numbers::pi_v<float> / 8;
        pond.shore.push_back({MapProjectPondCentre.x + MapProjectPondRadius * std::cos(a),
                              MapProjectPondCentre.y + MapProjectPondRadius * std::sin(a)});
    }
    std::vector<MapFileChunk> out = MapWritePondLayers(form, pond);
    std::vector<Vec3> decks;
    for (const Vec2& p : MapProjectDeckPlaces()) decks.push_back({p.x, p.y, 0});
    // With the spawn point at (100, 200), a half side of 600 gives a zone from (-500, -400) to
    // (700, 800).
    for (MapFileChunk& c : MapWriteSpawnLayers(form, decks, MapProjectSpawn, 600)) out.push_back(std::move(c));
    return out;
}

std::vector<Vec2> MapProjectDeckPlaces() {
    // These come to (-220, 200) and (480, -100).
    return {{MapProjectSpawn.x - 320, MapProjectSpawn.y}, {MapProjectSpawn.x + 380, MapProjectSpawn.y - 300}};
}

std::vector<MapFileChunk> MapWriteSpawnLayers(uint32_t form, const std::vector<Vec3>& decks, Vec2 spawn, float half) {
    MapWritePropsSource props;
    for (const Vec3& d : decks) {
        // The model index keeps its default of 0, the deck's place as the only name in the props
        // dependency chunk.
        MapWritePropPlacement p;
        p.x = d.x, p.y = d.y, p.z = d.z;
        props.placements.push_back(p);
    }
    // Tufts small enough for the ground-cover level, on whatever lies under them, never
    // counted as obstacles; their texture's size code 0 (8 x 8).
    MapWriteZoneDef cover;
    cover.name = u"Tufts";
    cover.entries[0].radius = 6;
    cover.entries[0].density = 1;
    cover.entries[0].models = {MwlIdName(MdlTuftFileId)};
    // One flag word for the one model. The zone writer lays flags end to end without a count of
    // their own, so this list has to match the models in length.
    cover.entries[0].flags = {0x1 | 0x2};
    MapWriteZone zone;
    zone.v = MapWriteSquare(spawn.x - half, spawn.y - half, spawn.x + half, spawn.y + half);
    const MapWriteZoneTextures textures{{0}, {0}};
    // The zone names are gathered from the same definition the source chunk is written from, which
    // keeps models and names in the same order.
    return {{MapChunkId(MapCompProps, form, false), MapWriteProps(props)},
            {MapChunkId(MapCompProps, form, true), MapWriteDeps({MwlIdName(MdlDeckFileId)})},
            {MapChunkId(MapCompZones, form, false), MapWriteZonesSource({cover}, textures, {zone})},
            {MapChunkId(MapCompZones, form, true), MapWriteDeps(MapWriteZoneModelNames({cover}))}};
}
