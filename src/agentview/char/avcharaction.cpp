/*
 * Queues a character view's actions and effects and decides when they run. An action goes into its
 * view's pending list and into one module-wide list in creation order; an effect goes into the
 * list of the view it lands on and, while the module's current action is unfinished, is also bound
 * to that action. CharViewStepActions drives a view: pending actions are either handled and
 * deleted on the spot or attached to a trigger, and CharViewRunQueueTrigger later runs their bound
 * effects and deletes them. CharAnimBusy holds back the next actions while such a group waits.
 * CharActionDelete frees the bound effects and lets deferred callbacks run once they reach the
 * front of the module-wide list.
 */
#include "agentview/char/avcharaction.h"

#include <cmath>
#include <vector>

#include "agentview/char/avchareffect.h"
#include "agentview/char/avcharfight.h"
#include "agentview/char/avcharhandlers.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avchartables.h"
#include "agentview/char/avcharview.h"
#include "agentview/item/avitem.h"
#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/util/avutil.h"
#include "base/containers/pool.h"
#include "base/core/edassert.h"

using IAgentView::ActionChar;
using IAgentView::EffectChar;

namespace {

// Never freed: a record may be deleted while statics go at exit.
Pool& CharActionPool() {
    static Pool* pool = new Pool;
    return *pool;
}
Pool& CharEffectPool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

// The pool hands out blocks of one size, so a type derived from this record, which would ask for
// another size, must not be allocated through this operator.
void* ActionChar::operator new(size_t size) {
    ED_ASSERT_MSG(size == sizeof(ActionChar), "ActionChar: pooled records are of one size");
    return PoolAlloc(&CharActionPool(), sizeof(ActionChar), "ActionChar");
}
void ActionChar::operator delete(void* block) {
    if (block) PoolFree(&CharActionPool(), block);
}
void* EffectChar::operator new(size_t size) {
    ED_ASSERT_MSG(size == sizeof(EffectChar), "EffectChar: pooled records are of one size");
    return PoolAlloc(&CharEffectPool(), sizeof(EffectChar), "EffectChar");
}
void EffectChar::operator delete(void* block) {
    if (block) PoolFree(&CharEffectPool(), block);
}

namespace {

// An item whose view is to appear again when its picker's records are dropped.
struct CharPickUp {
    AgentId item, picker;
};

// State shared by the queues of all views, the hidden one included. The live counters are kept by
// hand, so code that creates or deletes a record must adjust them too.
struct CharActionModule {
    TList<ActionChar> global{&ActionChar::globalLink};
    // The action that newly queued effects bind to; agent 0 means none, and the effects stay
    // unbound.
    CharCurrentAction current{0, 0};
    // One-shot flag: the next queued action of type 3 or 21 takes it into a[3] and clears it.
    bool nextAttackKind = false;
    uint32_t liveActions = 0, liveEffects = 0;
    bool runningDeferred = false;
    std::vector<CharPickUp> pickUps;
};

CharActionModule& A() {
    static CharActionModule module;
    return module;
}

float CharNow() { return static_cast<float>(AvGetTriggerClock()); }

// Agent 0 stands for the hidden view, so an effect's agent field is enough to find its queue
// again.
CharView* CharQueueViewOf(AgentId agent) { return agent ? AvGetCharViewOf(agent) : AvCharHiddenView(); }

// Queuing one of these types makes it the current action, so the effects that follow bind to it.
bool CharIsBeginType(uint32_t type) {
    return type == 0 || type == 1 || type == 11 || type == 12 || type == 17 || type == 18 || type == 22;
}

// Queuing one of these types ends the current action: effects queued afterwards are bound to
// nothing and need not wait for an impact.
bool CharClearsCurrent(uint32_t type) {
    switch (type) {
    case 3: case 5: case 6: case 7: case 8: case 9: case 13: case 15: case 21: case 25: case 27: return true;
    default: return false;
    }
}

// The newest action of the type that has not finished, pending first.
ActionChar* CharNewestOfType(CharView* v, uint32_t type) {
    // Actions leave the pending list from the front, so what is still pending is newer than what
    // has started; both lists are walked from the tail to meet the newest first.
    for (ActionChar* a = v->pendingActions.Last(); a; a = v->pendingActions.Prev(a))
        if (a->type == type) return a;
    for (ActionChar* a = v->startedActions.Last(); a; a = v->startedActions.Prev(a))
        if (a->type == type) return a;
    return nullptr;
}

// Runs the deferred callbacks that have reached the front of the module-wide list, and stops at
// the first real action, which still holds back those behind it.
void CharRunDeferredHead() {
    CharActionModule& m = A();
    // A callback may delete actions and so come back here. The outer loop reads the head afresh
    // after each callback and picks up whatever that uncovered, so the nested call can return.
    if (m.runningDeferred) return;
    m.runningDeferred = true;
    while (ActionChar* head = m.global.First()) {
        if (head->type != CharActDeferred) break;
        // The callback is copied and the record unlinked, freed and counted off first, so the
        // callback finds the list without it and may queue new records.
        void (*callback)() = head->callback;
        head->globalLink.Unlink();
        delete head;
        --m.liveActions;
        if (callback) callback();
    }
    m.runningDeferred = false;
}

// Fired triggers are passed over, as they are already being handled. With withoutActions set, only
// a trigger with an empty attached list matches.
AvTrigger* CharFindTrigger(CharView* v, uint32_t kind, bool withoutActions) {
    for (AvTrigger& t : v->triggers)
        if (t.kind == kind && !t.fired && (!withoutActions || t.attached.Empty())) return &t;
    return nullptr;
}

// The key matters for projectile triggers only: hits with keys 7 and 8 get a trigger each, while
// the other kinds share one unfired trigger per view whatever key is passed. A new trigger is
// scheduled with a delay of 0.
AvTrigger* CharFindOrMakeTrigger(CharView* v, uint32_t kind, uint32_t key) {
    for (AvTrigger& t : v->triggers)
        if (t.kind == kind && !t.fired && (kind != CharTrigProjectile || t.key == key)) return &t;
    return CharViewScheduleTrigger(v, 0.0f, kind, key, 0);
}

// Moves the action from pending to started and onto the trigger. Unlinking first keeps it in one
// list per link, and the started list lets CharNewestOfType still find it for later effects.
void CharAttach(CharView* v, ActionChar* a, AvTrigger* t) {
    a->link.Unlink();
    v->startedActions.LinkTail(a);
    a->triggerLink.Unlink();
    t->attached.LinkTail(a);
}

// The flags pick the trigger: 0x5 (types 0 and 17) waits for the early impact, 0x1 (11 and 22) for
// the impact, 0x2 (1 and 18) for the release. The busy flag then keeps unrelated actions pending
// until an impact or release trigger clears it.
void CharJoinGroup(CharView* v, ActionChar* a) {
    const uint32_t flags = CharActionFlags(a->type);
    const uint32_t kind = (flags & CharActJoinImpact) ? ((flags & CharActJoinEarly) ? CharTrigEarlyImpact : CharTrigImpact)
                                                      : CharTrigRelease;
    CharAttach(v, a, CharFindOrMakeTrigger(v, kind, 0));
    if (v->agent) CharViewEnterCombatStance(v);
    v->animFlags |= CharAnimBusy;
}

// Processes one action; answers whether it still lives (joined a list of its own).
void CharProcess(CharView* v, ActionChar* a) {
    ED_ASSERT_MSG(CharActionKnown(a->type), "CharViewRunActions: unknown action type");
    // Group actions outlive this call: they stay in the started list until their trigger runs
    // their effects and deletes them.
    if (CharActionFlags(a->type) & (CharActJoinImpact | CharActJoinRelease)) {
        CharJoinGroup(v, a);
        return;
    }
    if (a->type == CharActProjectileHit) {
        CharAttach(v, a, CharFindOrMakeTrigger(v, CharTrigProjectile, a->a[0]));
        // Off the module-wide list, a projectile in flight neither holds back deferred callbacks
        // nor counts towards congestion.
        a->globalLink.Unlink();
        return;
    }
    CharActionHandle(v, a);
    CharActionDelete(a);
}

// Fires (or on a flush fires or cancels by kind) the triggers up to the one that was
// last when the round began; triggers made meanwhile wait for the next round.
void CharTriggerRound(CharView* v, bool flush) {
    // The list is searched from its front again after each trigger, since firing one can add or
    // remove others. With orders 4, 7 and 9 at the start the limit is 9, and a trigger made
    // meanwhile with order 10 is left for the next round.
    AvTrigger* last = v->triggers.Last();
    if (!last) return;
    const uint64_t limit = last->order;
    for (;;) {
        AvTrigger* t = nullptr;
        for (AvTrigger& c : v->triggers)
            if (c.order <= limit) {
                t = &c;
                break;
            }
        if (!t) return;
        if (t->fired) {
            // Being fired further up: it leaves the list and its firer destroys it.
            v->triggers.Unlink(t);
            continue;
        }
        if (!flush || AvTriggerFiresOnFlush(t->kind))
            AvTriggerFireNow(t);
        else
            AvTriggerCancel(t);
    }
}

// An effect may belong to another agent's view than the action, as with damage to a target, so it
// runs through the queue of the view it lands on. If that view is gone the effect is dropped.
void CharRunBound(ActionChar* a) {
    while (EffectChar* e = a->bound.First()) {
        CharView* ev = CharQueueViewOf(e->agent);
        if (!ev) {
            CharEffectDelete(e);
            continue;
        }
        // Once this effect is out of the way, the unbound ones that were queued behind it need
        // wait no longer, so they run as well.
        CharViewRunEffectsUpTo(ev, e);
        CharViewRunUnboundEffects(ev);
    }
}

// The bound effects must run before the delete, because CharActionDelete only unbinds what is
// left.
void CharFinishAttached(AvTrigger* t) {
    while (AvTriggerRecord* r = t->attached.First()) {
        auto* a = static_cast<ActionChar*>(r);
        CharRunBound(a);
        CharActionDelete(a);
    }
}

// Everything after a flush's first step, also the dying step's.
bool CharFinishAll(CharView* v) {
    // A busy view is left alone here: the rounds below fire the triggers that clear the flag, and
    // the pending actions follow.
    if (!(v->animFlags & CharAnimBusy)) CharViewRunActions(v);
    uint32_t rounds = 0;
    while (!v->triggers.Empty() || !v->pendingActions.Empty()) {
        // Firing triggers and running actions can create more of both, so the rounds are capped at
        // 100; past that the lists keep their contents and the result is false.
        if (++rounds > CharFlushRoundLimit) {
            CharViewLogf(v, u"CharViewFlush(): agent %u still busy after %u rounds, the rest waits for the next frame",
                   v->agent, CharFlushRoundLimit);
            return false;
        }
        CharTriggerRound(v, true);
        if (!(v->animFlags & CharAnimBusy)) CharViewRunActions(v);
    }
    CharTriggerRound(v, true);
    while (ActionChar* a = v->startedActions.Last()) CharActionDelete(a);
    while (AvTrigger* t = v->triggers.First()) {
        AvTriggerCancel(t);
        // Cancelling may leave the trigger in the list; taking it off here makes sure the loop
        // moves on.
        if (v->triggers.First() == t) v->triggers.Unlink(t);
    }
    ED_ASSERT_MSG(v->pendingActions.Empty() && v->startedActions.Empty() && v->triggers.Empty(),
                  "CharViewFlush: lists not empty");
    return true;
}

}  // namespace

// The values combine CharActJoinImpact 0x1, CharActJoinRelease 0x2 and CharActJoinEarly 0x4, so
// 0x5 is an impact action that first passes through the early trigger. 0 means the action is
// handled at once or, for a projectile hit, by its own trigger.
uint32_t CharActionFlags(uint32_t type) {
    switch (type) {
    case 0: case 17: return 0x5;
    case 1: case 18: return 0x2;
    case 11: case 22: return 0x1;
    default: return 0;
    }
}

// The gaps 4, 10, 14, 20 and 26 and anything above 27 are refused. Type 16 is accepted although
// deferred records stay out of the pending lists.
bool CharActionKnown(uint32_t type) {
    switch (type) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 15:
    case 16: case 17: case 18: case 19: case 21: case 22: case 23: case 24: case 25: case 27: return true;
    default: return false;
    }
}

