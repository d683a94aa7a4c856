// The water's arithmetic, free of the graphics engine: the wave height, the
// reflection target's size, the mode a parameter set asks for, the procedural
// texture formulas, the surface disc and the data chunk. Pure functions; the wave
// phases are the caller's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Modes: 0 colour only, 1 frame textures, 2 bumped reflection, 3 fresnel, 4 fresnel
// with the sun spot; 5 none built yet.
constexpr uint32_t WaterModeNone = 5;
constexpr uint32_t WaterFrameCount = 32;
constexpr float WaterDiscRadius = 28072.0f;

constexpr uint32_t WaterRingCount = 16, WaterRingVertices = 24;
constexpr uint32_t WaterDiscVertexCount = 1 + WaterRingCount * WaterRingVertices;
constexpr uint32_t WaterDiscIndexCount = 3 * (WaterRingVertices + 2 * (WaterRingCount - 1) * (WaterRingVertices - 1));

struct WaterVertex {
    float x, y, z;
    float nx, ny, nz;
};
static_assert(sizeof(WaterVertex) == 24);

// The three slow waves' phases, advanced by every water of the process.
struct WaterWaves {
    float phase[3] = {0, 0, 0};
};
// Advances the phases by `elapsed` seconds and returns the surface's z.
float WaterAdvanceWaves(WaterWaves* waves, float level, float amplitude, float elapsed);
// The weighted sum of the waves' sines (within +-1.5).
float WaterWaveSum(const WaterWaves& waves);

// The reflection target for a back buffer of w x h; 0 x 0 when either is 1 or less.
void WaterTargetSize(uint32_t w, uint32_t h, bool high, uint32_t* outW, uint32_t* outH);
uint32_t WaterDesiredMode(float fresnel, float specular, float bumpStrength);
// The tint's alpha kept inside 1..254.
uint8_t WaterTintAlpha(uint8_t alpha);

// Texels of the procedural textures at one level of width n (height m for the bump).
uint8_t WaterFresnelTexel(uint32_t x, uint32_t n);
uint8_t WaterSunSpotTexel(uint32_t x, uint32_t y, uint32_t n);
// k is 1 at the top level and 0.75 times the level above it below.
void WaterBumpTexel(uint32_t x, uint32_t y, uint32_t n, uint32_t m, float k, int8_t* du, int8_t* dv);
// One level's bytes, row-major: fresnel (n x m, A 8), sun spot (n x n, L 8), bump
// (n x m, two bytes du, dv per texel).
std::vector<uint8_t> WaterFresnelLevel(uint32_t n, uint32_t m);
std::vector<uint8_t> WaterSunSpotLevel(uint32_t n);
std::vector<uint8_t> WaterBumpLevel(uint32_t n, uint32_t m, float k);

void WaterDiscVertices(float radius, WaterVertex* out);
void WaterDiscIndices(uint16_t* out);

// The data chunk's reflection quality: 1 high, 0 low. Empty is high; shorter than 5
// bytes or another version than 1 is low.
uint32_t WaterChunkQuality(uint32_t size, const void* data);
// Up to 32 names from a double-null-terminated list, never reading past its end;
// the count taken.
uint32_t WaterSplitFrameNames(const char16_t* deps, std::u16string* names);
