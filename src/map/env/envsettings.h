// Environment settings: the one record of the default settings and of every region
// (cloud layer, post-processing, fog, light, ground texture, sky, water and wind
// groups), the built-in defaults, and the process-wide table of interned texture
// names (equal names ignoring ASCII case share one pointer, so they compare by
// pointer). Game thread only.
#pragma once
#include <cstdint>

struct EnvColor {
    uint8_t b, g, r;
    bool operator==(const EnvColor&) const = default;
};
// As an opaque 0xAARRGGBB word.
inline uint32_t EnvColorArgb(EnvColor c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
struct EnvColor4 {
    uint8_t b, g, r, a;
    bool operator==(const EnvColor4&) const = default;
};

// Flag bits: which groups a region overrides.
constexpr uint32_t EnvFlagCloud = 1u << 0, EnvFlagPost = 1u << 1, EnvFlagFog = 1u << 2, EnvFlagLight = 1u << 3,
                   EnvFlagGround = 1u << 5, EnvFlagSky = 1u << 6, EnvFlagWater = 1u << 7, EnvFlagWind = 1u << 8;

struct EnvCloudGroup {
    float opacity, heightFade, height, repeat, scroll;
    const char16_t* texture;
};
struct EnvPostGroup {
    float level, second, first;
    EnvColor color;
};
struct EnvFogGroup {
    EnvColor color;
    float start, end, hazeLow, hazeHigh;
};
// What the map hands out as light parameters.
struct EnvLightGroup {
    EnvColor ambient;
    float ambientIntensity;
    EnvColor sun;
    float sunIntensity;
    float sunAngle;  // radians
};
enum EnvSkyTexture : uint32_t { EnvSkyBase = 0, EnvSkyClouds = 1, EnvSkyHorizon = 2 };
struct EnvSkyGroup {
    float horizonSize, hazeOffset, hazeFalloff;
    const char16_t* textures[3];  // base, clouds, horizon layer
    float scroll1, scroll2, sunSize;
    const char16_t* sunTexture;
};
struct EnvWaterGroup {
    uint32_t kind, flags;
    float level, amplitude, patternScale, bumpStrength, bumpScroll, colorScale, colorScroll, fresnel, specular,
        projection;
    EnvColor4 color1, color2;
    const char16_t* colorTexture;
    const char16_t* bumpTexture;
};
struct EnvWindGroup {
    float azimuth, elevation, gust, speed;
    bool operator==(const EnvWindGroup&) const = default;
};

struct EnvSettings {
    float x, y;
    float inner, outer;  // squared extents
    uint32_t flags;
    EnvCloudGroup cloud;
    EnvPostGroup post;
    EnvFogGroup fog;
    EnvLightGroup light;
    const char16_t* ground;
    EnvSkyGroup sky;
    EnvWaterGroup water;
    EnvWindGroup wind;
};

// The built-in default settings (no names).
EnvSettings EnvDefaultSettings();

// Name interning: null for null; every call adds one reference to the shared copy.
const char16_t* EnvInternName(const char16_t* name);
// Null is ignored; a name not interned or without references is a fatal check.
void EnvReleaseName(const char16_t* name);
// The references of a record's nine names.
void EnvSettingsAddNameRefs(const EnvSettings& s);
void EnvSettingsReleaseNames(EnvSettings* s);
// Interned names alive (tests check that every reference is paired).
uint32_t EnvNameCount();
// The references a name holds, 0 when it is not interned.
uint32_t EnvNameRefs(const char16_t* name);
// Replaces each of the nine names by its interned copy, adding one reference each.
void EnvSettingsInternNames(EnvSettings* s);