// ---- module ----

void AvCharActionsInit() {
    CharActionModule& m = A();
    m.current = {0, 0};
    m.nextAttackKind = false;
    CharHandlersReset();
}

// Deferred records belong to no view list, so they are freed here, without their callbacks. Other
// records are only taken off this list; their views still hold them and free them through
// CharViewDropQueue.
void AvCharActionsShutdown() {
    CharActionModule& m = A();
    while (ActionChar* a = m.global.First()) {
        a->globalLink.Unlink();
        if (a->type == CharActDeferred) {
            delete a;
            --m.liveActions;
        }
    }
    m.pickUps.clear();
    m.current = {0, 0};
    m.nextAttackKind = false;
}

uint32_t AvCharGlobalActionCount() {
    uint32_t n = 0;
    for (const ActionChar& a : A().global) n += (void(a), 1);
    return n;
}
uint32_t AvCharLiveActionCount() { return A().liveActions; }
uint32_t AvCharLiveEffectCount() { return A().liveEffects; }
CharCurrentAction AvCharCurrentAction() { return A().current; }
void AvCharClearCurrentAction() { A().current = {0, 0}; }
void AvCharSetNextAttackKind() { A().nextAttackKind = true; }

// Idle means the module-wide list is empty. Otherwise the callback waits at its tail and runs once
// the records ahead of it have gone; those queued later do not delay it.
void AvCharRunWhenIdle(void (*callback)()) {
    CharActionModule& m = A();
    if (m.global.Empty()) {
        if (callback) callback();
        return;
    }
    auto* a = new ActionChar;
    ++m.liveActions;
    a->type = CharActDeferred;
    a->time = CharNow();
    a->callback = callback;
    m.global.LinkTail(a);
}

