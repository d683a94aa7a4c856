// Instance creation and destruction, placement, scale, opacity, effects and queries.
#include "model/instance/mdlinstance.h"

#include <cmath>
#include <limits>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "model/build/mdlbuild.h"
#include "model/build/mdlfxobj.h"
#include "model/effects/mdleffects.h"
#include "model/impostor/mdlimpostor.h"
#include "model/instance/mdlinsteffects.h"
#include "model/link/mdllink.h"
#include "model/preload/mdlpreload.h"
#include "model/load/mdlload.h"
#include "model/texture/mdltexture.h"

namespace {

// Creates model instances, applies the caller's changes to them and tears them down. ModelCreate
// loads the shared geometry and animation data and takes references; ModelCreateOn builds an
// instance on them and wraps it in a handle, which the other calls resolve through Get. Placement
// and scale changes are stored and marked dirty, and placement is also passed on to the impostor.
// Several changes to looks act only on an instance flagged valid. A count of live instances
// decides when the shared caches are purged.
const ModelSoundOps kNeutralSound{};
const ModelSoundOps* g_sound = &kNeutralSound;
// Raised in ModelCreateOn and lowered in the destructor; reaching zero triggers the purge unless
// the caches are to be kept.
uint32_t g_live = 0;
bool g_keepCaches = false;

constexpr Vec3 kForward{0, 1, 0}, kUp{0, 0, -1};

float LengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// The tolerance applies to the squared length, so lengths from about 0.995 to 1.005 pass. A NaN
// component fails the comparison.
bool UnitEnough(const Vec3& v) { return std::fabs(LengthSq(v) - 1.0f) < 0.01f; }

void Purge() {
    ModelMaterialSetFlushIdle();
    ModelDataPurgeUnreferenced();
}

CModelInstance* Get(HModel model) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    return m;
}

// Reads the stored placement, so call it after position, forward and up are written. An impostor
// handle of 0 means there is none.
void ImpostorPlaced(const CModelInstance* m) {
    if (m->impostor)
        ImpostorMoved(m->impostor, &m->position, m->forward.x, m->forward.y, m->forward.z, &m->up);
}

}  // namespace

// The table is kept by pointer and must outlive its use. Null selects the neutral table, so
// g_sound is never null, and the returned pointer can be passed back to restore the former table.
const ModelSoundOps* ModelSetSoundOps(const ModelSoundOps* ops) {
    const ModelSoundOps* old = g_sound;
    g_sound = ops ? ops : &kNeutralSound;
    return old;
}

const ModelSoundOps* ModelGetSoundOps() { return g_sound; }

void ModelCloseSound(Handle sound) {
    if (g_sound->close)
        g_sound->close(sound);
    else
        HandleCloseSafe(sound);
}

// Ignored unless the instance is valid and its animation data allows impostors. Zero selects the
// distance from that data.
void ModelSetImpostorDistance(HModel model, float distance) {
    CModelInstance* m = Get(model);
    if (!(m->flags & ModelFlagValid) || !(m->anim->flags & ModelAnimImpostor)) return;
    if (distance == 0.0f) distance = m->anim->impostorDistance;
    // The square keeps the sign: 30 is stored as 900 and -30 as -900, a limit below any squared
    // distance.
    m->impostorDistance = distance * std::fabs(distance);
    if (distance >= std::numeric_limits<float>::infinity()) {
        m->flags = (m->flags & ~ModelFlagImpostor) | ModelFlagDirty;
    } else if (m->hasImpostor) {
        m->flags |= ModelFlagImpostor;
    }
}

// Material sets are released while geom is still held, because their release needs it. The data
// references taken at creation are given back near the end.
CModelInstance::~CModelInstance() {
    if (mainSet) ModelMaterialSetRelease(geom, mainSet);
    if (translucentSet) ModelMaterialSetRelease(geom, translucentSet);
    for (HGrTexture& t : slotTextures) HandleCloseSafe(t);
    for (Handle sound : sounds) ModelCloseSound(sound);
    // The parent holds a reference to each linked child. A child that others also hold lives on
    // unlinked, with itself as its surface source again.
    for (ModelLinkSlot& slot : links)
        for (CModelInstance* child : slot.children) {
            child->flags &= ~ModelFlagLinked;
            ModelFxSetSurfaceSource(child, child);
            child->Release();
        }
    HandleCloseSafe(mainModel);
    HandleCloseSafe(debugModel);
    ImpostorDestroy(impostor);
    ModelFxClose(&fx);
    ModelDataRelease(geom);
    ModelDataRelease(anim);
    // Comes last so that this instance's own data is already released when the purge looks for
    // unreferenced records. Children released above lower the count too, but this instance still
    // counts then, so they cannot start the purge early.
    if (--g_live == 0 && !g_keepCaches) Purge();
}

