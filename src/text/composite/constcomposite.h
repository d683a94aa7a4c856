// The composite texture layout: which part of a character's composite texture each
// equipment slot paints, the texture kinds' sizes, and where each part lies in a
// texture of a kind for a profession index and sex. Immutable data; any thread. A bad
// index is fatal.
#pragma once
#include <cstdint>

constexpr uint32_t ConstCompositeSlots = 20;
constexpr uint32_t ConstCompositeKinds = 6;
constexpr uint32_t ConstCompositeParts = 8;
constexpr uint32_t ConstCompositePartNone = 8;
constexpr uint32_t ConstCompositeProfessions = 11;  // profession indices 0..10

// Layout (16 bytes): u32 left, top, right, bottom in texture pixels.
struct CompositeRect {
    uint32_t left, top, right, bottom;
};
static_assert(sizeof(CompositeRect) == 16);

struct CompositeSize {
    uint32_t width, height;
};

// The part an item slot 0..19 paints (8 for none).
uint32_t ConstCompositePartOfSlot(uint32_t slot);
// Kinds 0..5; kinds 3..5 are 0 x 0.
CompositeSize ConstCompositeTextureSize(uint32_t kind);
uint32_t ConstCompositeTextureValue(uint32_t kind);
// The part's first rectangle and their number (null and 0 for a part with none).
const CompositeRect* ConstCompositeRects(uint32_t profession, uint32_t sex, uint32_t kind, uint32_t part,
                                         uint32_t* count);
