/*
 * Carries out a character's actions: CharActionHandle picks a helper by action type, and the
 * helper chooses an animation state and sequence, plays effect models and notifies. Moments that
 * come later, such as an impact, a held swing or the end of a projectile's flight, are scheduled
 * as triggers on the view. Held swings and casts pack their state and sequence index into the
 * trigger's data, which CharViewStartHeldAttack and CharViewStartHeldCast unpack. The view's
 * activeSkill and projectileStreak are set when an action starts and cleared by HdStopped.
 */
#include "agentview/char/avcharhandlers.h"

#include <algorithm>
#include <cmath>
#include <bit>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharspawn.h"
#include "agentview/char/avchartables.h"
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/projectile/avprojectile.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/streak/avstreak.h"
#include "agentview/trigger/avtrigger.h"
#include "agentview/util/avutil.h"
#include "base/file/fileid.h"
#include "text/skill/constskill.h"

using IAgentView::ActionChar;

namespace {

constexpr uint32_t kHdSpawnSequence = 0x43394F1D, kHdSpawnFallback = 0x31939CBB;
constexpr uint32_t kHdCastLoops = 0x1, kHdAttacking = 0x20, kHdHeldAttackPending = 0x100, kHdHeldCastPending = 0x200;
constexpr uint32_t kHdSpawnGhostBit = 0x80;

struct HandlerState {
    // INFINITY means that no time is stored. The value is not kept per view: CharActActivationTime
    // sets it, the next HdActivation uses it up, and HdStopped drops it, whichever view they run
    // on.
    float storedActivation = INFINITY;
    bool zeroSpeedLogged = false;
};

HandlerState& H() {
    static HandlerState state;
    return state;
}

bool HdFocus(const CharView* v) { return v && (v->stateFlags & CharViewFocus); }

// A state number outside the table counts as priority 0, so it blocks nothing.
int32_t HdPriority(const CharView* v) { return v->animState < 63 ? CharAnimStateGet(v->animState).priority : 0; }

uint32_t HdPrimaryProfession(const CharView* v) {
    return v->shown.primaryProfession ? v->shown.primaryProfession : v->profession;
}

void HdPlayModel(CharView* v, uint32_t fileId) {
    if (fileId && v->agent) CharPlayEffectModel(v->agent, fileId, v->agent, HdFocus(v));
}

void HdCancelFirst(CharView* v, uint32_t kind) {
    for (AvTrigger& t : v->triggers)
        if (t.kind == kind && !t.fired && t.attached.Empty()) {
            AvTriggerCancel(&t);
            break;
        }
    // Only the first matching trigger was cancelled, so the pending bit has to stay while another
    // of this kind remains.
    if (!CharViewHasTrigger(v, kind, nullptr)) v->animFlags &= ~CharTriggerKindGet(kind).pendingBit;
}

void HdStopped(CharView* v) {
    H().storedActivation = INFINITY;
    v->projectileStreak = 0;
    v->activeSkill = 0;
}

void HdNotifyStopped(CharView* v) {
    HdPlayModel(v, CharCancelModel);
    // Sends activeSkill, so this has to run before HdStopped sets it to 0.
    const uintptr_t words[2] = {v->agent, v->activeSkill};
    AvNotify(CharNotifySkillStopped, words, 2);
}

void HdStopAttack(CharView* v, const ActionChar* a) {
    CharViewUnlink(v, 0, 0);
    if (v->animFlags & kHdHeldAttackPending) HdCancelFirst(v, CharTrigHeldAttack);
    // Everything the swing still had scheduled goes, or its sounds and impact would come after the
    // stop.
    for (uint32_t kind : {CharTrigNock, CharTrigWeaponSound, CharTrigEarlyImpact, CharTrigImpact, CharTrigRelease})
        HdCancelFirst(v, kind);
    const uint32_t s = v->animState;
    // Leaves the pose only while the stopped action's own state is showing: 35 or 41 to 44 for an
    // attack, 45 for a skill. Another animation that has taken over plays on.
    if (a->type == CharActStopAttack ? (s == 35 || (s >= 41 && s <= 44)) : s == 45) CharViewMovementOrIdle(v);
    if (a->type == CharActSkillCancelled) HdNotifyStopped(v);
    HdStopped(v);
}

void HdInterrupt(CharView* v) {
    if (v->animFlags & kHdHeldCastPending) HdCancelFirst(v, CharTrigHeldCast);
    HdCancelFirst(v, CharTrigImpact);
    // A view that is not in a cast loop keeps its current animation; the reaction and the
    // notification follow either way.
    if (v->animFlags & kHdCastLoops) CharViewMovementOrIdle(v);
    AvPlayReactionAt(0, v->pos, HdFocus(v));
    HdNotifyStopped(v);
    HdStopped(v);
}

// Attack speed and its scale; a zero factor plays at 1.0.
void HdAttackSpeed(CharView* v, float* speed, float* scale) {
    *speed = v->attackSpeed;
    *scale = v->attackSpeedScale;
    if (*speed != 0.0f && *scale != 0.0f) return;
    // Logged once for all agents until CharHandlersReset, so a view with a zero speed does not
    // fill the log on every swing.
    if (!H().zeroSpeedLogged) {
        CharViewLogf(v, u"CharView::Attack(): zero attack speed for agent %u, playing at 1.0", v->agent);
        H().zeroSpeedLogged = true;
    }
    if (*speed == 0.0f) *speed = 1.0f;
    if (*scale == 0.0f) *scale = 1.0f;
}

void HdAttack(CharView* v, ActionChar* a) {
    float speed, scale;
    HdAttackSpeed(v, &speed, &scale);
    const bool second = a->a[3] != 0;
    const uint32_t state = CharAttackState(second, a->a[2] != 0, v->animFlags);
    // The second kind takes a quarter longer: speed 1.6 at scale 1 gives 2.0 instead of 1.6.
    const float d = speed * scale * (second ? 1.25f : 1.0f);
    const uint32_t form = (v->shown.stateFlags >> 24) & 0x7F;
    const CharStreakKinds k = CharAttackStreaks(form, v->weaponType);
    // The low byte of this argument carries the projectile's streak kind; the higher bits are
    // kept.
    if (form == 2 && v->weaponType == 36) a->a[1] = (a->a[1] & ~0xFFu) | 10u;
    CharAnimSet* set = CharViewAnimSet(v);
    // Without a set or a sequence the index is -1, and CharViewPlayAttack then plans with default
    // timings.
    const CharSeqFound f = set ? CharAnimSetLookup(set, v->weaponSet, state) : CharSeqFound{false, CharSeqNone, -1};
    float duration = 0.0f, impact = 0.0f;
    CharViewPlayAttack(v, state, f.id, f.index, second, d, k.weapon, k.projectile, &duration, &impact, &a->a[1]);
    // Read after the call, because CharViewPlayAttack may replace the low byte for weapon types 5
    // and 28.
    v->projectileStreak = static_cast<uint8_t>(a->a[1] & 0xFF);
    if (CharView* t = AvGetCharViewOf(a->a[0])) CharViewEnterCombatStance(t);
}

void HdEmote(CharView* v, const ActionChar* a) {
    // An animation of higher priority is not broken off by an emote.
    if (HdPriority(v) > 32) return;
    const uint32_t f = a->a[1];
    uint32_t seq = a->a[0];
    uint32_t state = 12;
    // With flag 0x8 a sequence that is already playing is left alone; without it the replay flag
    // is set so that the same sequence can start over.
    if (f & 0x10) {
        state = 13;
        if ((f & 0x8) && seq == v->sequenceId) return;
        if (!(f & 0x8)) v->stateFlags |= CharViewReplay;
    }
    if (!(f & 0x8) && (v->stateFlags & kHdSpawnGhostBit)) CharViewDropSpawnGhost(v);
    // The spawn sequence is kept only when its ghost or second effect was made; otherwise the
    // fallback sequence takes its place.
    if (seq == kHdSpawnSequence) {
        const uint32_t p = HdPrimaryProfession(v);
        bool made = false;
        if ((f & 0x2) && (p == 7 || p == 8)) {
            made = CharViewSpawnGhost(v);
        } else if ((f & 0x4) && (p == 9 || p == 10)) {
            made = CharViewSpawnSecondEffect(v);
        }
        if (!made) seq = kHdSpawnFallback;
    }
    // Looks at the sequence after the swap above, so the plain spawn effect plays with the
    // fallback but not beside a ghost or second effect.
    if ((f & 0x1) && seq != kHdSpawnSequence) CharViewSpawnEffect(v);
    const int32_t index = v->model ? AvSeqFind(v->model, seq, a->a[2]) : -1;
    if (index < 0)
        CharViewMovementOrIdle(v);
    else
        CharViewPlayState(v, state, seq, index, INFINITY);
}

// A sequence as state 12 when the model has it.
void HdPlayOwn(CharView* v, uint32_t seq) {
    const int32_t index = v->model ? AvSeqFind(v->model, seq, 0) : -1;
    if (index >= 0) CharViewPlayState(v, 12, seq, index, INFINITY);
}

void HdVoice(CharView* v, const ActionChar* a) {
    HdPlayOwn(v, CharVoiceSequence(v->profession, (v->stateFlags & CharViewSexOne) ? 1 : 0));
    HdPlayModel(v, CharVoiceModel(a->a[1]));
}

// Skill ids outside the table give no row; callers then go on with an activation time of 0 and no
// models.
const SkillRow* HdSkill(uint32_t skill) { return skill < ConstSkillCount ? ConstGetSkill(skill) : nullptr; }

// The models a skill's start plays on its caster.
void HdSkillModels(CharView* v, const SkillRow* row, float activation) {
    if (!row) return;
    // Activation times of 1.5 and above select effect 1588, shorter ones 1587, and only for
    // players or views with one of the 0x30 appearance flags.
    if (row->type == 27 && (v->playerNumber || (v->appearanceFlags & 0x30)))
        HdPlayModel(v, AvCharEffectModel(activation >= 1.5f ? 1588 : 1587));
    if (row->effect0 && row->effect0 < ConstEffectNone) HdPlayModel(v, AvCharEffectModel(row->effect0));
}

void HdSkillUsed(CharView* v, ActionChar* a) {
    const uint32_t skill = a->a[2];
    v->activeSkill = static_cast<uint16_t>(skill);
    const SkillRow* row = HdSkill(skill);
    const float activation = row ? row->time1 : 0.0f;
    HdSkillModels(v, row, activation);
    // Both times default to the activation time. For type 14 the attack call overwrites them, x
    // with the impact time and y with the duration, and they are sent in that order.
    float x = activation, y = activation;
    if (row && row->type == 14) {
        HdPlayModel(v, AvCharEffectModel(620));
        const bool second = a->a[3] != 0;
        CharAnimSet* set = CharViewAnimSet(v);
        const CharSeqFound f =
            set ? CharAnimSetLookup(set, v->weaponSet, second ? 42 : 41) : CharSeqFound{false, CharSeqNone, -1};
        float speed, scale;
        HdAttackSpeed(v, &speed, &scale);
        // An activation time of 0 in the table means that the view's attack speed sets the length.
        const float d = (activation != 0.0f ? activation : speed) * scale * (second ? 1.25f : 1.0f);
        CharViewPlayAttack(v, 45, f.id, f.index, second, d, 0, 2, &y, &x, &a->a[1]);
        v->projectileStreak = static_cast<uint8_t>(a->a[1] & 0xFF);
        if (CharView* t = AvGetCharViewOf(a->a[0])) CharViewEnterCombatStance(t);
    }
    const uintptr_t words[4] = {v->agent, skill, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)};
    AvNotify(CharNotifySkillStart, words, 4);
}