// The references added here pass to the instance, whose destructor releases them. The file handle
// stays open until the instance is built.
HModel ModelCreate(const char16_t* name, const Vec3* position, uint32_t flags, const HGrTexture slotTextures[6]) {
    ED_ASSERT_MSG(name, "ModelCreate: no file name");
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    Handle file = nullptr;
    ModelLoad(name, &geom, &anim, &file);
    ModelDataAddRef(geom);
    ModelDataAddRef(anim);
    HModel h = ModelCreateOn(geom, anim, position, flags, slotTextures);
    HandleCloseSafe(file);
    return h;
}

// Takes over one reference each to geom and anim without adding any, so a caller that wants to
// keep its own must add one first. The slot textures are duplicated and remain the caller's.
HModel ModelCreateOn(ModelGeomData* geom, ModelAnimData* anim, const Vec3* position, uint32_t flags,
                     const HGrTexture slotTextures[6]) {
    auto* m = new CModelInstance;
    m->position = *position;
    for (float& v : m->effectParams[3]) v = 0;
    m->effectParams[3][0] = 0.4f, m->effectParams[3][1] = 0.4f, m->effectParams[3][2] = 0.5f,
    m->effectParams[3][3] = 1.0f;
    m->flags = flags | ModelFlagOriented | ModelFlagDirty;
    ++g_live;
    m->geom = geom;
    m->anim = anim;
    const float inf = std::numeric_limits<float>::infinity();
    // A link's id is the first 32-bit value of its 24-byte record, so link 2 is read at offset 48.
    // Its position starts as infinity.
    for (uint32_t k = 0; k < anim->linkCount; ++k)
        m->links.push_back({{inf, inf, inf}, {0, 0, 0}, 1, ModelReadU32(anim->links + 24 * k), {}});
    // Playback starts at the first sequence; without sequences the default state stays.
    if (!anim->sequences.empty()) m->current = {0, anim->sequences[0].start, 0};
    // An infinite limit stands for no switch by distance. It is replaced below only when the flags
    // and the animation data both allow an impostor, by the square of the data's distance: 100
    // becomes 10,000.
    m->impostorDistance = inf;
    if (!(flags & ModelFlagNoImpostor) && (anim->flags & ModelAnimImpostor)) {
        m->impostor = ImpostorCreate(geom, anim, &m->position, m->forward.x, m->forward.y, m->forward.z, &m->up, 8,
                                     flags & ModelFlagVariant);
        m->hasImpostor = true;
        m->flags |= ModelFlagImpostor;
        m->impostorDistance = anim->impostorDistance * anim->impostorDistance;
    }
    // A null array or a null entry leaves the slot empty.
    if (slotTextures)
        for (uint32_t k = 0; k < 6; ++k)
            if (slotTextures[k]) m->slotTextures[k] = HandleDuplicate(slotTextures[k]);
    ModelBuildInstance(m);
    return HandleCreate(m, "HModel", ModelAccess, nullptr, nullptr);
}

CModelInstance* ModelFromHandle(HModel model) { return HandleGetAs<CModelInstance>(model, ModelAccess); }
// Takes effect when the live count next reaches zero; turning it off does not purge by itself.
void ModelSetKeepCaches(bool keep) { g_keepCaches = keep; }
uint32_t ModelLiveCount() { return g_live; }

// Runs whatever ModelSetKeepCaches was told, and also while instances are alive.
void ModelFlushCaches() {
    ModelPreloadFlush();
    // Idle sets go before the records they were built from.
    ModelEffectsReleaseAll();
    ModelMaterialSetFlushIdle();
    ModelDataPurgeUnreferenced();
    ModelMaterialDefaultsShutdown();
}

// Returns the instance to the default facing and clears ModelFlagOriented, which the other two
// forms set.
void ModelSetPosition(HModel model, const Vec3* position) {
    CModelInstance* m = Get(model);
    m->position = *position;
    m->forward = kForward;
    m->up = kUp;
    m->flags = (m->flags & ~ModelFlagOriented) | ModelFlagDirty;
    ImpostorPlaced(m);
}

