/*
 * Draws up to two blended cloud layers on a shared disc mesh. EnvCloudAddWeight collects weighted
 * entries; EnvCloudUpdate trims them to two, rebuilds the models when the packed keys change and
 * advances the scroll; EnvCloudRender then fades, places and lists the models.
 * EnvCloudBuildAlphaTextures fills the height-fade textures beforehand and resets the key, because
 * the models' materials are made from those textures. Models, alpha flags and entries share one
 * index, so rendering must follow an update of the same entries.
 */
#include "map/env/envcloud.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/handle.h"
#include "graphics/device/grdev.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmaterial.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/env/envhost.h"
#include "map/env/envskymat.h"
#include "map/env/environment.h"

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// The layer blends over the sky by its alpha (the material must be translucent for sort
// order 8); the map-wide alpha texture modulates it.
constexpr uint32_t kCloudOp = 7;
constexpr uint32_t kCloudFlags = 192, kCloudSort = 8, kLayerStage = 3584, kAlphaStage = 2432, kCloudLayer = 4;

// A key is a region index; a negative one, or one past the regions, falls back to the map's
// defaults.
const EnvSettings& EnvCloudSettings(const EnvCloudLayers* c, int32_t key) {
    const Environment* env = c->env;
    if (key >= 0 && uint32_t(key) < env->regions.Count()) return env->regions[uint32_t(key)]->s;
    return env->defaults.s;
}

// Rounds up to a power of two and halves it, with 1 as the floor: 100 gives 128, then 64; 64 gives
// 32; 1 gives 1.
uint32_t EnvPow2Half(int32_t n) {
    uint32_t p = 1;
    while (p < uint32_t(std::max(n, 1))) p <<= 1;
    return std::max(p / 2, 1u);
}

HGrTexture EnvCloudMakeAlphaTexture(void* terrain, float height, float fade) {
    TArray<uint8_t> alpha;
    uint32_t w = 0, d = 0;
    if (!EnvCloudAlphaImage(terrain, height, fade, &alpha, &w, &d)) return nullptr;
    // Block-compressed levels need at least one 4 x 4 block.
    const uint32_t tw = std::max(w, 4u), td = std::max(d, 4u);
    const ImgSize size{tw, td};
    ImgImage* argb = GrImageAlloc(ImgFormatArgb8888, &size, 0, nullptr);
    auto* px = static_cast<uint32_t*>(argb[0]);
    // Texels past the image repeat its last row or column, so a 2 x 8 image widens to 4 x 8 with
    // columns 2 and 3 equal to column 1. The colour stays white; the fade sits in the top byte
    // alone.
    for (uint32_t r = 0; r < td; ++r)
        for (uint32_t q = 0; q < tw; ++q) px[r * tw + q] = uint32_t(alpha[std::min(r, d - 1) * w + std::min(q, w - 1)]) << 24 | 0xFFFFFFu;
    GrImageBuildMips(argb, nullptr, ImgFormatArgb8888, &size, 1, 0, 1.0f);
    ImgImage* dxt = GrImageAlloc(ImgFormatDxt5, &size, 0, nullptr);
    GrImageBlt(dxt, nullptr, ImgFormatDxt5, argb, nullptr, ImgFormatArgb8888, &size, 0, 0);
    GrImageFree(argb);
    // Just the uncompressed image is freed above; the compressed one goes to the texture with
    // GrTexFlagHandOver.
    return GrTextureCreate(dxt, ImgFormatDxt5, &size, GrImageMipCount(&size), GrTexFlagHandOver);
}

void EnvCloudAddAlphaTexture(EnvCloudLayers* c, const EnvSettings& s, void* terrain) {
    if (!(s.flags & EnvFlagCloud) || !s.cloud.texture || s.cloud.heightFade == 0) return;
    // Slots are matched by cloud height alone, as EnvCloudRebuildModels looks them up. Groups with
    // equal height share the texture made for the first of them, with that group's heightFade.
    for (uint32_t i = 0; i < EnvCloudAlphaSlots; ++i)
        if (c->alpha[i] && c->heights[i] == s.cloud.height) return;
    for (uint32_t i = 0; i < EnvCloudAlphaSlots; ++i) {
        if (c->alpha[i]) continue;
        HGrTexture t = EnvCloudMakeAlphaTexture(terrain, s.cloud.height, s.cloud.heightFade);
        // Without a usable terrain no slot is taken, and the layer is later drawn without the
        // fade.
        if (!t) return;
        c->alpha[i] = t;
        c->heights[i] = s.cloud.height;
        return;
    }
    LogPrintfA(1, "Maps can have a maximum of %d cloud alpha textures.", int(EnvCloudAlphaSlots));
}

