/*
 * Gives gadgets their views and runs their timed actions: activating, launching a projectile,
 * reporting its arrival and handing over produced items. Requests from outside find the view by
 * agent, play a sequence and queue a trigger timed by that sequence's event key; OnTrigger does
 * the work when the trigger comes due. A shot waits as an action on a launch trigger, which in
 * turn queues the arrival trigger, so AvGadgetLaunch has to precede AvGadgetShoot for the shot to
 * follow the animation. Produced items wait in a list shared by all gadgets until the producer's
 * activation trigger releases them.
 */
#include "agentview/gadget/avgadget.h"

#include <cmath>
#include <cstring>

#include "agentview/composite/cpsapi.h"
#include "agentview/item/avitem.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/projectile/avprojectile.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "game/gadget/gdcli.h"
#include "game/mission/mscli.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"
#include "text/color/constcolor.h"
#include "text/effect/consteffect.h"

namespace {

constexpr uint32_t kGadgetModelFlags = 2;
constexpr uint32_t kAvRenderGroup = 3;
// Equals the play word that AvGadgetActivate and AvGadgetDeactivate build from flags 0: 4 + 3.
constexpr uint32_t kAvIdleFlags = 7;
// A launch plays without the low two bits that the idle sequence is given.
constexpr uint32_t kAvLaunchFlags = 4;
// Either bit in the definition's flags is enough for Match.
constexpr uint32_t kAvMatchable = 0x2 | 0x4;
constexpr float kAvTargetRadius = 5.0f;

// An item held back until its producing gadget's activation trigger fires.
struct AvHandOver {
    AgentId item, gadget;
};

// Shared by all gadget views: the items still held back and the callbacks into the character code,
// each of which may be null and is tested before its call.
struct AvGadgetState {
    TArray<AvHandOver> handOver{32};
    AvGadgetCharOps chars{};
};

AvGadgetState& Gadgets() {
    static AvGadgetState state;
    return state;
}

// An action sits in two lists at once, its trigger's and its gadget's, so both links are undone
// before the delete; otherwise one list would keep a dangling entry.
void AvFreeAction(AvGadgetAction* a) {
    a->triggerLink.Unlink();
    a->gadgetLink.Unlink();
    delete a;
}

// The first pending trigger of a kind the gadget owns, or a new one at delay 0.
AvTrigger* AvPending(AvGadgetView* v, uint32_t kind) {
    // Fired triggers are passed over because an action attached to one would come too late to be
    // run. With several pending, the first in the gadget's list gets the action.
    for (AvTrigger& t : v->triggers)
        if (t.kind == kind && !t.fired) return &t;
    AvTrigger* t = AvTriggerQueue(kind, v->agent, {0.0f, 0, 0});
    v->triggers.LinkTail(t);
    return t;
}

// Links the new action to the trigger, which runs it, and to the gadget, whose destructor and
// Flush delete it if the trigger never does.
AvGadgetAction* AvAttach(AvGadgetView* v, AvTrigger* t, uint32_t type) {
    auto* a = new AvGadgetAction;
    a->kind = type;
    t->attached.LinkTail(a);
    v->actions.LinkTail(a);
    return a;
}

// The seconds to a sequence's event key 1, or 0 when it has none.
float AvEventDelay(HModel model, int32_t index, bool* found) {
    // A missing model counts as a missing event, so callers may pass null and get delay 0 with
    // found false.
    const float t = model ? AvSeqEventTime(model, index, AvGadgetEventKey) : INFINITY;
    *found = std::isfinite(t);
    return *found ? t : 0.0f;
}

// Lets go of the items this gadget produced. An item that has no view yet is just taken off the
// waiting set, so that nothing holds it back later.
void AvReleaseProduced(AvGadgetView* v) {
    TArray<AvHandOver>& list = Gadgets().handOver;
    for (uint32_t i = 0; i < list.Count();) {
        // The index advances only past entries of other gadgets: after a delete the next entry has
        // moved into slot i and must be looked at too.
        if (list[i].gadget != v->agent) {
            ++i;
            continue;
        }
        const AgentId item = list[i].item;
        list.DeleteOrdered(i);
        AvItemRemoveWaiting(item);
        if (AvItemView* view = AvGetItemViewOf(item)) AvItemAppear(view, true);
    }
}

void AvTintWithTeamColour(HGrTexture texture, uint32_t teamColour) {
    const TintRecord& t = ConstColorGetTint(teamColour);
    GrTextureAdjustColor(texture, t.offset, t.scale, t.hue, t.saturation, t.lightness);
}

// Turns each shot attached to the trigger into a projectile and an arrival trigger of its own.
// With a flight time of 1.5, the arrival is queued with delay 1.5 from this moment, not from the
// call to AvGadgetShoot.
void AvLaunch(AvGadgetView* v, AvTrigger* t) {
    for (AvTriggerRecord& r : t->attached) {
        if (r.kind != AvGadgetActionShoot) continue;
        auto* a = static_cast<AvGadgetAction*>(&r);
        // The effect number indexes a table, so it is checked first. A bad one costs just the
        // projectile: the arrival below is still queued and the completion key still gets
        // reported.
        if (a->effect >= ConstEffectCount) {
            LogPrintfA(2, "AvGadgetLaunch(): effect %u is outside the table; no projectile.", a->effect);
        } else {
            char16_t name[3];
            FileIdToName(ConstGetEffect(a->effect)->model, name);
            Vec3 start{};
            AvViewGetPoint(v, AvGadgetLaunchLink, &start);
            float ground = 0.0f;
            // The projectile ends on the terrain: x and y come from the target, the height from
            // the map query.
            AvMap().altitude(a->target, kAvTargetRadius, &ground, nullptr);
            const Vec3 end{a->target.x, a->target.y, ground};
            AvProjectileCreate(name, start, end, a->flightTime, 0);
        }
        AvTrigger* arrival = AvTriggerQueue(AvTriggerArrival, v->agent, {a->flightTime, a->completionKey, 0});
        v->triggers.LinkTail(arrival);
        AvFreeAction(a);
    }
}

// Reports the completion key that AvLaunch stored in the trigger, then deletes the hits that were
// attached while the shot was in flight.
void AvArrive(AvGadgetView* v, AvTrigger* t) {
    if (Gadgets().chars.reached) Gadgets().chars.reached(v->agent, t->key);
    for (AvTriggerRecord& r : t->attached) AvFreeAction(static_cast<AvGadgetAction*>(&r));
}

// Each failure here leaves the view without a model. The view stays valid, and the other functions
// test for a null model.
void AvBuildModel(AvGadgetView* v) {
    const GadgetDef* def = GdCliGetGadgetDef(v->definition);
    if (!def) {
        LogPrintfA(2, "AvCreateGadgetView(): gadget definition %u is not defined; no model.", v->definition);
        return;
    }
    // Checked before FileIdToName, which is given no means to report a bad id.
    if (!def->modelFile || def->modelFile > FileIdMax) {
        LogPrintfA(2, "AvCreateGadgetView(): gadget definition %u names model file %u; no model.", v->definition,
                   def->modelFile);
        return;
    }
    char16_t name[3];
    FileIdToName(def->modelFile, name);
    HModel model = ModelCreate(name, &v->pos, kGadgetModelFlags);
    if (!model) return;
    ModelSetRenderGroup(model, kAvRenderGroup);
    AvViewSetModel(v, model);
    // Closes the handle from ModelCreate; the view goes on using the model through its own hold on
    // it.
    HandleClose(model);
    // The low byte of the scale is a percentage: 150 gives 1.5, and 100 needs no call.
    const uint32_t percent = def->scale & 0xFF;
    if (percent != 100) AvViewSetScale(v, float(percent) * 0.01f, true);
}

}  // namespace

