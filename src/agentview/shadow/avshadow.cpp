/*
 * Gives each model a shadow patch on the ground: either a shared round blob or a silhouette
 * rendered from the sun's direction into a texture borrowed from a small pool. AvShadowStartup
 * derives the sun angles and builds the pool, AvShadowCreate makes a shadow, and AvShadowRender
 * then fades, tints and redraws it. AvShadowRank sorts the shadows by distance and starts a
 * fade-out for those that should gain or lose a texture; AvShadowCompleteSwitches exchanges the
 * textures once that fade is over and fades the shadows back in. Pool, lists, render target and
 * sun angles sit in one static state that the functions share without locking.
 */
#include "agentview/shadow/avshadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "agentview/fetch/avfetch.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/view/avview.h"
#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "game/host/viewops.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"

namespace {

constexpr uint32_t kShadowUpdateFlags = ModelUpdateKeepDetail | ModelUpdateHideEmitters;  // 6
constexpr uint32_t kShadowBlobTextureFlags = 32;
constexpr uint32_t kShadowTargetFlags = 1;  // the target gets a depth surface
constexpr float kShadowFogStart = 1.0f / 1024.0f, kShadowFogEnd = 1.0f + 1.0f / 1024.0f;
// The eye stands back by half the depth range, so the middle of the shadowed volume lies in the
// middle of that range, with 12500 units to spare on either side.
constexpr float kShadowOrthoDepth = 25000.0f, kShadowEyeBack = 12500.0f;
// Leaves a border that keeps the cleared black, about 1.3 texels wide on a 128-texel pool texture,
// so the silhouette does not reach the texture's edge.
constexpr float kShadowViewport[4] = {0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f};
constexpr float kShadowWholeViewport[4] = {0, 0, 1, 1};
// AvShadowRender multiplies by 0.002, which is 1 / (1500 - 1000); changing either distance means
// changing that factor too.
constexpr float kShadowFadeNear = 1000.0f, kShadowFadeFar = 1500.0f;

// Level 2 has one 128 by 128 texture, level 3 has nine. AvShadowSetQuality tells the sets apart by
// address, so the two arrays must stay separate objects even though both hold a single tier.
constexpr AvShadowTier kShadowTiers2[1] = {{1, 128, 128}};
constexpr AvShadowTier kShadowTiers3[1] = {{9, 128, 128}};

// One shadow, owned through its handle. The state's lists hold plain pointers to it, which the
// destructor takes out again.
class AvShadowObj : public RefObject {
public:
    // The extents are the half-width and height the patch is sized for; the maxima are the largest
    // values seen since the patch last changed and become the new extents when it shrinks.
    float extentX = 0, extentZ = 0, maxX = 0, maxZ = 0;
    uint32_t updates = 0;
    // The rate is subtracted: positive fades out, negative fades in, and zero means that no fade
    // is running.
    float fade = 1, fadeRate = 0;
    HMapOverlay overlay = nullptr;
    Vec3 position{0, 0, 0};
    float distanceSq = 0;
    // Asks for a fresh size. A textured shadow starts its extents again from zero, while a blob
    // shadow has its radius applied again on its next visible render.
    bool resetBounds = false;
    // The tier and texture index are either both valid or both -1, and -1 means the blob. The
    // pending tier counts only during a switch, where -1 means a change to the blob.
    int32_t tier = -1, textureIndex = -1, pendingTier = -1;
    bool switching = false, fadedOut = false, priority = false, ranked = false;
    float rect[4] = {0, 0, 0, 0};

protected:
    ~AvShadowObj() override;
};

struct AvShadowState {
    bool started = false;
    uint32_t level = AvShadowLevelDefault;
    uint32_t tierCount = 1;
    const AvShadowTier* tiers = kShadowTiers2;
    // The pool.
    uint32_t poolTiers = 0;
    std::vector<TArray<int32_t>> freeStacks;
    // Free textures per tier that are promised to shadows still fading out, so that a newly
    // created shadow does not take them.
    std::vector<uint32_t> reserved;
    std::vector<HGrTexture> textures;
    std::vector<int32_t> textureTier;
    // Shadows.
    std::vector<AvShadowObj*> ranked, switching;
    float elevation = 1.0471976f, sinE = 0, cosE = 0, cotE = 0;
    HGrTexture blob = nullptr, target = nullptr;
    // The blob's art as asked of the file servers: the texture loads once it is in.
    FcRequestHandle blobFile = DnNoRequest;
    HGrMaterial copyMaterial = nullptr;
    HGrModel copyModel = nullptr;
    // Shared by the shadows and refilled by each ShadowAdvance, so its contents are good only
    // until the next shadow is advanced.
    TArray<HGrModel> scratch{16};
};

AvShadowState& Shadows() {
    static AvShadowState state;
    return state;
}

// Without a device no capability is reported, so the pool gets no tiers and the shadows fall back
// to the blob.
uint32_t ShadowCaps() { return GrDevExists() ? GrDevGetCap(nullptr, 19) : 0; }

AvShadowObj* ShadowOf(HShadow shadow) { return HandleGetAs<AvShadowObj>(shadow, HandleKeyAny); }

void ShadowRemove(std::vector<AvShadowObj*>* list, AvShadowObj* s) {
    list->erase(std::remove(list->begin(), list->end(), s), list->end());
}

// The first tier with more free textures than it has promised; (-1, -1) when none.
void ShadowTake(int32_t* tier, int32_t* index) {
    AvShadowState& m = Shadows();
    // With 9 textures free and 3 promised, a new shadow gets one; with 3 free and 3 promised it
    // gets none and starts as a blob.
    for (uint32_t i = 0; i < m.poolTiers; ++i)
        if (m.freeStacks[i].Count() > m.reserved[i]) {
            *tier = int32_t(i);
            *index = m.freeStacks[i].Pop();
            return;
        }
    *tier = *index = -1;
}

// The top of a tier's stack (none for -1 or an empty stack).
int32_t ShadowTakeOfTier(int32_t tier) {
    AvShadowState& m = Shadows();
    if (tier < 0) return -1;
    ED_ASSERT_MSG(uint32_t(tier) < m.poolTiers, "AvShadow: tier out of range");
    TArray<int32_t>& stack = m.freeStacks[uint32_t(tier)];
    return stack.Empty() ? -1 : stack.Pop();
}

void ShadowGiveBack(AvShadowObj* s) {
    AvShadowState& m = Shadows();
    // A blob shadow holds nothing, so for it this only writes -1 again, and callers need not check
    // first.
    if (s->tier >= 0 || s->textureIndex >= 0) {
        ED_ASSERT_MSG(s->tier >= 0 && uint32_t(s->tier) < m.poolTiers, "AvShadow: tier out of range");
        ED_ASSERT_MSG(s->textureIndex >= 0 && uint32_t(s->textureIndex) < m.textures.size(),
                      "AvShadow: texture index out of range");
        m.freeStacks[uint32_t(s->tier)].Add(s->textureIndex);
    }
    s->tier = s->textureIndex = -1;
}

HGrTexture ShadowTextureOf(const AvShadowObj* s) {
    return s->textureIndex >= 0 ? Shadows().textures[uint32_t(s->textureIndex)] : Shadows().blob;
}

void ShadowBuildPool() {
    AvShadowState& m = Shadows();
    const uint32_t tiers = (ShadowCaps() & AvShadowCapRenderTarget) ? m.tierCount : 0;
    m.poolTiers = tiers;
    m.freeStacks.assign(tiers, TArray<int32_t>{});
    m.reserved.assign(tiers, 0);
    m.textures.clear();
    m.textureTier.clear();
    for (uint32_t i = 0; i < tiers; ++i) {
        // Everything starts out promised, so ShadowTake finds nothing in a new pool until
        // AvShadowRank clears these counts. Until then only a ranking hands out textures.
        m.reserved[i] = m.tiers[i].count;
        for (uint32_t n = 0; n < m.tiers[i].count; ++n) {
            m.freeStacks[i].Add(int32_t(m.textures.size()));
            const ImgSize size{m.tiers[i].width, m.tiers[i].height};
            m.textures.push_back(GrTextureCreateRenderTarget(&size, 0));
            m.textureTier.push_back(int32_t(i));
        }
    }
    if (!m.textures.empty()) GrDevPreloadTextures(nullptr, uint32_t(m.textures.size()), m.textures.data());
}

void ShadowDestroyPool() {
    AvShadowState& m = Shadows();
    for (HGrTexture t : m.textures) HandleCloseSafe(t);
    m.textures.clear();
    m.textureTier.clear();
    m.freeStacks.clear();
    m.reserved.clear();
    m.poolTiers = 0;
}

void ShadowAttach(AvShadowObj* s) {
    // Without an overlay there is nothing to do, because the overlay picks up the current texture
    // when it is created.
    if (s->overlay) AvMap().overlayAttach(s->overlay, 0, ShadowTextureOf(s));
}

void ShadowBlobOverlay(AvShadowObj* s, HModel model) {
    float r = 0, top = 0, bottom = 0;
    ModelGetBounds(model, 1, &r, &top, &bottom);
    // The blob covers three quarters of the scaled bounding radius: scale 2 and radius 40 give 60,
    // unless the cap is lower.
    const float radius = std::min(ModelGetScale(model) * r * 0.75f, AvShadowBlobTooBig);
    if (s->overlay) {
        AvMap().overlaySetRadius(s->overlay, radius);
    } else {
        HGrTexture blob = Shadows().blob;
        s->overlay = AvMap().overlayCreate(1, &blob, radius, &AvShadowOverlayLayer);
    }
}

// Fits the patch to the model's current pose. It grows at once, with 10 units of slack, but
// shrinks only after AvShadowShrinkFrames updates without growth, so an animated model does not
// resize it constantly. A radius of 50 gives an extent of 60; 55 then changes nothing, and 61
// makes it 71.
void ShadowSizePatch(AvShadowObj* s, const TArray<HGrModel>& list) {
    AvShadowState& m = Shadows();
    float radius = 0, z[2] = {s->position.z, s->position.z};
    if (!list.Empty()) {
        const float centre[2] = {s->position.x, s->position.y};
        GrModelsCylinderExtent(list.Count(), list.Data(), centre, &radius, z);
    }
    radius = std::min(radius, AvShadowBlobTooBig);
    // Height runs towards smaller z, so the model's lowest z value is its top.
    const float height = std::min(s->position.z - z[0], AvShadowHeightTooBig);
    if (s->resetBounds) {
        s->extentX = s->extentZ = 0;
        s->resetBounds = false;
    }
    bool changed = false;
    if (radius > s->extentX) s->extentX = radius + 10.0f, changed = true;
    if (height > s->extentZ) s->extentZ = height + 10.0f, changed = true;
    if (!changed) {
        s->maxX = std::max(s->maxX, radius);
        s->maxZ = std::max(s->maxZ, height);
        if (++s->updates >= AvShadowShrinkFrames) {
            s->extentX = s->maxX;
            s->extentZ = s->maxZ;
            changed = true;
        }
    }
    if (!changed) return;
    s->maxX = s->maxZ = 0;
    s->updates = 0;
    // The patch reaches past the model on the +x side by the length of the cast shadow. With the
    // sun at 60 degrees (cotangent 0.577), extentX 60 and extentZ 110, x runs from -60 to about
    // 123.5 and y from -60 to 60.
    const float rect[4] = {-s->extentX, -s->extentX, m.cotE * s->extentZ + s->extentX, s->extentX};
    std::copy(rect, rect + 4, s->rect);
    if (s->overlay) {
        // An empty model leaves the rectangle without area, so no overlay is made and creation is
        // tried again at the next size change.
        AvMap().overlaySetRect(s->overlay, rect);
    } else if (rect[2] > rect[0] && rect[3] > rect[1]) {
        HGrTexture t = ShadowTextureOf(s);
        s->overlay = AvMap().overlayCreateRect(rect, 1, &t, &AvShadowOverlayLayer);
    }
}

void ShadowAdvance(AvShadowObj* s, HModel model, float dt) {
    TArray<HGrModel>& list = Shadows().scratch;
    // Emptied first so that the list holds this model's parts and none of the previous shadow's.
    list.Truncate(0);
    ModelUpdate(model, &list, dt, kShadowUpdateFlags);
    ShadowSizePatch(s, list);
}

// Renders the silhouette in two passes, first into the shared target and from there into the
// shadow's own texture. The caller must have checked that the shadow holds a texture, as its index
// is used unchecked.
void ShadowDrawSilhouette(AvShadowObj* s, HModel model, uint32_t plane, float dt) {
    AvShadowState& m = Shadows();
    const Vec2 facing{0, 1};
    if (s->overlay) AvMap().overlayUpdate(s->overlay, PathPosition{s->position.x, s->position.y, plane, 0}, facing);
    // Decided once, so the fog push here and the pop at the end stay paired. Without a device or
    // target the model is still advanced and the patch still sized.
    const bool device = GrDevExists() && m.target && m.copyModel;
    if (device) {
        GrDevPushFogState(nullptr);
        const uint32_t white = 0xFFFFFFFF;
        GrDevSetFog(nullptr, &white, kShadowFogStart, kShadowFogEnd);
    }
    ShadowAdvance(s, model, dt);
    if (!device) return;
    // The model seen from the sun, centred halfway up the patch's height.
    const float d = s->extentZ * 0.5f;
    // Half the height, as the sun sees it, of a box with half-height d and half-depth extentX.
    // Twice g equals the patch's x length times sinE, so the picture stretches exactly over the
    // patch: with extents 60 and 110 at 60 degrees, g is about 79.5, and 183.5 * 0.866 is about
    // 159.
    const float g = m.cosE * d + m.sinE * s->extentX;
    const float window[4] = {-g, -s->extentX, g, s->extentX};
    GrTransPush(GrTransProjection);
    GrTransPush(GrTransView);
    GrTransLoadIdentity(GrTransProjection);
    GrTransOrtho(GrTransProjection, window, kShadowOrthoDepth);
    const Vec3& p = s->position;
    // The sun stands on the -x side, so shadows fall towards +x. The ray through the point at
    // height d meets the ground at d * cotE, which is the middle of the patch.
    const Vec3 eye{p.x - m.cosE * kShadowEyeBack, p.y, p.z - d - m.sinE * kShadowEyeBack};
    const Vec3 target{p.x, p.y, p.z - d}, up{0, 1, 0};
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &eye, &target, &up);
    // The capture has to happen while the sun's transforms are still on the stack; they are popped
    // before the models are rendered.
    if (!m.scratch.Empty()) GrModelCaptureViewMany(m.scratch.Count(), m.scratch.Data());
    GrTransPop(GrTransView, 1);
    GrTransPop(GrTransProjection, 1);

