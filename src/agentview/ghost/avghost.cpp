/*
 * Runs free-standing model effects from creation to the reuse of their records. A new ghost joins
 * the active list, starts its sequence and, if its duration is finite, queues a timer whose firing
 * destroys it at once or first lets its emitters run out. AvGhostUpdateAll turns destroyed records
 * into spare ones, then places and draws the active ghosts. AvGhostBeam and AvGhostFace only set
 * ids and flags for that update to act on.
 */
#include "agentview/ghost/avghost.h"

#include <cmath>
#include <limits>

#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/util/avutil.h"
#include "agentview/view/avview.h"
#include "base/core/edassert.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "model/link/mdllink.h"
#include "model/preload/mdlpreload.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"
#include "text/color/constcolor.h"

namespace {

struct AvGhostKey {
    AgentId key;
    AvGhost* ghost;
};

// The three lists share one link member, so a ghost is on one of them at a time. Keys holds only
// ghosts that follow an agent with AvGhostOnWater set, for AvGhostFind.
struct AvGhostState {
    TList<AvGhost> active{&AvGhost::link}, dying{&AvGhost::link}, spare{&AvGhost::link};
    TArray<AvGhostKey> keys{32};
    bool (*preload)(const char16_t*) = &ModelPreload;
};

AvGhostState& G() {
    static AvGhostState state;
    return state;
}

void AvGhostDropKeys(AvGhost* ghost) {
    TArray<AvGhostKey>& keys = G().keys;
    for (uint32_t i = keys.Count(); i-- > 0;)
        if (keys[i].ghost == ghost) keys.DeleteOrdered(i);
}

void AvGhostCallback(AvTrigger* trigger);

void AvGhostQueue(AvGhost* ghost, uint32_t kind, float delay) {
    AvTrigger* t = AvTriggerQueueCallback(kind, &AvGhostCallback, {delay, 0, 0}, ghost);
    ghost->triggers.LinkTail(t);
}

// Duration 0 asks for the sequence's own length; an infinite one queues no end timer, so the ghost
// stays until it is ended from outside. A model without the wanted sequence plays index 0. With a
// 2.5 second sequence, duration 0 plays with flags 6 and ends after 2.5, while duration 4 plays
// with flags 2 and ends after 4.
void AvGhostStart(AvGhost* ghost, uint32_t sequence, float duration) {
    uint32_t count = 0, first = 0;
    if (ModelIsValid(ghost->model)) {
        ModelFindSequences(ghost->model, sequence, &count, &first);
        if (count == 0) first = 0;
        uint32_t play = 2;
        if (duration == 0.0f) {
            ModelSequenceInfo info{};
            ModelGetSequenceInfo(ghost->model, first, &info);
            duration = info.duration;
            play = 6;
        }
        ModelPlaySequenceIndex(ghost->model, first, play);
    }
    if (std::isfinite(duration)) AvGhostQueue(ghost, AvGhostKindEnd, duration);
}

// A view's centre for the ghost: its position, lowered by half its height with flag 1.
Vec3 AvGhostViewPoint(const AgentView* view, uint32_t flags) {
    Vec3 p = view->pos;
    if (flags & AvGhostLowered) p.z -= view->Height() / 2;
    return p;
}

// The link id comes from the ghost's model but is looked up on the view's, so both beam ends use
// the same link. The fallback takes half the height off z whatever the ghost's flags.
Vec3 AvGhostEnd(const AvGhost* ghost, AgentView* view) {
    Vec3 p{};
    if (ghost->linkId && view->model && AvGetLinkPosition(view->model, ghost->linkId, &p)) return p;
    return {view->pos.x, view->pos.y, view->pos.z - view->Height() / 2};
}

// The beam's two end points become the model's colours 1 and 2; false without the
// other end's view and model.
bool AvGhostBeamEnds(AvGhost* ghost, AgentView* view, Vec3* at) {
    AgentView* other = AvGetView(ghost->otherAgent);
    if (!other || !other->model || !view->model) return false;
    const Vec3 a = AvGhostEnd(ghost, view), b = AvGhostEnd(ghost, other);
    const float first[4] = {a.x, a.y, a.z, 0}, second[4] = {b.x, b.y, b.z, 0};
    ModelSetEffectParam(ghost->model, 1, first);
    ModelSetEffectParam(ghost->model, 2, second);
    *at = view->pos;
    return true;
}

// Position comes before direction, because facing measures from the new position. The model is
// moved only when AvGhostPlace is set, which following and facing set again on each update that
// finds the view.
void AvGhostUpdateOne(AvGhost* ghost, float dt, TArray<HGrModel>* list) {
    AgentView* followed = nullptr;
    if (ghost->flags & AvGhostFollowFlag) {
        // A view that has gone leaves the ghost where it was.
        followed = AvGetView(ghost->agent);
        if (followed) {
            ghost->flags |= AvGhostPlace;
            Vec3 p{};
            bool got = false;
            if (ghost->flags & AvGhostBeamFlag)
                got = AvGhostBeamEnds(ghost, followed, &p);
            else if (ghost->linkId && followed->model)
                got = AvGetLinkPosition(followed->model, ghost->linkId, &p);
            if (!got) p = AvGhostViewPoint(followed, ghost->flags);
            if (ghost->flags & AvGhostOnWater) p.z = AvMap().waterLevel() - 0.5f;
            ghost->position = p;
        }
    }
    // Facing wins over the followed view's direction. If the faced agent has no view, the last
    // direction stays.
    if (ghost->flags & AvGhostFaceFlag) {
        if (AgentView* other = AvGetView(ghost->otherAgent)) {
            Vec2 d{other->pos.x - ghost->position.x, other->pos.y - ghost->position.y};
            if (Vec2NormalizeInPlace(&d)) {
                ghost->direction[0] = d.x;
                ghost->direction[1] = d.y;
            }
            ghost->flags |= AvGhostPlace;
        }
    } else if (followed) {
        ghost->direction[0] = followed->dir[0];
        ghost->direction[1] = followed->dir[1];
        ghost->flags |= AvGhostPlace;
    }
    if (ghost->direction[0] == 0.0f && ghost->direction[1] == 0.0f) ghost->direction[0] = 1.0f;
    if (ghost->flags & AvGhostPlace) {
        const Vec3 forward{ghost->direction[0], ghost->direction[1], 0.0f};
        ModelSetPosition(ghost->model, &ghost->position, &forward);
    }
    ModelUpdate(ghost->model, list, dt, ghost->flags & AvGhostFading);
    // One placing per request: a ghost that neither follows nor faces stays put until a setter
    // asks again.
    ghost->flags &= ~AvGhostPlace;
}

void AvGhostCallback(AvTrigger* trigger) {
    auto* ghost = static_cast<AvGhost*>(trigger->object);
    switch (trigger->kind) {
    // The hook may destroy the ghost; its record is then on the dying list and can still be read,
    // but its model is closed, so nothing more is done. Otherwise emitters needing, say, 1.5 more
    // seconds get a second timer and the fading flag.
    case AvGhostKindEnd: {
        if (ghost->endHook) ghost->endHook(ghost);
        trigger->ownerLink.Unlink();
        if (ghost->dying) return;  // the hook destroyed it
        const float left = ModelStopEmitters(ghost->model, true);
        if (left == 0.0f) {
            AvGhostDestroy(ghost);
            return;
        }
        AvGhostQueue(ghost, AvGhostKindRemove, left);
        ghost->flags |= AvGhostFading;
        return;
    }
    case AvGhostKindRemove:
        // Taken off the ghost's list first, or AvGhostDestroy would cancel the trigger now
        // running.
        trigger->ownerLink.Unlink();
        AvGhostDestroy(ghost);
        return;
    case AvGhostKindSequence:
        while (AvTriggerRecord* record = trigger->attached.First()) {
            ED_ASSERT_MSG(record->kind == AvGhostRecordSequence, "AvGhost: a sequence change of another kind");
            if (!ghost->dying) ModelPlaySequence(ghost->model, record->value, 0);
            trigger->attached.Unlink(record);
        }
        trigger->ownerLink.Unlink();
        return;
    default:
        ED_ASSERT_MSG(false, "AvGhost: a trigger of an unknown kind");
    }
}

// Both flags in the assert decide z. A spare record still holds its last ghost's values, so they
// are set again here. The model handle is duplicated, and the caller still has to close its own.
AvGhost* AvGhostNew(HModel model, const Vec3& position, uint32_t flags) {
    ED_ASSERT_MSG(!((flags & AvGhostLowered) && (flags & AvGhostOnWater)),
                  "AvGhostCreate: flags 0x1 and 0x8 together");
    AvGhostState& g = G();
    AvGhost* ghost = g.spare.First();
    if (ghost)
        g.spare.Unlink(ghost);
    else
        ghost = new AvGhost;
    ghost->agent = ghost->otherAgent = 0;
    ghost->linkId = 0;
    ghost->endHook = nullptr;
    ghost->direction[0] = ghost->direction[1] = 0.0f;
    ghost->flags = flags;
    ghost->model = HandleDuplicate(model);
    ghost->position = position;
    ghost->dying = false;
    g.active.LinkTail(ghost);
    return ghost;
}

}  // namespace

