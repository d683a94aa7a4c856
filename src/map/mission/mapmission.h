// The mission data component: three arrays of points (start points, markers and plain
// positions) and the loading screen's camera; its default and its chunk (signature
// 0x40010020, version 10). Game thread only.
#pragma once
#include <cstdint>

#include "map/data/maprecord.h"

constexpr uint32_t MapMissionSignature = 0x40010020;
constexpr uint8_t MapMissionVersion = 10;
constexpr uint32_t MapMissionHeaderSize = 29;

// One zero point in each array; eye (0, 0, -7000), target (0, 1, 0).
void MapMissionInitDefault(MapMission* mission);
// Needs the 29-byte header; an array whose count or points do not fit gets nothing.
bool MapMissionRead(MapMission* mission, uint32_t size, const void* data);