    GrDevSetRenderTarget(nullptr, m.target, kShadowTargetFlags);
    const uint32_t black = 0;
    GrDevClear(nullptr, 3, &black);
    GrDevSetViewport(nullptr, kShadowViewport);
    if (!m.scratch.Empty()) GrDevRenderModels(nullptr, m.scratch.Count(), m.scratch.Data(), 0);
    GrDevFlush(nullptr);
    GrDevSetRenderTarget(nullptr, m.textures[uint32_t(s->textureIndex)], kShadowTargetFlags);
    // A new target takes the whole of itself, as the Direct3D devices reset it; the
    // bordered viewport must not reach the copy nor the frame's later passes.
    GrDevSetViewport(nullptr, kShadowWholeViewport);
    GrDevRenderModels(nullptr, 1, &m.copyModel, 0);
    GrDevFlush(nullptr);
    GrDevPopFogState(nullptr);
}

// Starts the fade-out only. The shadow keeps its old texture until AvShadowCompleteSwitches, so
// what is on screen does not change abruptly.
void ShadowBeginSwitch(AvShadowObj* s, int32_t tier) {
    ED_ASSERT_MSG(!s->switching, "AvShadow: a switch is already in progress");
    s->switching = true;
    s->fadedOut = false;
    s->pendingTier = tier;
    s->fade = 1;
    s->fadeRate = AvShadowFadeRate;
    Shadows().switching.push_back(s);
}