// ---- virtual operations ----

void AvGadgetView::GetRingStyle(bool selected, AvRingStyle* out) {
    *out = {selected ? 0xFF00FF00u : 0x6000FF00u, 1};
}

void AvGadgetView::GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) {
    *plate = {GdCliGetGadgetName(agent), 0, 0xFFFFFF00u, 0xC0FFFF00u, 0};
    *detail = {};
}

AvGadgetView::~AvGadgetView() {
    while (AvGadgetAction* a = actions.First()) AvFreeAction(a);
}

void AvGadgetView::Flush() {
    // The triggers go first; the loop then deletes the actions still linked to the gadget.
    AvTriggerFlushList(&triggers);
    while (AvGadgetAction* a = actions.First()) AvFreeAction(a);
}

bool AvGadgetView::Draw(bool culled, float dt, TArray<HGrModel>* models) {
    // A culled gadget neither fades nor advances its animation in this call.
    if (culled) return false;
    // Fading comes before the opacity test, so the test sees this frame's value.
    AvViewFade(this);
    if (opacity == 0 || !model) return false;
    ModelUpdate(model, models, dt, 0);
    return true;
}

uint32_t AvGadgetView::Match(uint32_t mask, uint32_t* out) {
    // Cleared before the tests so that the caller reads 0 even when nothing matches.
    if (out) *out = 0;
    return (mask & AvKindGadget) && (defFlags & kAvMatchable) && !(flags & AvGadgetDisabled);
}

