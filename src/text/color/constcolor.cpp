/*
 * Supplies team colours and tabard tints from constant tables and converts colour records to tints
 * or to RGB bytes. The team getters go through one checked row lookup, except the name getter,
 * which does its own check. A tabard colour travels as one byte: it is unpacked into hue index and
 * shade, the index picks a row, and the shade picks a point in that row's offset range. Nothing
 * here keeps state between calls.
 */
#include "text/color/constcolor.h"

#include <algorithm>
#include <cmath>

#include "base/color/color.h"
#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

// ConstColorGetRgba hands out display and ConstColorGetRgba2 hands out text; name is a text id.
struct TeamColor {
    ArgbColor display;
    ArgbColor text;
    TintRecord tint;
    uint32_t name;
};

// Every value is given; row 0 is never read (index 0 is fatal).
constexpr TeamColor kTeamColors[ConstTeamColorLast + 1] = {
    {0, 0, {0, 1, 0, 1, 1}, 0},
    {0xFF0000FF, 0xFF99CCFF, {0, 1, 3.89f, 0.59f, 1}, 2174},
    {0xFFFF0000, 0xFFFF9999, {0, 1, 0, 1.01f, 1}, 2175},
    {0xFFFFFF00, 0xFFFFFF99, {0, 1, 1.05f, 1.18f, 1.08f}, 2176},
    {0xFF00FFFF, 0xFF99FFFF, {0, 1, 3.0f, 0.73f, 1}, 2177},
    {0xFFFF00FF, 0xFFFF99FF, {0, 1, 4.68f, 0.66f, 1.09f}, 2178},
    {0xFF00FF00, 0xFF99FF99, {0, 1, 1.89f, 0.73f, 1}, 2179},
    {0xFF606060, 0xFFCCCCCC, {0, 1, 0, 0, 1}, 2180},
};

// low is the tint offset at shade 0 and high the one at shade 15; the other fields go into the
// tint unchanged.
struct TabardHue {
    float low, high;  // shade range
    float scale, hue, saturation, lightness;
};

// Every value is given.
constexpr TabardHue kTabardHues[16] = {
    {-0.4f, 0.4f, 1, 0, 1, 1},          {-0.1f, 0.3f, 1, 0.6f, 1, 1},
    {-0.15f, 0.3f, 1, 0.73f, 0.8f, 0.7f}, {-0.1f, 0.7f, 1, 0.96f, 1, 0.5f},
    {-1.0f, 0.1f, 1, 1.41f, 1, 0.2f},   {-0.1f, 0.3f, 1, 1.8f, 0.6f, 1},
    {0.1f, 0.5f, 1, 0.9f, 1, 1},        {-0.1f, 0.35f, 1, 2.78f, 0.8f, 0.8f},
    {-0.3f, 0.3f, 1, 4.16f, 1, 1},      {-0.5f, 0.0f, 1, 3.84f, 0.9f, 0.8f},
    {-0.1f, 0.6f, 1, 3.42f, 1, 1},      {-0.3f, 0.3f, 1, 5.32f, 0.8f, 0.4f},
    {-0.1f, 0.5f, 1, 4.83f, 0.8f, 0.69f}, {-0.4f, 0.7f, 1, 5.55f, 1, 0.15f},
    {-0.05f, 0.5f, 1, 5.9f, 0.8f, 0.6f}, {-0.2f, 0.6f, 1, 0, 0, 1},
};

// Takes the caller's file and line so that a failure on index 0 is reported at the getter. Larger
// indices are clamped: 9 reads row 7.
const TeamColor& Team(uint32_t index, const char* file, int line) {
    if (index == 0) EdAssert("", file, line);
    return kTeamColors[std::min(index, ConstTeamColorLast)];
}

// Rounds to the nearest step and then clamps, so 0.5 gives 128 and 1.02 gives 255 instead of
// wrapping round.
uint8_t RoundChannel(float value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L));
}

}  // namespace