// Drops the pending changes and shows the shadows in full again; textures do not move, as none has
// changed hands before a switch completes.
void ShadowCancelSwitches() {
    for (AvShadowObj* s : Shadows().switching) {
        s->pendingTier = -1;
        s->switching = s->fadedOut = false;
        s->fade = 1;
        s->fadeRate = 0;
    }
    Shadows().switching.clear();
}

void ShadowSort(const Vec3& point) {
    std::vector<AvShadowObj*>& list = Shadows().ranked;
    for (AvShadowObj* s : list) {
        const float dx = s->position.x - point.x, dy = s->position.y - point.y, dz = s->position.z - point.z;
        // The small constant keeps other shadows strictly behind the priority ones at 0, even when
        // they stand exactly on the point.
        s->distanceSq = s->priority ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::sort(list.begin(), list.end(),
              [](const AvShadowObj* a, const AvShadowObj* b) { return a->distanceSq < b->distanceSq; });
}

// The tier each ranked shadow is meant for, in list order (-1 past the pool).
std::vector<int32_t> ShadowMeantTiers() {
    AvShadowState& m = Shadows();
    std::vector<int32_t> meant(m.ranked.size(), -1);
    size_t next = 0;
    // Nearest shadows fill the tiers in order: with one tier of 9 and 12 shadows, the first nine
    // get tier 0 and the last three -1.
    for (uint32_t i = 0; i < m.poolTiers; ++i)
        for (uint32_t n = 0; n < m.tiers[i].count && next < meant.size(); ++n) meant[next++] = int32_t(i);
    return meant;
}

// Every tier change at once, without fading: all textures that move are given back
// before any is taken, so a swap between two shadows always finds its texture.
void ShadowRerankNow(const Vec3& point) {
    AvShadowState& m = Shadows();
    ShadowCancelSwitches();
    ShadowSort(point);
    const std::vector<int32_t> meant = ShadowMeantTiers();
    std::vector<AvShadowObj*> moved;
    for (size_t k = 0; k < m.ranked.size(); ++k) {
        AvShadowObj* s = m.ranked[k];
        if (s->tier == meant[k]) continue;
        ShadowGiveBack(s);
        s->pendingTier = meant[k];
        if (meant[k] < 0) s->resetBounds = true;
        moved.push_back(s);
    }
    for (AvShadowObj* s : moved) {
        s->textureIndex = ShadowTakeOfTier(s->pendingTier);
        // If the tier's stack was empty after all, the shadow becomes a blob rather than keep a
        // tier without a texture.
        s->tier = s->textureIndex >= 0 ? s->pendingTier : -1;
        s->pendingTier = -1;
        if (s->tier < 0) s->resetBounds = true;
        ShadowAttach(s);
    }
}

void ShadowInstallViewOps() {
    static GameViewOps ops;
    // Starts from the installed table so that only the three shadow entries change; being static,
    // the table outlives this call.
    ops = GameViews();
    AvShadowFillViewOps(&ops);
    GameSetViewOps(&ops);
}

uint32_t ShadowGetLevelOp() { return AvShadowGetLevel(); }
void ShadowSetLevelOp(uint32_t level) { AvShadowSetLevel(level); }

}  // namespace

