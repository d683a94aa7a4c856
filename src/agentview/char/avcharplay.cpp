/*
 * Runs a character view's animation as a cycle of states and timed triggers. Playing a state only
 * records its sequence, duration and scale in the view and raises the replay and retime flags;
 * CharViewApplySequence later starts the sequence on the model and schedules its end. That trigger
 * comes back through CharViewRunAnimTrigger, and CharViewSequenceEnd picks what follows. The
 * view's trigger list and the pending bits in animFlags describe the same thing, so triggers are
 * added and cancelled through the functions here that keep both in step.
 */
#include "agentview/char/avcharplay.h"

#include <cmath>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avchardeath.h"
#include "agentview/char/avcharequip.h"
#include "agentview/char/avchartables.h"
#include "agentview/footprint/avfootprint.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "game/mission/mscli.h"
#include "base/time/rand.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"

namespace {

constexpr uint32_t kCharFootLeftLink = 154313745, kCharFootRightLink = 1595537138;
constexpr uint32_t kCharFlashEffect = 8;
constexpr uint32_t kCharAnimLoops = 0x4, kCharAnimMoving = 0x8, kCharAnimKnocked = 0x10;

bool CharViewIsPlayer(const CharView* v) { return v->playerNumber != 0; }

// foot is 0 for left and 1 for right, as CharViewApplySequence schedules it. Surfaces are numbered
// in steps of four and divided for the sound: 32 in water becomes 8, 36 under water becomes 9.
void CharViewFootstep(CharView* v, uint32_t foot) {
    uint32_t surface = 0;
    const bool focus = (v->stateFlags & CharViewFocus) != 0;
    if (v->stateFlags & CharViewUnderWater)
        surface = 36;
    else if ((v->stateFlags & CharViewInWater) && MsCliGetMapId() != 677)
        surface = 32;
    else if (AvMap().surfaceType)
        surface = AvMap().surfaceType({v->pos.x, v->pos.y, v->plane, 0});
    // Without an answer from the map, plane 0 counts as surface 4 (sound 1) and other planes as 12
    // (sound 3).
    if (surface == 0) surface = v->plane ? 12 : 4;
    if (v->model) {
        AvPlayWeaponSound(v->model, foot, v->profession, surface / 4, v->pos, focus);
        AvPlayReactionSound(0, CharMaterialClass(ModelGetClassFlags(v->model)), v->pos, focus);
    }
    Vec3 at = v->pos;
    // The foot's link position is asked for only if the model was drawn last frame; otherwise the
    // print stays at the character's own position.
    if (v->model && v->drawnLastFrame) AvGetLinkPosition(v->model, foot ? kCharFootRightLink : kCharFootLeftLink, &at);
    // Shapes 0 and 1 are the left and right print with CharViewSexOne set, 2 and 3 without it.
    const uint32_t shape = (v->stateFlags & CharViewSexOne) ? foot : 2 + foot;
    AvFootprintAdd({v->pos.x, v->pos.y, v->plane, 0}, at, {v->dir[0], v->dir[1]}, v->model ? ModelGetScale(v->model) : 1.0f,
                   shape);
}

// Arms the next fidget first, so the chain goes on even when the current state has none to play.
// During a cinematic arming only cancels, and the chain stops until CharViewArmFidget is called
// again.
void CharViewFidget(CharView* v) {
    CharViewArmFidget(v);
    if (CharCinematicRuns()) return;
    switch (v->animState) {
    case 0: CharViewPlayTableState(v, 4, INFINITY); break;
    case 1: CharViewPlayTableState(v, 5, INFINITY); break;
    case 2: {
        CharAnimSet* set = CharViewAnimSet(v);
        if ((v->appearanceFlags & 0x200) && set && !set->randomIdles.empty()) {
            const uint32_t id = CharAnimSetRandomIdle(set);
            const CharSeqGroup* g = CharAnimSetGroup(set, id);
            if (g) {
                CharViewPlayState(v, 12, id, static_cast<int32_t>(g->first), INFINITY);
            } else {
                // The model data lacks it: the plain idle plays instead.
                CharViewLogf(v, u"CharView::Fidget(): random idle %08X missing from the model of agent %u", id, v->agent);
                CharViewPlayTableState(v, 2, INFINITY);
            }
        } else {
            CharViewPlayTableState(v, 6, INFINITY);
        }
        break;
    }
    default: break;
    }
}

// ended is the state that was playing when the trigger was scheduled, carried as the trigger's
// key.
void CharViewSequenceEnd(CharView* v, uint32_t ended) {
    CharAnimSet* set = CharViewAnimSet(v);
    const bool has57 = set && CharAnimSetLookup(set, v->weaponSet, 57).found;
    // An animState outside the table borrows row 0's priority, so the lookup stays in range.
    const CharEndChoice c = CharAfterEnd(ended, (v->stateFlags & CharViewCombat) != 0, RandUIntThread(),
                                         CharAnimStateGet(v->animState < 63 ? v->animState : 0).priority, has57);
    switch (c.next) {
    case CharEndNext::Nothing: break;
    // This looks the state up again and so follows a changed weapon set; SameSequence below keeps
    // the recorded id and index.
    case CharEndNext::SameState: CharViewPlayTableState(v, ended, INFINITY); break;
    case CharEndNext::SameSequence: CharViewPlayState(v, ended, v->sequenceId, v->sequenceIndex, INFINITY); break;
    case CharEndNext::Retime:
        // Starts nothing anew on the model: the next CharViewApplySequence only schedules a fresh
        // end for the running sequence.
        v->stateFlags |= CharViewRetime;
        break;
    case CharEndNext::Idle: CharViewPlayIdle(v); break;
    case CharEndNext::MovementOrIdle: CharViewMovementOrIdle(v); break;
    case CharEndNext::CombatThenMove:
        CharViewEnterCombatStance(v);
        CharViewMovementOrIdle(v);
        break;
    case CharEndNext::State: CharViewPlayTableState(v, c.state, INFINITY); break;
    case CharEndNext::Finalise: CharViewDyingEnded(v); break;
    }
}

}  // namespace

