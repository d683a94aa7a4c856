#include "ui/avhost/uiavmap.h"

#include <cmath>
#include <cstring>

#include "agentview/mapops/avmapops.h"
#include "base/geom/partition.h"
#include "map/current/map.h"
#include "map/current/mapenvquery.h"
#include "map/overlay/mapoverlay.h"
#include "map/vis/mapvis.h"

namespace {

const AvMapOps& Neutral() { return AvNeutralMapOps(); }

bool UiAvRect(MapRect* out) {
    if (!MapIsLoaded()) return false;
    *out = MapGetRect();
    return true;
}

bool UiAvAltitude(const PathPosition& at, float radius, float* altitude, Vec3* normal) {
    if (!MapIsLoaded()) return Neutral().altitude(at, radius, altitude, normal);
    return MapQueryAltitude(at, altitude, radius >= 0.0f ? radius : 0.0f, normal);
}

// Until the map's visibility pass has filled a level, every cell counts as visible.
const uint32_t* UiAvVisBits(uint32_t layer, uint32_t level) {
    if (layer > 1 || level > 4) return nullptr;
    if (!MapIsLoaded()) return Neutral().visBits(layer, level);
    const uint32_t* end = nullptr;
    const uint32_t* bits = MapVisGetBits(layer, level, &end);
    const size_t words = size_t{PartitionVisGridSide(level)} * PartitionVisGridWords(level);
    if (!bits || size_t(end - bits) < words) return Neutral().visBits(layer, level);
    return bits;
}

float UiAvWater() { return MapIsLoaded() ? MapGetWaterLevel() : Neutral().waterLevel(); }
uint32_t UiAvWaterKind() { return MapIsLoaded() ? MapGetWaterKind() : Neutral().waterKind(); }

// The map's light group in the views' 20-byte record; the colours are opaque.
AvMapLight UiAvLightRecord(const EnvLightGroup& g) {
    AvMapLight light{{g.ambient.b, g.ambient.g, g.ambient.r, 255}, g.ambientIntensity,
                     {g.sun.b, g.sun.g, g.sun.r, 255},         g.sunIntensity,
                     0};
    std::memcpy(&light.unread, &g.sunAngle, sizeof(float));
    return light;
}
static_assert(sizeof(AvMapLight) == sizeof(AvMapEnvBlock));

bool UiAvEnv(uint32_t kind, void* out) {
    if (!MapIsLoaded()) return Neutral().envParams(kind, out);
    if (kind > AvMapEnvBlockKind) return false;
    EnvLightGroup group{};
    if (!MapGetEnvParams(kind == AvMapEnvLight ? MapEnvCurrentLight : MapEnvDefaultLight, &group)) return false;
    // Kind 1 is the same record read as five words: the fifth is the sun's elevation.
    const AvMapLight light = UiAvLightRecord(group);
    std::memcpy(out, &light, sizeof light);
    return true;
}

uint32_t UiAvSurface(const PathPosition& at) {
    return MapIsLoaded() ? MapGetSurfaceType(at) : Neutral().surfaceType(at);
}

Vec3 UiAvNormal(const PathPosition& at) {
    return MapIsLoaded() ? MapGetTerrainNormal(at, 0.0f) : Neutral().terrainNormal(at);
}

// The map's segment test measures along end - start: with a unit direction as that
// difference its parameter is the distance.
void UiAvIntersect(const Vec3& origin, const Vec3& direction, float* distance) {
    if (!MapIsLoaded()) return Neutral().intersectTerrain(origin, direction, distance);
    if (!(*distance > 0.0f) || !std::isfinite(*distance)) return;
    const Vec3 end{origin.x + direction.x, origin.y + direction.y, origin.z + direction.z};
    float t = *distance;
    if (MapIntersectTerrain(origin, end, &t) && t < *distance) *distance = t;
}

bool UiAvTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* samples) {
    return MapIsLoaded() ? MapQueryTerrainLine(from, to, samples) : Neutral().terrainLine(from, to, samples);
}

// An overlay's material needs every layer's texture: a texture file that did not
// open gives no overlay rather than reaching the material's fatal check.
bool UiAvTexturesUsable(uint32_t count, const HGrTexture* textures) {
    if (!MapIsLoaded() || !count || !textures) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!textures[i]) return false;
    return true;
}

