/*
 * Joins instances into parent and child trees at the link locations of the parent's file. A
 * location id is turned into an index into the file's records, and the same index picks the
 * parent's slot that holds the children. Linking takes a reference and sets flags that say what
 * the child follows, such as opacity or sequences; unlinking clears those and gives the reference
 * back. A child has at most one parent, which the linked flag enforces.
 */
#include "model/link/mdllink.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/build/mdlfxobj.h"
#include "model/fmt/mdlfmt.h"
#include "model/seq/mdlseq.h"

namespace {

// Records are 24 bytes with the id first. Where several share an id, the first wins, so linking
// and unlinking agree on the slot; -1 means the file has none.
int32_t FirstLocation(const CModelInstance* m, uint32_t id) {
    for (uint32_t k = 0; k < m->anim->linkCount; ++k)
        if (ModelReadU32(m->anim->links + 24 * k) == id) return int32_t(k);
    return -1;
}

CModelInstance* Resolve(HModel model) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    return m;
}

}  // namespace

// Walks down the tree through children that inherit opacity. It stops at an instance that is
// invalid or already has the value, leaving whatever is linked below it untouched.
void ModelSetTargetOpacity(CModelInstance* m, uint32_t opacity) {
    if (!(m->flags & ModelFlagValid) || m->targetOpacity == opacity) return;
    m->targetOpacity = opacity;
    m->flags |= ModelFlagDirty | ModelFlagColours;
    for (ModelLinkSlot& slot : m->links)
        for (CModelInstance* child : slot.children)
            if (child->flags & ModelFlagInheritOpacity) ModelSetTargetOpacity(child, opacity);
}

void ModelLink(CModelInstance* parent, uint32_t linkId, CModelInstance* child, uint32_t flags) {
    if (child->flags & ModelFlagLinked) {
        LogPrintfA(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    const int32_t k = FirstLocation(parent, linkId);
    if (k < 0) {
        char16_t parentName[260], childName[260];
        MdlDisplayName(parent->anim->name.c_str(), parentName);
        MdlDisplayName(child->anim->name.c_str(), childName);
        LOG_ONCE_A(1, "Model %S missing link location %#x for model %S", parentName, linkId, childName);
        return;
    }
    uint32_t play = ModelPlayNoFade;
    if (flags & ModelLinkOneShot) {
        // An invalid model would never finish, so it would stay linked for good.
        if (!(child->flags & ModelFlagValid)) {
            char16_t childName[260];
            MdlDisplayName(child->anim->name.c_str(), childName);
            LogPrintfA(2, "Model %S: invalid model file cannot be linked", childName);
            return;
        }
        child->flags |= ModelFlagOneShot;
        play |= ModelPlayOnce;
    }
    ModelLinkSlot& slot = parent->links[size_t(k)];
    if (slot.children.empty()) slot.children.reserve(64);
    slot.children.push_back(child);
    child->flags |= ModelFlagLinked;
    ++parent->childCount;
    // This reference belongs to the slot and is given back in ModelUnlink.
    child->AddRef();
    if (flags & ModelLinkUpdateHidden) child->flags |= ModelFlagUpdateHidden;
    if (!(flags & ModelLinkOwnOpacity)) {
        child->flags |= ModelFlagInheritOpacity;
        // Goes through the setter, not a plain assignment, so models already linked below the
        // child follow too.
        ModelSetTargetOpacity(child, parent->targetOpacity);
    }
    if (!(flags & ModelLinkOwnSequences)) {
        child->flags |= ModelFlagFollowSequences;
        // Sequence indices differ between files, so the parent's current sequence is matched by
        // its id. Both files need sequences: the parent's list is indexed here and the child needs
        // one to play.
        if (!child->anim->sequences.empty() && !parent->anim->sequences.empty())
            ModelSeqStart(child, ModelSeqFind(child->anim, parent->anim->sequences[parent->current.index].id), play);
    }
    if (flags & ModelLinkPlaced) child->flags |= ModelFlagPlacedAtLink;
    ModelFxSetSurfaceSource(child, parent);
    parent->flags |= ModelFlagDirty;
    if (parent->flags & ModelFlagFullDetail) child->flags |= ModelFlagFullDetail;
}

void ModelLinkHandles(HModel parent, uint32_t linkId, HModel child, uint32_t flags) {
    ModelLink(Resolve(parent), linkId, Resolve(child), flags);
}

void ModelUnlink(CModelInstance* parent, uint32_t linkId, CModelInstance* child) {
    if (!(child->flags & ModelFlagLinked)) return;
    const int32_t k = FirstLocation(parent, linkId);
    if (k < 0) return;
    auto& list = parent->links[size_t(k)].children;
    auto it = std::find(list.begin(), list.end(), child);
    // A child linked elsewhere, or under another id, is left as it is, flags and reference
    // included.
    if (it == list.end()) return;
    *it = list.back();
    // The last child has taken the removed one's place, so order is not kept: removing a from a,
    // b, c leaves c, b.
    list.pop_back();
    // Free again, it emits from its own surface, as one never linked does.
    ModelFxSetSurfaceSource(child, child);
    // With the linked flag gone, ModelLink accepts the child again.
    child->flags &= ~(ModelFlagLinked | ModelFlagOneShot | ModelFlagPlacedAtLink | ModelFlagFollowSequences |
                      ModelFlagInheritOpacity);
    child->flags |= ModelFlagDirty;
    --parent->childCount;
    // Comes last because it may drop the final reference, after which the child must not be
    // touched.
    child->Release();
}

void ModelUnlinkHandles(HModel parent, uint32_t linkId, HModel child) {
    ModelUnlink(Resolve(parent), linkId, Resolve(child));
}

// Appends an entry for each location with the id, not just the first. Before the model is posed,
// its own position and forward stand in for the slot's. An invalid model adds nothing, and
// directions may be null.
void ModelGetLinkPositions(HModel model, uint32_t linkId, std::vector<Vec3>* positions,
                           std::vector<Vec3>* directions) {
    const CModelInstance* m = Resolve(model);
    if (!(m->flags & ModelFlagValid)) return;
    for (const ModelLinkSlot& slot : m->links) {
        if (slot.id != linkId) continue;
        const bool posed = m->flags & ModelFlagPosed;
        positions->push_back(posed ? slot.position : m->position);
        if (directions) directions->push_back(posed ? slot.direction : m->forward);
    }
}

uint32_t ModelGetAttachLinkId(HModel model) { return Resolve(model)->anim->attachLinkId; }

// Appends one id per slot in slot order, so an id used by two locations appears twice.
void ModelGetLinkIds(HModel model, std::vector<uint32_t>* ids) {
    for (const ModelLinkSlot& slot : Resolve(model)->links) ids->push_back(slot.id);
}
