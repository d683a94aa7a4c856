/*
 * Serialises map components into byte vectors and packs them into chunk files. Most writers return
 * the payload of a single chunk, without its id or size; the whole-map writers pair such payloads
 * with chunk ids and hand them to MapWriteFile, which adds both. The functions share no state, and
 * chunks land in the file in the order given.
 */
#include "map/write/mapwrite.h"
#include "map/write/mapwritelayers.h"

#include <cstring>
#include <string>

#include "base/data/riff.h"
#include "map/data/mapdata.h"
#include "map/data/mappath.h"
#include "map/env/envproject.h"
#include "map/mission/mapmission.h"
#include "map/params/mapparams.h"
#include "map/visdata/mapvisdata.h"

namespace {

// Appends the value's bytes as they lie in memory, so T must be trivially copyable and the byte
// order is the host's. The argument's type sets the width written, which is why the casts at the
// calls are part of the format.
template <class T>
void Put(std::vector<uint8_t>* out, const T& value) {
    const size_t at = out->size();
    out->resize(at + sizeof(T));
    std::memcpy(out->data() + at, &value, sizeof(T));
}

}  // namespace

std::vector<uint8_t> MapWriteFile(uint8_t chunkFileType, const std::vector<MapFileChunk>& chunks) {
    // Header "ffvc" and the type, then {id, size, bytes} per chunk.
    std::vector<uint8_t> out = {'f', 'f', 'v', 'c', chunkFileType};
    for (const MapFileChunk& chunk : chunks) {
        Put(&out, chunk.id);
        Put(&out, uint32_t(chunk.bytes.size()));
        out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return out;
}

std::vector<uint8_t> MapWriteHeader(uint32_t version) {
    std::vector<uint8_t> out;
    Put(&out, MapHeaderMagic);
    Put(&out, version);
    return out;
}

std::vector<uint8_t> MapWriteParams(const MapRect& rect, uint32_t flags, const uint32_t pathId[4],
                                    const char16_t* name) {
    std::vector<uint8_t> out;
    Put(&out, MapParamsSignature);
    Put(&out, MapParamsFormat);
    Put(&out, rect);
    Put(&out, flags);
    // Without a name the key is 0, and x ^ 0 leaves the identifier plain. All four words take the
    // same key, so a second XOR with it restores them.
    const uint32_t key = name ? MapParamsKey(name) : 0;
    for (uint32_t i = 0; i < 4; ++i) Put(&out, pathId[i] ^ key);
    return out;
}

std::vector<uint8_t> MapWriteDeps(const std::vector<std::u16string>& names) {
    std::u16string list;
    // The list is passed on as a bare pointer, so its end must show in its contents: each name
    // ends in a null and one more closes the list. "ab" and "c" become ab, null, c, null, null. An
    // empty name after another would form that double null early.
    for (const std::u16string& name : names) list += name, list += u'\0';
    list += u'\0';
    TArray<uint8_t> bytes;
    MapPathWrite(list.c_str(), &bytes);
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> MapWriteMission(const Vec3& eye, const Vec3& target,
                                     const std::vector<MapWriteMissionPoint>& a0,
                                     const std::vector<MapWriteMissionPoint>& a1, const std::vector<Vec2>& a2) {
    std::vector<uint8_t> out;
    Put(&out, MapMissionSignature);
    Put(&out, MapMissionVersion);
    Put(&out, eye);
    Put(&out, target);
    for (const auto* points : {&a0, &a1}) {
        // The count is 16 bits wide, so a list can hold at most 65535 points.
        Put(&out, uint16_t(points->size()));
        for (const MapWriteMissionPoint& p : *points) {
            // Fields are put one at a time because the struct has padding after the one-byte
            // angle: a point takes 4 + 4 + 1 + 4 = 13 bytes in the file.
            Put(&out, p.x);
            Put(&out, p.y);
            Put(&out, p.angle);
            Put(&out, p.value);
        }
    }
    Put(&out, uint16_t(a2.size()));
    for (const Vec2& p : a2) Put(&out, p);
    return out;
}

std::vector<uint8_t> MapWriteLights(const std::vector<MapWriteLightRecord>& lights) {
    std::vector<uint8_t> out = {'L', 'I', 'T', 'E', 2};
    Put(&out, uint16_t(lights.size()));
    for (const MapWriteLightRecord& l : lights) {
        // A light takes 24 bytes: five 32-bit words, then four single bytes with blue first.
        Put(&out, l.x), Put(&out, l.y), Put(&out, l.z), Put(&out, l.start), Put(&out, l.end);
        out.insert(out.end(), {l.blue, l.green, l.red, l.intensityCode});
    }
    return out;
}

// A run of two or more equal codes is the code twice and a repeat count of the rest.
std::vector<uint8_t> MapVisEncode(const uint8_t codes[256]) {
    std::vector<uint8_t> out;
    uint32_t i = 0;
    while (i < 256) {
        // Each run is taken to its full length, so the next one starts with a different code and a
        // lone code is never followed by its equal.
        uint32_t run = 1;
        while (i + run < 256 && codes[i + run] == codes[i] && run < 257) ++run;
        out.push_back(codes[i]);
        // Five equal codes c give c, c, 3, and exactly two give c, c, 0: the count is written even
        // when nothing remains. The longest run, all 256 codes, gives a count of 254, which fits
        // the byte.
        if (run >= 2) {
            out.push_back(codes[i]);
            out.push_back(uint8_t(run - 2));
        }
        i += run;
    }
    return out;
}

std::vector<uint8_t> MapWriteVisRaw(float margin, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(16 + data.size());
    const uint32_t size = uint32_t(data.size()), version = 0;
    std::memcpy(out.data(), "VISD", 4);
    std::memcpy(out.data() + 4, &version, 4);
    std::memcpy(out.data() + 8, &margin, 4);
    std::memcpy(out.data() + 12, &size, 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size) std::memcpy(out.data() + 16, data.data(), size);
    return out;
}

std::vector<uint8_t> MapWriteVis(float margin, const std::vector<std::vector<MapWriteVisRecord>>& rows) {
    std::vector<const MapWriteVisRecord*> chunks;
    for (const auto& row : rows)
        for (const MapWriteVisRecord& record : row) chunks.push_back(&record);
    std::vector<uint8_t> table, records;
    // Offsets count from the start of the table, so the first record lies at the table's size. For
    // three chunks with the second empty and 10 coded bytes in the first, the table is 12 bytes
    // and holds 12, MapVisNone and 12 + 8 + 10 = 30.
    const uint32_t tableSize = uint32_t(chunks.size() * 4);
    for (const MapWriteVisRecord* record : chunks) {
        if (record->coded.empty()) {
            Put(&table, MapVisNone);
            continue;
        }
        Put(&table, uint32_t(tableSize + records.size()));
        Put(&records, record->base);
        Put(&records, record->step);
        records.insert(records.end(), record->coded.begin(), record->coded.end());
    }
    table.insert(table.end(), records.begin(), records.end());
    return MapWriteVisRaw(margin, table);
}

std::vector<uint8_t> MapWriteWater(bool highQuality) { return {1, 0, 0, 0, uint8_t(highQuality ? 1 : 0)}; }

std::vector<uint8_t> MapWriteMinimal(uint8_t chunkFileType, uint32_t form, const char16_t* name) {
    const uint32_t id[4] = {1, 2, 3, 4};
    const MapRect rect{-3072, -3072, 3072, 3072};
    return MapWriteFile(chunkFileType, {{MapChunkId(MapCompHeader, form, false), MapWriteHeader()},
                                        {MapChunkId(MapCompParams, form, false),
                                         MapWriteParams(rect, 0x03000020, id, name)}});
}

std::vector<uint8_t> MapWriteProjectMap(uint8_t chunkFileType, uint32_t form, const char16_t* name) {
    const uint32_t id[4] = {1, 2, 3, 4};
    const MapRect rect{-3072, -3072, 3072, 3072};
    std::vector<MapFileChunk> chunks = {{MapChunkId(MapCompHeader, form, false), MapWriteHeader()},
                                        {MapChunkId(MapCompParams, form, false),
                                         MapWriteParams(rect, 0x03000020, id, name)},
                                        {MapChunkId(MapCompWater, form, false), MapWriteWater(true)},
                                        {MapChunkId(MapCompEnvironment, form, false), EnvProjectChunk()},
                                        {MapChunkId(MapCompEnvironment, form, true), MapWriteDeps(EnvProjectDeps())}};
    // The returned vector lives until the loop ends, so its chunks can be moved out instead of
    // copied.
    for (MapFileChunk& c : MapWriteProjectLayers(form)) chunks.push_back(std::move(c));
    return MapWriteFile(chunkFileType, chunks);
}
