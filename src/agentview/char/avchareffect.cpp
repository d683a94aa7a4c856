/*
 * Carries out the effects queued on a character view: damage, bar changes, auras, texts, sounds
 * and state flags. CharViewRunEffectsUpTo takes them from the front of the view's list, and
 * CharEffectRun executes each one and then deletes it. An effect's meaning lies in its type and
 * its raw words e[], where floats travel as bit patterns. The handlers change the view's shown
 * copy, not the agent's record, and many skip parts of their work when the view has no agent or no
 * model.
 */
#include "agentview/char/avchareffect.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avchardeath.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/char/avcharfight.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avchartables.h"
#include "agentview/char/avcharview.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/music/avmusic.h"
#include "agentview/select/avselect.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/util/avutil.h"
#include "base/time/rand.h"
#include "model/instance/mdlinstance.h"
#include "text/effect/consteffect.h"
#include "text/text/text.h"

using IAgentView::ActionChar;
using IAgentView::EffectChar;

namespace {

constexpr uint32_t kFxLevelUpModel = 9190;
constexpr uint32_t kFxLinkedStateModel = 195371;
constexpr uint32_t kFxLocalEffect = 3;
constexpr uint32_t kFxFlashEffect = 8;
constexpr uint32_t kFxTextGreen = 1149, kFxTextKind = 1150;

// Accepts null, so a failed view lookup simply counts as not in focus.
bool FxFocus(const CharView* v) { return v && (v->stateFlags & CharViewFocus); }

CharBar& FxBar(CharView* v, uint32_t bar) { return bar == CharBarEnergy ? v->shown.energy : v->shown.health; }

void FxPostEncoded(CharView* v, uint32_t textId, uint32_t value, uint32_t colour) {
    const char16_t* text = TextEncodeStringArgs(textId, TextParamNum1, value);
    AvViewPostText(v, 0, text, colour, 0, 0);
}

// The view of the action an effect is bound to (the attacker), if any.
CharView* FxBoundView(const EffectChar* e) {
    // Null once the action is gone, so callers must expect an effect without an attacker's view.
    return e->action && e->action->agent ? AvGetCharViewOf(e->action->agent) : nullptr;
}

// Words: attacker, fraction, the second amount handed to CharViewTakeDamage, a value passed
// through, and flags. Flag 0x2 leaves the bar alone, but flash, sound and impact still follow.
void FxDamage(CharView* v, EffectChar* e) {
    const AgentId attacker = e->e[0];
    const float fraction = std::bit_cast<float>(e->e[1]);
    if (!(e->e[4] & 0x2)) CharViewTakeDamage(v, attacker, fraction, std::bit_cast<float>(e->e[2]), e->e[3], false);
    if (v->agent) {
        CharViewStartHitFlash(v);
        CharViewEnterCombatStance(v);
    }
    // The heavier the blow, the likelier the sound: a fraction of -0.1 needs a draw below 0.2, and
    // -0.5 one below 1.
    if (fraction < 0.0f && RandFloatThread() < -2.0f * fraction && v->model) {
        // The bounds belong to the heavier kind: -0.2 gives 2, -0.25 gives 3 and -0.5 gives 4.
        const uint32_t kind = fraction > -0.25f ? 2u : (fraction > -0.5f ? 3u : 4u);
        AvPlayModelSound(v->model, kind, v->pos, FxFocus(v));
    }
    CharView* a = FxBoundView(e);
    if (!a) return;
    CharViewEnterCombatStance(a);
    const bool allyA = (a->stateFlags & CharViewPartyAlly) != 0, allyV = (v->stateFlags & CharViewPartyAlly) != 0;
    // Counts only when exactly one of the two is a party ally.
    if (allyA != allyV) AvMusicNoteDamage();
    // The impact has already been shown, so showing it here would double it.
    if (e->e[4] & CharFxImpactShown) return;
    uint32_t flags = e->e[4];
    uint32_t damageType = 0;
    // The action's type is added to the flags for CharViewShowImpact; only a projectile hit
    // carries a damage type, others pass 0.
    if (e->action->type == CharActSkillAtCurrent) flags |= 0x40000;
    if (e->action->type == CharActProjectileHit) {
        flags |= 0x80000;
        damageType = e->action->a[1];
    }
    CharViewShowImpact(a, v->agent, flags, damageType);
}

void FxHitResult(CharView* v, const EffectChar* e) {
    static const uint32_t kTexts[6] = {471, 473, 475, 476, 478, 480};
    const uint32_t kind = e->e[1];
    if (v->agent) CharViewEnterCombatStance(v);
    if (CharView* a = FxBoundView(e)) {
        CharViewEnterCombatStance(a);
        AvPlayStatusSound(a->impactIndex, CharViewHitMaterial(v), kind, v->pos, FxFocus(a) || FxFocus(v));
        if (kind == 0) CharViewPlaceImpact(AvGetCharViewOf(e->e[0]), v, 1);
    }
    // The text is for the attacker in focus. The second test keeps an attacker of 0 from matching
    // when no agent has the focus, and kinds above 5 use the last text.
    if (AvGetFocusAgent() == e->e[0] && e->e[0])
        AvViewPostEffectText(v, kTexts[std::min(kind, 5u)], 0, 0, CharHitResultColour);
}

// Health goes through CharViewTakeDamage, with the last argument telling a gain from a loss, while
// energy is changed directly. In both cases flag 0x1 in e[5] leaves the bar alone and the rest
// still happens. A health change of exactly 0 shows no model.
void FxBarChange(CharView* v, const EffectChar* e) {
    const AgentId attacker = e->e[0];
    const uint32_t bar = e->e[1];
    const float change = std::bit_cast<float>(e->e[2]), applied = std::bit_cast<float>(e->e[3]);
    uint32_t model = 0;
    bool focus = FxFocus(v);
    if (bar != CharBarEnergy) {
        if (change > 0.0f) {
            model = 9185;
        } else if (change < 0.0f) {
            if (v->agent) CharViewEnterCombatStance(v);
            CharViewStartHitFlash(v);
            model = 9182;
        }
        if (!(e->e[5] & 0x1)) CharViewTakeDamage(v, attacker, change, applied, e->e[4], change > 0.0f);
        // The attacker's focus counts too, so a player sees the result of their own act on another
        // character.
        focus = focus || FxFocus(AvGetCharViewOf(attacker));
    } else {
        if (!(e->e[5] & 0x1)) CharBarChange(&v->shown.energy, applied);
        model = 9185;
    }
    if (!model || !v->agent) return;
    CharPendingGhost g;
    g.owner = v->agent;
    g.time = INFINITY;
    g.fileId = model;
    g.placement = CharPlaceRadius | CharPlaceAlign;
    g.ghostFlags = focus ? 4u : 0u;
    CharPendingSubmit(g);
}

// Places a model at a fixed spot with no owner. The fifth word is packed: the low 16 bits are the
// plane, the next 8 the time and the top 8 the option, so 0x05140002 means plane 2, time 20 and
// option 5.
void FxWorld(const EffectChar* e) {
    const uint32_t model = AvCharEffectModel(e->e[1]);
    if (!model) return;
    const float x = std::bit_cast<float>(e->e[2]), y = std::bit_cast<float>(e->e[3]);
    const uint32_t plane = e->e[4] & 0xFFFF;
    float z = 0.0f;
    Vec3 normal{0, 0, -1};
    // The altitude hook is optional; without it the model is placed at height 0.
    if (AvMap().altitude) AvMap().altitude({x, y, plane, 0}, 5.0f, &z, &normal);
    CharPendingGhost g;
    g.time = static_cast<float>((e->e[4] >> 16) & 0xFF);
    g.fileId = model;
    g.placement = CharPlaceFixed;
    g.option = e->e[4] >> 24;
    g.position = {x, y, z};
    CharPendingSubmit(g);
}

void FxExecute(CharView* v, EffectChar* e) {
    const uint32_t* w = e->e;
    switch (e->type) {
    case CharFxAura:
        // Auras hang as kind-1 links keyed by their id; the id comes from the server.
        if (!w[1]) {
            CharViewUnlink(v, 1, w[0]);
        } else if (w[0] >= ConstAuraCount) {
            CharViewLogf(v, u"CharView::SetAura(): aura %u of agent %u outside the table", w[0], v->agent);
        } else if (v->agent) {
            // The size argument follows the radius: 14 gives 1.0, as the other links pass, and 28
            // gives 2.0.
            CharViewLink(v, 1, w[0], ConstGetAura(w[0])->model, v->Radius() / 14.0f, 0x2);
        }
        break;
    case CharFxNotice: {
        // Sent as bit patterns, since a plain conversion to an integer would turn 0.25 into 0. The
        // receiver has to cast them back.
        const uintptr_t words[3] = {std::bit_cast<uint32_t>(16.0f), std::bit_cast<uint32_t>(0.25f), v->agent};
        AvNotify(CharNotifyEffect1, words, 3);
        break;
    }
    case CharFxDamage: FxDamage(v, e); break;
    case CharFxMarker: {
        v->markerByte = static_cast<uint8_t>(w[0]);
        const uintptr_t words[2] = {v->agent, w[0]};
        AvNotify(CharNotifyMarker, words, 2);
        break;
    }
    case CharFxGreenText: FxPostEncoded(v, kFxTextGreen, w[0], 0xFF00FF00); break;
    case CharFxKindText: FxPostEncoded(v, kFxTextKind, w[1], CharKindTextColour(w[0])); break;
    case CharFxLevelUp: {
        v->shown.level = static_cast<uint8_t>(w[0]);
        if (v->agent) {
            CharPendingGhost g;
            g.owner = v->agent;
            g.time = INFINITY;
            g.fileId = kFxLevelUpModel;
            g.ghostFlags = FxFocus(v) ? 5u : 1u;
            CharPendingSubmit(g);
        }
        const uintptr_t words[2] = {v->agent, w[0]};
        AvNotify(CharNotifyLevel, words, 2);
        break;
    }
    case CharFxHitResult: FxHitResult(v, e); break;
    case CharFxAllegiance: CharViewSetAllegiance(v, static_cast<uint8_t>(w[0])); break;
    case CharFxFollowModel:
        if (const uint32_t model = AvCharEffectModel(w[1])) CharPlayEffectModel(v->agent, model, w[0], FxFocus(v));
        break;
    case CharFxWorld: FxWorld(e); break;
    case CharFxBarChange: FxBarChange(v, e); break;
    case CharFxBarCap: {
        CharBar& b = FxBar(v, w[0]);
        b.cap = std::bit_cast<float>(w[1]);
        b.capRate = std::bit_cast<float>(w[2]);
        break;
    }
    case CharFxNumber: AvViewPostNumber(v, w[1], 0, 0); break;
    case CharFxBarMax: {
        // Outposts show full bars.
        CharBar& b = FxBar(v, w[0]);
        // A dead character only stores the maximum, because CharBarSetMaxUnits would put life back
        // in an empty bar: 0 of 100 raised to 120 would show 20 / 120, and a maximum of 0 would
        // reset it to full.
        if (AvGetInstanceType() == 0)
            b.value = 1.0f, b.maxUnits = w[1];
        else if (v->shown.stateFlags & CharStateDead)
            b.maxUnits = w[1];
        else
            CharBarSetMaxUnits(&b, w[1]);
        break;
    }
    case CharFxBarRate: FxBar(v, w[0]).rate = std::bit_cast<float>(w[1]); break;
    case CharFxBarDelta: {
        CharBar& b = FxBar(v, w[0]);
        // Works from the stored value, not the shown one as CharBarChange does: value 0.9, cap 0.6
        // and delta -0.1 give 0.8, and the bar still shows 0.6.
        b.value = CharBarClamp(b.value, b.value + std::bit_cast<float>(w[1]));
        break;
    }
    // Both types end alike, as CharViewApplyShownState works out the difference from the shown
    // flags itself.
    case CharFxStateSet:
    case CharFxStateChange: CharViewApplyShownState(v, w[0]); break;
    case CharFxKnockDown: CharViewKnockDown(v, std::bit_cast<float>(w[0])); break;
    default: AvLogf(2, u"CharEffect: unknown effect type %u dropped", e->type); break;
    }
}

}  // namespace

