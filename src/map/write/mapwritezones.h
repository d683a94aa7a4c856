// Writers of the zones component in its source (Stripped) and Bloated forms, for the
// maps tools/vlmap and the local server write and for tests: definitions with their
// entries' arrays, the ground-cover texture table with its 4-bit size codes, and the
// zones' outlines. Pure functions; any thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/geom/math.h"

// Little-endian bytes as the zones data keeps them; also for tests' hand-made pieces.
struct MapWriteZoneBytes {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Wide(const std::u16string& s) {
        for (char16_t ch : s) U16(ch);
        U16(0);
    }
    void Append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
    // A {tag; length} header and the payload.
    void Sub(uint32_t tag, const std::vector<uint8_t>& payload) {
        U8(tag);
        U32(uint32_t(payload.size()));
        Append(payload);
    }
};

struct MapWriteZoneEntry {
    uint32_t sizeClass = 0;
    float radius = 20.0f, clearance = 0.0f, density = 1.0f, scaleVar = 0.0f;
    uint8_t kind = 4;
    std::vector<std::u16string> models{u"box.mdl"};
    std::vector<float> weights{1.0f};
    std::vector<uint32_t> flags{0x1};
    int32_t countOverride = -1;  // a model count that disagrees with the names
};

struct MapWriteZoneDef {
    uint32_t id = 1;
    std::u16string name = u"Def";
    std::vector<MapWriteZoneEntry> entries{MapWriteZoneEntry{}};
};

struct MapWriteZone {
    uint32_t defId = 1;
    uint8_t seed = 0;
    uint16_t altitude = 32768;  // source form
    float level = 0.0f;         // Bloated form
    std::vector<Vec2> v;        // clockwise seen with y north
    uint32_t maskOffset = 0;    // Bloated form
    int32_t rect[4] = {0, 0, 0, 0};
};

// The ground-cover textures: dependency-list indices and one 4-bit size code each.
struct MapWriteZoneTextures {
    std::vector<uint32_t> indices;
    std::vector<uint8_t> codes;
};

// The texture table's payload: the count, the indices and the codes two to a byte.
std::vector<uint8_t> MapWriteZoneTextureTable(const MapWriteZoneTextures& tex);
std::vector<uint8_t> MapWriteZonesSource(const std::vector<MapWriteZoneDef>& defs, const MapWriteZoneTextures& tex,
                                         const std::vector<MapWriteZone>& zones, const std::vector<uint8_t>& end = {});
std::vector<uint8_t> MapWriteZonesBloated(const std::vector<MapWriteZoneDef>& defs, const MapWriteZoneTextures& tex,
                                          const std::vector<MapWriteZone>& zones, const std::vector<uint8_t>& masks);
// The dependency list the definitions take their model names from, in entry order.
std::vector<std::u16string> MapWriteZoneModelNames(const std::vector<MapWriteZoneDef>& defs);
// Clockwise (seen with y north) square from (x0, y0) to (x1, y1).
std::vector<Vec2> MapWriteSquare(float x0, float y0, float x1, float y1);