// Only records the position: the model stays where the caller put it until an update with
// AvGhostPlace set.
AvGhost* AvGhostCreate(HModel model, uint32_t sequence, float duration, const Vec3& position, uint32_t flags) {
    ED_ASSERT_MSG(model, "AvGhostCreate: no model");
    AvGhost* ghost = AvGhostNew(model, position, flags);
    AvGhostStart(ghost, sequence, duration);
    return ghost;
}

AvGhost* AvGhostCreateFromFile(const char16_t* file, uint32_t sequence, float duration, const Vec3& position,
                               uint32_t flags) {
    if (!(flags & AvGhostNoPreload) && !G().preload(file)) return nullptr;
    HModel model = ModelCreate(file, &position, (flags & AvGhostModelFlags10) ? 10u : 2u);
    if (!model) return nullptr;
    ModelSetRenderGroup(model, 2);
    AvGhost* ghost = AvGhostCreate(model, sequence, duration, position, flags);
    HandleClose(model);
    return ghost;
}

// Takes the agent's place once, without following it; with no view the ghost lands at the origin.
AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, AgentId agent, uint32_t flags) {
    Vec3 at{0, 0, 0};
    if (AgentView* view = AvGetView(agent)) at = AvGhostViewPoint(view, flags);
    AvGhost* ghost = AvGhostCreate(model, sequence, duration, at, flags);
    ModelSetPosition(ghost->model, &ghost->position);
    return ghost;
}