void AvCharRunDeferred(AgentId agent, void (*callback)()) {
    (void)agent;
    // The module's current action decides, whichever agent is passed. If it has already finished,
    // or its view is gone, there is nothing to wait for.
    CharActionModule& m = A();
    CharView* v = m.current.agent ? AvGetCharViewOf(m.current.agent) : nullptr;
    if (!v || !CharNewestOfType(v, m.current.type)) {
        if (callback) callback();
        return;
    }
    ActionChar* a = CharViewQueueAction(v, CharActDeferred);
    a->callback = callback;
}

// The oldest record in the module-wide list is the measure: queued at 40.0, it counts as
// congestion from just after 45.0. While the clock is at 30 or below the answer is false whatever
// the age.
bool AvCharQueueCongested() {
    const ActionChar* head = A().global.First();
    const float now = CharNow();
    return head && now - head->time > 5.0f && now > 30.0f;
}

void AvCharCheckCongestion() {
    if (!AvCharQueueCongested()) return;
    AvLogf(2, u"Sequence queue congestion");
    // The hidden view has agent 0, which the loop below does not reach as it starts at 1.
    AvCharFlushHidden();
    for (AgentId id = 1; id < AvViewTableCount(); ++id)
        if (CharView* v = AvGetCharViewOf(id)) v->Flush();
}