HGrMaterial EnvCloudMaterial(HGrTexture layer, HGrTexture alpha, uint32_t* hasAlpha) {
    // Tries the two-texture material first. If it can't be made, or a present device refuses it,
    // the single-texture one below takes over and *hasAlpha tells EnvCloudRender not to set a
    // second transform. With no device the material is accepted untested.
    if (alpha) {
        const HGrTexture t[2] = {layer, alpha};
        const uint32_t ops[2] = {kCloudOp, 13}, stages[2] = {kLayerStage, kAlphaStage};
        const int32_t arrays[2] = {}, transforms[2] = {0, 1};
        HGrMaterial m = GrMaterialCreate(2, t, ops, stages, arrays, transforms, kCloudFlags, kCloudSort);
        if (m && (!GrDevExists() || GrDevPrepareMaterial(nullptr, m))) {
            *hasAlpha = 1;
            return m;
        }
        if (m) HandleClose(m);
    }
    *hasAlpha = 0;
    const uint32_t op = kCloudOp, stage = kLayerStage;
    const int32_t array = 0, transform = 0;
    return GrMaterialCreate(1, &layer, &op, &stage, &array, &transform, kCloudFlags, kCloudSort);
}

void EnvCloudRebuildModels(EnvCloudLayers* c) {
    // The disc doesn't depend on the settings, so it is made once and kept until the destructor
    // closes it.
    if (!c->disc) {
        EnvSkyVertex v[EnvCloudVertexCount];
        uint16_t idx[EnvCloudIndexCount];
        EnvCloudDiscVertices(v);
        EnvCloudDiscIndices(idx);
        c->disc = GrGeosetCreate(EnvCloudVertexCount, 0x0109, v, EnvCloudIndexCount, idx, 0);
    }
    // New models are gathered here and swapped in at the end. An entry without a texture, or whose
    // material or model fails, leaves null, which clears its old model instead of keeping a stale
    // one.
    HGrModel made[2] = {};
    uint32_t hasAlpha[2] = {};
    for (uint32_t e = 0; e < std::min(2u, c->entries.Count()); ++e) {
        const EnvCloudGroup& g = EnvCloudSettings(c, c->entries[e].key).cloud;
        if (!g.texture) continue;
        HGrTexture layer = GrTextureOpen(g.texture, 0);
        if (!layer) continue;
        HGrTexture alpha = nullptr;
        // This handle is borrowed from the slot, so unlike layer and m it isn't closed here.
        for (uint32_t i = 0; i < EnvCloudAlphaSlots && !alpha; ++i)
            if (c->alpha[i] && c->heights[i] == g.height) alpha = c->alpha[i];
        HGrMaterial m = EnvCloudMaterial(layer, alpha, &hasAlpha[e]);
        HandleClose(layer);
        if (!m) continue;
        made[e] = GrModelCreate(1, &c->disc, &m, nullptr, nullptr);
        HandleClose(m);
        if (made[e]) GrModelSetLayer(made[e], kCloudLayer);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        if (c->models[i]) HandleClose(c->models[i]);
        c->models[i] = made[i];
        c->hasAlpha[i] = hasAlpha[i];
    }
}

}  // namespace

EnvCloudLayers::~EnvCloudLayers() {
    if (disc) HandleClose(disc);
    for (HGrTexture& t : alpha)
        if (t) HandleClose(t), t = nullptr;
    for (HGrModel& m : models)
        if (m) HandleClose(m), m = nullptr;
}