bool CharCinematicRuns() { return AvTestManagerFlags(AvManagerCinematic) != 0; }

CharAnimSet* CharViewAnimSet(CharView* v) { return v->transformAnimSet ? v->transformAnimSet : v->animSet; }

void CharViewPlayState(CharView* v, uint32_t state, uint32_t id, int32_t index, float duration) {
    ED_ASSERT_MSG(state < CharAnimStateCount, "CharViewPlayState: state above 62");
    // Needs the old state as well as the new one, so it must run before animState is overwritten.
    v->animFlags = CharAnimFlagsAfter(v->animFlags, v->animState, state);
    v->animState = state;
    v->stateFlags |= CharViewRetime;
    // A loop that is already running with the same index is not restarted, only timed again;
    // replaying it would make the motion jump.
    if (index != v->sequenceIndex || !(v->animFlags & kCharAnimLoops)) v->stateFlags |= CharViewReplay;
    // With nothing to play the state still lasts one second (1.0 / 1.0), so its end trigger comes
    // and the cycle does not stall.
    if (index < 0 || !v->model) {
        v->sequenceDuration = 1.0f;
        v->animScale = 1.0f;
    } else {
        v->sequenceDuration = AvSeqDuration(v->model, index);
        bool limited = false;
        // When the scale hits its limit, the state does not last the duration asked for; that is
        // logged and the limited scale is used.
        v->animScale = CharAnimScaleFor(v->sequenceDuration, duration, &limited);
        if (limited) CharViewLogf(v, u"Animation scale limit exceeded (agent %u)", v->agent);
    }
    v->sequenceIndex = index;
    v->sequenceId = id;
}

// A state the set lacks is entered all the same, with index -1, and ends after a second. Callers
// that want another state instead must act on the false result.
bool CharViewPlayTableState(CharView* v, uint32_t state, float duration) {
    CharAnimSet* set = CharViewAnimSet(v);
    const CharSeqFound f = set ? CharAnimSetLookup(set, v->weaponSet, state) : CharSeqFound{false, CharSeqNone, -1};
    CharViewPlayState(v, state, f.id, f.index, duration);
    return f.found;
}

uint32_t CharViewChooseMovement(CharView* v) {
    return CharChooseMovement({v->vel[0], v->vel[1], v->dir[0], v->dir[1], v->flags, v->shown.stateFlags,
                               CharViewIsPlayer(v), (v->stateFlags & CharViewCombat) != 0});
}

