/*
 * Builds and draws the sky dome with its horizon layer and sun, blending at most two sky settings.
 * Before EnvSkyUpdate the entries must hold weighted settings keys; it cuts them to two, rebuilds
 * the materials when the packed key or the drawing method changes, and passes the weights on.
 * EnvSkyRender then sets haze, scroll and fog and appends the models. The first update creates the
 * models, and rendering does nothing until then. Two paths share this state: material programs fed
 * by device constants, and fixed stages fed by the model's colour and a texture transform.
 */
#include "map/env/envsky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/image/grimage.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/material/grmaterial.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/env/envskymat.h"
#include "map/env/environment.h"

namespace {

// Height and radius as fractions of the dome's radius, and the texture row of the ring.
struct EnvRing {
    float h, r, v;
};
// The rings climb a straight wall at full radius up to height 1, then shrink to a point at that
// height, so the dome is a cylinder with a flat lid.
constexpr EnvRing kRings[EnvDomeRings] = {{0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},
                                          {0.125f, 1, 0.875f}, {0.25f, 1, 0.75f},       {1, 1, 0.25f},
                                          {1, 0.5f, 0.125f},   {1, 0.25f, 0.0625f},     {1, 0.125f, 0.03125f},
                                          {1, 0.0625f, 0.015625f}, {1, 0, 0.001953125f}};
constexpr uint32_t kSkyFvf = 0x0109;  // position, diffuse, one 2-D texture coordinate
constexpr uint32_t kSkyLayer = 4;
constexpr float kSkyTwoPi = 2 * std::numbers::pi_v<float>;

HGrModel EnvSkyDomeModel(float radius, HGrMaterial material) {
    EnvSkyVertex v[EnvDomeRings * EnvDomeRingVertices];
    uint16_t idx[EnvDomeIndexCount];
    EnvSkyDomeVertices(radius, v);
    EnvSkyDomeIndices(idx);
    HGrGeoset g = GrGeosetCreate(EnvDomeRings * EnvDomeRingVertices, kSkyFvf, v, EnvDomeIndexCount, idx, 0);
    HGrModel m = GrModelCreate(1, &g, &material, nullptr, nullptr);
    // The handle is closed while the model lives on, so the model must hold its own reference to
    // the geoset.
    HandleClose(g);
    GrModelSetLayer(m, kSkyLayer);
    EnvPlaceModel(m);
    return m;
}

const EnvSettings& EnvSettingsOfKey(const Environment* env, int32_t key) {
    // A negative key or one past the last region stands for the default settings.
    if (key >= 0 && uint32_t(key) < env->regions.Count()) return env->regions[uint32_t(key)]->s;
    return env->defaults.s;
}

HGrTexture EnvSkyCached(EnvSky* sky, const char16_t* name) {
    const std::u16string key(name);
    EnvSkyTextureNode* n = sky->cache.Find(key, StrHash(name, 0xFFFFFFFFu));
    return n ? n->texture : nullptr;
}

// Slot 0 (the base) from the cache when there; others and misses opened.
HGrTexture EnvSkyOpenTexture(EnvSky* sky, uint32_t slot, const char16_t* name) {
    // Every path returns a handle of the caller's own, hence the duplicates of the shared
    // textures.
    if (!name) return HandleDuplicate(sky->empty);
    if (slot == 0)
        if (HGrTexture t = EnvSkyCached(sky, name)) return HandleDuplicate(t);
    HGrTexture t = GrTextureOpen(name, 0);
    return t ? t : HandleDuplicate(sky->empty);
}

// Runs once, from the first EnvSkyUpdate. The radius and the env pointer must be set by then.
void EnvSkyInit(EnvSky* sky, const EnvSettings& settings) {
    ED_ASSERT_MSG(sky->radius != 0, "EnvSkyUpdate: dome radius not set");
    const ArgbColor clear = 0;
    // Made first, because the blank material and the fallbacks for missing textures need it.
    sky->empty = GrBuildSolidTexture(&clear);
    const uint32_t caps = GrDevExists() ? GrDevGetCap(nullptr, 19) : 0;
    sky->programmed = (caps & EnvSkyCapsProgrammed) == EnvSkyCapsProgrammed ? 1 : 0;
    const HGrTexture none[4] = {sky->empty, sky->empty, sky->empty, sky->empty};
    HGrMaterial blank = EnvSkyFixedDome(1, false, none);
    sky->dome = EnvSkyDomeModel(sky->radius, blank);
    // The horizon layer exists only with material programs; otherwise horizonModel stays null and
    // the layer is skipped when rendering.
    if (sky->programmed) {
        sky->horizonModel = EnvSkyDomeModel(sky->radius, blank);
        EnvSkyCreatePrograms(sky);
        sky->hazeId = GrMatConstRegisterOne("skyHazeScale");
        sky->weightIds[0] = GrMatConstRegisterOne("skyBlendWeights0");
        sky->weightIds[1] = GrMatConstRegisterOne("skyBlendWeights1");
        sky->scrollIds[0] = GrMatConstRegisterOne("skyCloudScroll1");
        sky->scrollIds[1] = GrMatConstRegisterOne("skyCloudScroll2");
        sky->fogId = GrMatConstRegisterOne("grFogColor");
    }
    HandleClose(blank);
    EnvSkyBuildSun(sky, settings.sky, EnvSunDirection(settings.light.sunAngle));
    const Environment* env = sky->env;
    // Loads the base textures of the defaults and of every region with its own sky ahead of use,
    // so that a later rebuild can take them from the cache. It depends on programmed and empty
    // being set above.
    EnvSkyPreload(sky, env->defaults.s.sky.textures[EnvSkyBase]);
    for (const EnvRegion* r : env->regions)
        if (r->s.flags & EnvFlagSky) EnvSkyPreload(sky, r->s.sky.textures[EnvSkyBase]);
    sky->initialised = 1;
}

// The programs' fog factor is the haze; drawn by stages the dome would take the
// distance fog and vanish into the fog's colour, so it takes the fixed-function
// material, whose flags keep the fog off.
bool EnvSkyDrawsByStages(const EnvSky* sky) {
    if (!sky->programmed) return true;
    if (!GrDevExists() || (GrDevGetCap(nullptr, 19) & EnvSkyCapDirect3d8)) return false;
    // Detail level 0 selects the stages even where programs exist. EnvSkyUpdate asks again each
    // frame, so a changed level leads to a rebuild.
    return GrDevGetDetailLevel(GrDevDefaultId()) == 0;
}

void EnvSkyRebuildMaterials(EnvSky* sky) {
    const uint32_t count = sky->entries.Count();
    ED_ASSERT_MSG(count >= 1 && count <= 2, "EnvSkyRebuildMaterials: one or two entries");
    // Cleared so that with a single entry the second row stays null, which the closing loop at the
    // end skips.
    HGrTexture textures[2][3] = {};
    bool clouds = false;
    sky->horizon = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const EnvSkyGroup& g = EnvSettingsOfKey(sky->env, sky->entries[e].key).sky;
        for (uint32_t t = 0; t < 3; ++t) textures[e][t] = EnvSkyOpenTexture(sky, t, g.textures[t]);
        if (g.textures[EnvSkyClouds]) clouds = true;
        if (g.textures[EnvSkyHorizon]) sky->horizon = 1;
    }
    // Base and clouds of the heavier entry, then the same pair of the second.
    const HGrTexture dome[4] = {textures[0][0], textures[0][1], textures[1][0], textures[1][1]};
    sky->staged = EnvSkyDrawsByStages(sky) ? 1 : 0;
    HGrMaterial material = nullptr;
    if (!sky->staged) material = EnvSkyProgrammedDome(sky, count, dome);
    // Also reached when the programmed material could not be made, so the dome still gets one.
    if (!material) material = EnvSkyFixedDome(count, clouds, dome);
    GrModelSetMaterialAll(sky->dome, material);
    HandleClose(material);
    sky->horizonReady = 0;
    if (sky->horizonModel && !sky->staged) {
        const HGrTexture layers[2] = {textures[0][2], textures[1][2]};
        HGrMaterial h = EnvSkyProgrammedHorizon(sky, count, layers);
        sky->horizonReady = h ? 1 : 0;
        if (h) {
            GrModelSetMaterialAll(sky->horizonModel, h);
            HandleClose(h);
        }
    }
    // The local texture handles end here; the materials must hold references of their own.
    for (auto& row : textures)
        for (HGrTexture t : row)
            if (t) HandleClose(t);
}

}  // namespace