HMapOverlay UiAvOverlay(uint32_t count, const HGrTexture* textures, float radius, const uint32_t* layers) {
    if (!UiAvTexturesUsable(count, textures)) return nullptr;
    return MapOverlayCreate(count, textures, std::isfinite(radius) ? radius : 1.0f, layers);
}

bool UiAvRectUsable(const float rect[4]) { return rect[2] > rect[0] && rect[3] > rect[1]; }

HMapOverlay UiAvOverlayRect(const float rect[4], uint32_t count, const HGrTexture* textures, const uint32_t* layers) {
    if (!UiAvTexturesUsable(count, textures) || !UiAvRectUsable(rect)) return nullptr;
    return MapOverlayCreateRect({rect[0], rect[1], rect[2], rect[3]}, count, textures, layers);
}

void UiAvOverlayRadius(HMapOverlay overlay, float radius) {
    if (overlay && radius > 0.0f && std::isfinite(radius)) MapOverlaySetRadius(overlay, radius);
}

void UiAvOverlaySetRect(HMapOverlay overlay, const float rect[4]) {
    if (overlay && UiAvRectUsable(rect)) MapOverlaySetRect(overlay, {rect[0], rect[1], rect[2], rect[3]});
}

void UiAvOverlayColour(HMapOverlay overlay, uint32_t argb) {
    if (overlay) MapOverlaySetColor(overlay, argb);
}

// The views name one layer parameter as {layer, parameter, value}; the set number
// they pass with it means nothing to the map. A record the overlay would refuse is
// left out rather than reaching the map's checks.
void UiAvOverlayVertex(HMapOverlay overlay, uint32_t, const float values[3]) {
    CMapOverlay* o = overlay ? MapOverlayGet(overlay) : nullptr;
    if (!o || !(values[0] >= 0.0f) || !(values[1] >= 0.0f) || !std::isfinite(values[2])) return;
    const MapOverlayVertex record{uint32_t(values[0]), uint32_t(values[1]), values[2]};
    if (record.layer >= o->layers.Count() || record.param >= MapOverlayParamCount) return;
    TArray<MapOverlayLayer> trial{o->layers.Count()};
    for (const MapOverlayLayer& l : o->layers) trial.Add(l);
    trial[record.layer].params[record.param] = record.value;
    if (!MapOverlayLayersValid(trial.Data(), trial.Count())) return;
    MapOverlaySetVertex(overlay, 1, &record);
}

void UiAvOverlayAttach(HMapOverlay overlay, uint32_t stage, HGrTexture texture) {
    CMapOverlay* o = overlay ? MapOverlayGet(overlay) : nullptr;
    if (o && texture && stage < o->layers.Count()) MapOverlayAttach(overlay, stage, texture);
}

// The facing direction is the overlay's rotation (sine, cosine), made unit length;
// no direction leaves it unturned.
void UiAvOverlayUpdate(HMapOverlay overlay, const PathPosition& at, const Vec2& facing) {
    if (!overlay) return;
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
    const bool usable = length > 0.0f && std::isfinite(length);
    MapOverlayUpdate(overlay, at, usable ? facing.x / length : 0.0f, usable ? facing.y / length : 1.0f);
}

void UiAvOverlayClose(HMapOverlay overlay) { HandleCloseSafe(overlay); }

const AvMapOps kUiAvMap{&UiAvRect,           &UiAvAltitude,      &UiAvVisBits,        &UiAvWater,
                        &UiAvEnv,            &UiAvSurface,       &UiAvNormal,         &UiAvIntersect,
                        &UiAvTerrainLine,    &UiAvOverlay,       &UiAvOverlayRect,    &UiAvOverlayRadius,
                        &UiAvOverlaySetRect, &UiAvOverlayColour, &UiAvOverlayVertex,  &UiAvOverlayAttach,
                        &UiAvOverlayUpdate,  &UiAvOverlayClose,  &UiAvWaterKind};

}  // namespace

const AvMapOps& UiAgentViewMapOps() { return kUiAvMap; }

void UiInstallAgentViewMap() { AvSetMapOps(&kUiAvMap); }
