// The locations component: two lists of marked map points, each with a heading and
// a 16-bit value. The bloat expands the compact source records (one-byte angle,
// two-byte value) into float records; the import reads those. Malformed data fails
// (logged at level 2) and leaves nothing. Game thread only; the map owns it.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

inline constexpr uint32_t kLocMagic = 0x090923F8;
inline constexpr uint32_t kLocVersion = 0;
inline constexpr uint32_t kLocSourceRecord = 11;  // f32 x, f32 y, u8 angle code, u16 value code

// Also the Bloated record layout.
struct MapLocation {
    float x, y;
    float value;
    float angle;  // radians
};
static_assert(sizeof(MapLocation) == 16);

struct LocationsComponent {
    TArray<MapLocation> lists[2]{TArray<MapLocation>(16), TArray<MapLocation>(16)};
};

LocationsComponent* LocCreate();
LocationsComponent* LocImport(const void* data, uint32_t size);
void LocDestroy(LocationsComponent* loc);
// Appends the Bloated data made from the Stripped source; false (nothing appended)
// on malformed source.
bool LocBloat(uint32_t size, const void* source, TArray<uint8_t>* out);

// The decoding of the source codes.
float LocDecodeAngle(uint8_t code);
float LocDecodeValue(uint16_t code);

void LocInstallRow();
void LocRemoveRow();
