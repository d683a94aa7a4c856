// The map record: one per loaded map, zero-filled when made and owned by whoever
// holds it (the current map of the game thread, a loader, a test). Components are
// kept by component id; the parameters and mission data live inline. Records are
// made and destroyed by the registry (mapdata.h); game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "game/host/mapops.h"
#include "map/overlay/mapoverlaylist.h"

enum MapComponentId : uint32_t {
    MapCompHeader = 0,
    MapCompEditorOld = 1,
    MapCompTerrain = 2,
    MapCompZones = 3,
    MapCompProps = 4,
    MapCompObsolete1 = 5,
    MapCompWater = 6,
    MapCompMission = 7,
    MapCompPath = 8,
    MapCompEnvironment = 9,
    MapCompLocations = 10,
    MapCompObsolete2 = 11,
    MapCompParams = 12,
    MapCompEditor = 13,
    MapCompCollision = 14,
    MapCompLight = 15,
    MapCompShore = 16,
    MapCompSight = 17,
    MapCompSound = 18,
    MapCompCubeMap = 19,
    MapCompVisData = 20,
    MapCompOccluders = 21,
    MapCompOutsidePath = 22,
};
constexpr uint32_t MapComponentCount = 23;

enum MapDataForm : uint32_t { MapFormRaw = 0, MapFormStripped = 1, MapFormBloated = 2 };

// The map's rectangle (whole 3072-unit blocks), parameter flags (version in the top
// 8 bits; 0x20 for version 3 and up) and 128-bit path identifier.
struct MapParams {
    MapRect rect;
    uint32_t flags;
    uint32_t pathId[4];
};

struct MapMissionPoint {
    float x, y;
    float angle;  // radians; array 2 keeps 0 here
    uint32_t value;
};

struct MapMission {
    TArray<MapMissionPoint> points[3]{TArray<MapMissionPoint>(16), TArray<MapMissionPoint>(16),
                                      TArray<MapMissionPoint>(16)};
    Vec3 eye, target;
};

constexpr uint32_t MapFlagDrawOverlays = 1u << 0;
constexpr uint32_t MapFlagWaterVisible = 1u << 1;
constexpr uint32_t MapViewRan = 1u << 0;
constexpr uint32_t MapViewRestored = 1u << 1;

struct Map {
    uint32_t kind;
    MapParams params;
    MapMission mission;
    void* components[MapComponentCount];  // null: not held (params and mission: inline)
    uint32_t id;
    uint32_t viewCounter;
    Vec3 lastEye, lastTarget, lastUp;
    uint32_t frozen;
    uint32_t viewFlags;
    uint32_t reachOverlayShown;
    uint32_t overlaysViewChanged;
    uint32_t mapFlags;
    TArray<void*> models{64};
    MapOverlayList overlays;
};

// The map's width and height from its rectangle.
inline Vec2 MapSize(const Map& map) {
    return {map.params.rect.maxX - map.params.rect.minX, map.params.rect.maxY - map.params.rect.minY};
}