uint32_t CharKindTextColour(uint32_t kind) {
    switch (kind) {
    case 0: return 0xFF0000FF;
    case 1: return 0xFFFF0000;
    case 2: return 0xFFFADC46;
    case 3: return 0xFF7D6E96;
    default: return 0xFFFFFFFF;
    }
}

void CharViewStartHitFlash(CharView* v) {
    if (!AvIsSelectionEnabled() || !v->agent) return;
    if (!(v->stateFlags & CharViewHitFlash) && v->model) ModelAddEffect(v->model, kFxFlashEffect);
    v->stateFlags |= CharViewHitFlash;
    // Has to come before the new trigger is scheduled, or it would cancel that one as well.
    CharViewCancelTriggers(v, CharTrigHitFlashEnd, nullptr);
    CharViewScheduleTrigger(v, 0.15f, CharTrigHitFlashEnd, 0, 0);
}

// The effect is gone afterwards, so callers must not touch it again.
void CharEffectRun(CharView* v, EffectChar* e) {
    FxExecute(v, e);
    CharEffectDelete(e);
}

// Runs the queue in order up to and including target; if target is null or not in the list, the
// whole queue runs.
void CharViewRunEffectsUpTo(CharView* v, EffectChar* target) {
    EffectChar* damage = nullptr;
    bool suppress = false;
    for (EffectChar* e = v->effects.First(); e; e = v->effects.Next(e)) {
        if (e->type == CharFxDamage) damage = e;
        if ((e->type == CharFxStateChange && (e->e[0] & CharStateDead)) || e->type == CharFxKnockDown) suppress = true;
        if (e == target) break;
    }
    // Looked up before anything runs, because a death or knock-down may stand behind the damage in
    // the queue. Only the last damage found is marked, and FxDamage hands the mark on to
    // CharViewShowImpact.
    if (suppress && damage) damage->e[4] |= CharFxNoFlinch;
    // Starts again from the front each time, since the effect just run has been deleted and cannot
    // lead to the next.
    while (EffectChar* e = v->effects.First()) {
        // Compared before the run, while e is still valid.
        const bool last = e == target;
        CharEffectRun(v, e);
        if (last) return;
    }
}