void AvGadgetView::OnTrigger(AvTrigger* t) {
    switch (t->kind) {
    case AvTriggerActivation:
        // The key tells which sequence the activation was queued for; other keys release nothing.
        if (t->key == AvGadgetActivateSequence) AvReleaseProduced(this);
        break;
    case AvTriggerLaunch: AvLaunch(this, t); break;
    case AvTriggerArrival: AvArrive(this, t); break;
    default: break;
    }
}

// ---- entries ----

void AvSetGadgetCharOps(const AvGadgetCharOps* ops) { Gadgets().chars = ops ? *ops : AvGadgetCharOps{}; }

// Empties the hand-over list and gives up its storage; the character callbacks stay set.
void AvGadgetShutdown() { Gadgets().handOver.SetCapacity(0, 0); }

AvGadgetView* AvGetGadgetViewOf(AgentId agent) { return static_cast<AvGadgetView*>(AvGetGadgetView(agent)); }

void AvCreateGadgetView(AgentId agent, uint32_t definition) {
    if (!AvIsRunning()) {
        LogPrintfA(2, "AvCreateGadgetView(): no map is loaded; gadget %u has no view.", agent);
        return;
    }
    // A repeated server message: the newer view replaces the old one.
    if (AgentView* old = AvGetView(agent)) {
        LogPrintfA(2, "AvCreateGadgetView(): agent %u already has a view of kind %u; it is replaced.", agent,
                   old->kind);
        AvManagerRemoveView(old);
    }
    auto* v = new AvGadgetView;
    AvViewConstruct(v, agent, AvKindGadget);
    v->definition = definition;
    const GadgetDef* def = GdCliGetGadgetDef(definition);
    // An unknown definition gives flags 0, so the view exists but Match never accepts it.
    v->defFlags = def ? def->flags : 0;
    v->flags &= ~(AvGadgetActivated | 0x10000u);
    AvBuildModel(v);
    if (v->model) ModelPlaySequence(v->model, AvGadgetIdleSequence, kAvIdleFlags);
    // The view is handed to the manager last, once its flags, model and idle sequence are in
    // place.
    AvManagerAddView(v);
}

void AvRemoveGadgetView(AgentId agent) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvRemoveGadgetView: the agent has no gadget view");
    if (v) AvManagerRemoveView(v);
}

