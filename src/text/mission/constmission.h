// The map catalogue: one row per map of the game (MapId 0..876; 877 is no map),
// the three hub maps and world maps of each chapter, and the maps drawn on each
// world map. Immutable data built at compile time; any thread.
#pragma once
#include <cstdint>

using MapId = uint32_t;
constexpr uint32_t ConstMissionCount = 877;
constexpr MapId ConstMissionNone = 877;          // also "no related map" in a row
constexpr uint32_t ConstMissionNoUnlock = 1440;  // unlock index of maps that need none
constexpr uint32_t ConstMissionNoPicture = 164483;  // the picture callers show for no map
constexpr uint32_t ConstChapterCount = 6;
constexpr uint32_t ConstWorldMapCount = 6;

// Map flags the callers test.
constexpr uint32_t MapFlagUnlockGated = 0x100;
constexpr uint32_t MapFlagCompass = 0x40000;

// Layout (124 bytes): 31 u32 words in this order.
struct MapRow {
    uint32_t chapter;         // campaign 0..5
    uint32_t worldMap;        // world map it is drawn on, 0..5
    uint32_t loadingPicture;  // loading-screen background 0..27
    uint32_t kind;            // instance kind 0..21; 5 and 6 are missions
    uint32_t flags;
    uint32_t picture;         // archive file id of the 256 x 256 map picture
    uint32_t partySizeA;      // 1..8
    uint32_t partySizeLimit;  // largest party, 1..12
    uint32_t reservedPlaces;  // 1..4
    uint32_t partySizeB;      // 1..12
    uint32_t group;           // 0..18
    uint32_t value11;         // 0..4
    uint32_t levelLow;        // 1 or 20
    uint32_t levelHigh;       // 10..20
    uint32_t unlockIndex;     // bit in the account's unlock set, ConstMissionNoUnlock for none
    uint32_t relatedMap;      // map id, ConstMissionNone for none
    uint32_t mapX, mapY;      // marker on the world map, in world-map pixels
    uint32_t outpostLeft, outpostTop, outpostRight, outpostBottom;
    uint32_t instanceLeft, instanceTop, instanceRight, instanceBottom;
    uint32_t secondPicture;   // archive file id, 0..336308
    uint32_t value27;         // 0..25
    uint32_t value28;         // 0..11
    uint32_t name;            // text id
    uint32_t description;     // text id
};
static_assert(sizeof(MapRow) == 31 * 4);

// Layout: three map ids (ConstMissionNone for none), then the chapter's world maps.
struct ChapterHubRow {
    MapId mapA, mapB, mapC;
    uint32_t worldMapCount;
    const uint32_t* worldMaps;
};

// A mission's rectangle in whole units (the map's own rectangle is the float MapRect).
struct MissionRect {
    uint32_t left, top, right, bottom;
};

// Map id 0..876; anything else, 877 included, is fatal.
const MapRow* ConstGetMission(MapId map);
// Chapter 0..5.
const ChapterHubRow* ConstGetChapterHubs(uint32_t chapter);
// World map 0..5: the maps drawn on it in ascending order; *count gets their number.
const MapId* ConstGetWorldMapList(uint32_t worldMap, uint32_t* count);
// The bounds the compass and map windows use: the outpost rectangle in an outpost,
// else the instance one; an all-zero choice falls back to the other.
MissionRect ConstGetMissionBounds(MapId map, bool inOutpost);