// Acts only on bits that differ from the shown ones, so repeating the same flags does not replay a
// death or a posture.
void CharViewApplyShownState(CharView* v, uint32_t flags) {
    const uint32_t old = v->shown.stateFlags;
    if (flags == old) return;
    const uint32_t changed = old ^ flags;
    // Stored before the handlers run, so that those reading the shown state see the new flags.
    v->shown.stateFlags = flags;
    if ((changed & CharStateLocalEffect) && v->model) {
        if (flags & CharStateLocalEffect)
            ModelAddEffect(v->model, kFxLocalEffect);
        else
            ModelRemoveEffect(v->model, kFxLocalEffect);
    }
    if (changed & CharStateDead) {
        if (flags & CharStateDead)
            CharViewOnDeath(v);
        else
            CharViewOnResurrect(v);
    }
    static const struct {
        uint32_t bit, on, off;
    } kPostures[3] = {{CharStatePosture1000, 14, 16}, {CharStatePosture2000, 10, 11}, {CharStatePosture4000, 8, 9}};
    for (const auto& p : kPostures) {
        if (!(changed & p.bit)) continue;
        // Leaving this posture plays nothing while the view holds a stance pose; the other two
        // play their closing state regardless.
        if (p.bit == CharStatePosture1000 && !(flags & p.bit) && (v->stateFlags & CharViewStancePose)) continue;
        CharViewPlayTableState(v, (flags & p.bit) ? p.on : p.off, INFINITY);
    }
    if (changed & CharStateForm) CharViewApplyForm(v);
    if (changed & CharStateWeaponEffects) CharViewApplyWeaponEffects(v);
    if (changed & CharStateLinkedEffect) {
        if (flags & CharStateLinkedEffect)
            CharViewLink(v, 6, 0, kFxLinkedStateModel, 1.0f, 0x2 | 0x4);
        else
            CharViewUnlink(v, 6, 0);
    }
    // Sent last, when the view already matches the flags. Other bits are masked out: setting 0x10
    // and 0x8 together reports only 0x10, as value and as change.
    if (changed & CharStateAnnounced) {
        const uintptr_t words[3] = {v->agent, flags & CharStateAnnounced, changed & CharStateAnnounced};
        AvNotify(CharNotifyState, words, 3);
    }
}
