// The environment chunk's constants and our writer of it: tables of distinct group
// entries (tags 0-7), the default record, regions, tags and polygons, in the byte
// layout the reader (EnvReadData) takes. Tools and tests make content with it; no
// state beyond the writer object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/env/envsettings.h"

constexpr uint32_t EnvChunkMagic = 0x92991030u;
constexpr uint32_t EnvChunkVersion15 = 0x00000010u;  // 15-byte sky entries
constexpr uint32_t EnvChunkVersion16 = 0x00010010u;  // 16-byte sky entries with the haze offset
// Entry sizes of tables 0-7 (the sky's with the 16-byte variant).
constexpr uint32_t EnvEntrySizes[8] = {10, 6, 19, 8, 2, 16, 57, 4};
constexpr uint16_t EnvNoName = 0xFFFF;

// Entries as stored: byte fractions and scaled bytes as the chunk holds them.
struct EnvWCloud {
    uint8_t opacity, heightFade;
    uint32_t height;
    uint8_t repeat, scroll;
    uint16_t texture;
};
struct EnvWPost {
    uint8_t level, second, first;
    EnvColor color;
};
struct EnvWFog {
    EnvColor color;
    uint32_t start, end;
    int32_t hazeLow, hazeHigh;
};
struct EnvWLight {
    EnvColor ambient;
    uint8_t ambientIntensity;
    EnvColor sun;
    uint8_t sunIntensity;
};
struct EnvWSky {
    uint8_t horizonSize;
    uint16_t base, clouds, horizon, sun;
    uint8_t hazeFalloff;
    uint16_t scroll1, scroll2;  // value / 32768 - 1
    uint8_t sunSize, hazeOffset;
};
struct EnvWWater {
    uint8_t kind;
    uint32_t flags;
    float level, amplitude, patternScale, bumpStrength, bumpScroll, colorScale, colorScroll, fresnel, specular,
        projection;
    EnvColor4 color1, color2;
    uint16_t colorTexture, bumpTexture;
};
struct EnvWWind {
    uint8_t azimuth, elevation, gust, speed;
};
// Eight table indices in table order: cloud, post, fog, light, ground, sky, water, wind.
struct EnvWIndices {
    uint16_t i[8];
};
struct EnvWRegion {
    EnvWIndices idx;
    int32_t x, y;
    uint32_t inner, outer;
};
struct EnvWTag {
    uint16_t tag, region;
    uint8_t flags;
};
struct EnvWPolygon {
    uint16_t region;
    std::vector<Vec2> points;
};

struct EnvChunkWriter {
    uint32_t version = EnvChunkVersion16;
    std::vector<EnvWCloud> clouds;
    std::vector<EnvWPost> posts;
    std::vector<EnvWFog> fogs;
    std::vector<EnvWLight> lights;
    std::vector<uint16_t> grounds;
    std::vector<EnvWSky> skies;
    std::vector<EnvWWater> waters;
    std::vector<EnvWWind> winds;
    EnvWIndices defaults{};
    uint8_t sunAngle = 32;  // x 2 pi / 256
    std::vector<EnvWRegion> regions;
    std::vector<EnvWTag> tags;
    std::vector<EnvWPolygon> polygons;  // tag 12 is written when there is one
};

// One entry per table, each the nearest stored form of the built-in defaults (cloud height
// 1600, fog 5000..15000, haze -1000): a chunk that reads back as the defaults.
EnvChunkWriter EnvChunkWriterWithDefaults();
void EnvChunkWrite(const EnvChunkWriter& w, TArray<uint8_t>* out);
// Dependency names as the map hands them: consecutive strings ended by an empty one.
std::u16string EnvDependencyList(const std::vector<std::u16string>& names);
