// The map sound component (map component 18): the map's global pair of ambient
// sounds and its placed sources, each with a pair of sounds, a position and three
// radii. Every frame the listener's distance to each source feeds two mixers: the
// blended layer (every source in range, topped up with the global sound A) and the
// exclusive layer (one chosen source's sound B, or the global sound B). Sounds are
// made, faded and released through the map's sound table (MapSound()); names are
// archive file-id names interned in one program-wide table. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"

inline constexpr uint32_t kMapSoundMagic = 0x6D736E64;
inline constexpr uint32_t kMapSoundVersion = 2;
inline constexpr uint16_t kMapSoundNoName = 0xFFFF;
inline constexpr uint32_t kMapSoundLiveEntries = 4;
inline constexpr uint32_t kMapSoundDropFadeMs = 1000;
inline constexpr uint32_t kMapSoundOffFadeMs = 500;
inline constexpr uint32_t kMapSoundBlendedFlags = 0;
inline constexpr uint32_t kMapSoundExclusiveFlags = 3;

struct MapSoundSource {
    const char16_t* nameA;  // interned, may be null
    const char16_t* nameB;
    float x, y;
    float inner2, middle2, outer2;  // squared radii
};

struct MapSoundEntry {
    uint32_t failed;  // 1 once the sound was refused; not retried while the entry lives
    uint32_t frame;   // the mixer's counter when last fed
    int32_t key;      // source index, -1 for the map's global sound
    const char16_t* name;
    void* sound;  // HSound or null
    float weight;
};

struct MapSoundMixer {
    uint32_t enabled = 1;
    uint32_t frame = 0;
    TArray<MapSoundEntry> entries{10};
};

struct MapSoundComponent {
    const char16_t* globalA = nullptr;
    const char16_t* globalB = nullptr;
    TArray<MapSoundSource> sources{9};
    MapSoundMixer blended, exclusive;
};

MapSoundComponent* MapSoundCreate();
// The Bloated chunk and the dependency names (wide strings ended by an empty one, or
// null); null when the chunk is refused (logged at level 2).
MapSoundComponent* MapSoundImport(uint32_t size, const void* data, const char16_t* deps);
// Null is ignored. Sounds still held are released without a fade.
void MapSoundDestroy(MapSoundComponent* sound);
// Only the listener's x and y count.
void MapSoundUpdate(MapSoundComponent* sound, const Vec3& listener);
void MapSoundEnable(MapSoundComponent* sound, bool exclusiveOn, bool blendedOn);

// The mixers' steps, for the component and its tests.
void MapSoundMixerAdd(MapSoundMixer* mixer, int32_t key, const char16_t* name, float weight);
void MapSoundMixerUpdate(MapSoundMixer* mixer, uint32_t flags);
void MapSoundMixerEnable(MapSoundMixer* mixer, bool on);
void MapSoundMixerClear(MapSoundMixer* mixer);

// The program-wide name table: acquire returns the interned copy (null for null).
const char16_t* MapSoundNameAcquire(const char16_t* name);
void MapSoundNameRelease(const char16_t* name);
uint32_t MapSoundNameRefs(const char16_t* name);
uint32_t MapSoundNameCount();

// The registry row and the map's per-frame members of the frame-layer table.
void MapSoundInstallRow();
void MapSoundRemoveRow();