void AvGhostFollow(AvGhost* ghost, AgentId agent) {
    ghost->agent = agent;
    ghost->linkId = ModelGetAttachLinkId(ghost->model);
    ghost->flags |= AvGhostPlace | AvGhostFollowFlag;
    if (ghost->flags & AvGhostOnWater) G().keys.Add({agent, ghost});
}

// Beam ends are worked out only while following, so AvGhostFollow is needed too. AvGhostFace
// shares the other agent, and the later call decides it.
void AvGhostBeam(AvGhost* ghost, AgentId other) {
    ghost->otherAgent = other;
    ghost->flags |= AvGhostPlace | AvGhostBeamFlag;
}

void AvGhostFace(AvGhost* ghost, AgentId other) {
    ghost->otherAgent = other;
    ghost->flags |= AvGhostPlace | AvGhostFaceFlag;
}

// Stops facing, which would overwrite the direction; a followed view still overwrites it on its
// next update.
void AvGhostSetDirection(AvGhost* ghost, const float direction[2]) {
    ghost->direction[0] = direction[0];
    ghost->direction[1] = direction[1];
    ghost->flags = (ghost->flags & ~AvGhostFaceFlag) | AvGhostPlace;
}

void AvGhostSetScale(AvGhost* ghost, float scale) {
    if (scale != 0.0f) ModelSetScale(ghost->model, scale);
}