void HdActivation(CharView* v, const ActionChar* a) {
    const uint32_t skill = a->a[1] & 0xFFFF;
    v->activeSkill = static_cast<uint16_t>(skill);
    const SkillRow* row = HdSkill(skill);
    float t = row ? row->time1 : 0.0f;
    // A time stored by an earlier action beats the table's and is used once.
    if (std::isfinite(H().storedActivation)) {
        t = H().storedActivation;
        H().storedActivation = INFINITY;
    }
    HdSkillModels(v, row, t);
    if (row && row->type == 14) HdPlayModel(v, AvCharEffectModel(620));
    // Shorter activations get no cast animation and no impact trigger, but the start is still
    // notified.
    if (t >= 0.1f) {
        const bool atTarget = a->a[0] != 0 && a->a[0] != v->agent;
        const CharCastPlan plan = CharCastStates(t, row ? row->flags : 0, row ? row->type : 0, atTarget);
        CharAnimSet* set = CharViewAnimSet(v);
        const CharSeqFound end =
            set ? CharAnimSetLookup(set, v->weaponSet, plan.endState) : CharSeqFound{false, CharSeqNone, -1};
        // The moment of event 1 inside the end sequence. The cast is timed so that this event
        // falls on t.
        float e = end.found && v->model ? AvSeqEventTime(v->model, end.index, 1) : 0.0f;
        if (!std::isfinite(e)) e = 0.0f;
        // With t 2.0 and e 0.5 the loop runs for 1.5 seconds, then the held cast starts the end
        // sequence, whose event comes at 2.0.
        if (CharCastLoops(t, e)) {
            CharViewPlayTableState(v, plan.loopState, INFINITY);
            // The index sits in the low 16 bits and the state in the top 8; an index of -1 is
            // stored as 0xFFFF.
            const uint32_t data = (static_cast<uint32_t>(end.index) & 0xFFFF) | (plan.endState << 24);
            CharViewScheduleTrigger(v, t - e, CharTrigHeldCast, end.id, data);
        } else {
            const float natural = end.found && v->model ? AvSeqDuration(v->model, end.index) : 1.0f;
            // Stretches the sequence so that its event lands on t: a natural length of 1.2 with e
            // 0.8 and t 0.6 plays in 0.9 seconds. The test on e avoids a division by zero.
            CharViewPlayState(v, plan.endState, end.id, end.index, e > 0.0f ? natural * t / e : INFINITY);
        }
        CharViewScheduleTrigger(v, t, CharTrigImpact, 0, 0);
    }
    const uintptr_t words[4] = {v->agent, skill, std::bit_cast<uint32_t>(t), std::bit_cast<uint32_t>(t)};
    AvNotify(CharNotifySkillStart, words, 4);
}