EnvSky::EnvSky() { cache.HashSetup(&EnvSkyTextureNode::link, 8); }

EnvSky::~EnvSky() {
    for (HGrModel* m : {&dome, &horizonModel, &sunModel})
        if (*m) HandleClose(*m), *m = nullptr;
    for (HGrMaterialProgram& p : pixel)
        if (p) HandleClose(p), p = nullptr;
    for (HGrMaterialProgram& p : vertex)
        if (p) HandleClose(p), p = nullptr;
    while (EnvSkyTextureNode* n = cache.First()) {
        cache.Remove(n);
        if (n->texture) HandleClose(n->texture);
        delete n;
    }
    if (empty) HandleClose(empty), empty = nullptr;
}

// Vertex 23 repeats the position of vertex 0 but has u 0 instead of 1, so the texture closes
// around the ring without running backwards.
void EnvSkyDomeVertices(float radius, EnvSkyVertex* out) {
    for (uint32_t k = 0; k < EnvDomeRings; ++k) {
        const EnvRing& ring = kRings[k];
        // The grey rises from the horizon to the top: v 1 gives 0, lifted to 1 on the next line,
        // and v 0.25 gives 0.5625 * 255, cut to 143.
        const float grey = (1 - ring.v) * (1 - ring.v) * 255.0f;
        const uint32_t g = std::max(1u, static_cast<uint32_t>(grey));
        for (uint32_t i = 0; i < EnvDomeRingVertices; ++i) {
            const float a = kSkyTwoPi * float(i) / 23.0f;
            out[k * EnvDomeRingVertices + i] = {{std::cos(a) * ring.r * radius, std::sin(a) * ring.r * radius,
                                                 -ring.h * radius},
                                                0xFF000000u | g << 16 | g << 8 | g,
                                                1 - float(i) / 23.0f,
                                                ring.v};
        }
    }
}

