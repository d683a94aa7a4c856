/*
 * Applies character updates to two places: the record kept by agent id, which exists without a
 * view, and the character view when there is one. AvFillViewOps hands these functions to the game
 * as callbacks, and AvCharUpdate unpacks numbered operations into calls on them. A typical setter
 * writes the record at once and queues an effect, so that what the view shows catches up in order
 * with the other queued effects. Entries that only animate or play something touch the view alone
 * and are lost without one.
 */
#include "agentview/api/avapichar.h"

#include <cmath>
#include <bit>
#include <cstring>

#include "agentview/api/avapi.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharspeech.h"
#include "agentview/char/avchartransform.h"
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/gadget/avgadget.h"
#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/host/viewops.h"

namespace {

// Sizes the saved array and bounds both loops in AvCharRebuildAppearance, so slots 0 to 8 survive
// a rebuild.
constexpr uint32_t kApiSlots = 9;

CharView* ApiView(AgentId agent) { return AvGetCharViewOf(agent); }

// Update messages carry the agent's id: 0, or one beyond the ids, names no character.
bool ApiHasId(AgentId agent, const char* entry) {
    // The setters that use this call it before they touch the record, because they dereference
    // what AvGetCharData answers without a test.
    if (agent && agent < AgIdLimit) return true;
    LogPrintfA(2, "%s(): agent id %u; dropped", entry, agent);
    return false;
}

// The view's state flags follow the record's dead bit at once; the model lies down.
void ApiStateAtOnce(CharView* v) {
    // A view without a record attached counts as alive.
    const bool dead = (v->charData ? v->charData->stateFlags : 0) & CharStateDead;
    // Nothing happens when the view already agrees, so the ground alignment is touched only on a
    // change between alive and dead.
    if (dead == ((v->stateFlags & CharViewDead) != 0)) return;
    if (dead)
        v->stateFlags |= CharViewDead;
    else
        v->stateFlags &= ~CharViewDead;
    AvViewSetGroundAlign(v, dead);
}

// A word past the end of a short message reads as 0 and not as memory beyond the array.
uint32_t ApiWord(const uint32_t* words, uint32_t count, uint32_t k) { return k < count ? words[k] : 0; }

}  // namespace

// Replaces the model while keeping the items worn. They are read from the composite, so they must
// be saved before CharViewReleaseModel.
void AvCharRebuildAppearance(AgentId agent) {
    CharView* v = ApiView(agent);
    if (!v) return;
    uint32_t slots[kApiSlots] = {};
    if (v->composite)
        for (uint32_t s = 0; s < kApiSlots; ++s) slots[s] = CpsGetSlotItem(v->composite, s);
    CharViewReleaseModel(v);
    CharViewBuildModel(v);
    // The pointer is tested again because the rebuild decides whether there is a composite now.
    // Slots saved as 0 were empty and are left alone.
    if (v->composite)
        for (uint32_t s = 0; s < kApiSlots; ++s)
            if (slots[s]) CpsSetSlotItem(v->composite, s, slots[s], 0);
    CharViewPlayTableState(v, 6, INFINITY);
}

// Actions live only in the view's queue: without a view the call does nothing and leaves no trace
// in the record.
void AvCharAction(AgentId agent, uint32_t type, uint32_t a0, uint32_t a1, uint32_t a2) {
    if (CharView* v = ApiView(agent)) CharViewQueueAction(v, type, a0, a1, a2);
}

// The variant goes in the third argument, with 0 in the second; AvCharSkill lays out its skill the
// same way.
void AvCharAttack(AgentId agent, AgentId target, uint32_t variant) {
    if (CharView* v = ApiView(agent)) CharViewQueueAction(v, CharActAttack, target, 0, variant);
}

void AvCharSkill(AgentId agent, AgentId target, uint32_t skill) {
    if (CharView* v = ApiView(agent)) CharViewQueueAction(v, CharActSkillUsed, target, 0, skill);
}