void HdPickUp(CharView* v) {
    if (HdPriority(v) >= 80) return;
    CharViewPlayTableState(v, 33, INFINITY);
    float at = v->model && v->sequenceIndex >= 0 ? AvSeqEventTime(v->model, v->sequenceIndex, 1) : 0.0f;
    if (!std::isfinite(at)) at = 0.0f;
    // The event time is in the sequence's own seconds, so it is divided by the playing scale: 0.6
    // at scale 1.5 comes after 0.4 seconds. A scale of 0 counts as 1.
    CharViewScheduleTrigger(v, at / (v->animScale != 0.0f ? v->animScale : 1.0f), CharTrigPickup, 0, 0);
}

}  // namespace

void CharHandlersReset() {
    H().storedActivation = INFINITY;
    H().zeroSpeedLogged = false;
}

uint32_t CharAttackState(bool secondKind, bool thirdKind, uint32_t animFlags) {
    // The order decides when both flags are set: the second kind wins, and the attacking flag
    // matters only when neither is.
    if (secondKind) return 42;
    if (thirdKind) return 43;
    return (animFlags & kHdAttacking) ? 44 : 41;
}

CharStreakKinds CharAttackStreaks(uint32_t form, uint32_t weaponType) {
    CharStreakKinds k{1, 2};
    // Forms other than 2 keep the default streaks. In form 2, weapon type 36 changes both kinds,
    // while 27, 35 and 15 change the weapon's only.
    if (form != 2) return k;
    if (weaponType == 36 || weaponType == 27) k.weapon = 10;
    else if (weaponType == 35) k.weapon = 9;
    else if (weaponType == 15) k.weapon = 11;
    if (weaponType == 36) k.projectile = 10;
    return k;
}

