// Cloud layers: a large textured disc at a fixed height that scrolls with the wind
// and fades as the camera nears its height; the two heaviest cloud entries of the
// blend are drawn. Where a layer fades with height, an alpha texture made once from
// the terrain's heights thins it over high ground. Owned by the environment; game
// thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "graphics/model/grmodel.h"
#include "map/env/envsky.h"

constexpr uint32_t EnvCloudAlphaSlots = 5;
constexpr float EnvCloudRadius = 28072.0f;
constexpr float EnvCloudTextureSpan = 56144.0f;

struct EnvCloudLayers {
    HGrTexture alpha[EnvCloudAlphaSlots] = {};
    float heights[EnvCloudAlphaSlots] = {};
    int32_t key = -2;
    float scroll[2] = {};
    Environment* env = nullptr;
    HGrGeoset disc = nullptr;
    HGrModel models[2] = {};
    TArray<EnvEntry> entries{32};
    uint32_t hasAlpha[2] = {};
    // The alpha byte each layer got in the last render (tests read it).
    uint32_t lastAlpha[2] = {};

    EnvCloudLayers() = default;
    ~EnvCloudLayers();
    EnvCloudLayers(const EnvCloudLayers&) = delete;
    EnvCloudLayers& operator=(const EnvCloudLayers&) = delete;
};

constexpr uint32_t EnvCloudVertexCount = 1 + 7 * 24;
constexpr uint32_t EnvCloudIndexCount = 24 * 3 + 6 * 23 * 6;
void EnvCloudDiscVertices(EnvSkyVertex* out);
void EnvCloudDiscIndices(uint16_t* out);

void EnvCloudAddWeight(EnvCloudLayers* c, int32_t key, float weight);
void EnvCloudBuildAlphaTextures(EnvCloudLayers* c, void* terrain);
// The alpha bytes of one alpha texture (width x depth, row by row), from the terrain.
bool EnvCloudAlphaImage(void* terrain, float height, float heightFade, TArray<uint8_t>* alpha, uint32_t* width,
                        uint32_t* depth);
void EnvCloudUpdate(EnvCloudLayers* c, float seconds, const Vec3& wind);
void EnvCloudRender(EnvCloudLayers* c, const Vec3& eye, TArray<void*>* models);
// The layer's strength: g = min(1, |eye altitude - H| x 0.002).
uint32_t EnvCloudAlpha(float eyeAltitude, float height, float opacity, float weight);