AvShadowObj::~AvShadowObj() {
    if (overlay) AvMap().overlayClose(overlay);
    overlay = nullptr;
    // Once the pool is destroyed there are no stacks to return the texture to, hence the check on
    // its tiers.
    if (textureIndex >= 0 && Shadows().poolTiers > 0) ShadowGiveBack(this);
    ShadowRemove(&Shadows().ranked, this);
    ShadowRemove(&Shadows().switching, this);
}

// ---- module life ----

void AvShadowStartup() {
    AvShadowState& m = Shadows();
    AvMapEnvBlock env{};
    float e = 1.0471976f;
    // A NaN would pass through the clamp below, so a non-finite elevation is dropped in favour of
    // the default of 60 degrees.
    if (AvMap().envParams(AvMapEnvBlockKind, &env) && std::isfinite(env.values[4])) e = env.values[4];
    // The cotangent divides by the sine, so the lower limit has to stay above zero.
    e = std::clamp(e, AvShadowElevationMin, AvShadowElevationMax);
    m.elevation = e;
    m.sinE = std::sin(e);
    m.cosE = std::cos(e);
    m.cotE = m.cosE / m.sinE;
    char16_t name[3] = {};
    FileIdToName(AvShadowBlobFileId, name);
    m.blob = GrTextureOpen(name, kShadowBlobTextureFlags);
    AvFetchCancel(&m.blobFile);
    const uint32_t blobFile = AvShadowBlobFileId;
    m.blobFile = AvFetchFiles(&blobFile, 1);
    AvShadowCreateTexture();
    ShadowBuildPool();
    m.started = true;
    ShadowInstallViewOps();
}