uint32_t CharVoiceSequence(uint32_t p, uint32_t sex) {
    // Keeps the index inside the tables; their entry 0 is filler that is never read.
    if (p < 1 || p > 10) return 0x3730E023;
    static const uint32_t kSex1[11] = {0, 0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5,
                                       0x51A96BB6, 0x3730E015, 0x3730E015, 0xD18C4B39, 0xD559E6F2};
    static const uint32_t kSex0[11] = {0, 0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742,
                                       0x3730E013, 0x352AB742, 0x3730E015, 0xD18C4B3A, 0xD559E6F2};
    return sex == 1 ? kSex1[p] : kSex0[p];
}

uint32_t CharVoiceModel(uint32_t intensity) {
    if (intensity == 0) return 0;
    return intensity == 1 ? 352171u : 352174u;
}

uint32_t CharGradedModel(uint32_t grade) {
    static const uint32_t kModels[5] = {143808, 143811, 151825, 157995, 345363};
    // Three grades share a model: 3 to 5 give the first, 6 to 8 the second, 15 and above the last.
    // The signed cast lets grade 0 become -1 and clamp to the first instead of wrapping to a huge
    // value.
    const int32_t g = (static_cast<int32_t>(grade) - 3) / 3;
    return kModels[std::clamp(g, 0, 4)];
}

uint32_t CharNumberedModel(uint32_t number) {
    static const uint32_t kModels[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                         344810, 344813, 344816, 344819, 344822, 344825};
    if (number == 0) return 0;
    // Numbers count from 1, and those above 12 reuse the last model.
    return kModels[std::min(number, 12u) - 1];
}