void AvCharEffect(AgentId agent, uint32_t type, uint32_t e0, uint32_t e1, uint32_t e2) {
    if (CharView* v = ApiView(agent)) CharViewQueueEffect(v, type, e0, e1, e2);
}

void AvCharSetAura(AgentId agent, uint32_t aura, bool on) { AvCharEffect(agent, CharFxAura, aura, on ? 1u : 0u); }

void AvCharDamage(AgentId agent, AgentId attacker, float fraction, uint32_t skill, uint32_t flags) {
    if (!ApiHasId(agent, "AvCharDamage")) return;
    IAgentView::CCharData* r = AvGetCharData(agent);
    // Flag 0x2 leaves the record's health alone and reports 0 as applied, though the effect is
    // still queued. Hits arriving through AvCharUpdate pass only 0 or 0x1, so they do go through
    // CharBarChange.
    const float applied = (flags & 0x2) ? 0.0f : CharBarChange(&r->health, fraction);
    // Effect arguments are 32-bit words, so floats are passed as bit patterns: 0.5 travels as
    // 0x3F000000. The requested fraction and the change CharBarChange answered are sent
    // separately.
    if (CharView* v = ApiView(agent))
        CharViewQueueEffect(v, CharFxDamage, attacker, std::bit_cast<uint32_t>(fraction), std::bit_cast<uint32_t>(applied), skill, flags);
}

void AvCharEffect11(AgentId agent, AgentId attacker, uint32_t bar, float change, uint32_t skill, uint32_t flags) {
    if (!ApiHasId(agent, "AvCharEffect11")) return;
    IAgentView::CCharData* r = AvGetCharData(agent);
    // Every bar number other than CharBarEnergy means health; the other bar setters here choose in
    // the same way.
    const float applied = CharBarChange(bar == CharBarEnergy ? &r->energy : &r->health, change);
    if (CharView* v = ApiView(agent)) {
        IAgentView::EffectChar* e = CharViewQueueEffect(v, CharFxBarChange, attacker, bar, std::bit_cast<uint32_t>(change), std::bit_cast<uint32_t>(applied),
                                                        skill, flags);
        (void)e;
    }
}

// With a view the change goes through CharViewSetLevel; only without one is the record function
// called directly.
void AvCharSetLevel(AgentId agent, uint8_t level) {
    if (CharView* v = ApiView(agent))
        CharViewSetLevel(v, level);
    else
        AvCharRecordSetLevel(agent, level);
}

void AvCharLevelUp(AgentId agent, uint8_t level) {
    // The shown level and its notification follow with the effect.
    AvGetCharData(agent)->level = level;
    // The record already has the new level here, while AvGetCharLevel goes on answering the shown
    // one if there is a view.
    if (CharView* v = ApiView(agent)) CharViewQueueEffect(v, CharFxLevelUp, level);
}

// Changes the record's maximum first and then brings the view along by an effect.
void AvCharSetBarMax(AgentId agent, uint32_t bar, uint32_t maxUnits) {
    if (!ApiHasId(agent, "AvCharSetBarMax")) return;
    IAgentView::CCharData* r = AvGetCharData(agent);
    CharBar& b = bar == CharBarEnergy ? r->energy : r->health;
    // For a dead character only the maximum is stored; CharBarSetMaxUnits is kept for the living.
    if (r->stateFlags & CharStateDead)
        b.maxUnits = maxUnits;
    else
        CharBarSetMaxUnits(&b, maxUnits);
    // Bar values are fractions, so 1.0 is a full bar. This comes after the maximum is set and
    // overrides whatever value that step left.
    if (AvGetInstanceType() == 0) b.value = 1.0f;
    CharView* v = ApiView(agent);
    if (!v) return;
    CharBar& shown = bar == CharBarEnergy ? v->shown.energy : v->shown.health;
    // A view that has no maximum yet takes it at once: from 0 to 480 shows directly, whereas a
    // later change from 480 to 500 waits for the queued effect.
    if (shown.maxUnits == 0) shown.maxUnits = maxUnits;
    CharViewQueueEffect(v, CharFxBarMax, bar, maxUnits);
}