uint32_t CharViewChooseIdle(CharView* v) {
    return CharChooseIdle({(v->stateFlags & CharViewDead) != 0, v->shown.stateFlags,
                           (v->stateFlags & CharViewCombat) != 0, (v->appearanceFlags & 0x8000) != 0},
                          RandUIntThread(), RandUIntThread());
}

void CharViewPlayIdle(CharView* v) { CharViewPlayTableState(v, CharViewChooseIdle(v), INFINITY); }

// Death is tested before movement, so a dead character goes to state 61 even if it still has a
// velocity.
void CharViewMovementOrIdle(CharView* v) {
    if (v->stateFlags & CharViewDead) {
        CharViewPlayTableState(v, 61, INFINITY);
        return;
    }
    const uint32_t move = CharViewChooseMovement(v);
    if (move != CharAnimStateNone)
        CharViewPlayTableState(v, move, INFINITY);
    else
        CharViewPlayIdle(v);
}

// Works on the flags, not on calls: several states played before one apply collapse into the last,
// and only that one reaches the model and gets triggers.
void CharViewApplySequence(CharView* v) {
    if (!(v->stateFlags & (CharViewReplay | CharViewRetime))) return;
    const CharAnimStateRow& row = CharAnimStateGet(v->animState < 63 ? v->animState : 2);
    if ((v->stateFlags & CharViewReplay) && v->model && v->sequenceIndex >= 0)
        ModelPlaySequenceIndex(v->model, static_cast<uint32_t>(v->sequenceIndex),
                               row.playFlags | (v->everDrawn ? 0u : 2u));
    // The loop bit is taken from the state's row here, and CharViewPlayState reads it at the next
    // play to decide on a restart.
    if (v->stateFlags & CharViewRetime) {
        if (row.playFlags & ModelPlayOnce)
            v->animFlags &= ~kCharAnimLoops;
        else
            v->animFlags |= kCharAnimLoops;
        // The earlier sequence's triggers go first. A leftover end would fire with the wrong
        // timing and report a state that may no longer be playing.
        CharViewCancelTriggers(v, CharTrigSequenceEnd, nullptr);
        CharViewCancelTriggers(v, CharTrigFootstep, nullptr);
        // In instance type 1 party allies leave footsteps, elsewhere only the local character
        // does.
        const bool steps = AvGetInstanceType() == 1 ? (v->stateFlags & CharViewPartyAlly) != 0
                                                     : (v->stateFlags & CharViewLocal) != 0;
        // Event times are in the sequence's own time and are divided by the scale: a step at 0.6 s
        // fires after 0.3 s at scale 2. A scale of zero counts as 1 to keep the division valid.
        const float scale = v->animScale != 0.0f ? v->animScale : 1.0f;
        if (steps && v->model && v->sequenceIndex >= 0) {
            const float left = AvSeqEventTime(v->model, v->sequenceIndex, 2);
            const float right = AvSeqEventTime(v->model, v->sequenceIndex, 6);
            // A time that is not finite means no such event to schedule, so that foot gets no
            // trigger.
            if (std::isfinite(left)) CharViewScheduleTrigger(v, left / scale, CharTrigFootstep, 0, 0);
            if (std::isfinite(right)) CharViewScheduleTrigger(v, right / scale, CharTrigFootstep, 1, 0);
        }
        CharViewScheduleTrigger(v, v->sequenceDuration / scale, CharTrigSequenceEnd, v->animState, 0);
    }
    v->stateFlags &= ~(CharViewReplay | CharViewRetime);
}

// Queues the trigger, links it to the view and sets its kind's pending bit together; a comes back
// as the trigger's key when it fires.
AvTrigger* CharViewScheduleTrigger(CharView* v, float delay, uint32_t kind, uint32_t a, uint32_t b) {
    AvTrigger* t = AvTriggerQueue(kind, v->agent, {delay, a, b});
    v->triggers.LinkTail(t);
    v->animFlags |= CharTriggerKindGet(kind).pendingBit;
    return t;
}

bool CharViewHasTrigger(const CharView* v, uint32_t kind, const AvTrigger* except) {
    for (const AvTrigger& t : v->triggers)
        if (t.kind == kind && &t != except) return true;
    return false;
}

