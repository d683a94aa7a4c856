/*
 * Draws the still water as one disc whose material depends on what the device can do, and renders
 * the mirrored scene it reflects. WaterUpdate advances the shared waves, then builds or rebuilds
 * textures, target, material and model where needed, then sets the frame's transforms and colours;
 * it reports whether a reflection is wanted. WaterRenderReflection fills the target, and
 * WaterAppendModel hands out the disc. Modes run from 0, the plain colour texture, to 4,
 * reflection with bump, fresnel and sun spot; a mode that fails to prepare falls back to a lower
 * one. Waves, scrolling and the frame clock are shared by all waters, while handles belong to each
 * MapWater.
 */
#include "map/water/water.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/image/grimage.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/water/waterprog.h"

namespace {

constexpr uint32_t kWtrCapStages = 0x80000, kWtrCapBump = 0x8000, kWtrCapPrograms = 0x800000, kWtrCapPixelPrograms = 0x200;
// Below this much reported video memory, quality 1 is lowered to 0 before the reflection target is
// sized.
constexpr uint32_t kWtrVideoMemoryFloor = 0x4000000;
constexpr uint32_t kWtrSortOrder = 5, kWtrWaterLayer = 7, kWtrTintFlags = 64;
constexpr uint32_t kWtrProjected = 0x1000;  // stage flag: divide by the third coordinate
constexpr uint32_t kWtrFull = 0x1000000;    // stage flag: the transform takes x, y and z
constexpr uint32_t kWtrTransformed = 0x800;  // stage flag: the stage's texture transform applies
constexpr int32_t kWtrViewPosition = -1;     // coordinates from the view-space position
constexpr uint32_t kWtrClamped = 0x80 | 0x100;  // stage flags: u and v clamp
constexpr uint32_t kWtrFresnelStage = 4;     // the staged fresnel lookup's transform
// About 10.67 animation frames per unit of elapsed time, so an elapsed 0.09375 moves on by exactly
// one frame.
constexpr float kWtrFrameRate = 32.0f / 3.0f;

// Shared by every water: the waves, the scroll offsets and the animation.
struct WtrClocks {
    WaterWaves waves;
    float colorScroll[2] = {0, 0};
    float bumpScroll[2] = {0, 0};
    float clock = 0;
    // The start value matches no frame, so the first animated update always sets its frame's
    // material.
    uint32_t shown = 0xFFFFFFFF;
};
WtrClocks g_wtrClocks;

// A default device that is still alive.
bool WtrDevice() { return GrDevExists() && GrDevCount() != 0; }
// Without a device no capability is reported, which leaves mode 0 as the only choice.
uint32_t WtrCaps() { return WtrDevice() ? GrDevGetCap(nullptr, GrDevValueCaps) : 0; }

void WtrClose(Handle* h) {
    if (*h) HandleClose(*h);
    *h = nullptr;
}

// Packs alpha into the top byte: a 0x80, r 0x10, g 0x20, b 0x30 becomes 0x80102030.
uint32_t WtrArgb(EnvColor4 c) { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

HGrTexture WtrSolid(uint32_t argb, uint32_t flags = 0) {
    const ArgbColor c = argb;
    return flags ? GrBuildSolidTextureEx(&c, flags) : GrBuildSolidTexture(&c);
}

// A full chain of one byte (or two for the bump) per texel, filled level by level.
template <class Fill>
HGrTexture WtrProcedural(ImgFormat format, uint32_t w, uint32_t h, uint32_t bytes, Fill fill) {
    const ImgSize size{w, h};
    const uint32_t levels = GrImageMipCount(&size);
    ImgImage* image = GrImageAlloc(format, &size, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        // Each side halves down to 1 on its own, so a 256 x 4 texture goes 128 x 2, 64 x 1, 32 x 1
        // and on to 1 x 1.
        const uint32_t lw = std::max(w >> l, 1u), lh = std::max(h >> l, 1u);
        const std::vector<uint8_t> level = fill(l, lw, lh);
        // The copy below trusts the vector's length, so a fill of the wrong size would write past
        // the level or leave part of it unset.
        ED_ASSERT(level.size() == size_t{lw} * lh * bytes);
        std::copy(level.begin(), level.end(), static_cast<uint8_t*>(image[l]));
    }
    return GrTextureCreate(image, format, &size, levels, GrTexFlagHandOver);
}

// An empty name or a texture that does not open gives a solid colour instead, so a missing name
// does not by itself rule out a mode.
HGrTexture WtrOpenOr(const std::u16string& name, uint32_t argb) {
    HGrTexture t = name.empty() ? nullptr : GrTextureOpen(name.c_str(), 0);
    return t ? t : WtrSolid(argb);
}

bool WtrUses(uint32_t mode, uint32_t what) {
    // Columns of the modes' table: target, tint, frames, bump, fresnel, sun spot.
    static const bool kTable[5][6] = {{false, false, false, false, false, false},
                                      {true, true, true, false, false, false},
                                      {true, true, false, true, false, false},
                                      {true, false, false, true, true, false},
                                      {true, false, false, true, true, true}};
    // The bound is tested first, so a mode past the table uses nothing and is not read from it.
    return mode < 5 && kTable[mode][what];
}
enum : uint32_t { kWtrUseTarget, kWtrUseTint, kWtrUseFrames, kWtrUseBump, kWtrUseFresnel, kWtrUseSun };

void WtrDropMaterials(MapWater* w) {
    for (Handle& m : w->materials) WtrClose(&m);
}

// The model and every texture but the reflection target, which lives as long as the water.
void WtrDropModel(MapWater* w) {
    WtrClose(&w->model);
    WtrClose(&w->tintTexture);
    WtrClose(&w->fresnelTexture);
    for (Handle& f : w->frames) WtrClose(&f);
    WtrClose(&w->colorTexture);
    WtrClose(&w->bumpTexture);
    WtrClose(&w->sunSpot);
    // Having no mode makes the next WtrUpdateResources choose one again. Callers drop the
    // materials as well, since those were made with the textures closed here.
    w->mode = WaterModeNone;
}

void WtrMakeTint(MapWater* w) {
    HGrTexture fresh = WtrSolid(WtrArgb(w->tint), kWtrTintFlags);
    // An existing tint texture is overwritten in place, because the current materials were made
    // with its handle. Replacing it would leave them showing the old tint.
    if (w->tintTexture && fresh) {
        GrTextureCopy(w->tintTexture, ImgPoint{0, 0}, fresh, 0);
        HandleClose(fresh);
        return;
    }
    WtrClose(&w->tintTexture);
    w->tintTexture = fresh;
}

// Makes whatever is missing for every mode, since the mode is chosen only afterwards and may fall
// back. WtrCloseUnused then closes what the chosen mode does not need.
void WtrMakeTextures(MapWater* w) {
    WtrMakeTint(w);
    if (!w->fresnelTexture)
        w->fresnelTexture = WtrProcedural(ImgFormatA8, 256, 4, 1, [](uint32_t, uint32_t n, uint32_t m) { return WaterFresnelLevel(n, m); });
    for (uint32_t i = 0; i < WaterFrameCount; ++i)
        if (!w->frames[i])
            w->frames[i] = WtrOpenOr(i < w->frameNameCount ? w->frameNames[i] : std::u16string(), 0xFF808080);
    if (!w->colorTexture) w->colorTexture = WtrOpenOr(w->colorName, 0xFF000000);
    // A named bump texture is preferred; an empty name or a failed open leads to the generated
    // one.
    if (!w->bumpTexture) {
        if (!w->bumpName.empty()) w->bumpTexture = GrTextureOpen(w->bumpName.c_str(), 0);
        if (!w->bumpTexture)
            w->bumpTexture = WtrProcedural(ImgFormatVu88, 256, 256, 2, [](uint32_t l, uint32_t n, uint32_t m) {
                // The bump weakens by a quarter per level, for example to 0.5625 at level 2, so
                // distant water looks calmer.
                return WaterBumpLevel(n, m, std::pow(0.75f, float(l)));
            });
    }
    if (!w->sunSpot)
        w->sunSpot = WtrProcedural(ImgFormatL8, 256, 256, 1,
                                [](uint32_t, uint32_t n, uint32_t) { return WaterSunSpotLevel(n); });
}

// True when the target was made again (its size changed).
bool WtrUpdateTarget(MapWater* w) {
    if (!WtrDevice()) return false;
    // The lowered quality is stored in the water, so the check is not repeated on later updates.
    if (w->quality == 1 && GrDevGetCap(nullptr, GrDevValueVideoMemory) < kWtrVideoMemoryFloor) w->quality = 0;
    uint32_t tw = 0, th = 0;
    WaterTargetSize(GrDevGetCap(nullptr, GrDevValueWidth), GrDevGetCap(nullptr, GrDevValueHeight), w->quality == 1,
                    &tw, &th);
    // The size is compared on each call, so a resized back buffer is noticed here and an unchanged
    // one costs nothing more.
    if (tw == w->targetWidth && th == w->targetHeight) return false;
    WtrClose(&w->target);
    w->targetWidth = tw, w->targetHeight = th;
    // A size of zero leaves no target but still counts as a change, so materials that used the old
    // one get rebuilt.
    if (!tw || !th) return true;
    const ImgSize size{tw, th};
    w->target = GrTextureCreateRenderTarget(&size, 0);
    if (w->target) GrDevPreloadTextures(nullptr, 1, &w->target);
    return true;
}

// Count must not exceed 5, the size of the local arrays. A negative transform index means the
// stage has no texture transform, and the flag for one is then left out.
HGrMaterial WtrLayered(uint32_t count, const HGrTexture* textures, const uint32_t* ops, const uint32_t* flags,
                    const int32_t* transforms) {
    int32_t arrays[5];
    uint32_t full[5];
    for (uint32_t i = 0; i < count; ++i) {
        arrays[i] = kWtrViewPosition;
        full[i] = flags[i] | kWtrFull | (transforms[i] >= 0 ? kWtrTransformed : 0);
    }
    return GrMaterialCreate(count, textures, ops, full, arrays, transforms, 0, kWtrSortOrder);
}

// Three stages laying the reflection over the frame by their alpha, then one laying the
// colour texture times the pattern colour (the model's colour, carried by the texture
// factor: material flag 0x20000) over that: the pattern over the reflection over the frame.
HGrMaterial WtrTwoPasses(const HGrTexture t[4], const uint32_t colorOps[3], const uint32_t alphaOps[3],
                         const uint32_t flags[3], const int32_t transforms[3]) {
    // One missing texture fails the whole material, which WtrChooseMode takes as a reason to try a
    // lower mode.
    for (uint32_t i = 0; i < 4; ++i)
        if (!t[i]) return nullptr;
    // The first pass takes stages 0 to 2 and the second takes stage 3, so the counts must add up
    // to the four stages passed below.
    const uint32_t blend[2] = {7, 7}, counts[2] = {3, 1};
    constexpr uint32_t kTex = 0x1 | 0x2, kFactor2 = 0x100 | 0x200, kModelColour = 0x20000;
    const uint32_t args[4] = {kTex, kTex, kTex, kTex | kFactor2};
    const uint32_t colours[4] = {colorOps[0], colorOps[1], colorOps[2], 13};
    const uint32_t alphas[4] = {alphaOps[0], alphaOps[1], alphaOps[2], 13};
    const uint32_t all[4] = {flags[0], flags[1], flags[2], kWtrFull | kWtrTransformed};
    const int32_t arrays[4] = {kWtrViewPosition, kWtrViewPosition, kWtrViewPosition, kWtrViewPosition};
    // The colour stage uses transform 0, the one WaterApplyView fills from the colour scale and
    // scroll.
    const int32_t stageTransforms[4] = {transforms[0], transforms[1], transforms[2], 0};
    return GrMaterialCreateStages(2, blend, counts, 4, args, t, colours, alphas, all, arrays, stageTransforms,
                                  kModelColour, kWtrSortOrder);
}

// Modes 2 and 3 without programs: the bump moves the reflection's coordinates; the tint
// colours the reflection and gives its alpha, or the fresnel texture gives the alpha
// by the view's slant.
HGrMaterial WtrBumped(const HGrTexture t[3], HGrTexture colour, bool fresnel) {
    const HGrTexture textures[4] = {t[0], t[1], t[2], colour};
    const uint32_t colorOps[3] = {23, 0, fresnel ? 16u : 13u}, alphaOps[3] = {16, 16, 0};
    constexpr uint32_t f = kWtrFull | kWtrTransformed;
    const uint32_t flags[3] = {f, kWtrProjected | f, fresnel ? kWtrProjected | f | kWtrClamped : kWtrFull};
    // The indices match the transforms set by WaterApplyView: 2 scrolls the bump, 1 projects the
    // reflection and 4 looks up the fresnel. The tint is one flat colour, so it needs none.
    const int32_t transforms[3] = {2, 1, fresnel ? int32_t(kWtrFresnelStage) : -1};
    return WtrTwoPasses(textures, colorOps, alphaOps, flags, transforms);
}

// Mode 1, frame i: the frame texture patterns the reflection in place of the ripples.
HGrMaterial WtrFrameMaterial(const MapWater* w, uint32_t frame) {
    // Stage 2 reads the frame texture through transform 2, which mode 1 sets without any scroll:
    // the ripples move by changing frames.
    const HGrTexture textures[4] = {w->target, w->tintTexture, w->frames[frame], w->colorTexture};
    const uint32_t colorOps[3] = {0, 13, 13}, alphaOps[3] = {16, 0, 16};
    constexpr uint32_t f = kWtrFull | kWtrTransformed;
    const uint32_t flags[3] = {kWtrProjected | f, kWtrFull, f};
    const int32_t transforms[3] = {1, -1, 2};
    return WtrTwoPasses(textures, colorOps, alphaOps, flags, transforms);
}

HGrMaterial WtrModeMaterial(MapWater* w, uint32_t mode) {
    // Without a reflection target (a back buffer of one pixel) only mode 0 can draw.
    if (mode >= 1 && !w->target) return nullptr;
    switch (mode) {
    case 0: {
        const uint32_t op = 7, flags = 0;
        const int32_t transform = 0;
        return WtrLayered(1, &w->colorTexture, &op, &flags, &transform);
    }
    case 1: return WtrFrameMaterial(w, 0);
    case 2: {
        const HGrTexture t[3] = {w->bumpTexture, w->target, w->tintTexture};
        return WtrBumped(t, w->colorTexture, false);
    }
    default: {
        // Programs are tried first where the device has them. If no such material can be made, the
        // same mode is built from texture stages.
        if (WtrCaps() & kWtrCapPixelPrograms) {
            if (HGrMaterial m = WaterProgrammedMaterial(w, mode == 4)) return m;
        }
        const HGrTexture t[3] = {w->bumpTexture, w->target, w->fresnelTexture};
        return WtrBumped(t, w->colorTexture, true);
    }
    }
}

// Without a device there is nothing to check against, so a material that exists counts as
// prepared.
bool WtrPrepared(HGrMaterial m) { return m && (!WtrDevice() || GrDevPrepareMaterial(nullptr, m)); }

// Tries modes from the desired one downwards; mode 0 needs no check.
void WtrChooseMode(MapWater* w, uint32_t desired) {
    // With 4 desired and modes 4 and 3 failing, mode 2 is tried next. Desired 0 skips the loop.
    for (uint32_t mode = desired; mode >= 1; --mode) {
        if (!w->available[mode]) continue;
        HGrMaterial m = WtrModeMaterial(w, mode);
        if (!WtrPrepared(m)) {
            if (m) HandleClose(m);
            // Marks the mode as failed for this water, so later updates do not try it again.
            w->available[mode] = 0;
            continue;
        }
        w->materials[0] = m;
        // Only frame 0 was checked. The other frames may be null, and WtrSetupFrame skips those.
        if (mode == 1)
            for (uint32_t i = 1; i < WaterFrameCount; ++i) w->materials[i] = WtrFrameMaterial(w, i);
        w->mode = mode;
        return;
    }
    w->materials[0] = WtrModeMaterial(w, 0);
    w->mode = 0;
}

// Runs after the mode is settled, because a lower mode may need textures the desired one does not.
// Mode 2, for example, keeps the tint and the bump but loses the frames, the fresnel and the sun
// spot.
void WtrCloseUnused(MapWater* w) {
    const uint32_t m = w->mode;
    if (!WtrUses(m, kWtrUseTint)) WtrClose(&w->tintTexture);
    if (!WtrUses(m, kWtrUseFrames))
        for (Handle& f : w->frames) WtrClose(&f);
    if (!WtrUses(m, kWtrUseBump)) WtrClose(&w->bumpTexture);
    if (!WtrUses(m, kWtrUseFresnel)) WtrClose(&w->fresnelTexture);
    if (!WtrUses(m, kWtrUseSun)) WtrClose(&w->sunSpot);
}

void WtrBuildModel(MapWater* w) {
    WtrClose(&w->model);
    // Without a material there is no model, and the water is then left out of the frame.
    if (!w->materials[0]) return;
    WaterVertex v[WaterDiscVertexCount];
    uint16_t idx[WaterDiscIndexCount];
    WaterDiscVertices(w->radius, v);
    WaterDiscIndices(idx);
    HGrGeoset disc = GrGeosetCreate(WaterDiscVertexCount, 0x5, v, WaterDiscIndexCount, idx, 0);
    if (!disc) return;
    w->model = GrModelCreate(1, &disc, &w->materials[0], nullptr, nullptr);
    // The geoset handle is ours to close whether or not the model was made.
    HandleClose(disc);
    if (w->model) GrModelSetLayer(w->model, kWtrWaterLayer);
}

// Brings the model in line with the parameters. An unchanged water leaves early; one whose mode,
// radius or target size changed is rebuilt as far as needed.
void WtrUpdateResources(MapWater* w, const EnvWaterParams& p) {
    const uint32_t desired = WaterDesiredMode(p.fresnel, p.specular, p.bumpStrength);
    // A desired mode known to fail does not force a rebuild. Without that test, a water running in
    // mode 3 with mode 4 unavailable would drop and rebuild everything on each update.
    if ((desired != w->mode && w->available[desired]) || w->radius != p.radius) {
        WtrDropModel(w);
        WtrDropMaterials(w);
        w->radius = p.radius;
    }
    if (w->model) {
        // The materials were made with the old target, so they must be made again for the same
        // mode, and the model after them.
        if (WtrUses(w->mode, kWtrUseTarget) && WtrUpdateTarget(w)) {
            WtrDropMaterials(w);
            const uint32_t mode = w->mode;
            w->materials[0] = WtrModeMaterial(w, mode);
            if (mode == 1)
                for (uint32_t i = 1; i < WaterFrameCount; ++i) w->materials[i] = WtrFrameMaterial(w, i);
            WtrBuildModel(w);
        }
        return;
    }
    // Textures and target come before the choice of mode, because a material is refused when any
    // of its textures is missing.
    WtrMakeTextures(w);
    WtrUpdateTarget(w);
    const uint32_t caps = WtrCaps();
    if (!(caps & kWtrCapStages))
        for (uint32_t m = 1; m <= 4; ++m) w->available[m] = 0;
    // Modes 3 and 4 need both bits; either one alone is not enough.
    if (!((caps & kWtrCapBump) && (caps & kWtrCapPrograms))) w->available[3] = w->available[4] = 0;
    // If a mode is already set but its model could not be made, the materials are kept and only
    // the model is tried again.
    if (w->mode == WaterModeNone) {
        WtrDropMaterials(w);
        WtrChooseMode(w, desired);
    }
    WtrCloseUnused(w);
    WtrBuildModel(w);
}

// The texture transform of one stage: scale (s, s) of the world position moved by `move`.
void WtrSetWorldStage(HGrModel model, uint32_t index, float scale, const float move[2], const Vec2& origin) {
    GrTransPush(GrTransTexture);
    GrTransLoadIdentity(GrTransTexture);
    // The result is (position + origin) * scale + move. At scale 0.00025 the texture repeats every
    // 4000 units, and move shifts it in units of whole repeats.
    const Vec3 s{scale, scale, 1}, t{origin.x * scale + move[0], origin.y * scale + move[1], 0};
    GrTransScaleTranslate(GrTransTexture, &s, &t);
    // The stages are fed view-space positions, so the inverse view brings them back to world space
    // before the scaling. Without it the pattern would slide along with the camera.
    GrTransMultiplyInverseView(GrTransTexture);
    GrModelSetTexTransform(model, index);
    GrTransPop(GrTransTexture, 1);
}

// Screen-projective coordinates: (u w, v w, w) from the view-space position, u and v
// the screen position mapped to 0..1 with y flipped. The reflection target holds the
// mirrored scene seen with the world's up, so it stands upside down: `mirrored` reads
// it from the bottom.
void WtrSetScreenStage(HGrModel model, uint32_t index, const float centre[2], float divide, bool mirrored = false) {
    float basis[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Projecting the four unit vectors yields the columns of the projection matrix, from which the
    // rows below are combined.
    GrTransProjectPoints(4, basis);
    GrMatrix m{};
    for (uint32_t j = 0; j < 4; ++j) {
        const float x = basis[j][0], y = basis[j][1], w = basis[j][3];
        // With centre 0 and divide 2, x / w from -1 to 1 maps to u from 0 to 1. A smaller divide
        // shrinks the texture around the centre.
        m.m[0][j] = (x - centre[0] * w) / divide + 0.5f * w;
        // At the top of the screen y / w is 1, which gives v = 0 normally and v = 1 when mirrored.
        m.m[1][j] = (mirrored ? y - centre[1] * w : centre[1] * w - y) / divide + 0.5f * w;
        // The third row carries w, by which the stage divides u and v.
        m.m[2][j] = w;
    }
    m.flags = GrMatrixRotation | GrMatrixScaled | GrMatrixNonUniform | GrMatrixNoTranspose;
    GrTransPush(GrTransTexture);
    GrTransLoad(GrTransTexture, &m);
    GrModelSetTexTransform(model, index);
    GrTransPop(GrTransTexture, 1);
}

// The staged fresnel lookup: u = the vertical part of the unit vector from the eye to
// the surface times the fresnel value, taken as the eye's height over the surface
// divided by the view depth; `scale` is that height times the fresnel value.
void WtrSetFresnelStage(HGrModel model, float scale) {
    GrMatrix m{};
    // This row holds only a constant and the third row passes the depth, so u becomes scale /
    // depth: a scale of 150 at depth 600 gives 0.25. An eye below the surface gives a negative
    // scale, which is held at 0.
    m.m[0][3] = std::max(scale, 0.0f);
    // Half the depth divided by the depth fixes v at 0.5, the middle of the lookup texture.
    m.m[1][2] = 0.5f;
    m.m[2][2] = 1;
    m.flags = GrMatrixRotation | GrMatrixScaled | GrMatrixNonUniform | GrMatrixNoTranspose;
    GrTransPush(GrTransTexture);
    GrTransLoad(GrTransTexture, &m);
    GrModelSetTexTransform(model, kWtrFresnelStage);
    GrTransPop(GrTransTexture, 1);
}

void WtrSetConstants(MapWater* w, EnvColor specular) {
    static const char* const kNames[4] = {"waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor"};
    // The ids are looked up on first use and kept in the water; a zero in the first one means it
    // has not been done yet.
    if (!w->constants[0])
        for (uint32_t i = 0; i < 4; ++i) w->constants[i] = GrMatConstRegisterOne(kNames[i]);
    const EnvWaterParams& p = w->params;
    const float absorption[4] = {p.color1.r / 255.0f, p.color1.g / 255.0f, p.color1.b / 255.0f,
                                 WaterTintAlpha(p.color1.a) / 255.0f};
    const float pattern[4] = {p.color2.r / 255.0f, p.color2.g / 255.0f, p.color2.b / 255.0f, p.color2.a / 255.0f};
    const float fresnel[4] = {p.fresnel, p.fresnel, p.fresnel, p.fresnel};
    GrModelSetPartConstant(w->model, 0, w->constants[0], absorption);
    GrModelSetPartConstant(w->model, 0, w->constants[1], fresnel);
    GrModelSetPartConstant(w->model, 0, w->constants[2], pattern);
    // Only mode 4 draws the sun spot, so only it receives the specular colour, scaled by the
    // parameter's share of 255.
    if (w->mode == 4) {
        const float k = p.specular / 255.0f;
        const float sun[4] = {specular.r * k, specular.g * k, specular.b * k, 1};
        GrModelSetPartConstant(w->model, 0, w->constants[3], sun);
    }
}

void WtrSetupFrame(MapWater* w, float elapsed, const Vec3& sunDirection, EnvColor specular) {
    const EnvWaterParams& p = w->params;
    // The water shows if either the tint or the pattern has any alpha.
    w->visible = (p.color1.a || p.color2.a) ? 1 : 0;
    if (!w->model) return;
    const uint32_t colour2 = WtrArgb(p.color2);
    GrModelSetColorAll(w->model, &colour2);
    // A hidden water stops here, so it moves neither the scroll offsets nor the animation clock.
    if (!w->visible) return;
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    // The disc is built around the origin at its own height, so this transform alone lifts it to
    // the wave level of the moment.
    const Vec3 at{0, 0, w->surface};
    GrTransTranslate(GrTransWorld, &at);
    GrModelSetTransform(w->model, 0);
    GrTransPop(GrTransWorld, 1);

    // Wind 10, elapsed 0.5 and scroll 2 move the pattern by 10 * 0.5 * 2 * 0.01 = 0.1 of a repeat.
    g_wtrClocks.colorScroll[0] += p.wind.x * elapsed * p.colorScroll * 0.01f;
    g_wtrClocks.colorScroll[1] += p.wind.y * elapsed * p.colorScroll * 0.01f;
    if (w->mode >= 2 && w->mode <= 4) {
        // The bump runs against the colour pattern and at twice the factor, so the two layers
        // slide over each other.
        g_wtrClocks.bumpScroll[0] -= p.wind.x * elapsed * p.bumpScroll * 0.02f;
        g_wtrClocks.bumpScroll[1] -= p.wind.y * elapsed * p.bumpScroll * 0.02f;
    }
    // Stored before WaterApplyView, which places the sun spot from it, and kept so that the view
    // can be applied again without a full update.
    w->sunDirection = sunDirection;
    WaterApplyView(w);
    if (w->mode == 1 || w->mode == 2) {
        EnvColor4 tint = p.color1;
        tint.a = WaterTintAlpha(tint.a);
        // The texture is refilled only when the tint changes, as every refill creates a texture
        // and copies it.
        if (!(tint == w->tint)) {
            w->tint = tint;
            WtrMakeTint(w);
        }
    }
    if (w->mode == 3 || w->mode == 4) WtrSetConstants(w, specular);
    if (w->mode == 1 && p.patternScale != 0) {
        // The clock wraps at the frame count, so it stays small and keeps its precision however
        // long the game runs.
        g_wtrClocks.clock = std::fmod(g_wtrClocks.clock + elapsed * kWtrFrameRate, float(WaterFrameCount));
        const uint32_t frame = std::min(uint32_t(g_wtrClocks.clock), WaterFrameCount - 1);
        // The material is switched only when the whole frame number changes. A frame without a
        // material leaves the previous one in place.
        if (frame != g_wtrClocks.shown) {
            g_wtrClocks.shown = frame;
            if (w->materials[frame]) GrModelSetMaterialAll(w->model, w->materials[frame]);
        }
    }
}

}  // namespace

// Sets everything that depends on the camera and advances no clock, so it can be called again for
// another view between updates. It reads the parameters, surface, scroll offsets and sun direction
// left by WaterUpdate.
void WaterApplyView(MapWater* w) {
    ED_ASSERT(w);
    if (!w->model || !w->visible) return;
    const EnvWaterParams& p = w->params;
    // Transform 0 belongs to the colour texture, which every mode draws.
    WtrSetWorldStage(w->model, 0, p.colorScale * 0.00025f, g_wtrClocks.colorScroll, w->origin);
    if (w->mode >= 1 && w->mode <= 4) {
        const float centre[2] = {0, 0};
        WtrSetScreenStage(w->model, 1, centre, 2, true);
    }
    if (w->mode >= 2 && w->mode <= 4) {
        WtrSetWorldStage(w->model, 2, p.patternScale * 0.0005f, g_wtrClocks.bumpScroll, w->origin);
        GrTransPush(GrTransBump);
        GrTransLoadIdentity(GrTransBump);
        // A strength of 10 scales the bump by 0.4; from 25 upwards it stays at 1.
        GrTransScaleUniform(GrTransBump, std::clamp(p.bumpStrength * 0.04f, -1.0f, 1.0f));
        GrModelSetBumpMatrix(w->model, 0);
        GrModelSetBumpMatrix(w->model, 2);
        GrTransPop(GrTransBump, 1);
    } else if (w->mode == 1) {
        const float none[2] = {0, 0};
        WtrSetWorldStage(w->model, 2, p.patternScale * 0.001f, none, w->origin);
    }
    // z grows downwards, so surface minus eye z is the eye's height above the water.
    if (w->mode == 3 || w->mode == 4) WtrSetFresnelStage(w->model, (w->surface - w->eye.z) * p.fresnel);
    if (w->mode == 4) {
        // The sun's mirror image in the surface at the disc's radius, seen from the camera.
        const Vec3 d = w->sunDirection;
        // Built relative to the world origin at a distance of one radius, with the height taken
        // the other way from the surface.
        Vec3 v{d.x * p.radius, d.y * p.radius, w->surface - d.z * p.radius};
        GrTransTransformPoints(GrTransView, 0, 1, &v);
        float sun[1][4] = {{v.x, v.y, v.z, 1}};
        GrTransProjectPoints(1, sun);
        // A point in the camera's plane projects with w = 0, so 1 is used to avoid dividing by
        // zero.
        const float wv = sun[0][3] != 0 ? sun[0][3] : 1;
        const float centre[2] = {sun[0][0] / wv, sun[0][1] / wv};
        // The projection value is half the spot's width in screen units from -1 to 1: 0.5 covers
        // the centre plus and minus 0.5. The floor keeps a zero from dividing.
        WtrSetScreenStage(w->model, 3, centre, 2 * std::max(p.projection, 1e-3f));
    }
}

MapWater* WaterCreate() { return new MapWater; }

// Creates no device resources; the first WaterUpdate does that, so a water can be imported without
// a device.
MapWater* WaterImport(uint32_t size, const void* data, const char16_t* deps) {
    MapWater* w = WaterCreate();
    w->quality = WaterChunkQuality(size, data);
    w->frameNameCount = WaterSplitFrameNames(deps, w->frameNames);
    return w;
}

void WaterDestroy(MapWater* water) {
    if (!water) return;
    WtrDropModel(water);
    WtrDropMaterials(water);
    WtrClose(&water->target);
    delete water;
}

bool WaterUpdate(MapWater* w, const Vec3& focus, float elapsed, const Vec3& sunDirection, EnvColor specular,
                 const EnvWaterParams& params, uint32_t* reflect) {
    ED_ASSERT(w);
    // Stored first, because the setup and WaterApplyView read the parameters from the water.
    w->params = params;
    w->focus = focus;
    // The surface must be known before the setup, which places the disc and the fresnel lookup by
    // it.
    w->surface = WaterAdvanceWaves(&g_wtrClocks.waves, params.level, params.amplitude, elapsed);
    WtrUpdateResources(w, params);
    WtrSetupFrame(w, elapsed, sunDirection, specular);
    // A reflection is pointless when the tint has no alpha, or when the pattern's alpha of 255
    // covers it completely.
    const bool needed = w->mode >= 1 && w->mode <= 4 && params.color1.a != 0 && params.color2.a != 255;
    if (reflect) *reflect = needed ? 1 : 0;
    return needed;
}

float WaterGetLevel(const MapWater* water) {
    ED_ASSERT(water);
    return water->surface;
}

void WaterAppendModel(const MapWater* water, TArray<void*>* models) {
    ED_ASSERT(water && models);
    // The list receives the water's own handle, so the water must outlive the list's use.
    if (water->visible && water->model) models->Add(water->model);
}

void WaterRenderReflection(MapWater* w, uint32_t count, void* const* models) {
    ED_ASSERT(w);
    if (!w->target || !WtrDevice()) return;
    GrDevSetRenderTarget(nullptr, w->target, 1);
    // The plane's value is surface + 1 - z. With the surface at 50 it is positive above z = 51, so
    // the mirrored scene reaches one unit below the water and leaves no gap at the shore.
    const float plane[1][4] = {{0, 0, -1, w->surface + 1}};
    GrDevSetClipPlanes(nullptr, 1, plane);
    const uint32_t none = 0;
    GrDevClear(nullptr, 2, &none);
    // With no models the target is still cleared, so an old reflection does not remain.
    if (count) {
        GrDevRenderModels(nullptr, count, reinterpret_cast<const HGrModel*>(models), 0);
        // The queued draws go to the target before the back buffer returns.
        GrDevFlush(nullptr);
    }
    // Target and clip planes are device state; left set, they would affect whatever is drawn next.
    GrDevSetRenderTarget(nullptr, nullptr, 1);
    GrDevSetClipPlanes(nullptr, 0, nullptr);
}

// Dropping the model and materials makes the next update build them again with the new texture. A
// null or empty name leads to solid black.
void WaterSetColorTexture(MapWater* w, const char16_t* name) {
    ED_ASSERT(w);
    WtrDropModel(w);
    WtrDropMaterials(w);
    w->colorName = name ? name : u"";
}

// As for the colour texture, but an empty name leads to the generated bump.
void WaterSetBumpTexture(MapWater* w, const char16_t* name) {
    ED_ASSERT(w);
    WtrDropModel(w);
    WtrDropMaterials(w);
    w->bumpName = name ? name : u"";
}

// Restarts the waves, scrolling and animation of all waters at once. The shown frame becomes
// invalid again, so the next animated update sets its material.
void WaterResetClocks() { g_wtrClocks = WtrClocks{}; }
uint32_t WaterShownFrame() { return g_wtrClocks.shown; }
float WaterAnimationClock() { return g_wtrClocks.clock; }