void AvGadgetActivate(AgentId agent, uint32_t flags) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvGadgetActivate: the agent has no gadget view");
    if (!v) return;
    // Bits in flags switch parts of the play word off: flags 0 gives 7, 0x2 gives 4, 0x8 gives 3
    // and 0xA gives 0.
    const uint32_t play = ((flags & 0x8) ? 0u : 4u) + ((flags & 0x2) ? 0u : 3u);
    const int32_t index = v->model ? AvSeqFind(v->model, AvGadgetActivateSequence, 0) : -1;
    if (index >= 0) ModelPlaySequenceIndex(v->model, uint32_t(index), play);
    bool found = false;
    const float delay = index >= 0 ? AvEventDelay(v->model, index, &found) : 0.0f;
    // Queued even without a model or sequence, then with delay 0, because this trigger is what
    // releases the produced items.
    AvTrigger* t = AvTriggerQueue(AvTriggerActivation, agent, {delay, AvGadgetActivateSequence, 0});
    v->triggers.LinkTail(t);
    AvViewSetFlags(v, AvGadgetActivated, true);
}

void AvGadgetDeactivate(AgentId agent, uint32_t flags) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvGadgetDeactivate: the agent has no gadget view");
    if (!v) return;
    // Built as in AvGadgetActivate, except that here 0x4 instead of 0x2 drops the low two bits.
    const uint32_t play = ((flags & 0x8) ? 0u : 4u) + ((flags & 0x4) ? 0u : 3u);
    if (v->model) {
        const int32_t index = AvSeqFind(v->model, AvGadgetIdleSequence, 0);
        // Without an idle sequence the model's first sequence plays, which takes it out of the
        // activation pose.
        ModelPlaySequenceIndex(v->model, index >= 0 ? uint32_t(index) : 0u, play);
    }
    AvViewSetFlags(v, AvGadgetActivated, false);
}

void AvGadgetLaunch(AgentId agent) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    if (!v) return;
    int32_t index = v->model ? AvSeqFind(v->model, AvGadgetLaunchSequence, 0) : -1;
    if (index < 0) {
        LogPrintfA(2, "Gadget lacks launch animation");
        // Falls back to the first sequence, whose event key may still time the shot.
        index = 0;
    }
    if (v->model) ModelPlaySequenceIndex(v->model, uint32_t(index), kAvLaunchFlags);
    bool found = false;
    const float delay = AvEventDelay(v->model, index, &found);
    if (!found) LogPrintfA(2, "Gadget launch animation lacks execute trigger");
    // Queued whatever was missing above, so shots attached later still go off, at delay 0 if no
    // event was found.
    AvTrigger* t = AvTriggerQueue(AvTriggerLaunch, agent, {delay, 0, 0});
    v->triggers.LinkTail(t);
}

void AvGadgetShoot(AgentId agent, const PathPosition& target, float flightTime, uint32_t effect,
                   uint32_t completionKey) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    if (!v) return;
    // Joins the launch trigger still pending. If there is none, a new one with delay 0 fires the
    // shot without waiting for an animation.
    AvGadgetAction* a = AvAttach(v, AvPending(v, AvTriggerLaunch), AvGadgetActionShoot);
    a->completionKey = completionKey;
    a->flightTime = flightTime;
    a->effect = effect;
    a->target = target;
}

void AvGadgetHit(AgentId agent, uint32_t a, uint32_t b) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    if (!v) return;
    // An arrival trigger exists once the launch trigger has run. Without one, a new trigger is
    // made with delay 0 and key 0, and AvArrive then reports key 0.
    AvGadgetAction* action = AvAttach(v, AvPending(v, AvTriggerArrival), AvGadgetActionHit);
    action->value = a;
    // Called at once, not when the arrival trigger fires.
    if (Gadgets().chars.worldAction) Gadgets().chars.worldAction(agent, a, b);
}