void AvShadowShutdown() {
    AvShadowState& m = Shadows();
    ShadowCancelSwitches();
    ShadowDestroyPool();
    // The shadows outlive the pool through their handles, so their indices into it are cleared
    // here.
    for (AvShadowObj* s : m.ranked) s->tier = s->textureIndex = -1;
    HandleCloseSafe(m.blob);
    m.blob = nullptr;
    AvFetchCancel(&m.blobFile);
    AvShadowFreeTexture();
    m.scratch.SetCapacity(0, 0);
    m.started = false;
}

bool AvShadowIsStarted() { return Shadows().started; }

void AvShadowCreateTexture() {
    AvShadowState& m = Shadows();
    if (m.target || !GrDevExists()) return;
    const ImgSize size{AvShadowTargetSize, AvShadowTargetSize};
    m.target = GrTextureCreateRenderTarget(&size, 0);
    GrDevPreloadTextures(nullptr, 1, &m.target);
    const uint32_t op = 0, stageFlags = 0x12;
    m.copyMaterial = GrMaterialCreate(1, &m.target, &op, &stageFlags, nullptr, nullptr, 0x3E0, 0);
    // The engine's identity projection divides by depth: a square of half-side 1/1024
    // at depth 1/1024 fills the pool texture, near enough to the eye that the white fog
    // of the silhouette pass leaves it untouched.
    constexpr float k = 1.0f / 1024.0f;
    const float rect[4] = {-k, -k, k, k};
    m.copyModel = GrBuildRectModel(rect, 1, 1.0f / 1024.0f, m.copyMaterial);
    // The copy rectangle is captured once under identity transforms, which makes the later copies
    // independent of the scene camera.
    GrTransPush(GrTransProjection);
    GrTransPush(GrTransView);
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransProjection);
    GrTransLoadIdentity(GrTransView);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(m.copyModel, 0);
    GrModelCaptureView(m.copyModel);
    GrTransPop(GrTransWorld, 1);
    GrTransPop(GrTransView, 1);
    GrTransPop(GrTransProjection, 1);
}

