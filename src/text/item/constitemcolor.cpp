/*
 * Turns an item's colour value into a tint in one of two ways, chosen by the dyed flag. Without
 * the flag the value is five bit fields, each decoded linearly to a float. With it, a value below
 * 16 is a single dye whose record is converted directly, while a larger one is read as 4-bit dye
 * numbers whose colours are averaged, taken to HSL and packed into a new record for the same
 * conversion.
 */
#include "text/item/constitemcolor.h"

#include <algorithm>
#include <cmath>

#include "base/color/color.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "text/item/constitem.h"

namespace {

// One field of the packed colour: n bits from shift, spread evenly over [low, high].
struct PackedField {
    uint32_t shift;
    uint32_t bits;
    float low;
    float high;
    // The step is the reciprocal of steps-per-unit, in single precision.
    constexpr float Step() const { return 1.0f / (static_cast<float>((1u << bits) - 1) / (high - low)); }
    // For 0xE038 the scale field holds 2; its step is 0.75 / 3 = 0.25, so the result is 0.5 + 2 *
    // 0.25 = 1.0.
    constexpr float Decode(uint32_t value) const {
        return low + static_cast<float>((value >> shift) & ((1u << bits) - 1)) * Step();
    }
};

constexpr float kTwoPi = 6.2831855f;
constexpr PackedField kOffset{14, 2, -0.25f, 0.0f};
constexpr PackedField kScale{12, 2, 0.5f, 1.25f};
constexpr PackedField kHue{7, 5, 0.0f, kTwoPi};
constexpr PackedField kSaturation{2, 5, 0.0f, 2.214f};
constexpr PackedField kLightness{0, 2, 1.0f, 1.3f};

constexpr uint32_t kMaxMixedDyes = 4;
constexpr uint32_t kLastDye = 13;

constexpr TintRecord kIdentity{0, 1, 0, 1, 1};

bool Refuse(uint32_t colorValue, const char* why, TintRecord* out) {
    LogPrintfA(2, "ConstItemColorResolve: dye value %#x refused: %s", colorValue, why);
    *out = kIdentity;
    return false;
}

uint8_t RoundByte(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

bool ConstItemColorResolve(uint32_t colorValue, uint32_t itemFlags, uint32_t material, TintRecord* out) {
    ED_ASSERT(out);
    if (!(itemFlags & ItemFlagDyed)) {
        *out = {kOffset.Decode(colorValue), kScale.Decode(colorValue), kHue.Decode(colorValue),
                kSaturation.Decode(colorValue), kLightness.Decode(colorValue)};
        return true;
    }
    // Done before any lookup, because ConstGetDyeRecord asserts on a material of 50 or more.
    if (material >= ConstDyeMaterialCount) material = 1;
    if (colorValue == 0) return Refuse(colorValue, "no dye", out);
    if (colorValue < 16) {
        if (colorValue > kLastDye) return Refuse(colorValue, "no such dye", out);
        ConstTintFromColorRecord(*ConstGetDyeRecord(int32_t(colorValue), int32_t(material)), out);
        return true;
    }

    uint8_t rgb[kMaxMixedDyes][3];
    uint32_t count = 0, sum0 = 0, sum1 = 0;
    for (uint32_t rest = colorValue; rest; rest >>= 4) {
        const uint32_t dye = rest & 15;
        // Skipped nibbles take no slot and don't count in the average: 0x3E05 mixes just dyes 5
        // and 3.
        if (dye == 0 || dye > kLastDye) continue;
        // Tested before the write below, since rgb has four slots. Repeated dyes count each time,
        // so 0x22222 is refused.
        if (count == kMaxMixedDyes) return Refuse(colorValue, "more than four dyes", out);
        const ColorRecord& record = *ConstGetDyeRecord(int32_t(dye), int32_t(material));
        ConstRgbFromColorRecord(record, rgb[count]);
        sum0 += record.offset;
        sum1 += record.scale;
        ++count;
    }
    // Nibbles of only 0, 14 and 15 would average nothing.
    if (count == 0) return Refuse(colorValue, "no dye", out);

    uint8_t mean[3];
    ColorAverage(count, &rgb[0][0], mean);  // the channel order (blue, green, red) is kept
    float hue, saturation, lightness;
    ColorRgbToHsl(&hue, &saturation, mean[2] / 255.0f, mean[1] / 255.0f, mean[0] / 255.0f, &lightness);
    // Offset and scale use integer division: two dyes with scales 10 and 15 sum to 25, average to
    // 12 and are stored as 22.
    const ColorRecord mixed{static_cast<uint8_t>(sum0 / count), static_cast<uint8_t>(10 + sum1 / count),
                            RoundByte(hue * 255.0f), RoundByte((saturation + 0.1f) * 63.75f),
                            RoundByte(lightness * 255.0f)};
    ConstTintFromColorRecord(mixed, out);
    return true;
}

bool ConstItemColorIsDefault(uint32_t colorValue, uint32_t itemFlags) {
    // The undyed default decodes to roughly the identity tint: offset 0, scale 1, hue 0,
    // saturation 14 * 2.214 / 31, lightness 1.
    return colorValue == ((itemFlags & ItemFlagDyed) ? 0u : ItemColorUndyedPacked);
}
