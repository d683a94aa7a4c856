// Writers of map chunks and whole map files, for tests, benchmarks and tools/vlmap:
// parameters (identifier scrambled for a map name), mission data, lights, vis data
// with its run-length coder, and the minimal map (header and parameters +-3072).
// Pure functions over caller arrays; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/data/maprecord.h"

// A chunk file being written: chunks appended in order, then serialised.
struct MapFileChunk {
    uint32_t id;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> MapWriteFile(uint8_t chunkFileType, const std::vector<MapFileChunk>& chunks);

std::vector<uint8_t> MapWriteHeader(uint32_t version = 3);
// The identifier is stored XOR the key of `name` (plain when name is null).
std::vector<uint8_t> MapWriteParams(const MapRect& rect, uint32_t flags, const uint32_t pathId[4],
                                    const char16_t* name);
std::vector<uint8_t> MapWriteDeps(const std::vector<std::u16string>& names);

struct MapWriteMissionPoint {
    int32_t x, y;
    int8_t angle;
    uint32_t value;
};
std::vector<uint8_t> MapWriteMission(const Vec3& eye, const Vec3& target,
                                     const std::vector<MapWriteMissionPoint>& a0,
                                     const std::vector<MapWriteMissionPoint>& a1, const std::vector<Vec2>& a2);

struct MapWriteLightRecord {
    int32_t x, y, z;
    uint32_t start, end;
    uint8_t blue, green, red, intensityCode;
};
std::vector<uint8_t> MapWriteLights(const std::vector<MapWriteLightRecord>& lights);

// The run-length coding of 256 sample codes, and a vis-data chunk from per-chunk
// records (an empty record: no data for that chunk).
struct MapWriteVisRecord {
    float base, step;
    std::vector<uint8_t> coded;
};
std::vector<uint8_t> MapVisEncode(const uint8_t codes[256]);
std::vector<uint8_t> MapWriteVis(float margin, const std::vector<std::vector<MapWriteVisRecord>>& rows);
std::vector<uint8_t> MapWriteVisRaw(float margin, const std::vector<uint8_t>& data);

// The minimal map: header and parameters (+-3072, flags 0x03000020) in the given form
// and chunk-file type; the identifier {1, 2, 3, 4} scrambled for `name` when given.
// The water chunk: version 1 and the reflection quality.
std::vector<uint8_t> MapWriteWater(bool highQuality);
std::vector<uint8_t> MapWriteMinimal(uint8_t chunkFileType, uint32_t form, const char16_t* name);
// The project's map: the minimal map with water (high quality, no frame names) and an
// environment (envproject.h) whose cloud texture is file EnvProjectCloudTextureId.
std::vector<uint8_t> MapWriteProjectMap(uint8_t chunkFileType, uint32_t form, const char16_t* name);
