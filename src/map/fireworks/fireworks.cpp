// The fireworks show: its spawners, particle layers, buffers, light and sound.
#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/time/rand.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/light/grlight.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/env/envhost.h"
#include "map/fireworks/fireworks.h"
#include "map/host/mapengine.h"

namespace {

constexpr uint32_t kFwsFvf = 0x109;
constexpr uint32_t kFwsOps[kFwLayers] = {4, 4, 7, 4};
// Each spawner's wait is drawn between zero and a ceiling that slides from this table's value to
// kFwsSpawnB's. Both are indexed like kMake in FwUpdate, so the three arrays must keep the same
// order.
constexpr float kFwsSpawnA[kFwSpawners] = {5.0f, 3.0f, 3.0f};
constexpr float kFwsSpawnB[kFwSpawners] = {1.0f, 0.25f, 0.5f};
constexpr uint32_t kFwsSoundFlags = 1;

// Written straight into the locked vertex buffers, so its layout has to agree with kFwsFvf: 12
// bytes of position, 4 of colour and 8 of texture coordinates make the 24 asserted below.
struct FwsVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FwsVertex) == 24);

void FwsDarken(FwShow* show) {
    const uint32_t black = 0;
    if (show->light) GrLightSetDiffuse(show->light, &black, 0);
}

// Ages and moves the particles, drops the expired ones and leaves in boxMin and boxMax the bounds
// of the surviving centres. An empty layer gets a box of zero size at the origin. FwsFillBuffers
// later widens these boxes to cover the quads.
void FwsStep(FwShow* show, float dt) {
    for (uint32_t k = 0; k < kFwLayers; ++k) {
        TArray<FwParticle>& layer = show->layers[k];
        Vec3 lo{0, 0, 0}, hi{0, 0, 0};
        bool any = false;
        for (uint32_t i = layer.Count(); i-- > 0;) {
            FwParticle& p = layer[i];
            p.age += dt;
            // The test is strict, so a particle whose age equals its lifetime is still drawn once,
            // at t = 1.
            if (p.age > p.lifetime) {
                if (p.light) {
                    // Gives the light back, so that the next particle added with wantsLight can
                    // claim it. Until then the light stays black.
                    show->lightTaken = false;
                    FwsDarken(show);
                }
                layer.DeleteUnordered(i);  // the moved particle was stepped already
                continue;
            }
            // Position is advanced before velocity because the formula needs the velocity at the
            // start of the step. With velocity 10, acceleration 2 and dt 0.5 the particle moves
            // 0.5 * (10 + 0.5) = 5.25, and its velocity then becomes 11.
            p.position.x += dt * (p.velocity.x + 0.5f * dt * p.acceleration.x);
            p.position.y += dt * (p.velocity.y + 0.5f * dt * p.acceleration.y);
            p.position.z += dt * (p.velocity.z + 0.5f * dt * p.acceleration.z);
            p.velocity.x += dt * p.acceleration.x;
            p.velocity.y += dt * p.acceleration.y;
            p.velocity.z += dt * p.acceleration.z;
            // The first survivor seeds both corners; starting from the zero vectors would stretch
            // every box to the origin.
            if (!any) lo = hi = p.position, any = true;
            lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z)};
            hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z)};
        }
        show->boxMin[k] = lo;
        show->boxMax[k] = hi;
    }
}

// The quad reaches size times the half axes from its centre: widen the box by it.
void FwsWriteQuad(FwShow* show, const FwParticle& p, const Vec3& r, const Vec3& u, FwsVertex* v, Vec3* lo, Vec3* hi) {
    float t = p.age / p.lifetime;
    // A zero lifetime at age zero gives 0 / 0. std::clamp would pass that NaN on, so it is caught
    // first.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    const float size = p.size0 + (p.size1 - p.size0) * t;
    const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float s = FwStrength(t, p.fadeIn, p.hold);
    // FwStrength also yields NaN at t = 1 when fadeIn and hold add up to 1; such a particle counts
    // as fully faded.
    s = std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
    const uint32_t a = uint32_t(std::floor(255 * s));
    // Fading scales the particle's own alpha and leaves its colour bytes alone. For alpha 0x30
    // (48) at strength 0.5, a is 127 and the result is 48 * 127 / 255 = 23.
    const uint32_t color = (p.color & 0x00FFFFFF) | ((p.color >> 24) * a / 255) << 24;
    for (uint32_t c = 0; c < 4; ++c) {
        const float sr = signs[c][0] * size, su = signs[c][1] * size;
        v[c] = {p.position.x + sr * r.x + su * u.x, p.position.y + sr * r.y + su * u.y,
                p.position.z + sr * r.z + su * u.z, color, uv[c][0], uv[c][1]};
        *lo = {std::min(lo->x, v[c].x), std::min(lo->y, v[c].y), std::min(lo->z, v[c].z)};
        *hi = {std::max(hi->x, v[c].x), std::max(hi->y, v[c].y), std::max(hi->z, v[c].z)};
    }
    // The light shines from the particle towards the origin, in the particle's colour and at twice
    // its strength, so it fades along with it. FwAddParticle lets one particle at a time carry
    // this flag.
    if (p.light && show->light) {
        Vec3 d;
        Vec3Normalize(&d, Vec3{-p.position.x, -p.position.y, -p.position.z});
        const float dir[3] = {d.x, d.y, d.z};
        GrLightSetDirection(show->light, dir, 0);
        GrLightSetDiffuse(show->light, &color, 2 * s);
    }
}

