// How colours reach models and textures: the tint (five floats a texture blit
// applies), the 5-byte colour record and its conversions to a tint or to RGB, the
// seven team colours and the guild tabard colours. Immutable data; any thread.
#pragma once
#include <cstdint>

using ArgbColor = uint32_t;

// Layout (20 bytes): f32 offset, f32 scale, f32 hue angle (radians), f32 saturation
// scale, f32 lightness scale. The identity is {0, 1, 0, 1, 1}.
struct TintRecord {
    float offset;
    float scale;
    float hue;
    float saturation;
    float lightness;
};
static_assert(sizeof(TintRecord) == 20);

// Layout (5 bytes): offset, scale, hue, saturation, lightness.
struct ColorRecord {
    uint8_t offset;
    uint8_t scale;
    uint8_t hue;
    uint8_t saturation;
    uint8_t lightness;
};
static_assert(sizeof(ColorRecord) == 5);

constexpr uint32_t ConstTeamColorLast = 7;

// Team colour 1..7: 0 is fatal, anything above 7 reads as 7 (the name: text 2180).
void ConstColorGetRgba(uint32_t index, ArgbColor* out);
void ConstColorGetRgba2(uint32_t index, ArgbColor* out);
const TintRecord& ConstColorGetTint(uint32_t index);
uint32_t ConstColorGetNameId(uint32_t index);

void ConstTintFromColorRecord(const ColorRecord& record, TintRecord* out);
// Three bytes in the order blue, green, red.
void ConstRgbFromColorRecord(const ColorRecord& record, uint8_t out[3]);

// Tabard colour: hue index a (high nibble) and shade b (low nibble), each 0..15.
struct TabardColor {
    uint32_t hueIndex;
    uint32_t shade;
};
uint8_t ConstTabardPack(TabardColor color);
TabardColor ConstTabardUnpack(uint32_t byte);
void ConstTabardTint(TabardColor color, TintRecord* out);
void ConstTabardTintFromByte(uint32_t byte, TintRecord* out);

// A tabard adjustment from three signed step bytes (100 hue steps make one turn).
struct TabardAdjust {
    float hue;
    float saturation;
    float lightness;
};
void ConstTabardAdjust(int8_t hueStep, int8_t saturationStep, int8_t lightnessStep, TabardAdjust* out);