void AvShadowFreeTexture() {
    AvShadowState& m = Shadows();
    HandleCloseSafe(m.copyModel);
    HandleCloseSafe(m.copyMaterial);
    HandleCloseSafe(m.target);
    // The cleared handles make ShadowDrawSilhouette skip its device work and let
    // AvShadowCreateTexture build a new set.
    m.copyModel = m.copyMaterial = m.target = nullptr;
}

// ---- quality ----

uint32_t AvShadowSetLevel(uint32_t level) {
    // Levels 0 and 1 use no pool and free the render target, leaving blobs only. The result is 1
    // only when the tier set really changed; the level is stored even on a device without render
    // targets.
    AvShadowState& m = Shadows();
    ED_ASSERT_MSG(level <= 3, "AvShadowSetLevel: level out of range");
    if (level > 3 || level == m.level) return 0;
    m.level = level;
    if (level <= 1) {
        AvShadowFreeTexture();
        return AvShadowSetQuality(0, nullptr);
    }
    // Before startup only the level and tiers are recorded, and AvShadowStartup creates the target
    // itself.
    if (!m.target && m.started) AvShadowCreateTexture();
    return AvShadowSetQuality(1, level == 2 ? kShadowTiers2 : kShadowTiers3);
}

uint32_t AvShadowGetLevel() { return Shadows().level; }

