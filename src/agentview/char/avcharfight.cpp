/*
 * Shows the outcome of a hit on character views. Damage and heals go through CharDamageDecide,
 * whose answer drives the notifications, the floating number and then the health bar. An impact
 * picks a sound from the attacker and the target's material, queues a ghost through
 * CharPendingSubmit and makes the target flinch. The attacker may have no view; the target's view
 * is what the feedback hangs on.
 */
#include "agentview/char/avcharfight.h"

#include <algorithm>
#include <cmath>

#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/char/avcharplay.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/manager/avmanager.h"
#include "agentview/sounds/avsounds.h"
#include "base/time/rand.h"
#include "game/mission/mscli.h"
#include "model/instance/mdlinstance.h"

namespace {

bool CharFightFocus(const CharView* v) { return v && (v->stateFlags & CharViewFocus); }

}  // namespace

uint32_t CharViewHitMaterial(CharView* v) {
    // Drawn anew on each call, so repeated hits on one player can sound different.
    const uint32_t part = CharHitParts[RandUIntThread() % CharHitPartCount];
    uint32_t flags = 0;
    // The drawn part matters only for a player's composite; another view answers for its whole
    // model. With neither, the flags stay 0 and the class becomes 0x8.
    if (v->composite && v->playerNumber)
        flags = CpsGetSlotClassFlags(v->composite, part);
    else if (v->model)
        flags = ModelGetClassFlags(v->model);
    return CharMaterialClass(flags);
}

void CharViewTakeDamage(CharView* v, AgentId attacker, float fraction, float change, uint32_t skill, bool heal) {
    const CharView* a = AvGetCharViewOf(attacker);
    CharDamageInput in;
    in.viewLocal = (v->stateFlags & CharViewLocal) != 0;
    in.viewFocus = (v->stateFlags & CharViewFocus) != 0;
    in.instanceFlag = MsCliIsInstanceFlagSet() != 0;
    in.attackerLocal = a && (a->stateFlags & CharViewLocal);
    in.allegiance = v->allegiance;
    in.heal = heal;
    in.maxUnits = v->shown.health.maxUnits;
    in.fraction = fraction;
    in.visible = v->opacity != 0;
    const CharDamageOutput out = CharDamageDecide(in);
    if (out.notifyLoss) {
        // The loss is sent with its sign turned: a number of -120 goes out as 120.
        const uintptr_t words[2] = {static_cast<uintptr_t>(static_cast<intptr_t>(-out.number)), skill};
        AvNotify(CharNotifyLoss, words, 2);
    }
    if (out.post) {
        // The signed value travels as its bit pattern, so -120 is passed as 0xFFFFFF88.
        const uint32_t number = static_cast<uint32_t>(out.number);
        if (skill)
            AvViewPostSkillName(v, skill, number, attacker, out.colour);
        else
            AvViewPostNumber(v, number, attacker, out.colour);
    }
    if (out.notifyHidden) {
        const uintptr_t words[2] = {CharNumberHurt, 1};
        AvNotify(CharNotifyHiddenLoss, words, 2);
    }
    // Runs even when nothing was displayed, and uses change, not the fraction behind the number. A
    // view shown as dead keeps its bar.
    if (!(v->shown.stateFlags & CharStateDead)) CharBarChange(&v->shown.health, change);
}

void CharViewPlaceImpact(CharView* a, CharView* t, uint32_t kind) {
    const uint32_t model = CharImpactGhostModel(kind);
    if (!model || !t) return;
    CharPendingGhost g;
    g.owner = t->agent;
    g.time = INFINITY;
    g.fileId = model;
    g.placement = CharPlaceFixed;
    // Without an attacker the target's own position is passed; CharImpactPoint then shifts the
    // ghost along x.
    g.position = CharImpactPoint(t->pos, t->Radius(), t->Height(), a ? a->pos : t->pos);
    g.ghostFlags = (CharFightFocus(a) || CharFightFocus(t)) ? 4u : 0u;
    CharPendingSubmit(g);
}

void CharViewShowImpact(CharView* a, AgentId target, uint32_t flags, uint32_t damageType) {
    CharView* t = AvGetCharViewOf(target);
    if (!t) return;
    const bool focus = CharFightFocus(a) || CharFightFocus(t);
    // Flag 0x40000 or a missing attacker model silences the sound only; the ghost and the flinch
    // below still follow.
    if (!(flags & 0x40000) && a && a->model) {
        // Flag 0x80000 takes the index from the damage type instead of the attacker's weapon.
        const uint32_t index = (flags & 0x80000) ? AvImpactIndexForType(damageType) : a->impactIndex;
        const float speed = (CharFightFocus(a) && (a->weaponSet == 4 || a->weaponSet == 7 || a->weaponSet == 8))
                                ? 2000.0f : 0.0f;
        const IAgentView::CCharData* r = AvFindCharData(target);
        const bool down = r && CharBarShown(r->health) <= 0.0f;
        AvPlayImpact(a->model, index, CharViewHitMaterial(t), t->pos, speed, (flags & 0x1) != 0, down, focus);
    }
    // Flag bit 0 selects kind 0 or kind 2, so kind 1 never comes from here.
    CharViewPlaceImpact(a, t, (flags & 0x1) * 2);
    if (!(flags & 0x10000)) CharViewFlinch(t, (flags & 0x1) != 0);
}
