/*
 * Turns water settings and sizes into heights, dimensions, texel bytes and mesh data, keeping no
 * state between calls. The level builders run the matching texel formula over x and y, and those
 * formulas divide by the level's own size, so smaller levels sample the same pattern. The vertex
 * and index writers rely on one layout, the centre first and then the rings outwards, so they must
 * change together.
 */
#include "map/water/watercalc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

constexpr float kWaterCalcTwoPi = 2 * std::numbers::pi_v<float>;
constexpr float kWaterCalcPeriods[3] = {21.96f, 6.73f, 2.7f};
constexpr float kWaterCalcWeights[3] = {0.75f, 0.5f, 0.25f};

uint32_t WaterCalcFloorLog2(uint32_t v) {
    uint32_t l = 0;
    while (v >>= 1) ++l;
    return l;
}

}  // namespace

float WaterWaveSum(const WaterWaves& waves) {
    float s = 0;
    for (uint32_t i = 0; i < 3; ++i) s += kWaterCalcWeights[i] * std::sin(waves.phase[i]);
    return s;
}

// Up is negative z, so a higher level gives a smaller result; the weights sum to 1.5, which keeps
// the surface within 3 * amplitude of -level.
float WaterAdvanceWaves(WaterWaves* waves, float level, float amplitude, float elapsed) {
    for (uint32_t i = 0; i < 3; ++i) {
        waves->phase[i] += elapsed * kWaterCalcTwoPi / kWaterCalcPeriods[i];
        // One subtraction takes off one turn, enough while elapsed stays below the shortest
        // period, 2.7 seconds.
        if (waves->phase[i] >= kWaterCalcTwoPi) waves->phase[i] -= kWaterCalcTwoPi;
    }
    return 2 * amplitude * WaterWaveSum(*waves) - level;
}

void WaterTargetSize(uint32_t w, uint32_t h, bool high, uint32_t* outW, uint32_t* outH) {
    *outW = *outH = 0;
    // Past this point both logarithms are at least 1, so the shifts by lw - 1 and lh - 1 can't go
    // negative.
    if (w <= 1 || h <= 1) return;
    const uint32_t lw = WaterCalcFloorLog2(w), lh = WaterCalcFloorLog2(h);
    uint32_t tw, th;
    // A 1920 x 1080 back buffer has both logarithms at 10, giving 1024 x 512 for high and 512 x
    // 256 for low.
    if (high) {
        tw = std::min(1u << lw, 1024u);
        th = std::min(1u << lh, 512u);
    } else {
        tw = std::min(1u << (lw - 1), 512u);
        th = std::min(1u << (lh - 1), 256u);
    }
    // Never taller than wide, nor wider than eight times the height: 1024 x 64 becomes 512 x 64.
    if (th > tw) th = tw;
    else if (tw > 8 * th) tw = 8 * th;
    *outW = tw, *outH = th;
}

uint32_t WaterDesiredMode(float fresnel, float specular, float bumpStrength) {
    if (fresnel > 0) return specular != 0 ? 4 : 3;
    return bumpStrength > 0 ? 2 : 1;
}

uint8_t WaterTintAlpha(uint8_t alpha) { return std::clamp<uint8_t>(alpha, 1, 254); }

uint8_t WaterFresnelTexel(uint32_t x, uint32_t n) {
    return static_cast<uint8_t>(std::floor(255.0 / std::pow(1.0 + double(x) / double(n), 8.0)));
}

uint8_t WaterSunSpotTexel(uint32_t x, uint32_t y, uint32_t n) {
    const double a = double(x) / n - 0.5, b = double(y) / n - 0.5;
    const double d = std::sqrt(a * a + b * b);
    // Corners lie more than 0.6 from the centre, where the base turns negative; the even power
    // makes it a tiny positive value that floors to 0. A distance of 0.25 gives 3.
    const double v = std::pow(1.0 - 1.6666666 * d, 8.0) * 255.0;
    return static_cast<uint8_t>(std::floor(std::clamp(v, 0.0, 255.0)));
}