// A forward that is not of unit length is logged but still stored, whereas the form with an up
// vector falls back to the defaults.
void ModelSetPosition(HModel model, const Vec3* position, const Vec3* forward) {
    CModelInstance* m = Get(model);
    if (!UnitEnough(*forward))
        LogPrintfA(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward->x, forward->y, forward->z);
    m->position = *position;
    m->forward = *forward;
    m->up = kUp;
    m->flags |= ModelFlagOriented | ModelFlagDirty;
    ImpostorPlaced(m);
}

// If either vector fails the length test, both are replaced by the defaults, since they are used
// as a pair. The position is stored in either case.
void ModelSetPosition(HModel model, const Vec3* position, const Vec3* forward, const Vec3* up) {
    CModelInstance* m = Get(model);
    m->position = *position;
    if (UnitEnough(*forward) && UnitEnough(*up)) {
        m->forward = *forward;
        m->up = *up;
    } else {
        LogPrintfA(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward->x,
                   forward->y, forward->z, LengthSq(*forward), up->x, up->y, up->z, LengthSq(*up));
        m->forward = kForward;
        m->up = kUp;
    }
    m->flags |= ModelFlagOriented | ModelFlagDirty;
    ImpostorPlaced(m);
}

float ModelGetScale(HModel model) { return Get(model)->scale; }

void ModelSetScale(HModel model, float scale) {
    ED_ASSERT_MSG(scale > 0 && scale < 10000, "ModelSetScale: scale out of range");
    CModelInstance* m = Get(model);
    m->scale = scale;
    m->flags |= ModelFlagDirty;
}

// The side vector is forward x up, so the two should be unit length and perpendicular. With the
// default forward (0, 1, 0) and up (0, 0, -1) it is (-1, 0, 0), and the sign changes turn the
// three rows into the identity. Scale multiplies the 3 by 3 part only: at scale 2 the diagonal is
// 2 and the position is unchanged.
void ModelBuildTransformRows(const Vec3* p, const Vec3* f, const Vec3* u, float scale, float rows[3][4]) {
    const Vec3 s{f->y * u->z - f->z * u->y, f->z * u->x - f->x * u->z, f->x * u->y - f->y * u->x};
    const float r[3][4] = {{-s.x, s.y, -s.z, p->x}, {-f->x, f->y, -f->z, p->y}, {-u->x, u->y, -u->z, p->z}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rows[i][j] = r[i][j] * scale;
        rows[i][3] = r[i][3];
    }
}

void ModelSetOpacity(HModel model, uint8_t opacity) {
    ModelSetTargetOpacity(Get(model), opacity);
}

// The values are stored even for an instance that is not valid. On a valid one, index 3 also flags
// the colours, and index 0 is applied at once if the main set is kept.
void ModelSetEffectParam(HModel model, uint32_t index, const float value[4]) {
    ED_ASSERT_MSG(index <= 3, "ModelSetEffectParam: index above 3");
    CModelInstance* m = Get(model);
    for (int k = 0; k < 4; ++k) m->effectParams[index][k] = value[k];
    if (!(m->flags & ModelFlagValid)) return;
    if (index == 3) m->flags |= ModelFlagColours;
    if (index == 0 && (m->flags & ModelFlagKeepMainSet)) ModelApplyEffectColour(m);
}

// Does nothing, without a message, on an instance that is not valid; the effect is not remembered
// for later.
void ModelAddEffect(HModel model, uint32_t id) {
    ED_ASSERT_MSG(id <= 255, "ModelAddEffect: effect id above 255");
    CModelInstance* m = Get(model);
    if (m->flags & ModelFlagValid) ModelEffectRefresh(m, ModelEffectKeyAdd(m->effectKey, id), true);
}

void ModelRemoveEffect(HModel model, uint32_t id) {
    ED_ASSERT_MSG(id <= 255, "ModelRemoveEffect: effect id above 255");
    CModelInstance* m = Get(model);
    if (m->flags & ModelFlagValid) ModelEffectRefresh(m, ModelEffectKeyRemove(m->effectKey, id), false);
}

// Either output may be null. The handles returned are duplicates for the caller to close, or null
// where there is no texture.
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* instanceTexture, HGrTexture* modelTexture) {
    ED_ASSERT_MSG(blitId <= 5, "ModelGetTexture: blit id above 5");
    CModelInstance* m = Get(model);
    if (instanceTexture) *instanceTexture = m->slotTextures[blitId] ? HandleDuplicate(m->slotTextures[blitId]) : nullptr;
    if (modelTexture)
        *modelTexture = m->geom->blitSources[blitId] ? HandleDuplicate(m->geom->blitSources[blitId]) : nullptr;
}