void CharViewCancelTriggers(CharView* v, uint32_t kind, const AvTrigger* except) {
    // Cancelling runs nothing, so only the excepted trigger can be left of the kind.
    bool left = false;
    for (AvTrigger* t = v->triggers.First(); t;) {
        // Read before the cancel, which takes t out of the list.
        AvTrigger* next = v->triggers.Next(t);
        if (t->kind == kind) {
            if (t != except) AvTriggerCancel(t);
            else left = true;
        }
        t = next;
    }
    if (!left) v->animFlags &= ~CharTriggerKindGet(kind).pendingBit;
}

// The trigger may still be in the list, so it is excepted from the search. The range test comes
// first because the kind indexes the table of pending bits.
void CharViewTriggerGone(CharView* v, const AvTrigger* t) {
    if (t->kind < CharTriggerKindCount && !CharViewHasTrigger(v, t->kind, t))
        v->animFlags &= ~CharTriggerKindGet(t->kind).pendingBit;
}

// Cancels before scheduling, so at most one fidget waits per view.
void CharViewArmFidget(CharView* v) {
    CharViewCancelTriggers(v, CharTrigFidget, nullptr);
    if (CharCinematicRuns() || !v->agent) return;
    const float delay = CharFidgetDelay(CharViewIsPlayer(v), (v->appearanceFlags & 0x200) != 0, RandFloatThread());
    CharViewScheduleTrigger(v, delay, CharTrigFidget, 0, 0);
}

bool CharViewRunAnimTrigger(CharView* v, AvTrigger* t) {
    switch (t->kind) {
    case CharTrigLeaveCombat: CharViewLeaveCombatStance(v, t); return true;
    case CharTrigSequenceEnd: CharViewSequenceEnd(v, t->key); return true;
    case CharTrigFidget:
        CharViewFidget(v);
        return true;
    case CharTrigFootstep: CharViewFootstep(v, t->key); return true;
    case CharTrigHitFlashEnd: CharViewEndHitFlash(v); return true;
    // A knocked character gets up unless a state with a priority above 513 has taken over, which
    // is left to run. If the set lacks state 58, the idle replaces it at once. Without the knocked
    // bit there is nothing to rise from, and the idle plays.
    case CharTrigGetUp:
        if ((v->animFlags & kCharAnimKnocked) && CharAnimStateGet(v->animState).priority <= 513) {
            if (!CharViewPlayTableState(v, 58, INFINITY)) CharViewPlayIdle(v);
        } else if (!(v->animFlags & kCharAnimKnocked)) {
            CharViewPlayIdle(v);
        }
        return true;
    default: return false;
    }
}

// The first call enters the stance and starts its four seconds; later ones restart them. Blows at
// 1 s and 3 s end the stance at 7 s, not at 5 s.
void CharViewEnterCombatStance(CharView* v) {
    if (!(v->stateFlags & CharViewCombat)) {
        if (v->stateFlags & CharViewPartyAlly) AvCombatBegin();
        // Only states 2 and 6 give way to state 3; other states run on and are not cut short.
        if (v->animState == 2 || v->animState == 6) CharViewPlayTableState(v, 3, INFINITY);
        v->stateFlags |= CharViewCombat;
    } else {
        // Every blow moves the one waiting end of the stance: queued again, it goes
        // where a new one would, without a cancel and a new record each time.
        AvTrigger* waiting = nullptr;
        uint32_t count = 0;
        for (AvTrigger& t : v->triggers) {
            if (t.kind == CharTrigLeaveCombat) {
                waiting = &t;
                ++count;
            }
        }
        // The record is reused only if it is the single one, has not fired and has nothing
        // attached; otherwise it is cancelled and a new one scheduled below.
        if (count == 1 && !waiting->fired && waiting->attached.Empty()) {
            AvTriggerRequeue(waiting, 4.0f);
            waiting->key = waiting->data = 0;
            waiting->ownerLink.Unlink();
            v->triggers.LinkTail(waiting);
            v->animFlags |= CharTriggerKindGet(CharTrigLeaveCombat).pendingBit;
            return;
        }
        CharViewCancelTriggers(v, CharTrigLeaveCombat, nullptr);
    }
    CharViewScheduleTrigger(v, 4.0f, CharTrigLeaveCombat, 0, 0);
}