void WaterBumpTexel(uint32_t x, uint32_t y, uint32_t n, uint32_t m, float k, int8_t* du, int8_t* dv) {
    const double a = double(x) / n - 0.5, b = double(y) / m - 0.5;
    const double a1 = (0.85 * a - b) * 150, a2 = (0.85 * b - a) * 80, a3 = (a + b) * 140, a4 = (a + b) * 55;
    const double u = (24 * std::cos(a3) + 32 * std::cos(a2) + 24 * std::cos(a1) + 32 * std::cos(a4)) * k;
    const double v = (24 * std::sin(a3) + 32 * std::sin(a2) + 24 * std::sin(a1) + 32 * std::sin(a4)) * k;
    // At most 112 at the top level: the bytes never wrap.
    *du = static_cast<int8_t>(std::lround(u));
    *dv = static_cast<int8_t>(std::lround(v));
}

std::vector<uint8_t> WaterFresnelLevel(uint32_t n, uint32_t m) {
    std::vector<uint8_t> out(size_t{n} * m);
    for (uint32_t y = 0; y < m; ++y)
        for (uint32_t x = 0; x < n; ++x) out[size_t{y} * n + x] = WaterFresnelTexel(x, n);
    return out;
}

std::vector<uint8_t> WaterSunSpotLevel(uint32_t n) {
    std::vector<uint8_t> out(size_t{n} * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) out[size_t{y} * n + x] = WaterSunSpotTexel(x, y, n);
    return out;
}

std::vector<uint8_t> WaterBumpLevel(uint32_t n, uint32_t m, float k) {
    std::vector<uint8_t> out(size_t{n} * m * 2);
    for (uint32_t y = 0; y < m; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            int8_t du = 0, dv = 0;
            WaterBumpTexel(x, y, n, m, k, &du, &dv);
            out[(size_t{y} * n + x) * 2] = static_cast<uint8_t>(du);
            out[(size_t{y} * n + x) * 2 + 1] = static_cast<uint8_t>(dv);
        }
    return out;
}

void WaterDiscVertices(float radius, WaterVertex* out) {
    out[0] = {0, 0, 0, 0, 0, -1};
    for (uint32_t k = 0; k < WaterRingCount; ++k) {
        // Squaring t packs the rings near the centre: ring 1 sits at radius / 225, ring 15 at the
        // full radius and ring 0 on the centre itself.
        const float t = float(k) / 15.0f, r = t * t * radius;
        for (uint32_t i = 0; i < WaterRingVertices; ++i) {
            // Dividing by 23 brings vertex 23 back onto vertex 0, so the strips close without
            // wrapping their indices.
            const float a = kWaterCalcTwoPi * float(i) / 23.0f;
            out[1 + WaterRingVertices * k + i] = {std::cos(a) * r, std::sin(a) * r, 0, 0, 0, -1};
        }
    }
}

void WaterDiscIndices(uint16_t* out) {
    for (uint16_t i = 0; i <= 22; ++i) *out++ = 0, *out++ = uint16_t(i + 2), *out++ = uint16_t(i + 1);
    *out++ = 0, *out++ = 1, *out++ = 24;
    auto V = [](uint32_t k, uint32_t j) { return uint16_t(1 + WaterRingVertices * k + j); };
    for (uint32_t k = 0; k + 1 < WaterRingCount; ++k)
        for (uint32_t j = 0; j + 1 < WaterRingVertices; ++j) {
            *out++ = V(k, j), *out++ = V(k, j + 1), *out++ = V(k + 1, j + 1);
            *out++ = V(k, j), *out++ = V(k + 1, j + 1), *out++ = V(k + 1, j);
        }
}

uint32_t WaterChunkQuality(uint32_t size, const void* data) {
    if (size == 0) return 1;
    if (size < 5 || !data) return 0;
    const auto* b = static_cast<const uint8_t*>(data);
    uint32_t version;
    std::memcpy(&version, b, 4);
    if (version != 1) return 0;
    return b[4] ? 1 : 0;
}

uint32_t WaterSplitFrameNames(const char16_t* deps, std::u16string* names) {
    uint32_t n = 0;
    if (!deps) return 0;
    // An empty name ends the list, so two names followed by an empty one give 2; names needs room
    // for 32.
    for (const char16_t* p = deps; *p && n < WaterFrameCount; ++n) {
        const std::u16string name(p);
        names[n] = name;
        p += name.size() + 1;
    }
    return n;
}
