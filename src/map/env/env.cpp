/*
 * Keeps a map's environment: default settings, regions with their own settings, and tags that lead
 * to either. An environment is built or read first and then activated, which fills the current
 * settings, the lights, the region partition, and the fog and haze of the device. Fades and the
 * fireworks show rewrite settings in place, so the name references they hold must stay balanced.
 * The fog scale and the table of host functions are shared by all environments.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/device/grdev.h"
#include "graphics/postproc/ppmanager.h"
#include "graphics/state/grdevstate.h"
#include "map/env/envhost.h"
#include "map/env/environment.h"

namespace {

float g_fogScale = 1.0f;

const EnvHostOps kNeutralHost{};
const EnvHostOps* g_host = &kNeutralHost;

// Packs the colour under a full alpha: 118, 116, 105 gives 0xFF767469.
uint32_t EnvFogArgb(EnvColor c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use; null brings back the neutral
// one.
void EnvSetHostOps(const EnvHostOps* ops) { g_host = ops ? ops : &kNeutralHost; }
const EnvHostOps& EnvHost() { return *g_host; }

Environment::Environment() {
    defaults.s = EnvDefaultSettings();
    PartitionSetEntry(&partition, &EnvRegion::entry);
    tags.HashSetup(&EnvTag::link, 8);
    // The parts point back to this object, so it must stay at its address.
    clouds.env = this;
    sky.env = this;
}

Environment::~Environment() {
    // Stopping the show first puts the saved settings back, so their name references are released
    // below with the defaults.
    if (showRunning) EnvFireworksStop(this);
    while (EnvTag* t = tags.First()) {
        tags.Remove(t);
        delete t;
    }
    // The partition links the regions through their entry member, so it is emptied before they are
    // deleted.
    PartitionClear(&partition);
    EnvSettingsReleaseNames(&defaults.s);
    for (EnvRegion* r : regions) {
        EnvSettingsReleaseNames(&r->s);
        delete r;
    }
    regions.Truncate(0);
    EnvLightClose(&lights);
}

Environment* EnvCreate(const MapRect& rect) {
    auto* env = new Environment;
    EnvActivate(env, rect, nullptr, nullptr);
    return env;
}

Environment* EnvImport(uint32_t size, const void* data, const char16_t* deps, const MapRect& rect, void* terrain,
                       void* water) {
    Environment* env = EnvReadData(size, data, deps);
    if (env) EnvActivate(env, rect, terrain, water);
    return env;
}

void EnvActivate(Environment* env, const MapRect& rect, void* terrain, void* water) {
    ED_ASSERT(env);
    env->rect = rect;
    env->water = water;
    // A copy for which no name references are taken; the destructor releases only those of the
    // defaults and the regions.
    env->current = env->defaults.s;
    env->windDirection = {1, 0, 0};
    env->reflectionNeeded = 0;
    env->fogScaleApplied = g_fogScale;
    EnvLightInit(&env->lights, rect, env->defaults.s.light);
    env->sky.env = env;
    env->sky.radius = env->sky.radiusCopy = EnvDomeRadius;
    if (terrain) EnvCloudBuildAlphaTextures(&env->clouds, terrain);
    // Must come before EnvPlaceRegions, which skips the partition while it is not initialised.
    PartitionInit(&env->partition, WorldRect{rect.minX, rect.minY, rect.maxX, rect.maxY}, 16);
    EnvPlaceRegions(env);
    const EnvSettings& d = env->defaults.s;
    if (water) {
        if (d.water.colorTexture && EnvHost().waterSetColorTexture)
            EnvHost().waterSetColorTexture(water, d.water.colorTexture);
        if (d.water.bumpTexture && EnvHost().waterSetBumpTexture)
            EnvHost().waterSetBumpTexture(water, d.water.bumpTexture);
    }
    if (GrDevExists()) {
        const uint32_t fog = EnvFogArgb(d.fog.color);
        GrDevSetFog(nullptr, &fog, d.fog.start * g_fogScale, d.fog.end * g_fogScale);
        GrDevSetHaze(nullptr, -d.fog.hazeLow, -d.fog.hazeHigh);
    }
}

void EnvDestroy(Environment* env) {
    if (!env) return;
    delete env;
    // Fog and haze are device state and would outlast the environment, so they are reset here.
    if (GrDevExists()) {
        const uint32_t off = 0;
        GrDevSetFog(nullptr, &off, 0, 0);
        GrDevSetHaze(nullptr, 0, 0);
    }
    PostProcReset();
}

void EnvPlaceRegions(Environment* env) {
    for (uint32_t i = 0; i < env->regions.Count(); ++i) {
        EnvRegion* r = env->regions[i];
        r->index = static_cast<int32_t>(i);
        // The outer value is a squared radius, hence the root; a negative one is raised to 0 to
        // avoid a NaN.
        if (env->partition.initialised)
            PartitionUpdateSquare(&env->partition, r, r->s.x, r->s.y, std::sqrt(std::max(r->s.outer, 0.0f)));
    }
}

// Writes the weight only when it returns true. For a circle, inner and outer are squared
// distances: with 100 and 400, a point at squared distance 250 gets (400 - 250) / 300 = 0.5.
bool EnvRegionWeight(const EnvRegion& region, Vec2 p, float* weight) {
    const EnvSettings& s = region.s;
    if (region.polygon.Empty()) {
        const float d2 = (p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y);
        if (d2 > s.outer) return false;
        // A circle without a border (inner at or past outer) is whole up to its edge.
        if (d2 < s.inner || s.outer <= s.inner) {
            *weight = 1;
            return true;
        }
        *weight = (s.outer - d2) / (s.outer - s.inner);
        return true;
    }
    if (!PointInPolygon(p, region.polygon)) return false;
    // No border: full weight everywhere inside, and no division by zero below.
    if (s.inner == 0) {
        *weight = 1;
        return true;
    }
    // Finds the smallest squared distance to an edge. With inner 100, a point 5 units from the
    // nearest edge gets 25 / 100 = 0.25, and from 10 units on the weight is 1.
    float m = INFINITY;
    const uint32_t n = region.polygon.Count();
    for (uint32_t i = 0; i < n; ++i) {
        const Vec2 a = region.polygon[i], b = region.polygon[(i + 1) % n];
        const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        // The nearest point along the edge, 0 at a and 1 at b after the clamp. Two equal corners
        // give length 0 and fall back to a.
        float t = len2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        const float dx = a.x + t * ex - p.x, dy = a.y + t * ey - p.y;
        m = std::min(m, dx * dx + dy * dy);
    }
    *weight = std::min(1.0f, m / s.inner);
    return true;
}

EnvTag* EnvFindTag(const Environment* env, uint32_t tag) { return env->tags.FindIf(HashUInt32(&tag), [tag](const EnvTag& t) { return t.tag == tag; }); }

// The region is not checked here; one out of range falls back to the defaults in EnvSettingsOfTag.
// The environment owns the tag and deletes it.
EnvTag* EnvAddTag(Environment* env, uint32_t tag, uint32_t region, uint32_t flags) {
    auto* t = new EnvTag{tag, region, flags & 1u, {}};
    env->tags.Add(t, HashUInt32(&tag));
    return t;
}

namespace {
// Every group from the cloud layer through the wind.
void EnvCopyGroups(EnvSettings* to, const EnvSettings& from) {
    // The position and the inner and outer values are not copied, so a region keeps its place and
    // size.
    to->cloud = from.cloud;
    to->post = from.post;
    to->fog = from.fog;
    to->light = from.light;
    to->ground = from.ground;
    to->sky = from.sky;
    to->water = from.water;
    to->wind = from.wind;
}

// An unknown tag means the defaults, so a fade to one rewrites them.
EnvSettings* EnvSettingsOfTag(Environment* env, const EnvTag* t) {
    if (t && t->region < env->regions.Count()) return &env->regions[t->region]->s;
    return &env->defaults.s;
}
}  // namespace

// The last argument is unused: the settings change at once. A missing source is logged and changes
// nothing.
void EnvFade(Environment* env, uint32_t destination, uint32_t source, float) {
    ED_ASSERT(env);
    EnvTag* to = EnvFindTag(env, destination);
    EnvTag* from = EnvFindTag(env, source);
    if (!from) {
        LogPrintfA(2, "EnvFade() could not find tagged environment %u", source);
        return;
    }
    if (to != from) {
        EnvSettings* dst = EnvSettingsOfTag(env, to);
        // A source tag naming the default settings copies from them.
        const EnvSettings* src = EnvSettingsOfTag(env, from);
        if (dst != src) {
            // References are added first: if both sides share a name, releasing first could drop
            // its last one.
            EnvSettingsAddNameRefs(*src);
            EnvSettingsReleaseNames(dst);
            EnvCopyGroups(dst, *src);
        }
    }
    env->clouds.key = -2;
    env->sky.key = -2;
}

void EnvFireworksStart(Environment* env, const char16_t* const names[6], int32_t variant) {
    ED_ASSERT(env && names);
    if (env->showRunning) return;
    if (EnvHost().showCreate) {
        // The fifth name is left out here; it goes to EnvSkyPreload at the end.
        const char16_t* const five[5] = {names[0], names[1], names[2], names[3], names[5]};
        env->show = EnvHost().showCreate(five, variant);
    }
    // Set even without a host show, so that EnvFireworksStop still undoes the changed light.
    env->showRunning = true;
    env->saved = env->defaults.s;
    // The saved copy needs its own references because the defaults give up two textures below.
    EnvSettingsAddNameRefs(env->saved);
    EnvSettings& d = env->defaults.s;
    d.light.ambient = {118, 116, 105};
    d.light.ambientIntensity = 0.2f;
    d.light.sun = {255, 127, 118};
    d.light.sunIntensity = std::bit_cast<float>(0x3F65666Bu);
    d.sky.sunSize = 0;
    d.sky.hazeFalloff = 1.0f;
    d.post.level = 0.6f;
    d.fog.color = {0, 0, 0};
    for (uint32_t i : {1u, 2u}) {
        EnvReleaseName(d.sky.textures[i]);
        d.sky.textures[i] = nullptr;
    }
    env->sky.key = -2;
    EnvSkyPreload(&env->sky, names[4]);
}

void EnvFireworksStop(Environment* env) {
    ED_ASSERT(env);
    if (!env->showRunning) return;
    if (env->show && EnvHost().showDestroy) EnvHost().showDestroy(env->show);
    env->show = nullptr;
    env->showRunning = false;
    EnvSettingsReleaseNames(&env->defaults.s);
    // The references of the saved copy pass to the defaults, so saved is emptied without a
    // release. A change made to the defaults during the show is lost.
    env->defaults.s = env->saved;
    env->saved = EnvSettings{};
}

EnvLightGroup EnvGetLight(const Environment* env) { return env->current.light; }
Vec3 EnvGetSunDirection(const Environment* env) { return env->lights.sunDirection; }
EnvColor EnvGetFogColor(const Environment* env) { return env->current.fog.color; }
float EnvGetWaterBase(const Environment* env) { return env->current.water.level; }
uint32_t EnvGetWaterKind(const Environment* env) { return env->current.water.kind; }
// Uses the scale recorded in the environment, not the present global one: 0.5 with a fog end of
// 4000 gives 2000.
float EnvGetDrawDistance(const Environment* env) { return env->fogScaleApplied * env->current.fog.end; }
float EnvGetWindSway(const Environment* env) { return env->current.wind.speed * 0.00125f; }
uint32_t EnvIsReflectionNeeded(const Environment* env) { return env->reflectionNeeded; }
// Values below 0.1 are raised to it. The call touches neither the device nor an active
// environment; EnvActivate reads the new scale.
void EnvSetFogScale(float scale) { g_fogScale = std::max(scale, 0.1f); }
float EnvGetFogScale() { return g_fogScale; }

void EnvSelectLightZone(Environment* env, uint32_t selector) {
    ED_ASSERT(env);
    switch (selector) {
    // This case uses nothing of the environment, yet the pointer must not be null here either.
    case EnvZoneDefault: GrLightZoneResetCurrent(); return;
    case EnvZoneCamera: GrLightZoneSetCurrent(env->lights.cameraZone); return;
    case EnvZoneSun: GrLightZoneSetCurrent(env->lights.sunZone); return;
    default: ED_ASSERT_MSG(false, "EnvSelectLightZone: selector other than 0, 1 or 2");
    }
}
