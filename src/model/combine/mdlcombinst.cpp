/*
 * Makes a model instance on its own copy of the animation data, and later rebuilds it around
 * geometry combined from named parts. ModelCreateForCombine sets up the pair that CombineNamed
 * insists on: copied animation data and an owned, still empty geometry. The public combine calls,
 * whether given names or ids, end in CombineNamed. It closes what was built on the old geometry,
 * saves links and overlays, resets both data sets, combines, builds the instance again and then
 * puts the saved state back. Saved state is matched by id, because positions in the tables may
 * change with the parts.
 */
#include "model/combine/mdlcombinst.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "graphics/model/grmodel.h"
#include "model/build/mdlbuild.h"
#include "model/build/mdlfxobj.h"
#include "model/combine/mdlcombine.h"
#include "model/load/mdlanimcopy.h"
#include "model/load/mdlload.h"
#include "model/seq/mdloverlay.h"

namespace {

constexpr uint32_t kCombineInstance = 0x2;

bool HasDrawable(const ModelGeomData* g) {
    return !g->geosets.empty() || g->emitterCount || g->clothCount || g->lightningCount || g->streakCount;
}

// One missing or empty dependent file holds the combine back, since the skeleton step rewrites the
// bones of these files along with the base's.
bool FilesReady(const ModelAnimData* a) {
    if (a->sequences.empty()) return false;
    for (const ModelAnimData* dep : a->animFiles)
        if (!dep || dep->sequences.empty()) return false;
    return true;
}

// Each child in the slot carries a reference. The flag and the surface source are set first,
// because Release may destroy the child.
void ReleaseSlot(ModelLinkSlot* slot) {
    for (CModelInstance* child : slot->children) {
        child->flags &= ~ModelFlagLinked;
        ModelFxSetSurfaceSource(child, child);
        child->Release();
    }
    slot->children.clear();
}

}  // namespace

HModel ModelCreateForCombine(const char16_t* name, const Vec3* position, uint32_t flags,
                             const HGrTexture slotTextures[6]) {
    ED_ASSERT_MSG(name, "ModelCreateForCombine: no file name");
    ModelAnimData* loaded = nullptr;
    ModelLoad(name, nullptr, &loaded, nullptr);
    // The combine replaces bones, links and texture animations in place, so it needs a copy that
    // no other instance reads.
    ModelAnimData* anim = ModelAnimCopyCreate(loaded);
    auto* geom = new ModelGeomData;
    geom->kind = ModelDataGeom;
    geom->owned = true;
    geom->refs = 1;
    return ModelCreateOn(geom, anim, position, flags | kCombineInstance, slotTextures);
}