// The early return keeps AvCombatEnd from running without a stance to end. firing is the trigger
// being run and must not be cancelled under its caller; its pending bit is left to
// CharViewTriggerGone.
void CharViewLeaveCombatStance(CharView* v, const AvTrigger* firing) {
    if (!(v->stateFlags & CharViewCombat)) return;
    v->stateFlags &= ~CharViewCombat;
    CharViewCancelTriggers(v, CharTrigLeaveCombat, firing);
    if (v->stateFlags & CharViewPartyAlly) AvCombatEnd();
    if (v->animState == 3 || v->animState == 7) CharViewPlayTableState(v, 2, INFINITY);
}

// Blends a sequence over the current one without changing animState or the triggers, so the
// running state still ends on time.
void CharViewFlinch(CharView* v, bool strong) {
    if ((v->animFlags & kCharAnimKnocked) || (v->stateFlags & CharViewDead) || !v->model) return;
    CharAnimSet* set = CharViewAnimSet(v);
    if (!set) return;
    const CharSeqFound f = CharAnimSetLookup(set, v->weaponSet, (v->shown.stateFlags & 0x4000) ? 54 : 53);
    if (!f.found) return;
    if (strong)
        ModelBlendSequenceIndex(v->model, static_cast<uint32_t>(f.index), 0.0f, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelBlendSequenceIndex(v->model, static_cast<uint32_t>(f.index), 0.0f, 0.25f, 0.05f, 0.2f, 0.5f);
}

void CharViewKnockDown(CharView* v, float seconds) {
    // A priority of exactly 513 can still be knocked down, the same limit that getting up uses.
    if (v->animState < 63 && CharAnimStateGet(v->animState).priority > 513) return;
    CharAnimSet* set = CharViewAnimSet(v);
    const CharSeqFound down = set ? CharAnimSetLookup(set, v->weaponSet, 56) : CharSeqFound{false, CharSeqNone, -1};
    const CharSeqFound up = set ? CharAnimSetLookup(set, v->weaponSet, 58) : CharSeqFound{false, CharSeqNone, -1};
    // A missing sequence or model counts as zero seconds in the plan.
    const float d56 = down.found && v->model ? AvSeqDuration(v->model, down.index) : 0.0f;
    const float d58 = up.found && v->model ? AvSeqDuration(v->model, up.index) : 0.0f;
    const CharKnockPlan plan = CharPlanKnockDown(seconds, down.found, up.found, d56, d58);
    // Here state 58 plays at once and no get-up trigger is needed; its sequence end leads on.
    if (plan.onlyGetUp) {
        CharViewPlayState(v, 58, up.id, up.index, plan.up);
        return;
    }
    // A character already down is not thrown again: state 56 or 57 goes on, and the new get-up
    // time replaces the old one.
    if ((v->animFlags & kCharAnimKnocked) && (v->animState == 56 || v->animState == 57))
        CharViewCancelTriggers(v, CharTrigGetUp, nullptr);
    else
        CharViewPlayState(v, 56, down.id, down.index, plan.down);
    CharViewScheduleTrigger(v, plan.getUpAt, CharTrigGetUp, 0, 0);
}

void CharViewEndHitFlash(CharView* v) {
    // The effect is removed only while the flag is set, so a second call does nothing.
    if (!(v->stateFlags & CharViewHitFlash)) return;
    v->stateFlags &= ~CharViewHitFlash;
    if (v->model) ModelRemoveEffect(v->model, kCharFlashEffect);
}

// Searches the model itself, not the animation set. A current priority of 768 still gives way;
// only a higher one refuses, and then nothing changes.
int32_t CharViewPlaySequence(CharView* v, uint32_t id, bool held, uint32_t variant) {
    constexpr int32_t kCallerPriority = 768;
    if (v->animState < CharAnimStateCount && CharAnimStateGet(v->animState).priority > kCallerPriority)
        return kCallerPriority;
    const int32_t index = v->model ? AvSeqFind(v->model, id, variant) : -1;
    if (index < 0) return -1;
    CharViewPlayState(v, held ? 60 : 59, id, index, AvSeqDuration(v->model, index));
    return 0;
}

// Only the held state 60 is ended here; a sequence played once in state 59 runs out through its
// own end trigger.
void CharViewEndSequence(CharView* v) {
    if (v->animState == 60) CharViewMovementOrIdle(v);
}