void AvCharSetBarRate(AgentId agent, uint32_t bar, float rate) {
    if (!ApiHasId(agent, "AvCharSetBarRate")) return;
    IAgentView::CCharData* r = AvGetCharData(agent);
    (bar == CharBarEnergy ? r->energy : r->health).rate = rate;
    if (CharView* v = ApiView(agent)) CharViewQueueEffect(v, CharFxBarRate, bar, std::bit_cast<uint32_t>(rate));
}

// Unlike the rate and the cap, a value is written straight into the shown copy too and queues no
// effect, so AvGetCharBar and AvGetCharHealth see it immediately.
void AvCharSetBarValue(AgentId agent, uint32_t bar, float value) {
    if (!ApiHasId(agent, "AvCharSetBarValue")) return;
    IAgentView::CCharData* r = AvGetCharData(agent);
    (bar == CharBarEnergy ? r->energy : r->health).value = value;
    if (CharView* v = ApiView(agent)) (bar == CharBarEnergy ? v->shown.energy : v->shown.health).value = value;
}

void AvCharSetBarCap(AgentId agent, uint32_t bar, float cap, float capRate) {
    if (!ApiHasId(agent, "AvCharSetBarCap")) return;
    IAgentView::CCharData* r = AvGetCharData(agent);
    CharBar& b = bar == CharBarEnergy ? r->energy : r->health;
    b.cap = cap;
    b.capRate = capRate;
    if (CharView* v = ApiView(agent)) CharViewQueueEffect(v, CharFxBarCap, bar, std::bit_cast<uint32_t>(cap), std::bit_cast<uint32_t>(capRate));
}

// Acts on energy alone. The record takes the change now and the view receives the same delta as an
// effect.
void AvCharEffect16(AgentId agent, float delta) {
    AvCharRecordAddEnergy(agent, delta);
    if (CharView* v = ApiView(agent)) CharViewQueueEffect(v, CharFxBarDelta, CharBarEnergy, std::bit_cast<uint32_t>(delta));
}

namespace {
// Effects 17 (set) and 18 (change): the record at once without notification.
void ApiState(AgentId agent, uint32_t flags, bool change) {
    if (!ApiHasId(agent, change ? "AvCharEffect18" : "AvCharEffect17")) return;
    if (change)
        AvCharRecordChangeState(agent, flags, false);
    else
        AvCharRecordSetState(agent, flags, false);
    if (CharView* v = ApiView(agent)) {
        // Has to follow the record write above, since it reads the dead bit from the record. Death
        // therefore shows at once, while the full flags reach the view with the queued effect.
        ApiStateAtOnce(v);
        CharViewQueueEffect(v, change ? CharFxStateChange : CharFxStateSet, flags);
    }
}
}  // namespace

void AvCharEffect17(AgentId agent, uint32_t flags) { ApiState(agent, flags, false); }
void AvCharEffect18(AgentId agent, uint32_t flags) { ApiState(agent, flags, true); }

void AvCharSetMarker(AgentId agent, uint8_t value) {
    if (CharView* v = ApiView(agent)) CharViewSetMarker(v, value);
}

void AvCharSetTeamColor(AgentId agent, uint8_t colour) {
    if (!ApiHasId(agent, "AvCharSetTeamColor")) return;
    AvCharRecordSetTeamColour(agent, colour);
    // The colours are applied after the record holds the new value; without a view the record
    // alone keeps it.
    if (CharView* v = ApiView(agent)) CharViewApplyTeamColours(v);
}

void AvCharSetStance(AgentId agent, uint8_t pose) {
    if (!ApiHasId(agent, "AvCharSetStance")) return;
    AvCharRecordSetStancePose(agent, pose);
    // The pose is copied directly and queues nothing, so the record and the shown copy agree on
    // return.
    if (CharView* v = ApiView(agent)) v->shown.stancePose = pose;
}