void EnvSkyDomeIndices(uint16_t* out) {
    for (uint32_t k = 0; k < EnvDomeRings - 1; ++k) {
        for (uint32_t o = 0; o < 23; ++o) {
            // Lower left corner of a quad; adding 24 reaches the same place on the next ring. The
            // first quad becomes the triangles 0, 1, 25 and 0, 25, 24.
            const uint16_t b = static_cast<uint16_t>(24 * k + o);
            // Wound to face the eye inside the dome: the engine culls the other way round.
            const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 25), b, uint16_t(b + 25), uint16_t(b + 24)};
            std::copy(tri, tri + 6, out);
            out += 6;
        }
    }
}

// Adding to an existing entry keeps every key unique in the list, so one setting cannot take both
// blend places.
void EnvAddEntryWeight(TArray<EnvEntry>* entries, int32_t key, float weight) {
    for (EnvEntry& e : *entries)
        if (e.key == key) {
            e.weight += weight;
            return;
        }
    entries->Add({key, weight});
}

void EnvKeepTwoHeaviest(TArray<EnvEntry>* entries) {
    // The stable sort keeps equal weights in their order of arrival, so a tie does not swap the
    // entries, which would change the packed key.
    std::stable_sort(entries->begin(), entries->end(),
                     [](const EnvEntry& a, const EnvEntry& b) { return a.weight > b.weight; });
    if (entries->Count() <= 2) return;
    entries->Truncate(2);
    // Scales the kept pair back to a sum of 1: weights 0.5, 0.3 and 0.2 become 0.625 and 0.375.
    // Lists of two or fewer keep their weights as given.
    const float sum = (*entries)[0].weight + (*entries)[1].weight;
    if (sum > 0)
        for (EnvEntry& e : *entries) e.weight /= sum;
}

// Order counts: keys 3 and 5 give 0x0305, keys 5 and 3 give 0x0503. A change of the heavier entry
// therefore also rebuilds the materials, whose texture slots follow the entry order.
int32_t EnvPackKeys(const TArray<EnvEntry>& entries) {
    uint32_t key = 0;
    for (const EnvEntry& e : entries) key = (key << 8) | static_cast<uint32_t>(e.key);
    return static_cast<int32_t>(key);
}

void EnvSkyHazeScale(float hazeOffset, float hazeFalloff, float out[4]) {
    // A falloff of 0.5 gives 4; zero gets a very large scale instead of a division by zero.
    out[0] = hazeFalloff != 0 ? 1 / (hazeFalloff * hazeFalloff) : 1e8f;
    out[1] = -hazeOffset;
    out[2] = out[3] = 0;
}

void EnvSkyPreload(EnvSky* sky, const char16_t* name) {
    if (!name || EnvSkyCached(sky, name)) return;
    auto* n = new EnvSkyTextureNode;
    n->name = name;
    if (sky->programmed) {
        n->texture = GrTextureOpen(name, 0);
    } else {
        n->texture = EnvSkyLoad565(name);
        if (!n->texture && sky->empty) n->texture = HandleDuplicate(sky->empty);
    }
    // The table grows when a bucket would pass four entries.
    if (++sky->cacheCount > 4 * sky->cache.TableSize()) sky->cache.SetTableSize(sky->cache.TableSize() * 2);
    // The hash must be computed as in EnvSkyCached, or the lookup would miss this node.
    sky->cache.Add(n, StrHash(name, 0xFFFFFFFFu));
}