uint32_t AvShadowSetQuality(uint32_t tierCount, const AvShadowTier* tiers) {
    AvShadowState& m = Shadows();
    if (!(ShadowCaps() & AvShadowCapRenderTarget)) return 0;
    // Compares the array's address, not its contents. The pointer is kept and read by later
    // rankings, so the array must outlive its use here.
    if (tierCount == m.tierCount && tiers == m.tiers) return 0;
    m.tierCount = tierCount;
    m.tiers = tiers;
    if (!m.started) return 1;
    // Overlays are put back on the blob before the pool textures are closed. Walking the ranked
    // list is enough, because a shadow outside it never holds a texture.
    for (AvShadowObj* s : m.ranked) {
        s->tier = s->textureIndex = -1;
        s->resetBounds = true;
        ShadowAttach(s);
    }
    ShadowCancelSwitches();
    ShadowDestroyPool();
    ShadowBuildPool();
    return 1;
}

void AvShadowFillViewOps(GameViewOps* ops) {
    ops->shadowMode = &ShadowGetLevelOp;
    ops->shadowFreeTexture = &AvShadowFreeTexture;
    ops->shadowSetQuality = &ShadowSetLevelOp;
}

// ---- shadows ----

HShadow AvShadowCreate(HModel model, const Vec3& position, bool priority) {
    AvShadowState& m = Shadows();
    auto* s = new AvShadowObj;
    s->position = position;
    s->priority = priority;
    float r = 0, top = 0, bottom = 0;
    ModelGetBounds(model, 0, &r, &top, &bottom);
    const float scale = ModelGetScale(model);
    // An oversized model gets the blob for good: it is not ranked, so no later ranking can give it
    // a texture.
    const bool tooBig = scale * r >= AvShadowBlobTooBig || scale * (top - bottom) >= AvShadowHeightTooBig;
    if (!tooBig) ShadowTake(&s->tier, &s->textureIndex);
    if (s->tier < 0)
        ShadowBlobOverlay(s, model);
    else
        ShadowAdvance(s, model, 0.0f);
    if (!tooBig) {
        s->ranked = true;
        m.ranked.push_back(s);
    }
    HShadow handle = HandleCreate(s, "HShadow", HandleKeyAny, nullptr, nullptr);
    // A priority shadow does not wait for a fade: the ranking is applied at once, which also
    // cancels any switches in progress.
    if (priority) ShadowRerankNow(position);
    return handle;
}

void AvShadowSetFade(HShadow shadow, float seconds) {
    AvShadowObj* s = ShadowOf(shadow);
    // Restarts from full strength; 2 seconds give a rate of 0.5, and 0 simply shows the shadow
    // without fading.
    s->fade = 1;
    s->fadeRate = seconds != 0.0f ? 1.0f / seconds : 0.0f;
}

void AvShadowRender(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, float dt, float timeScale,
                    float cameraDistance, uint32_t* drawn) {
    AvShadowObj* s = ShadowOf(shadow);
    *drawn = 0;
    s->position = position;
    float v = 1.0f;
    // Strength falls linearly with camera distance: 1 at 1000, 0.5 at 1250, and 0 or less from
    // 1500 on, where nothing is drawn.
    if (cameraDistance > kShadowFadeNear) v = (kShadowFadeFar - cameraDistance) * 0.002f;
    if (s->fadeRate != 0.0f) {
        // The fade runs on plain dt, while the model's animation further down runs on dt times the
        // time scale.
        s->fade = std::clamp(s->fade - s->fadeRate * dt, 0.0f, 1.0f);
        if (s->fade <= 0.0f || s->fade >= 1.0f) s->fadeRate = 0.0f;
    }
    // A finished fade-out keeps the shadow hidden until something fades it back in.
    v = std::min(v, s->fade);
    if (s->switching && s->fadeRate == 0.0f) s->fadedOut = true;

    AvMapLight light{};
    if (s->overlay && AvMap().envParams(AvMapEnvLight, &light)) {
        // The weights are the usual luminance factors for blue, green and red, so the light's
        // channels are stored blue first. Bright light lowers k. With k at its cap of 0.75, full
        // strength and a channel of 200, the colour is 255 - 150 = 105.
        float k = 1.0f -
                  (0.072169f * light.second[0] + 0.71516f * light.second[1] + 0.212671f * light.second[2]) *
                      light.intensity / 255.0f +
                  light.offset;
        k = std::min(k, 0.75f);
        uint8_t colour[4] = {0, 0, 0, 255};
        for (int c = 0; c < 3; ++c) {
            const float value = std::round(std::max(v, 0.0f) * (255.0f - k * float(light.first[c])));
            colour[c] = uint8_t(std::clamp(value, 0.0f, 255.0f));
        }
        AvMap().overlaySetColor(s->overlay, uint32_t(colour[3]) << 24 | uint32_t(colour[2]) << 16 |
                                                uint32_t(colour[1]) << 8 | colour[0]);
    }
    // Comes after the tint on purpose, so that a fully faded shadow has its overlay set to black
    // before rendering stops.
    if (v <= 0.0f) return;
    if (s->tier < 0) {
        if (s->resetBounds) {
            s->resetBounds = false;
            ShadowBlobOverlay(s, model);
        }
        if (s->overlay) AvMap().overlayUpdate(s->overlay, PathPosition{position.x, position.y, plane, 0}, Vec2{0, 1});
        return;
    }
    ShadowDrawSilhouette(s, model, plane, dt * timeScale);
    *drawn = 1;
}

