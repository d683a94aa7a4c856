// The writer of the props component's Stripped (source) form, for the maps tools/vlmap
// and the local server write and for tests: the placements with their quantised
// angles, scale and point offsets, and the key and name tables. Pure; any thread.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>


struct MapWritePropPlacement {
    uint16_t model = 0;  // index into the component's dependency list
    float x = 0, y = 0, z = 0;
    uint8_t alpha = 0, beta = 0, gamma = 0;  // angle steps
    uint8_t scale = 128;                     // scale step
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> offsets;
};

// {key, prop} in the key table or {prop, name index} in the name table.
struct MapWritePropEntry {
    uint16_t a, b;
};

struct MapWritePropsSource {
    uint32_t magic = 0x39583392;
    uint8_t version = 17;
    std::vector<MapWritePropPlacement> placements;
    std::vector<MapWritePropEntry> keys;
    bool hasNames = false;
    uint8_t namesFirstByte = 0;
    std::vector<MapWritePropEntry> names;
};
std::vector<uint8_t> MapWriteProps(const MapWritePropsSource& source);