void EnvCloudDiscVertices(EnvSkyVertex* out) {
    out[0] = {{0, 0, 0}, 0xFFFFFFFFu, 0, 0};
    // Ring k has radius k / 6 of the full one, so ring 0 collapses onto the centre. Alpha falls
    // with the square: ring 3 has t = 0.5 and 0.75 x 255 = 191, and ring 6 has 0, which hides the
    // disc's edge.
    for (uint32_t k = 0; k < 7; ++k) {
        const float t = float(k) / 6.0f;
        const uint32_t alpha = static_cast<uint32_t>((1 - t * t) * 255.0f);
        for (uint32_t i = 0; i < 24; ++i) {
            // Dividing by 23 puts vertex 23 at the same angle as vertex 0, which closes the ring
            // without a wrapping index.
            const float a = kTwoPi * float(i) / 23.0f;
            out[1 + 24 * k + i] = {{std::cos(a) * EnvCloudRadius * t, std::sin(a) * EnvCloudRadius * t, 0},
                                   alpha << 24 | 0xFFFFFFu,
                                   std::cos(a) * t / 2,
                                   std::sin(a) * t / 2};
        }
    }
}

void EnvCloudDiscIndices(uint16_t* out) {
    // A fan of 24 triangles from the centre to ring 0. That ring lies on the centre, so they have
    // no area, but EnvCloudIndexCount includes their 72 indices.
    for (uint16_t p = 0; p <= 22; ++p) *out++ = 0, *out++ = uint16_t(p + 1), *out++ = uint16_t(p + 2);
    *out++ = 0, *out++ = 24, *out++ = 1;
    auto V = [](uint32_t k, uint32_t j) { return uint16_t(1 + 24 * k + j); };
    // Six bands of 23 quads, two triangles each, give 828 indices; with the fan that makes 900.
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t j = 0; j < 23; ++j) {
            *out++ = V(k, j), *out++ = V(k + 1, j + 1), *out++ = V(k, j + 1);
            *out++ = V(k, j), *out++ = V(k + 1, j), *out++ = V(k + 1, j + 1);
        }
}

void EnvCloudAddWeight(EnvCloudLayers* c, int32_t key, float weight) { EnvAddEntryWeight(&c->entries, key, weight); }

bool EnvCloudAlphaImage(void* terrain, float height, float fade, TArray<uint8_t>* alpha, uint32_t* width,
                        uint32_t* depth) {
    const EnvHostOps& h = EnvHost();
    int32_t rect[4];
    if (!terrain || !h.terrainCellRect || !h.terrainHeight || !h.terrainCellRect(terrain, rect)) return false;
    const int32_t W = rect[2] - rect[0], D = rect[3] - rect[1];
    if (W <= 0 || D <= 0) return false;
    const uint32_t iw = EnvPow2Half(W), id = EnvPow2Half(D);
    alpha->SetCount(iw * id, true);
    // Ground at or below low keeps full alpha, and it falls linearly to 0 at the cloud height. For
    // height 1600 and fade 0.25, low is 800 and span 800, so ground at 1200 gets 0.5, stored as
    // 127.
    const float low = height - 2 * height * fade, span = 2 * height * fade;
    for (uint32_t r = 0; r < id; ++r)
        for (uint32_t q = 0; q < iw; ++q) {
            // Terrain heights are negated to get altitudes. Cells are picked by integer scaling:
            // with W = 100 and iw = 64, column 63 reads cell 98, so the index stays inside the
            // rectangle.
            const float altitude = -h.terrainHeight(terrain, rect[0] + int32_t(q * uint32_t(W) / iw),
                                                    rect[1] + int32_t(r * uint32_t(D) / id));
            const float a = altitude <= low ? 1.0f : 1.0f - std::min(1.0f, (altitude - low) / span);
            (*alpha)[r * iw + q] = static_cast<uint8_t>(a * 255.0f);
        }
    *width = iw, *depth = id;
    return true;
}

void EnvCloudBuildAlphaTextures(EnvCloudLayers* c, void* terrain) {
    for (uint32_t i = 0; i < EnvCloudAlphaSlots; ++i) {
        c->heights[i] = 0;
        if (c->alpha[i]) HandleClose(c->alpha[i]), c->alpha[i] = nullptr;
    }
    // The defaults go first, so they get a slot even when the regions use up the rest.
    EnvCloudAddAlphaTexture(c, c->env->defaults.s, terrain);
    for (const EnvRegion* r : c->env->regions) EnvCloudAddAlphaTexture(c, r->s, terrain);
    // Back to the initial key, so that the next update rebuilds the models with the new textures.
    c->key = -2;
}