void AvCharFlushHidden() {
    if (CharView* h = AvCharHiddenView()) CharViewFlushQueue(h);
}

// The key is the one the hit carries in a[0]. Both lists are searched, since the hit may still be
// pending or already be attached to its trigger; at most one is finished.
void AvCharFinishProjectileHit(uint32_t key) {
    CharView* h = AvCharHiddenView();
    if (!h) return;
    for (TList<ActionChar>* list : {&h->pendingActions, &h->startedActions})
        for (ActionChar* a = list->First(); a; a = list->Next(a))
            if (a->type == CharActProjectileHit && a->a[0] == key) {
                // Its effects run before the record goes, and the return must follow at once
                // because the deletion breaks the walk through the list.
                CharRunBound(a);
                CharActionDelete(a);
                return;
            }
}

void AvCharAddPickUp(AgentId item, AgentId picker) { A().pickUps.push_back({item, picker}); }

// Removing an entry moves the last one into its place, so the index stays put to check the moved
// entry too. The item id is copied first because its slot is overwritten.
void AvCharDropPickUps(AgentId picker) {
    std::vector<CharPickUp>& list = A().pickUps;
    for (size_t i = 0; i < list.size();) {
        if (list[i].picker != picker) {
            ++i;
            continue;
        }
        const AgentId item = list[i].item;
        list[i] = list.back();
        list.pop_back();
        if (AvItemView* iv = AvGetItemViewOf(item)) AvItemAppear(iv, true);
    }
}