void AvCharSetGuildIndex(AgentId agent, uint16_t guild) {
    AvCharRecordSetGuild(agent, guild);
    // A new guild also has the view's team colours applied again.
    if (CharView* v = ApiView(agent)) CharViewApplyTeamColours(v);
}

void AvCharSetProfessions(AgentId agent, uint8_t primary, uint8_t secondary) {
    if (!ApiHasId(agent, "AvCharSetProfessions")) return;
    AvCharRecordSetProfessions(agent, primary, secondary);
    // Both copies are written because AvGetAgentProfessions prefers the shown one whenever a view
    // exists.
    if (CharView* v = ApiView(agent)) {
        v->shown.primaryProfession = primary;
        v->shown.secondaryProfession = secondary;
    }
}

void AvCharSetAttackSpeed(AgentId agent, float speed, float scale) {
    CharView* v = ApiView(agent);
    // A missing view is a programming error here, whereas the fade and sound entries simply ignore
    // it.
    ED_ASSERT_MSG(v != nullptr, "AvCharSetAttackSpeed: no character view");
    if (v) CharViewSetAttackSpeed(v, speed, scale);
}

void AvCharSetFade(AgentId agent, uint32_t durationMs, float opacity) {
    // CharViewFade takes the opacity first and the duration second, the reverse of this entry.
    if (CharView* v = ApiView(agent)) CharViewFade(v, opacity, durationMs);
}

// Works on the record alone; a view is neither needed nor touched.
void AvCharResetPending(AgentId agent) { AvCharRecordReset(agent); }

void AvCharTransform(AgentId agent, uint32_t key) {
    if (CharView* v = ApiView(agent))
        CharViewTransform(v, key);
    else
        AvLogf(2, u"AvCharTransform(): agent %u has no character view", agent);
}

void AvCharRevert(AgentId agent) {
    if (CharView* v = ApiView(agent))
        CharViewRevert(v);
    else
        AvLogf(2, u"AvCharRevert(): agent %u has no character view", agent);
}

void AvCharPlaySound(AgentId agent, const char16_t* name, uint32_t flags) {
    if (CharView* v = ApiView(agent)) CharViewPlaySound(v, name, flags);
}

void AvCharSpeak(AgentId agent, HSoundRef sound) {
    if (CharView* v = ApiView(agent)) CharViewSpeak(v, sound);
}

void AvCharStopSpeech(AgentId agent) {
    if (CharView* v = ApiView(agent)) CharViewStopSpeaking(v);
}

int32_t AvCharPlayPose(AgentId agent, uint32_t sequence, uint32_t variant, bool held) {
    CharView* v = ApiView(agent);
    // The held flag and the variant change places on the way to CharViewPlaySequence. Without a
    // view the answer is 0.
    return v ? CharViewPlaySequence(v, sequence, held, variant) : 0;
}

void AvCharEndPose(AgentId agent) {
    if (CharView* v = ApiView(agent)) CharViewEndSequence(v);
}

// Outposts keep the side the view was made with.
void AvCharRecomputeParty(AgentId agent) {
    if (AvGetInstanceType() == 0) return;
    if (CharView* v = AvGetCharViewOf(agent)) CharViewRecomputeParty(v);
}

// Tests the instance type before collecting, so an outpost skips the walk altogether. Each id is
// looked up again, and one without a character view is passed over.
void AvCharRecomputePartyAll() {
    if (AvGetInstanceType() == 0) return;
    TArray<AgentId> ids;
    AvCollectAgents(219, &ids);
    for (AgentId id : ids) AvCharRecomputeParty(id);
}

// A world effect belongs to no character, so it borrows the effect queue of the hidden view, with
// 0 where other effects name an agent. It is dropped while there is no hidden view.
void AvCharWorldEffect(uint32_t effect, float x, float y, uint32_t packed) {
    if (CharView* h = AvCharHiddenView()) CharViewQueueEffect(h, CharFxWorld, 0, effect, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), packed);
}