bool ModelIsValid(HModel model) { return Get(model)->flags & ModelFlagValid; }
bool ModelIsPosed(HModel model) { return Get(model)->flags & ModelFlagPosed; }
uint32_t ModelGetClassFlags(HModel model) { return Get(model)->geom->classFlags; }
uint32_t ModelGetFileFlags(HModel model) { return Get(model)->anim->fileFlags; }

// A stored scale of 0 is read as 1.
float ModelGetFileScale(HModel model) {
    const float s = Get(model)->anim->scale;
    return s == 0 ? 1.0f : s;
}

void ModelGetBounds(HModel model, uint32_t index, float* radius, float* top, float* bottom) {
    ED_ASSERT_MSG(index <= 1, "ModelGetBounds: index above 1");
    const ModelBoundTriple& b = Get(model)->anim->bounds[index];
    *radius = b.radius, *top = b.top, *bottom = b.bottom;
}

// Succeeds only for kind 2 and exactly one link with the marker id; otherwise the outputs are
// untouched. The value comes from the third bounds entry, which ModelGetBounds does not offer.
bool ModelGetMarkerPosition(HModel model, uint32_t kind, Vec3* position, float* value) {
    CModelInstance* m = Get(model);
    if (kind != 2) return false;
    uint32_t found = 0;
    const ModelLinkSlot* marker = nullptr;
    // Keeps the first match but goes on counting, so that two markers give found = 2 and are
    // refused.
    for (const ModelLinkSlot& link : m->links)
        if (link.id == ModelMarkerLinkId && found++ == 0) marker = &link;
    if (found != 1) return false;
    *position = marker->position;
    *value = m->anim->bounds[2].radius;
    return true;
}

// Both material sets depend on the slot textures, so they are released, the slot is changed and
// the sets are acquired again. An instance that is not valid just keeps the new texture.
void ModelSetTexture(HModel model, uint32_t blitId, HGrTexture texture) {
    ED_ASSERT_MSG(blitId <= 5, "ModelSetTexture: blit id above 5");
    CModelInstance* m = Get(model);
    if (m->mainSet) {
        // The main set's flags were merged into the instance, so they are taken out while the set
        // can still be read.
        m->flags &= ~m->mainSet->setFlags;
        ModelMaterialSetRelease(m->geom, m->mainSet);
        m->mainSet = nullptr;
    }
    if (m->translucentSet) {
        ModelMaterialSetRelease(m->geom, m->translucentSet);
        m->translucentSet = nullptr;
    }
    HandleCloseSafe(m->slotTextures[blitId]);
    m->slotTextures[blitId] = texture ? HandleDuplicate(texture) : nullptr;
    if (!(m->flags & ModelFlagValid)) return;
    ModelResolveSlotTextures(m->geom, m->flags & 0x80, m->slotTextures, m->flags);
    const uint32_t nodes = uint32_t(m->anim->bones.size());
    ModelMaterialSetAcquire(m->geom, m->effectKey, m->slotTextures, nodes, &m->mainSet, &m->flags);
    // The translucent set's flags go into a throwaway variable, so they do not mix with the main
    // set's in the instance.
    uint32_t none = 0;
    ModelMaterialSetAcquire(m->geom, ModelKeyTranslucent, m->slotTextures, nodes, &m->translucentSet, &none);
    ModelApplySetMaterials(m);
}

// Copies between textures and leaves the handles alone, so the material sets need no rebuilding.
// Nothing happens unless both the instance and the model have a texture in the slot.
void ModelResetTexture(HModel model, uint32_t blitId) {
    ED_ASSERT_MSG(blitId <= 5, "ModelResetTexture: blit id above 5");
    CModelInstance* m = Get(model);
    if (m->slotTextures[blitId] && m->geom->slotTextures[blitId])
        GrTextureCopy(m->slotTextures[blitId], ImgPoint{0, 0}, m->geom->slotTextures[blitId], 0);
}

// The group is not stored in the instance, so a call made without a main model is lost.
void ModelSetRenderGroup(HModel model, uint32_t group) {
    ED_ASSERT_MSG(group <= 31, "ModelSetRenderGroup: group above 31");
    CModelInstance* m = Get(model);
    if (m->mainModel) GrModelSetLayer(m->mainModel, group);
}

void ModelGetFileName(HModel model, uint32_t size, char16_t* out) {
    ED_ASSERT_MSG(out && size, "ModelGetFileName: no output");
    StrCopy(out, Get(model)->geom->name.c_str(), size);
}