void FwsFillBuffers(FwShow* show, const Vec3& r, const Vec3& u) {
    for (uint32_t k = 0; k < kFwLayers; ++k) {
        const TArray<FwParticle>& layer = show->layers[k];
        const uint32_t n = layer.Count();
        // Each particle takes four vertices and six indices.
        auto* v = static_cast<FwsVertex*>(GrDynasetLockVertices(show->buffers[k], 4 * n));
        uint16_t* ix = GrDynasetLockIndices(show->buffers[k], 6 * n);
        Vec3 lo = show->boxMin[k], hi = show->boxMax[k];
        for (uint32_t i = 0; i < n; ++i) {
            FwsWriteQuad(show, layer[i], r, u, v + 4 * i, &lo, &hi);
            // Indices are 16 bits wide and reach vertex 65535, which is room for 16384 quads in a
            // layer.
            const uint16_t p = uint16_t(4 * i);
            // Two triangles share the diagonal between corners 1 and 3. The third particle (i = 2)
            // gets 8, 9, 11 and 11, 9, 10.
            const uint16_t quad[6] = {p, uint16_t(p + 1), uint16_t(p + 3), uint16_t(p + 3), uint16_t(p + 1),
                                      uint16_t(p + 2)};
            std::copy(quad, quad + 6, ix + 6 * i);
        }
        show->boxMin[k] = lo, show->boxMax[k] = hi;
        GrDynasetUnlockVertices(show->buffers[k], &lo, &hi);
        GrDynasetUnlockIndices(show->buffers[k]);
    }
}

}  // namespace

// Right is the cross product of the direction with the z axis, and up is the direction crossed
// with right. Up takes its length from d, so d should be a unit vector. For d = (0, 1, 0) the
// results are (0.5, 0, 0) and (0, 0, -0.5): up on the screen is negative z.
void FwQuadAxes(const Vec3& d, Vec3* right, Vec3* up) {
    Vec3 r{d.y, -d.x, 0};
    const float lengthSq = r.x * r.x + r.y * r.y;
    if (lengthSq > 0) {
        const float scale = FloatRsqrtTable(lengthSq);
        r = {r.x * scale, r.y * scale, 0};
    } else {
        r = {1, 0, 0};  // looking straight up or down: any horizontal axis will do
    }
    const Vec3 u{d.y * r.z - d.z * r.y, d.z * r.x - d.x * r.z, d.x * r.y - d.y * r.x};
    *right = {r.x / 2, r.y / 2, r.z / 2};
    *up = {u.x / 2, u.y / 2, u.z / 2};
}

// The caller's light field is ignored; wantsLight decides. If another particle holds the light,
// this one is still added, just without it.
void FwAddParticle(FwShow* show, uint32_t layer, const FwParticle& particle, bool wantsLight) {
    ED_ASSERT(layer < kFwLayers);
    FwParticle p = particle;
    p.light = 0;
    if (wantsLight && !show->lightTaken) {
        p.light = 1;
        show->lightTaken = true;
    }
    show->layers[layer].Add(p);
}

// Takes ownership of the effect. Its constructor has already counted it, so with 18 others alive
// it is kept as the 19th, while with 19 others it would be the 20th and is deleted here.
void FwAddEffect(FwShow* show, FwEffect* effect) {
    if (FwLiveEffects() < kFwMaxEffects) show->effects.Add(effect);
    else delete effect;
}