namespace {

void CombineNamed(HModel model, uint32_t count, const char16_t* const names[], const ModelGeomData** scratch,
                  uint32_t* classFlags) {
    ED_ASSERT_MSG(count && names, "ModelCombine: no parts");
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    ModelAnimData* a = m->anim;
    ED_ASSERT_MSG(a->source && m->geom->owned, "ModelCombine: the instance was not made for combining");
    // Data without sequences passes here: the rebuild still runs, but FilesReady then skips the
    // combine itself.
    ED_ASSERT_MSG((a->flags & ModelAnimCombinable) || a->sequences.empty(),
                  "ModelCombine: the animation data may not be combined");
    if (m->mainSet) ModelMaterialSetRelease(m->geom, m->mainSet), m->mainSet = nullptr;
    if (m->translucentSet) ModelMaterialSetRelease(m->geom, m->translucentSet), m->translucentSet = nullptr;
    HandleCloseSafe(m->mainModel);
    m->mainModel = nullptr;
    // The view is built again with the instance (none while it is the placeholder).
    HandleCloseSafe(m->debugModel);
    m->debugModel = nullptr;
    m->flags &= ~ModelFlagDebugFollows;
    ModelFxClose(&m->fx);
    std::vector<ModelLinkSlot> oldSlots = std::move(m->links);
    m->links.clear();
    // Overlays are saved by sequence id before the reset below, as an index means something only
    // in the present table. Those with an index past its end are dropped.
    std::vector<std::pair<uint32_t, ModelOverlay>> overlays;
    for (const ModelOverlay& o : m->overlays)
        if (o.index < a->sequences.size()) overlays.push_back({a->sequences[o.index].id, o});
    m->overlays.clear();
    ModelAnimCopyReset(a);
    ModelDataEmptyGeometry(m->geom);
    if (m->stateFlags & ModelStateFadePending) m->flags &= ~ModelFlagNoFade;
    m->stateFlags = (m->stateFlags & ~ModelStateLevels) | 1;
    // GatherLinks leaves out the base's own links when the combined geometry has this bit, so it
    // must be set before the combine.
    if (m->flags & 0x1) m->geom->flags |= 0x10;

    std::vector<const ModelGeomData*> own;
    if (!scratch) own.resize(count), scratch = own.data();
    bool drawable = true;
    // Every part is loaded and referenced even after one proves to have nothing to draw, so the
    // release loop below can treat them alike.
    for (uint32_t k = 0; k < count; ++k) {
        ModelGeomData* part = nullptr;
        ModelLoad(names[k], &part, nullptr, nullptr);
        ModelDataAddRef(part);
        scratch[k] = part;
        drawable = drawable && HasDrawable(part);
    }
    // It is all or nothing: one part with nothing to draw leaves the geometry empty and the class
    // flags zero, yet the instance is still rebuilt.
    if (drawable && FilesReady(a)) {
        std::vector<uint32_t> results(count);
        MdlCombineModels(m->geom, count, scratch, a, m->slotTextures, results.data());
        if (classFlags) std::copy(results.begin(), results.end(), classFlags);
    } else if (classFlags) {
        std::fill(classFlags, classFlags + count, 0u);
    }
    // The call's references end here, so pointers left in a caller's scratch array no longer keep
    // their parts loaded.
    for (uint32_t k = 0; k < count; ++k) ModelDataRelease(const_cast<ModelGeomData*>(scratch[k]));

    ModelBuildInstance(m);
    if (m->mainModel) GrModelSetLayer(m->mainModel, 1);
    const float inf = std::numeric_limits<float>::infinity();
    for (uint32_t k = 0; k < a->linkCount; ++k)
        m->links.push_back({{inf, inf, inf}, {0, 0, 0}, 1, ModelReadU32(a->links + 24 * k), {}});
    for (ModelLinkSlot& old : oldSlots) {
        ModelLinkSlot* kept = nullptr;
        for (ModelLinkSlot& slot : m->links)
            if (slot.id == old.id) {
                kept = &slot;
                break;
            }
        // Id 0 is never matched, because emitter stages add link records with that id. If several
        // slots share an id, the first takes the children.
        if (kept && old.id) {
            // The children's surface emitters still hold the closed main model.
            for (CModelInstance* child : old.children) ModelFxSetSurfaceSource(child, m);
            // The references move with the pointers. Clearing the old list without releasing keeps
            // the count right.
            kept->children.insert(kept->children.end(), old.children.begin(), old.children.end());
            kept->visible = 1;
            old.children.clear();
        } else {
            ReleaseSlot(&old);
        }
    }
    for (const auto& [id, o] : overlays) ModelPlayOverlay(model, id, o.weight, o.flags);
    m->visibility = 0xFFFFFFFF;
    m->flags |= ModelFlagDirty;
    if (m->opacity != 255) m->flags |= ModelFlagColours;
}

std::vector<std::u16string> IdNames(uint32_t count, const uint32_t ids[]) {
    std::vector<std::u16string> names(count);
    for (uint32_t k = 0; k < count; ++k) {
        char16_t name[3];
        FileIdToName(ids[k], name);
        names[k].assign(name, 2);
    }
    return names;
}

}  // namespace

void ModelCombine(HModel model, uint32_t count, const char16_t* const names[], const ModelGeomData** scratch) {
    CombineNamed(model, count, names, scratch, nullptr);
}

void ModelCombineIdsClassFlags(HModel model, uint32_t count, const uint32_t ids[], uint32_t classFlags[]) {
    ED_ASSERT_MSG(count && ids, "ModelCombineIds: no parts");
    const std::vector<std::u16string> names = IdNames(count, ids);
    std::vector<const char16_t*> pointers(count);
    // The pointers refer to storage inside names, which must stay alive and unchanged until the
    // combine returns.
    for (uint32_t k = 0; k < count; ++k) pointers[k] = names[k].c_str();
    CombineNamed(model, count, pointers.data(), nullptr, classFlags);
}

void ModelCombineIds(HModel model, uint32_t count, const uint32_t ids[], const ModelGeomData** scratch) {
    ED_ASSERT_MSG(count && ids, "ModelCombineIds: no parts");
    // Sized in advance: growing the vector in the loop could move short strings and spoil pointers
    // already taken.
    std::vector<std::u16string> names(count);
    std::vector<const char16_t*> pointers(count);
    for (uint32_t k = 0; k < count; ++k) {
        char16_t name[3];
        FileIdToName(ids[k], name);
        names[k].assign(name, 2);
        pointers[k] = names[k].c_str();
    }
    ModelCombine(model, count, pointers.data(), scratch);
}