CharCastPlan CharCastStates(float t, uint32_t skillFlags, uint32_t skillType, bool atTarget) {
    // These skills ignore both the cast time and the target.
    if (skillFlags & 0x100) return skillType == 22 ? CharCastPlan{38, 46} : CharCastPlan{39, 47};
    // A t of 1.0 is medium and ends in state 50, or 51 at a target; 0.5 is short and ends in 52
    // either way; 2.0 is long and ends in 48 or 49.
    const uint32_t g = t <= 0.667f ? 2u : (t > 1.5f ? 1u : 0u);
    static const uint32_t kSelf[3] = {48, 50, 52}, kTarget[3] = {49, 51, 52};
    // g: 2 short, 0 medium, 1 long.
    const uint32_t row = g == 2 ? 2u : (g == 0 ? 1u : 0u);
    return atTarget ? CharCastPlan{37, kTarget[row]} : CharCastPlan{36, kSelf[row]};
}

bool CharCastLoops(float t, float e) { return t - e > 0.1f; }

uint32_t CharProjectileStartLink(bool setHasLink) {
    return setHasLink ? CharProjectileLink : CharProjectileLinkFallback;
}

// A swing's streak, on a visible view with a weapon model to follow.
static void HdStreak(CharView* v, uint32_t kind, float seconds) {
    // The negated comparison also turns away a NaN duration.
    if (!kind || v->opacity == 0 || !(seconds > 0.0f)) return;
    if (HModel weapon = CharViewWeaponModel(v)) StreakCreate(kind, weapon, seconds, StreakNoHandle);
}

void CharViewPlayAttack(CharView* v, uint32_t state, uint32_t id, int32_t index, bool second, float d, uint32_t s,
                        uint32_t p, float* outDuration, float* outImpact, uint32_t* flags) {
    const bool has = v->model && index >= 0;
    CharAttackInput in{};
    // Without a playable sequence the events are INFINITY and the length is 1.0, so a plan can
    // still be made.
    in.hitEvent = has ? AvSeqEventTime(v->model, index, 1) : INFINITY;
    in.releaseEvent = has ? AvSeqEventTime(v->model, index, 19) : INFINITY;
    in.secondEvent = has ? AvSeqEventTime(v->model, index, 21) : INFINITY;
    in.natural = has ? AvSeqDuration(v->model, index) : 1.0f;
    in.duration = d;
    in.secondKind = second;
    in.weaponType = v->weaponType;
    // Weapon types 5 and 28 put the projectile streak kind into the low byte, which the callers
    // copy to projectileStreak afterwards.
    if (v->weaponType == 5 || v->weaponType == 28) *flags = (*flags & ~0xFFu) | (p & 0xFF);
    const CharAttackPlan plan = CharPlanAttack(in);
    if (plan.hold) {
        // The view waits in state 35 first. The swing and its streak start later, when the held
        // attack trigger reaches CharViewStartHeldAttack.
        CharViewPlayTableState(v, 35, plan.wait);
        *outDuration = d;
    } else {
        CharViewPlayState(v, state, id, index, plan.playDuration);
        *outDuration = plan.playDuration;
        HdStreak(v, s, plan.streakTime);
    }
    for (const CharAttackTrigger& t : plan.triggers) {
        if (t.kind == CharTrigHeldAttack) {
            // Index in bits 0 to 15, weapon streak in 16 to 22, the transformed mark in bit 23 and
            // the state above. Index 5, streak 1, no transform and state 41 pack to 0x29010005.
            const uint32_t data = (static_cast<uint32_t>(index) & 0xFFFF) | ((s & 0x7F) << 16) |
                                  (v->transformAnimSet ? 0x800000u : 0u) | (state << 24);
            CharViewScheduleTrigger(v, t.at, t.kind, id, data);
        } else {
            CharViewScheduleTrigger(v, t.at, t.kind, 0, 0);
        }
    }
    *outImpact = plan.impact;
}

