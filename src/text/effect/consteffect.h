// The visual catalogues the agent views look up by number: effects (the model an
// effect plays), NPC bangs, auras, glow colours and weapon-streak styles. Immutable
// data; any thread. A bad index is fatal.
#pragma once
#include <cstdint>

constexpr uint32_t ConstEffectCount = 2077;  // 2077 means none in other tables
constexpr uint32_t ConstNpcBangCount = 8;
constexpr uint32_t ConstAuraCount = 44;      // 44 means none in the costume tables
constexpr uint32_t ConstGlowCount = 11;
constexpr uint32_t ConstStreakCount = 12;

// Layout (16 bytes): u32 id = row, u32 model file id, u32 value, u32 0x64000000.
struct EffectRow {
    uint32_t id;
    uint32_t model;
    uint32_t value;
    uint32_t word3;
};
static_assert(sizeof(EffectRow) == 16);

// Layout (16 bytes): u32 id, three u32 file ids.
struct NpcBangRow {
    uint32_t id;
    uint32_t files[3];
};
static_assert(sizeof(NpcBangRow) == 16);

// Layout (12 bytes): u32 id = row, u32 model file id, u32 0x64000000.
struct AuraRow {
    uint32_t id;
    uint32_t model;
    uint32_t word2;
};
static_assert(sizeof(AuraRow) == 12);

// Layout (8 bytes): u32 id, u32 colour 0x00RRGGBB.
struct GlowRow {
    uint32_t id;
    uint32_t color;
};
static_assert(sizeof(GlowRow) == 8);

// A streak style (16 bytes): u32 flags, f32 width, u32 texture file id (0 for none),
// u32 colour 0xAARRGGBB.
struct StreakRow {
    uint32_t flags;
    float width;
    uint32_t texture;
    uint32_t color;
};
static_assert(sizeof(StreakRow) == 16);

const EffectRow* ConstGetEffect(uint32_t effect);    // 0..2076
const NpcBangRow* ConstGetNpcBang(uint32_t bang);    // 0..7
const AuraRow* ConstGetAura(uint32_t aura);          // 0..43
const GlowRow* ConstGetGlow(uint32_t glow);          // 0..10
const StreakRow* ConstGetStreak(uint32_t streak);    // 0..11