void AvGadgetSetTint(AgentId agent, uint32_t teamColour) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvGadgetSetTint: the agent has no gadget view");
    if (!v || !v->model) return;
    HGrTexture texture = nullptr;
    uint32_t blit = 2;
    ModelGetTexture(v->model, blit, &texture, nullptr);
    // Texture 2 is preferred; models without it are tinted on texture 1.
    if (!texture) {
        blit = 1;
        ModelGetTexture(v->model, blit, &texture, nullptr);
    }
    if (!texture) return;
    HandleClose(texture);
    // The reset comes before the new tint so that tints do not build up, and so that colour 0
    // simply removes the old one. The texture is fetched again afterwards because the reset may
    // have replaced it.
    ModelResetTexture(v->model, blit);
    if (!teamColour) return;
    ModelGetTexture(v->model, blit, &texture, nullptr);
    if (!texture) return;
    AvTintWithTeamColour(texture, teamColour);
    HandleClose(texture);
}

void AvGadgetSetEmblem(AgentId agent, uint32_t sideKey) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvGadgetSetEmblem: the agent has no gadget view");
    if (!v) return;
    // The key is the server's: a side the mission does not list is logged, not fatal.
    const MsnTeamMember* side = MsCliGetInstanceType() == InstanceExplorable ? MsCliFindAgent(sideKey, 0) : nullptr;
    // Also taken in every instance type other than explorable, where no side is looked up.
    if (!side) {
        LogPrintfA(2, "AvGadgetSetEmblem(): gadget %u names side %#x, which the mission does not list", agent,
                   sideKey);
        return;
    }
    const uint32_t colour = MsCliGetAgentTeamColor(side);
    if (!v->model) return;
    HGrTexture texture = nullptr;
    ModelGetTexture(v->model, 2, &texture, nullptr);
    // Without texture 2 there is no place for an emblem, so the side's colour alone is applied,
    // through the fallback to texture 1.
    if (!texture) return AvGadgetSetTint(agent, colour);
    HandleClose(texture);
    ModelResetTexture(v->model, 2);
    ModelGetTexture(v->model, 2, &texture, nullptr);
    if (!texture) return;
    if (const uint32_t* words = MsCliGetAgentComposite(side)) {
        CpsCapeRecord cape{};
        // The composite comes as plain words, so it is copied into the record byte by byte; it
        // must hold at least sizeof cape bytes.
        std::memcpy(&cape, words, sizeof cape);
        CpsBlitTexture(texture, 0, &cape, colour);
    } else if (colour) {
        AvTintWithTeamColour(texture, colour);
    }
    HandleClose(texture);
}

void AvGadgetSetDisabled(AgentId agent, bool on) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvGadgetSetDisabled: the agent has no gadget view");
    if (!v) return;
    AvViewSetFlags(v, AvGadgetDisabled, on);
    // A disabled gadget also loses its selection and candidate marks. Enabling it again does not
    // bring them back.
    if (on) {
        AvViewSetSelected(v, false);
        AvViewSetCandidate(v, false);
    }
}

uint32_t AvGetGadgetDefWord(AgentId agent) {
    AvGadgetView* v = AvGetGadgetViewOf(agent);
    ED_ASSERT_MSG(v, "AvGetGadgetDefWord: the agent has no gadget view");
    // The flags were copied when the view was created; 0 can mean no view, no definition or no
    // flags set.
    return v ? v->defFlags : 0;
}

void AvNoteItemProduced(AgentId item, AgentId producer) {
    AgentView* view = AvGetView(producer);
    if (!view) return;
    // Marked as waiting before the producer's kind is examined, so the callback below already
    // finds the item held back. An unknown producer returns earlier and holds nothing back.
    AvItemAddWaiting(item);
    if (view->kind == AvKindCharacter) {
        // With a callback the character code takes over the item's release; without one the mark
        // is withdrawn at once, or the item would wait forever.
        if (Gadgets().chars.produce)
            Gadgets().chars.produce(view, item);
        else
            AvItemRemoveWaiting(item);
        return;
    }
    // Stays listed until AvReleaseProduced runs for this gadget, so the item has to be noted
    // before the activation trigger fires to appear with it.
    if (view->kind == AvKindGadget) Gadgets().handOver.Add({item, producer});
}

uint32_t AvGadgetHandOverCount() { return Gadgets().handOver.Count(); }