void CharViewStartHeldAttack(CharView* v, AvTrigger* t) {
    const uint32_t state = t->data >> 24;
    int32_t index = static_cast<int32_t>(t->data & 0xFFFF);
    if (index == 0xFFFF) index = -1;
    const bool wasTransformed = (t->data & 0x800000) != 0;
    // The packed index was found under the animation set of that time. If the view has been
    // transformed or changed back since, the sequence is looked up again by its id.
    if (wasTransformed != (v->transformAnimSet != nullptr) && v->model) index = AvSeqFind(v->model, t->key, 0);
    if (state < CharAnimStateCount) CharViewPlayState(v, state, t->key, index, INFINITY);
    // The swing's streak lasts until the impact still to come.
    for (const AvTrigger& pending : v->triggers) {
        if (pending.kind != CharTrigImpact) continue;
        // Trigger times are absolute on the trigger clock, so the difference is the time left
        // until the impact.
        HdStreak(v, (t->data >> 16) & 0x7F, static_cast<float>(pending.time - AvGetTriggerClock()));
        break;
    }
}

void CharViewStartHeldCast(CharView* v, AvTrigger* t) {
    // Same layout as the held attack's data, without the streak and transformed bits.
    const uint32_t state = t->data >> 24;
    int32_t index = static_cast<int32_t>(t->data & 0xFFFF);
    if (index == 0xFFFF) index = -1;
    if (state < CharAnimStateCount) CharViewPlayState(v, state, t->key, index, INFINITY);
}

void CharViewLaunchProjectile(CharView* v, ActionChar* a) {
    CharAnimSet* set = CharViewAnimSet(v);
    const uint32_t link = CharProjectileStartLink(set && CharAnimSetHasLink(set, CharProjectileLink));
    Vec3 start = v->pos;
    // Without a model the projectile starts at the view's own position.
    if (v->model) AvGetLinkPosition(v->model, link, &start);
    float ground = 0.0f;
    Vec3 normal{0, 0, -1};
    if (AvMap().altitude && AvMap().altitude({start.x, start.y, v->plane, 0}, 0.0f, &ground, &normal) &&
        start.z > ground - 1.0f)
        start.z = ground - 1.0f;  // up is -z: below ground means a larger z
    CharViewUnlink(v, 0, 0);
    // The action's arguments are plain words; the flight time and target coordinates travel in
    // them as float bits.
    const float flight = std::bit_cast<float>(a->a[1]);
    const float tx = std::bit_cast<float>(a->a[3]), ty = std::bit_cast<float>(a->a[4]);
    float endGround = 0.0f;
    if (AvMap().altitude) AvMap().altitude({tx, ty, a->a[5], 0}, 0.0f, &endGround, &normal);
    // Ends 24 units above the ground at the target point. Without an altitude function the ground
    // counts as 0.
    const Vec3 end{tx, ty, endGround - 24.0f};
    const uint32_t fileId = AvCharEffectModel(a->a[2]);
    if (fileId) {
        char16_t name[4] = {};
        FileIdToName(fileId, name);
        if (AvProjectile* p = AvProjectileCreate(name, start, end, flight, 0)) {
            if (v->projectileStreak) AvProjectileSetStreak(p, v->projectileStreak);
        }
    }
    if (v->weaponSet == 4 && flight > 0.25f) AvPlaySwoosh(start, end, flight, HdFocus(v));
    // Scheduled even when no projectile model was made, so the trigger still comes when the flight
    // time is over.
    CharViewScheduleTrigger(v, flight, CharTrigProjectile, a->a[0], 0);
}

void CharActionHandle(CharView* v, ActionChar* a) {
    switch (a->type) {
    case CharActStopAttack:
    case CharActSkillCancelled: HdStopAttack(v, a); break;
    case CharActAttack: HdAttack(v, a); break;
    case CharActEmote: HdEmote(v, a); break;
    case CharActVoice: HdVoice(v, a); break;
    case CharActGraded:
        HdPlayOwn(v, a->a[0]);
        HdPlayModel(v, CharGradedModel(a->a[1]));
        break;
    case CharActNumbered:
        HdPlayOwn(v, a->a[0]);
        HdPlayModel(v, CharNumberedModel(a->a[1]));
        break;
    case CharActEquip: CharViewEquip(v, a->a[0], a->a[1]); break;
    case CharActUnequip: CharViewUnequip(v, a->a[0]); break;
    case CharActPickUp: HdPickUp(v); break;
    case CharActCombine:
        if (v->composite) CpsCombineAgentGeometry(v->composite, v->agent);
        break;
    case CharActSkillUsed: HdSkillUsed(v, a); break;
    case CharActSkillInterrupted: HdInterrupt(v); break;
    // Only stored here; the activation that follows takes it in place of the table's time.
    case CharActActivationTime: H().storedActivation = std::bit_cast<float>(a->a[0]); break;
    case CharActActivation: HdActivation(v, a); break;
    default: break;
    }
}