void EnvCloudUpdate(EnvCloudLayers* c, float seconds, const Vec3& wind) {
    // Trimming comes before packing, so the key describes just the entries that get models.
    EnvKeepTwoHeaviest(&c->entries);
    const int32_t key = EnvPackKeys(c->entries);
    if (key != c->key) {
        c->key = key;
        EnvCloudRebuildModels(c);
    }
    // Both layers share one scroll, driven by the weighted mean of their speeds. With scroll 0.5
    // at weight 1, wind.x 100 and one second, scroll[0] grows by 0.5.
    float speed = 0;
    for (const EnvEntry& e : c->entries) speed += EnvCloudSettings(c, e.key).cloud.scroll * e.weight;
    c->scroll[0] += seconds * wind.x * 0.01f * speed;
    c->scroll[1] += seconds * wind.y * 0.01f * speed;
}

uint32_t EnvCloudAlpha(float eyeAltitude, float height, float opacity, float weight) {
    // Full strength is reached 500 units from the layer. At 250, g is 0.5 and its square 0.25, so
    // opacity and weight 1 give 63; at the layer's own height the result is 0.
    const float g = std::min(1.0f, std::fabs(eyeAltitude - height) * 0.002f);
    return static_cast<uint32_t>(g * g * opacity * weight * 255.0f);
}

void EnvCloudRender(EnvCloudLayers* c, const Vec3& eye, TArray<void*>* models) {
    c->lastAlpha[0] = c->lastAlpha[1] = 0;
    const MapRect& rect = c->env->rect;
    for (uint32_t e = 0; e < std::min(2u, c->entries.Count()); ++e) {
        if (!c->models[e]) continue;
        const EnvCloudGroup& g = EnvCloudSettings(c, c->entries[e].key).cloud;
        const float r = g.repeat;
        // The disc is placed at x and y 0, so the eye's position goes into the texture offset and
        // the pattern stays fixed to the world. The disc's coordinates also run one unit per
        // EnvCloudTextureSpan, twice its radius, so the two add up before repeat scales them.
        const float u = eye.x / EnvCloudTextureSpan + c->scroll[0], v = eye.y / EnvCloudTextureSpan + c->scroll[1];
        const uint32_t alpha = EnvCloudAlpha(-eye.z, g.height, g.opacity, c->entries[e].weight);
        if (!alpha) return;
        c->lastAlpha[e] = alpha;
        GrTransPush(3);
        GrTransLoadIdentity(3);
        const Vec3 scale{r, r, 1}, move{u * r, v * r, 0};
        GrTransScaleTranslate(3, &scale, &move);
        GrModelSetTexTransform(c->models[e], 0);
        if (c->hasAlpha[e]) {
            // The second transform maps world positions onto the map rectangle: a vertex dx from
            // the eye has u = dx / 56144, and scale and offset turn that into (eye.x + dx - minX)
            // / w, 0 to 1 across the map. The v axis runs the other way, hence the negative scale
            // and the 1.
            const float w = rect.maxX - rect.minX, d = rect.maxY - rect.minY;
            GrTransLoadIdentity(3);
            const Vec3 s{EnvCloudTextureSpan / w, -EnvCloudTextureSpan / d, 1},
                t{(eye.x - rect.minX) / w, 1 - (eye.y - rect.minY) / d, 0};
            GrTransScaleTranslate(3, &s, &t);
            GrModelSetTexTransform(c->models[e], 1);
        }
        GrTransPop(3, 1);
        const uint32_t colour = alpha << 24 | 0xFFFFFFu;
        GrModelSetColorAll(c->models[e], &colour);
        EnvPlaceModel(c->models[e], 1, {0, 0, -g.height});
        // The list borrows the model; EnvCloudLayers still closes it at the next rebuild or in its
        // destructor.
        models->Add(c->models[e]);
    }
}