void ConstColorGetRgba(uint32_t index, ArgbColor* out) { *out = Team(index, ED_FILE, __LINE__).display; }
void ConstColorGetRgba2(uint32_t index, ArgbColor* out) { *out = Team(index, ED_FILE, __LINE__).text; }
const TintRecord& ConstColorGetTint(uint32_t index) { return Team(index, ED_FILE, __LINE__).tint; }

uint32_t ConstColorGetNameId(uint32_t index) {
    ED_ASSERT(index != 0);
    return index > ConstTeamColorLast ? kTeamColors[ConstTeamColorLast].name : kTeamColors[index].name;
}

// The record {128, 64, 0, 64, 128} gives the identity tint. Scale and saturation reach just under
// 4, lightness just under 2, and 256 hue steps would make a full turn.
void ConstTintFromColorRecord(const ColorRecord& record, TintRecord* out) {
    out->offset = static_cast<float>(record.offset - 128) * 0.003921569f;
    out->scale = static_cast<float>(record.scale * 4) * 0.00390625f;
    out->hue = static_cast<float>(record.hue * 2) * 3.1415927f * 0.00390625f;
    out->saturation = static_cast<float>(record.saturation * 4) * 0.00390625f;
    out->lightness = static_cast<float>(record.lightness * 2) * 0.00390625f;
}

// Uses only hue, saturation and lightness. Saturation is full from 64 upwards, and lightness is
// squeezed into 0.25 to 0.75, so no record gives pure black or white.
void ConstRgbFromColorRecord(const ColorRecord& record, uint8_t out[3]) {
    const float h = record.hue * 0.003921569f;
    const float s = std::min(record.saturation * 0.015625f, 1.0f);
    const float l = record.lightness * 0.0019607844f + 0.25f;
    float r, g, b;
    // The blue result is the last argument, after the three inputs.
    ColorHslToRgb(&r, &g, h, s, l, &b);
    out[0] = RoundChannel(b);
    out[1] = RoundChannel(g);
    out[2] = RoundChannel(r);
}

// Hue index 5 with shade 3 packs to 0x53. A larger shade would spill into the hue bits, hence the
// check.
uint8_t ConstTabardPack(TabardColor color) {
    ED_ASSERT(color.hueIndex <= 15 && color.shade <= 15);
    return static_cast<uint8_t>(color.hueIndex << 4 | color.shade);
}

TabardColor ConstTabardUnpack(uint32_t byte) {
    ED_ASSERT(byte < 256);
    return {byte >> 4, byte & 15};
}

void ConstTabardTint(TabardColor color, TintRecord* out) {
    const TabardHue& row = CONST_ROW(kTabardHues, color.hueIndex);
    ED_ASSERT(color.shade <= 15);
    // The factor is 1/15, so shade 15 lands on high: row 1 runs from -0.1 to 0.3, and shade 6
    // gives 0.06.
    out->offset = row.low + (row.high - row.low) * static_cast<float>(color.shade) * 0.06666667f;
    out->scale = row.scale;
    out->hue = row.hue;
    out->saturation = row.saturation;
    out->lightness = row.lightness;
}

void ConstTabardTintFromByte(uint32_t byte, TintRecord* out) { ConstTabardTint(ConstTabardUnpack(byte), out); }

void ConstTabardAdjust(int8_t hueStep, int8_t saturationStep, int8_t lightnessStep, TabardAdjust* out) {
    // A negative hue step counts from the far end of the turn, in byte arithmetic.
    const int8_t hue = hueStep < 0 ? static_cast<int8_t>(static_cast<uint8_t>(hueStep) + 100) : hueStep;
    // A step of -10 became 246 + 100 = 346, which is 90 as a signed byte. Steps below -100 stay
    // negative, such as -128 giving -28, which is the same angle less one turn.
    out->hue = static_cast<float>(hue) * 0.06283186f;
    // One step is one percent around 1, so the factor runs from -0.28 to 2.27; it is not clamped.
    out->saturation = static_cast<float>(saturationStep) * 0.01f + 1;
    out->lightness = static_cast<float>(lightnessStep) * 0.01f + 1;
}
