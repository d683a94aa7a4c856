// FntHash: a range's glyph table keyed by 16-bit character code, with chained
// overflow slots appended behind the home slots; FntGlyph is the record it holds
// (stream offset, kerning profile, owning range). No lock: the font owns it.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct FntProfile {
    uint32_t left[4];    // leftmost covered column per vertical zone (UINT32_MAX: empty)
    uint32_t extent[4];  // covered width per zone, 0 = empty zone
    uint32_t hasProfile;
};

struct FntGlyph {
    uint32_t offset;  // byte offset of the glyph's stream in its range's data
    FntProfile profile;
    uint32_t range;   // index of the owning range in the font's range array
};

struct FntHashSlot {
    FntGlyph glyph;
    uint16_t key;   // character code, 0 = empty
    uint32_t next;  // slot index, 0 = end of chain
};

struct FntHash {
    TArray<FntHashSlot> slots{4};
    uint32_t mask = 2047;
};

// mask = count - 1 for a power of two, else the next power of two above count, minus 1.
void FntHashSetSize(FntHash* table, uint32_t count);
// New codes enter at the head of their chain; code 0 is fatal.
void FntHashInsert(FntHash* table, uint32_t code, const FntGlyph* glyph);
FntHashSlot* FntHashFind(FntHash* table, uint32_t code);
// The occupied slot after `previous` (null: the first) in array order, or null.
FntHashSlot* FntHashNext(FntHash* table, FntHashSlot* previous, uint32_t* code);
// Frees the slots; the mask stays.
void FntHashClear(FntHash* table);