uint32_t AvCharPickUpCount() { return static_cast<uint32_t>(A().pickUps.size()); }

// ---- queues ----

ActionChar* CharViewQueueAction(CharView* v, uint32_t type, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                uint32_t a4, uint32_t a5) {
    CharActionModule& m = A();
    auto* a = new ActionChar;
    ++m.liveActions;
    a->type = type;
    a->agent = v->agent;
    a->time = CharNow();
    a->a[0] = a0, a->a[1] = a1, a->a[2] = a2, a->a[3] = a3, a->a[4] = a4, a->a[5] = a5;
    // Deferred records join the module-wide list only, so CharViewRunActions does not meet them.
    if (type != CharActDeferred) v->pendingActions.LinkTail(a);
    m.global.LinkTail(a);
    // For these two types slots 1 and 3 are set here, whatever the caller passed.
    if (type == CharActAttack || type == CharActSkillUsed) {
        a->a[1] = 0;
        a->a[3] = m.nextAttackKind ? 1u : 0u;
        m.nextAttackKind = false;
    }
    // Agent 0 would read as no current action, so a projectile hit on the hidden view clears the
    // record outright. Types in neither group, such as 2 or 16, leave it as it was.
    if (CharIsBeginType(type))
        m.current = (type == CharActProjectileHit && !v->agent) ? CharCurrentAction{0, 0} : CharCurrentAction{v->agent, type};
    else if (CharClearsCurrent(type))
        m.current = {0, 0};
    return a;
}

// The effect joins the list of the view it lands on but binds to the action of the current agent.
// With agent 5's type 17 current, an effect on agent 9 sits in 9's list and waits for 5's action.
// If that action has finished, the effect stays unbound.
EffectChar* CharViewQueueEffect(CharView* v, uint32_t type, uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3,
                                uint32_t e4, uint32_t e5) {
    CharActionModule& m = A();
    auto* e = new EffectChar;
    ++m.liveEffects;
    e->type = type;
    e->agent = v->agent;
    e->e[0] = e0, e->e[1] = e1, e->e[2] = e2, e->e[3] = e3, e->e[4] = e4, e->e[5] = e5;
    v->effects.LinkTail(e);
    if (m.current.agent)
        if (CharView* cv = AvGetCharViewOf(m.current.agent))
            if (ActionChar* a = CharNewestOfType(cv, m.current.type)) {
                e->action = a;
                a->bound.LinkTail(e);
            }
    // The hidden view is never stepped: what is not waiting for an action runs now.
    if (!v->agent && !e->action) CharViewRunUnboundEffects(v);
    return e;
}

void CharViewSetMarker(CharView* v, uint8_t value) {
    for (EffectChar* e = v->effects.Last(); e; e = v->effects.Prev(e))
        if (e->type == CharFxMarker) {
            CharEffectDelete(e);
            break;
        }
    // Clearing the marker skips the queue: the byte is reset and the notification sent at once,
    // whereas other values wait their turn as an effect.
    if (value == 0) {
        v->markerByte = 0;
        const uintptr_t words[2] = {v->agent, 0};
        AvNotify(CharNotifyMarker, words, 2);
        return;
    }
    CharViewQueueEffect(v, CharFxMarker, value);
}

// Works through the pending list until an action makes the view busy. Group actions directly
// behind it still join, then the rest waits: of pending 17, 11 and 3, the first two attach to
// their triggers and 3 stays. Both loops share one count, so a pass handles at most 500 actions.
void CharViewRunActions(CharView* v) {
    uint32_t count = 0;
    while (ActionChar* head = v->pendingActions.First()) {
        if (++count > CharPassLimit) {
            CharViewLogf(v, u"CharViewRunActions(): more than %u actions due for agent %u, the rest waits for the next frame",
                   CharPassLimit, v->agent);
            return;
        }
        CharProcess(v, head);
        if (!(v->animFlags & CharAnimBusy)) continue;
        while (ActionChar* next = v->pendingActions.First()) {
            if (!(CharActionFlags(next->type) & (CharActJoinImpact | CharActJoinRelease))) break;
            if (++count > CharPassLimit) {
                CharViewLogf(v, u"CharViewRunActions(): more than %u actions due for agent %u, the rest waits for the next frame",
                       CharPassLimit, v->agent);
                return;
            }
            CharJoinGroup(v, next);
        }
        return;
    }
}