void AvCharUpdate(uint32_t op, AgentId agent, const uint32_t* words, uint32_t count) {
    // The words are unpacked before the operation is known, so each case can use them freely: a
    // message of two words leaves w2, w3 and w4 at 0.
    const uint32_t w0 = ApiWord(words, count, 0), w1 = ApiWord(words, count, 1), w2 = ApiWord(words, count, 2);
    const uint32_t w3 = ApiWord(words, count, 3), w4 = ApiWord(words, count, 4);
    // Every operation here is about one character, and its record is kept by id: an id
    // of 0 or beyond the agent ids is the server's fault.
    if (!agent || agent >= AgIdLimit) {
        LogPrintfA(2, "AvCharUpdate(): operation %u for agent id %u; dropped", op, agent);
        return;
    }
    switch (op) {
    case 0: AvCharRebuildAppearance(agent); return;
    case 1: AvCharAction(agent, CharActBeginExchange); return;
    case 2: AvCharAction(agent, CharActBeginRanged); return;
    case 3: AvCharAction(agent, CharActStopAttack); return;
    case 4: AvCharAttack(agent, w0, w1); return;
    case 9: AvCharEffect(agent, CharFxNotice); return;
    case 11:
        // Calls the view directly instead of queueing, so it does not wait behind earlier actions
        // or effects; the glow in case 29 does the same.
        if (CharView* v = ApiView(agent)) CharViewAnnounce(v, w0);
        return;
    case 13: AvCharAction(agent, CharActCombine); return;
    case 20: AvCharEffect(agent, CharFxFollowModel, w0, w1); return;
    // The second and third words change places: a message of 5, 7, 9 queues the emote with
    // arguments 5, 9, 7.
    case 23: AvCharAction(agent, CharActEmote, w0, w2, w1); return;
    case 25: AvCharAction(agent, CharActVoice, w0, w1); return;
    case 26: AvCharAction(agent, CharActGraded, w0, w1); return;
    case 27: AvCharAction(agent, CharActNumbered, w0, w1); return;
    case 29:
        if (CharView* v = ApiView(agent)) CharViewSetGlow(v, w0);
        return;
    case 30:
    case 31: AvCharSetGuildIndex(agent, static_cast<uint16_t>(w0)); return;
    // The value arrives as the bits of a float, so it is reinterpreted and not converted:
    // 0x3F800000 means 1.0.
    case 33: AvCharSetBarValue(agent, w0, std::bit_cast<float>(w1)); return;
    case 35: AvCharEffect(agent, CharFxKnockDown, w0); return;
    // Only the low byte is kept, so a word of 256 would set level 0.
    case 36: AvCharSetLevel(agent, static_cast<uint8_t>(w0)); return;
    case 37: AvCharLevelUp(agent, static_cast<uint8_t>(w0)); return;
    case 38: AvCharEffect(agent, CharFxHitResult, w0, w1); return;
    case 39: AvCharAction(agent, CharActPickUp, w0); return;
    case 41: AvCharSetBarMax(agent, w0, w1); return;
    case 43: AvCharSetBarRate(agent, w0, std::bit_cast<float>(w1)); return;
    case 46: AvCharAction(agent, CharActSkillBegin); return;
    case 47: AvCharAction(agent, CharActRangedSkillBegin); return;
    case 49: AvCharAction(agent, CharActSkillCancelled); return;
    case 50: AvCharSkill(agent, w0, w1); return;
    case 54: AvCharEffect(agent, CharFxNumber, w0, w1); return;
    case 58: AvCharAction(agent, CharActSkillAtCurrent); return;
    case 59: AvCharAction(agent, CharActSkillInterrupted); return;
    case 60: AvCharAction(agent, CharActActivation, w0, w1); return;
    case 61: AvCharAction(agent, CharActActivationTime, w0); return;
    // The delta is taken from the second word; the first is not read.
    case 62: AvCharEffect16(agent, std::bit_cast<float>(w1)); return;
    case 65: AvCharSetTeamColor(agent, static_cast<uint8_t>(w0)); return;
    case 66: AvCharSetStance(agent, static_cast<uint8_t>(w0)); return;
    // Codes 16 to 18: (attacker, fraction, skill, kind); the second kind hits hard.
    case AvCharOpHit: AvCharDamage(agent, w0, std::bit_cast<float>(w1), w2, w3 == 1 ? 0x1u : 0u); return;
    // The one case that reads all five words: attacker, bar, change as float bits, skill and
    // flags.
    case AvCharOpChange: AvCharEffect11(agent, w0, w1, std::bit_cast<float>(w2), w3, w4); return;
    case AvCharOpMessage + 241: AvCharEffect17(agent, w0); return;
    case AvCharOpMessage + 242: AvCharEffect18(agent, w0); return;
    default: {
        // Operations of other modules' views reach nothing here; said once each.
        static uint8_t said[0x500] = {};
        // The size test must come before the index. The table covers operations 0 to 1279, and
        // larger numbers are dropped without a log line.
        if (op < sizeof said && !said[op]) {
            said[op] = 1;
            AvLogf(3, u"AvCharUpdate(): operation %u has no character-view entry", op);
        }
        return;
    }
    }
}