FwShow* FwCreate(const char16_t* const textures[4], const char16_t* sound, uint32_t colorSet) {
    auto* show = new FwShow;
    show->colorSet = colorSet;
    const uint32_t black = 0;
    show->light = GrLightCreate(GrLightDirectional, &black, 0);
    const float down[3] = {0, 0, 1};
    if (show->light) GrLightSetDirection(show->light, down, 0);
    Handle materials[kFwLayers] = {};
    for (uint32_t k = 0; k < kFwLayers; ++k) {
        show->buffers[k] = GrDynasetCreate(kFwsFvf, 0);
        // A null table or a null entry leaves the layer's material without a texture.
        Handle texture = textures && textures[k] ? GrTextureOpen(textures[k], 0) : nullptr;
        const uint32_t op = kFwsOps[k], stage = 0x1E2;
        materials[k] = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x1C0, op == 7 ? 9 : 10);
        // This handle was needed only to create the material; the material handles are closed the
        // same way once the model has been created.
        HandleCloseSafe(texture);
    }
    show->model = GrModelCreate(kFwLayers, show->buffers, materials, nullptr, nullptr);
    for (Handle m : materials) HandleCloseSafe(m);
    GrTransLoadIdentity(GrTransWorld);
    if (show->model) GrModelSetTransform(show->model, 0);
    if (sound && *sound) show->sound = MapSound().create(sound, kFwsSoundFlags);
    return show;
}

void FwDestroy(FwShow* show) {
    if (!show) return;
    // Deleting the effects also lowers the program-wide live count, which would otherwise keep
    // limiting later shows.
    for (FwEffect* e : show->effects) delete e;
    HandleCloseSafe(show->model);
    for (Handle b : show->buffers) HandleCloseSafe(b);
    HandleCloseSafe(show->light);
    if (show->sound) {
        // Closing alone would leave the show's sound playing on.
        MapSound().stop(show->sound, 0);
        MapSound().release(show->sound);
    }
    delete show;
}

// The order matters. Particles are stepped before the effects run, so those added in this call are
// drawn at age zero where they were placed, and the buffers are filled last to include them. The
// eye position is not used.
void FwUpdate(FwShow* show, float dt, const Vec3&, const Vec3& direction) {
    ED_ASSERT(show);
    using Make = FwEffect* (*)(FwShow*);
    constexpr Make kMake[kFwSpawners] = {&FwNewStar, &FwNewRingRocket, &FwNewBurstRocket};
    for (uint32_t i = 0; i < kFwSpawners; ++i) {
        // Timers start at zero, so the first update fires every spawner. An expired timer is set
        // afresh without carrying over the overrun, so a long frame still gives at most one effect
        // per spawner.
        show->timers[i] -= dt;
        if (show->timers[i] > 0) continue;
        const float r1 = RandFloatThread(), r2 = RandFloatThread();
        // For the star with r1 = 0.5 and r2 = 0.5 the wait is 0.5 * (5 + 0.5 * (1 - 5)) = 1.5
        // seconds.
        show->timers[i] = r2 * (kFwsSpawnA[i] + r1 * (kFwsSpawnB[i] - kFwsSpawnA[i]));
        FwAddEffect(show, kMake[i](show));
    }
    Vec3 r, u;
    FwQuadAxes(direction, &r, &u);
    FwsStep(show, dt);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < show->effects.Count(); ++i) {
        FwEffect* e = show->effects[i];
        // Survivors are moved down in place, which keeps them oldest first; kept never passes i,
        // so no unread entry is overwritten.
        if (e->Update(dt)) show->effects[kept++] = e;
        else delete e;
    }
    show->effects.Truncate(kept);
    FwsFillBuffers(show, r, u);
}

void FwCollectModel(FwShow* show, TArray<void*>* models) {
    if (show && show->model) models->Add(show->model);
}

namespace {

// The first four names are the layer textures and the fifth is the sound; the variant becomes the
// colour set.
void* FwsEnvCreate(const char16_t* const names[5], int32_t variant) {
    return FwCreate(names, names[4], uint32_t(variant));
}
void FwsEnvDestroy(void* show) { FwDestroy(static_cast<FwShow*>(show)); }
void FwsEnvUpdate(void* show, const Vec3& focus, float seconds, const Vec3& direction) {
    FwUpdate(static_cast<FwShow*>(show), seconds, focus, direction);
}
void FwsEnvRender(void* show, TArray<void*>* models) { FwCollectModel(static_cast<FwShow*>(show), models); }

// The environment's table is shared: only its show members change.
EnvHostOps g_fwsEnvOps;
void FwsSetMembers(bool on) {
    // The current table is copied anew on each call, so members that others have set in the
    // meantime are carried over.
    g_fwsEnvOps = EnvHost();
    g_fwsEnvOps.showCreate = on ? &FwsEnvCreate : nullptr;
    g_fwsEnvOps.showDestroy = on ? &FwsEnvDestroy : nullptr;
    g_fwsEnvOps.showUpdate = on ? &FwsEnvUpdate : nullptr;
    g_fwsEnvOps.showRender = on ? &FwsEnvRender : nullptr;
    EnvSetHostOps(&g_fwsEnvOps);
}

}  // namespace

void FwInstallEnvMembers() { FwsSetMembers(true); }
void FwRemoveEnvMembers() { FwsSetMembers(false); }