void AvShadowRank(AgentId agent) {
    AvShadowState& m = Shadows();
    // One batch at a time: a new ranking would disturb the promises and pending tiers of the one
    // still fading.
    if (!m.switching.empty()) return;
    const AgentView* view = AvGetView(agent);
    // When the agent has no view, distances are measured from the origin.
    ShadowSort(view ? view->pos : Vec3{0, 0, 0});
    const std::vector<int32_t> meant = ShadowMeantTiers();
    for (uint32_t i = 0; i < m.poolTiers; ++i) m.reserved[i] = 0;
    for (size_t k = 0; k < m.ranked.size(); ++k) {
        AvShadowObj* s = m.ranked[k];
        if (meant[k] >= 0) {
            if (s->tier == meant[k]) continue;
            ShadowBeginSwitch(s, meant[k]);
            // Promises the texture now, since it is taken only after the fade and shadows may be
            // created in the meantime.
            ++m.reserved[uint32_t(meant[k])];
        } else if (s->textureIndex >= 0) {
            ShadowBeginSwitch(s, -1);
        }
    }
}

void AvShadowCompleteSwitches() {
    AvShadowState& m = Shadows();
    AvFetchPoll(&m.blobFile);
    // Only the first shadow is asked, because AvShadowRank starts the whole batch together at the
    // same rate; the others switch along with it.
    if (m.switching.empty() || !m.switching.front()->fadedOut) return;
    // All textures go back before any is taken. With a single texture, A moving to the blob must
    // return it before B, now nearer, can pick it up.
    for (AvShadowObj* s : m.switching) {
        ShadowGiveBack(s);
        s->resetBounds = true;
    }
    for (AvShadowObj* s : m.switching) {
        s->textureIndex = ShadowTakeOfTier(s->pendingTier);
        s->tier = s->textureIndex >= 0 ? s->pendingTier : -1;
        s->pendingTier = -1;
        s->fade = 0;
        // The negative rate brings the shadow back from 0 to full strength with its new texture.
        s->fadeRate = -AvShadowFadeRate;
        s->switching = s->fadedOut = false;
        ShadowAttach(s);
    }
    m.switching.clear();
}

// ---- reading ----

AvShadowInfo AvShadowGetInfo(HShadow shadow) {
    const AvShadowObj* s = ShadowOf(shadow);
    AvShadowInfo info{s->tier,    s->textureIndex, s->pendingTier, s->switching, s->priority, s->ranked,
                      s->fade,    s->fadeRate,     s->extentX,     s->extentZ,   s->distanceSq, s->updates,
                      s->overlay, {}};
    std::copy(s->rect, s->rect + 4, info.rect);
    return info;
}

uint32_t AvShadowPoolTextureCount() { return uint32_t(Shadows().textures.size()); }

HGrTexture AvShadowPoolTexture(uint32_t index) {
    ED_ASSERT_MSG(index < Shadows().textures.size(), "AvShadowPoolTexture: index out of range");
    return Shadows().textures[index];
}

HGrTexture AvShadowTarget() { return Shadows().target; }
uint32_t AvShadowSwitchingCount() { return uint32_t(Shadows().switching.size()); }
float AvShadowElevation() { return Shadows().elevation; }
float AvShadowCotangent() { return Shadows().cotE; }
