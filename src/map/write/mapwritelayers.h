// Writers of the shore and map sound chunks (the bytes their readers take, the same
// in every form) and of a map's layers: a shore around a pond and two ambient sound
// sources with their dependency lists, for the project map, the generated-terrain
// map, the local server and tests. Pure functions; any thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/geom/math.h"
#include "map/write/mapwrite.h"

struct MapWriteShoreChain {
    bool closed;
    float level, opacity, frequency;
    std::vector<Vec2> points;
    uint32_t texture;  // index into the component's dependency list
};
std::vector<uint8_t> MapWriteShore(const std::vector<MapWriteShoreChain>& chains);

inline constexpr uint16_t MapWriteNoSound = 0xFFFF;
struct MapWriteSoundSource {
    uint16_t nameA, nameB;  // dependency list indices, MapWriteNoSound for none
    int32_t x, y;
    uint32_t inner, middle, outer;
};
std::vector<uint8_t> MapWriteSound(uint16_t globalA, uint16_t globalB, const std::vector<MapWriteSoundSource>& sources);

// The ambient loop the local server serves, which the map's sources play.
inline constexpr uint32_t MapProjectAmbientSoundId = 380001;
// A pond: its shore (anticlockwise, so the strips reach in over the water) at the
// water's level, and where the two ambient sources stand (the first at its centre).
struct MapWritePond {
    std::vector<Vec2> shore;
    float level;
    Vec2 centre, second;
};
// The shore (its texture the environment's cloud texture, a soft foam) and the two
// sources, each chunk with its dependency chunk: the layers every map the local
// server offers carries.
std::vector<MapFileChunk> MapWritePondLayers(uint32_t form, const MapWritePond& pond);

// The path component's source (Stripped form only): the seeds the build floods the
// walkable ground from, and the checksum the server holds for the built data.
std::vector<uint8_t> MapWritePathSource(const std::vector<Vec2>& seeds, uint32_t checksum);

// The pond's centre and radius on the project map.
inline constexpr Vec2 MapProjectPondCentre{1200, 900};
inline constexpr float MapProjectPondRadius = 700;
// The project map's layers: a 16-point round pond.
std::vector<MapFileChunk> MapWriteProjectLayers(uint32_t form);

// The local server's spawn point, about which the project's maps stand their props.
inline constexpr Vec2 MapProjectSpawn{100, 200};
// Props and ground cover around a spawn point: decks (model MdlDeckFileId, a walkable
// platform with a tower) at the given positions, and a square zone of ground-cover
// tufts (model MdlTuftFileId) `half` either side of the spawn point; each component
// with its dependency chunk.
std::vector<MapFileChunk> MapWriteSpawnLayers(uint32_t form, const std::vector<Vec3>& decks, Vec2 spawn, float half);
// Where the project's maps put their decks, beside the spawn point (both in the
// arriving character's first view).
std::vector<Vec2> MapProjectDeckPlaces();