// Normally runs once per frame for a view. The age of the oldest pending action decides how: below
// 2.0 it is played as usual, from 2.0 on the queue is pushed through without waiting for triggers
// to come due.
void CharViewStepActions(CharView* v) {
    if (v->stateFlags & CharViewDying) {
        // The busy flag has to go first, or CharFinishAll would not start the pending actions. The
        // queue is finished before state 62 is played, so no leftover action replaces the death
        // state.
        v->animFlags &= ~CharAnimBusy;
        v->stateFlags &= ~CharViewDying;
        CharViewLeaveCombatStance(v, nullptr);
        v->stateFlags |= CharViewDead;
        AvReevaluateNameMasks(v);
        CharFinishAll(v);
        AvViewSetGroundAlign(v, true);
        CharViewPlayTableState(v, 62, INFINITY);
        AvReevaluateNameMasks(v);
        AvSelectRefresh(v->agent);
        return;
    }
    ActionChar* head = v->pendingActions.First();
    if (!head) return;
    const float now = CharNow();
    if (v->animFlags & CharAnimBusy) {
        // A busy view is given until the oldest pending action is more than 6.0 old. An action
        // queued at 10.0 is thus held until just after 16.0; then the flag is dropped and, being
        // older than 2.0, the queue goes straight to the catch-up below.
        if (now - head->time <= 6.0f) return;
        AvLogf(2, u"ActionChar queue congestion");
        v->animFlags &= ~CharAnimBusy;
    }
    if (now - head->time < 2.0f) {
        CharViewRunActions(v);
        return;
    }
    // A stalled client catches up without playing every animation.
    for (uint32_t round = 0; round < CharFlushRoundLimit; ++round) {
        head = v->pendingActions.First();
        // The time is read once before the loop, so the catch-up ends when the oldest action left
        // is less than 0.05 old at that moment, or after 100 rounds.
        if (!head || now - head->time < 0.05f) return;
        // Noted before the round: if the view is still busy and there was no trigger to fire,
        // another round would change nothing.
        const bool triggers = !v->triggers.Empty();
        CharTriggerRound(v, false);
        if (!(v->animFlags & CharAnimBusy))
            CharViewRunActions(v);
        else if (!triggers)
            return;
    }
}

void CharViewRunUnboundEffects(CharView* v) {
    while (EffectChar* e = v->effects.First()) {
        // Effects keep their order of arrival: one that waits for its action also holds back the
        // unbound ones behind it.
        if (e->action) return;
        CharEffectRun(v, e);
    }
}

// Every waiting effect runs first, including those bound to actions that have not been reached;
// the actions are then finished without them.
void CharViewFlushQueue(CharView* v) {
    while (EffectChar* e = v->effects.First()) CharEffectRun(v, e);
    CharFinishAll(v);
}