void AvGhostTint(AvGhost* ghost, uint32_t teamColour) {
    HGrTexture texture = nullptr;
    ModelGetTexture(ghost->model, 0, &texture, nullptr);
    if (!texture) return;
    const TintRecord& t = ConstColorGetTint(teamColour);
    GrTextureAdjustColor(texture, t.offset, t.scale, t.hue, t.saturation, t.lightness);
    HandleClose(texture);
}

void AvGhostPlaySequence(AvGhost* ghost, uint32_t sequence) { ModelPlaySequence(ghost->model, sequence, 0); }

AvGhost* AvGhostFind(AgentId key) {
    for (const AvGhostKey& k : G().keys)
        if (k.key == key) return k.ghost;
    return nullptr;
}

// The keys go at once, so AvGhostFind no longer gives a ghost that is on its way out. A timer
// already queued stays: with 5 seconds left, 2 brings the end forward, but 8 does not put it off.
void AvGhostEndAfter(AvGhost* ghost, float seconds) {
    AvGhostDropKeys(ghost);
    AvGhostQueue(ghost, AvGhostKindEnd, seconds);
}

// A second call does nothing. Timers are cancelled so that none fires on a record in use again.
// The record is kept on the dying list because a caller such as AvGhostCallback may still read it.
void AvGhostDestroy(AvGhost* ghost) {
    if (ghost->dying) return;
    ghost->dying = true;
    HandleCloseSafe(ghost->model);
    ghost->model = nullptr;
    while (AvTrigger* t = ghost->triggers.First()) AvTriggerCancel(t);
    if (ghost->flags & AvGhostOnWater) AvGhostDropKeys(ghost);
    AvGhostState& g = G();
    g.active.Unlink(ghost);
    g.dying.LinkTail(ghost);
}

// Records become spare only here and are deleted only by AvGhostShutdown. With a null draw list
// the ghosts are still updated, but the answer is false.
bool AvGhostUpdateAll(float dt, TArray<HGrModel>* drawList) {
    AvGhostState& g = G();
    while (AvGhost* ghost = g.dying.First()) {
        g.dying.Unlink(ghost);
        g.spare.LinkTail(ghost);
    }
    const uint32_t before = drawList ? drawList->Count() : 0;
    for (AvGhost& ghost : g.active) AvGhostUpdateOne(&ghost, dt, drawList);
    return drawList && drawList->Count() > before;
}

// Destroying the active ghosts moves them to the dying list, so the loop below deletes them too.
void AvGhostShutdown() {
    AvGhostState& g = G();
    while (AvGhost* ghost = g.active.First()) AvGhostDestroy(ghost);
    for (TList<AvGhost>* list : {&g.dying, &g.spare})
        while (AvGhost* ghost = list->First()) {
            list->Unlink(ghost);
            delete ghost;
        }
    g.keys.SetCapacity(0, 0);
}

// The pointer is compared but never read through, so it may belong to a deleted record.
bool AvGhostIsLive(const AvGhost* ghost) {
    for (const AvGhost& g : G().active)
        if (&g == ghost) return true;
    return false;
}

uint32_t AvGhostActiveCount() {
    uint32_t n = 0;
    for (AvGhost& ghost : G().active) n += ghost.model != nullptr;
    return n;
}

uint32_t AvGhostDyingCount() {
    uint32_t n = 0;
    for (AvGhost& ghost : G().dying) n += ghost.dying;
    return n;
}

void AvSetPreloadCheck(bool (*check)(const char16_t*)) { G().preload = check ? check : &ModelPreload; }

bool AvIsPreloaded(const char16_t* file) { return G().preload(file); }