// Fills the table in three passes: characters, gadgets, then the entries here. A field set twice
// keeps the last assignment, so the order matters.
void AvFillViewOps(GameViewOps* ops) {
    CharFillViewOps(ops);
    AvFillGadgetViewOps(ops);
    ops->isAgentValid = &AvIsAgentValid;
    // Tests for the view first because AvGetAgentHeight asserts on a missing one; callers of this
    // callback get 0 instead.
    ops->agentHeight = [](AgentId agent) { return AvGetView(agent) ? AvGetAgentHeight(agent) : 0.0f; };
    ops->agentPosition = [](AgentId agent, float* x, float* y, float* z) {
        Vec3 p{0, 0, 0};
        // The position query asserts as well, so an agent without a view answers the origin.
        if (AvGetView(agent)) AvGetAgentPosition(agent, &p);
        *x = p.x, *y = p.y, *z = p.z;
    };
    ops->createCharacterView = &AvCreateNpcView;
    ops->createPlayerView = &AvCreatePlayerView;
    ops->destroyCharacterView = &AvRemoveCharView;
    ops->setAura = &AvCharSetAura;
    ops->fadeOpacity = &AvCharSetFade;
    ops->setAppearanceOverride = &AvCharTransform;
    ops->clearAppearanceOverride = &AvCharRevert;
    // Adapts the callback's arguments to a queued action. A lambda without captures converts to
    // the plain function pointer the table holds, so it must not start capturing.
    ops->setEquipment = [](AgentId agent, uint32_t slot, uint32_t item) {
        AvCharAction(agent, CharActEquip, slot, item);
    };
    ops->clearEquipment = [](AgentId agent, uint32_t slot) { AvCharAction(agent, CharActUnequip, slot); };
    // The server names the agent (observing with a selection): one without a view is dropped.
    ops->selectAgent = [](AgentId agent) {
        // Agent 0 skips this test and goes on to AvSelectAgent.
        if (agent && !AvGetView(agent)) {
            LogPrintfA(2, "AvSelectAgent(): agent %u has no view; not selected", agent);
            return;
        }
        AvSelectAgent(agent);
    };
    ops->selectedAgent = &AvGetSelectedAgent;
    ops->holdSelection = &AvSuspendSelection;
    // Sets the focus agent and notifies listeners; the eye and target given to AvSetCameraAt are
    // not involved.
    ops->setCameraTarget = &AvSetFocus;
    ops->watchPoint = &AvFocusNamedPoint;
    ops->setModeFlags = &AvSetManagerFlags;
    ops->leaveCinematic = &AvEndCinematic;
    ops->selectMusic = &AvPlayMusicCue;
    ops->deferCall = &AvCharRunWhenIdle;
    // The callback has no place for AvCharRunDeferred's first argument, so 0 is supplied here.
    ops->runDeferred = [](void (*fn)()) { AvCharRunDeferred(0, fn); };
    ops->charUpdate = &AvCharUpdate;
}