bool CharViewRunQueueTrigger(CharView* v, AvTrigger* t) {
    switch (t->kind) {
    case CharTrigEarlyImpact: {
        // With no action attached there is nothing to hand on, so no impact trigger is made.
        if (t->attached.Empty()) return true;
        if (v->flags & AvViewDrawn) {
            EffectChar* damage = nullptr;
            bool suppress = false;
            for (AvTriggerRecord& r : t->attached)
                for (EffectChar& e : static_cast<ActionChar&>(r).bound) {
                    // With several damage effects attached, the last one found is the one shown
                    // early. A state change with bit 0x10 or a knock-down among them suppresses
                    // the flinch.
                    if (e.type == CharFxDamage) damage = &e;
                    if ((e.type == CharFxStateChange && (e.e[0] & 0x10)) || e.type == CharFxKnockDown) suppress = true;
                }
            if (damage) {
                if (suppress) damage->e[4] |= CharFxNoFlinch;
                CharViewShowImpact(v, damage->agent, damage->e[4], 0);
                // A waiting release trigger is pointed at the damaged agent, so that it shows its
                // impact there when it fires.
                if (AvTrigger* release = CharFindTrigger(v, CharTrigRelease, false)) {
                    release->key = damage->agent;
                    release->data = 0;
                }
                // Marks the hit as already shown for when the damage effect itself runs at the
                // impact.
                damage->e[4] |= CharFxImpactShown;
            }
        }
        // The actions move on with their effects still bound: the early moment only shows the hit,
        // the impact trigger applies it. The view stays busy until then.
        AvTrigger* impact = CharFindOrMakeTrigger(v, CharTrigImpact, 0);
        while (AvTriggerRecord* r = t->attached.First()) {
            r->triggerLink.Unlink();
            impact->attached.LinkTail(r);
        }
        return true;
    }
    case CharTrigImpact: {
        // Cleared before the effects run, so the view can take its next actions once this impact
        // is done.
        v->animFlags &= ~CharAnimBusy;
        const bool any = !t->attached.Empty();
        while (AvTriggerRecord* r = t->attached.First()) {
            auto* a = static_cast<ActionChar*>(r);
            ED_ASSERT_MSG(a->type != CharActBeginRanged && a->type != CharActRangedSkillBegin,
                          "CharView: a release-group action at an impact trigger");
            if (a->type == CharActBeginExchange) CharViewUnlink(v, 0, 0);
            if (a->type == CharActProjectileShot) CharViewLaunchProjectile(v, a);
            if (a->type == CharActSkillBegin || a->type == CharActSkillAtCurrent) {
                // The skill is sent along here because activeSkill may be reset further down.
                const uintptr_t words[2] = {v->agent, v->activeSkill};
                AvNotify(CharNotifySkillDone, words, 2);
            }
            CharRunBound(a);
            CharActionDelete(a);
        }
        // While a release trigger is still waiting, the streak and the active skill are left for
        // it to reset.
        if (any && !CharFindTrigger(v, CharTrigRelease, false)) {
            v->projectileStreak = 0;
            v->activeSkill = 0;
        }
        return true;
    }
    case CharTrigRelease: {
        if (t->key) CharViewShowImpact(v, t->key, CharFxNoFlinch, 0);
        v->animFlags &= ~CharAnimBusy;
        const bool any = !t->attached.Empty();
        CharFinishAttached(t);
        if (any) {
            v->projectileStreak = 0;
            v->activeSkill = 0;
        }
        return true;
    }
    // Projectile hits leave the busy flag alone, since attaching them did not set it.
    case CharTrigProjectile: CharFinishAttached(t); return true;
    case CharTrigHeldAttack: CharViewStartHeldAttack(v, t); return true;
    case CharTrigHeldCast: CharViewStartHeldCast(v, t); return true;
    case CharTrigPickup: AvItemPickupDone(v->agent); return true;
    default: return false;
    }
}

// The effects go first, then the actions. Effects of other views that were bound to these actions
// survive and become unbound, and removing an action may still let a deferred callback run.
void CharViewDropQueue(CharView* v) {
    while (EffectChar* e = v->effects.First()) CharEffectDelete(e);
    for (TList<ActionChar>* list : {&v->pendingActions, &v->startedActions})
        while (ActionChar* a = list->First()) CharActionDelete(a);
    AvCharDropPickUps(v->agent);
}

void CharActionDelete(ActionChar* a) {
    CharActionModule& m = A();
    // Effects outlive the action: with their pointer cleared they count as unbound and run in
    // their own view's next pass. A caller that wants them run now must call CharRunBound first.
    while (EffectChar* e = a->bound.First()) {
        e->action = nullptr;
        e->boundLink.Unlink();
    }
    a->link.Unlink();
    a->globalLink.Unlink();
    a->triggerLink.Unlink();
    delete a;
    --m.liveActions;
    // This must come last: the action is off the module-wide list by now, so a deferred record
    // behind it may have become the head.
    CharRunDeferredHead();
}

// Leaves both the view's list and the action's, so neither keeps a pointer to the freed record.
void CharEffectDelete(EffectChar* e) {
    e->link.Unlink();
    e->boundLink.Unlink();
    delete e;
    --A().liveEffects;
}
