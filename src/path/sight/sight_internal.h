// The sight component's records, shared by its import, query and build.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "path/sight/sight.h"

// StInstance, 56 bytes in the data: u32 hull-list offset, three rows of four f32
// mapping world to model space, u32 prop key.
struct StInstance {
    uint32_t hullList;
    float rows[3][4];
    uint32_t key;
};
static_assert(sizeof(StInstance) == kStInstanceSize);

// StNode in the data: u32 low child, u32 high child, f32 split, u32 count, u32 indices.
inline constexpr uint32_t kStNodeHead = 16;

struct StKeyEntry {
    uint32_t key;
    uint32_t instance;
    THashLink<StKeyEntry> link;
    bool operator==(uint32_t k) const { return key == k; }
};

struct StData {
    TArray<uint8_t> nodes;
    TArray<StInstance> instances;
    TArray<uint8_t> hulls;
    TArray<StKeyEntry> keyEntries;
    THash<StKeyEntry> keys;
};

struct StComponent {
    StData data;
    TArray<uint32_t> stamps;
    TArray<uint32_t> states;
    uint32_t counter = 0;
};

inline uint32_t StReadU32(const uint8_t* bytes, uint64_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
}
inline float StReadF32(const uint8_t* bytes, uint64_t at) {
    float v;
    std::memcpy(&v, bytes + at, 4);
    return v;
}