// The current settings must still be those of the previous frame when this runs, because the sun
// is rebuilt only where next differs from them.
void EnvSkyUpdate(EnvSky* sky, float seconds, Environment* env, const EnvSettings& next) {
    if (!sky->initialised) EnvSkyInit(sky, next);
    const EnvSettings& cur = env->current;
    // The texture names are compared by pointer, which works because interned names share one
    // copy.
    if (next.sky.sunSize != cur.sky.sunSize || next.sky.sunTexture != cur.sky.sunTexture ||
        next.light.sunAngle != cur.light.sunAngle)
        EnvSkyBuildSun(sky, next.sky, EnvSunDirection(next.light.sunAngle));
    ED_ASSERT_MSG(!sky->entries.Empty(), "EnvSkyUpdate: no sky entries");
    EnvKeepTwoHeaviest(&sky->entries);
    const int32_t key = EnvPackKeys(sky->entries);
    // Weights alone never cause a rebuild; they are passed on below.
    if (key != sky->key || (EnvSkyDrawsByStages(sky) ? 1u : 0u) != sky->staged) {
        EnvSkyRebuildMaterials(sky);
        sky->key = key;
    }
    if (sky->entries.Count() == 2) {
        const float w0 = sky->entries[0].weight, w1 = sky->entries[1].weight;
        sky->blendWeights[0] = w0, sky->blendWeights[1] = w1;
        if (!sky->staged) {
            const float a[4] = {0, 0, 0, w0}, b[4] = {0, 0, 0, w1};
            GrDevSetConstant(nullptr, sky->weightIds[0], a);
            GrDevSetConstant(nullptr, sky->weightIds[1], b);
        } else {
            // Here the second entry's share travels in all four channels of the dome's colour: w0
            // 0.75 gives 255 - 191 = 64, or 0x40404040.
            const uint32_t c = 255u - static_cast<uint32_t>(255 * w0);
            const uint32_t colour = c << 24 | c << 16 | c << 8 | c;
            GrModelSetColorAll(sky->dome, &colour);
        }
    }
    // Sums up over time: a scroll of 1 adds 1/32 per second and, as EnvSkyRender wraps at two pi,
    // takes about 201 seconds to come round.
    sky->scroll[0] += next.sky.scroll1 * 0.03125f * seconds;
    sky->scroll[1] += next.sky.scroll2 * 0.03125f * seconds;
}

void EnvSkyRender(EnvSky* sky, float horizonSize, float hazeOffset, float hazeFalloff, TArray<void*>* models) {
    if (!sky->initialised) return;
    // Maps the sum to a texture offset from 0 up to 1; floor keeps negative scrolls in that range,
    // so minus half pi gives 0.75.
    auto frac = [](float a) { return a / kSkyTwoPi - std::floor(a / kSkyTwoPi); };
    const float u1 = frac(sky->scroll[0]);
    EnvSkyHazeScale(hazeOffset, hazeFalloff, sky->hazeScale);
    if (!sky->staged) {
        GrDevSetConstant(nullptr, sky->hazeId, sky->hazeScale);
        const float s1[4] = {u1, 0, 0, 0};
        GrDevSetConstant(nullptr, sky->scrollIds[0], s1);
        if (sky->horizonModel) {
            const float s2[4] = {frac(sky->scroll[1]), 0, 0, 0};
            GrDevSetConstant(nullptr, sky->scrollIds[1], s2);
        }
        // Taken from the current settings, so the fog colour is the one in force when the sky is
        // rendered.
        const EnvColor f = sky->env->current.fog.color;
        const float fog[4] = {f.r / 255.0f, f.g / 255.0f, f.b / 255.0f, 1};
        GrDevSetConstant(nullptr, sky->fogId, fog);
    } else {
        // Without programs the scroll goes through the texture matrix, and the pop restores the
        // stack for later users.
        GrTransPush(3);
        GrTransLoadIdentity(3);
        const Vec3 t{u1, 0, 0};
        GrTransTranslate(3, &t);
        GrModelSetTexTransform(sky->dome, 0);
        GrTransPop(3, 1);
    }
    // The list receives plain handles without added references, so the sky must outlive its use.
    models->Add(sky->dome);
    // Stays 0 in frames where the horizon layer is not drawn.
    sky->horizonScale = 0;
    if (sky->horizonModel && sky->horizonReady && sky->horizon) {
        sky->horizonScale = EnvSkyHorizonScale(horizonSize);
        EnvPlaceModel(sky->horizonModel, sky->horizonScale);
        models->Add(sky->horizonModel);
    }
    if (sky->sunModel) models->Add(sky->sunModel);
}
