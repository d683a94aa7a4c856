/*
 * Creates, updates, draws and destroys the views of characters, and keeps the module state they
 * share. Each view works from two sets of values: the agent's record, found by agent id, and its
 * own copy in shown, which drives the picture; the setters write both. Each frame
 * AvCharPrepareFrame advances what is common to all views, Update then runs queued actions,
 * movement, sound and bars, and Draw poses the model and adds shadow and health bar.
 * CharViewCreate may run before the model files are there, in which case CharViewModelArrived
 * completes the view. Shutdown must remove the views before the records and bar drawing they use.
 */
#include "agentview/char/avcharview.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <typeinfo>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharbar.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/char/avcharfiles.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharspawn.h"
#include "agentview/char/avcharspeech.h"
#include "agentview/char/avchartables.h"
#include "agentview/char/avcharwater.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/music/avmusic.h"
#include "agentview/select/avselect.h"
#include "agentview/shadow/avshadow.h"
#include "agentview/util/avutil.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/host/viewops.h"
#include "game/char/chrecords.h"
#include "game/mission/mscli.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"
#include "text/chardata/chardata.h"

namespace {

constexpr uint32_t kCharLocalEffect = 3;
constexpr uint32_t kCharStateLinkedModel = 195371;
constexpr uint32_t kCharHighlighted = 0x190;
constexpr uint32_t kCharSelected = 0x80;
constexpr float kCharShadowRange = 1500.0f;

// One instance serves the whole module: the view with agent 0, the marker angle common to all
// bars, and whether bar drawing was started, which keeps startup and shutdown paired.
struct CharModuleState {
    CharView* hidden = nullptr;
    float markerAngle = 0.0f;
    bool barDrawing = false;
};

CharModuleState& CharModule() {
    static CharModuleState state;
    return state;
}

// Player number 0 means the character is no player.
bool CharIsPlayer(const CharView* v) { return v->playerNumber != 0; }

// The players present: the character client keeps no count of its own, so the views
// of player characters stand for it.
uint32_t CharPlayerViewCount() {
    // Walks the whole view table on each call, and CharViewGetColour calls it each time a colour
    // is asked for. Id 0 is no agent, so the walk starts at 1.
    uint32_t n = 0;
    for (AgentId id = 1; id < AvViewTableCount(); ++id)
        if (const CharView* v = AvGetCharViewOf(id)) n += CharIsPlayer(v);
    return n;
}

float CharCameraDistance(const CharView* v) {
    const Vec3& eye = AvGetCameraEye();
    const float dx = v->pos.x - eye.x, dy = v->pos.y - eye.y, dz = v->pos.z - eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void CharViewUpdatePartyAlly(CharView* v) {
    bool ally = false;
    // In instance type 1 either own-side bit makes an ally; elsewhere only ChCliLookOwnSide1 does.
    // Players count as allies in both cases.
    if (AvGetInstanceType() == 1)
        ally = CharIsPlayer(v) || (v->appearanceFlags & (ChCliLookOwnSide1 | ChCliLookOwnSide2)) != 0;
    else
        ally = CharIsPlayer(v) || (v->appearanceFlags & ChCliLookOwnSide1) != 0;
    CharViewSetPartyAlly(v, ally);
}

void CharViewEnterStancePose(CharView* v) {
    v->stateFlags |= CharViewStancePose;
    uint32_t pose = v->shown.stancePose;
    if (pose >= CharStancePoseCount) {
        // Server data outside the table: the plain stance shows.
        CharViewLogf(v, u"CharView::Init(): stance pose %u of agent %u outside the table", pose, v->agent);
        pose = 0;
    }
    if (pose > 0 && v->model) {
        const int32_t index = AvSeqFind(v->model, CharStancePoseSequence(pose), 0);
        // The pose's sequence plays under state 16, so it gets that state's priority and flags. A
        // model that lacks the sequence falls through to the state's own one below.
        if (index >= 0) {
            CharViewPlayState(v, 16, CharStancePoseSequence(pose), index, INFINITY);
            return;
        }
    }
    CharViewPlayTableState(v, 16, INFINITY);
}

// What the model shows from the start: the local effect, the stance pose or idle, the
// linked model of its state.
void CharViewPoseModel(CharView* v) {
    // Reads shown, so the record must have been copied before. CharViewCreate calls this even with
    // no model yet, and CharViewModelArrived calls it again because the effect and the pose lookup
    // need one.
    if ((v->shown.stateFlags & CharStateLocalEffect) && v->model) ModelAddEffect(v->model, kCharLocalEffect);
    if (v->shown.stateFlags & CharStatePosture1000)
        CharViewEnterStancePose(v);
    else
        CharViewPlayIdle(v);
    if (v->shown.stateFlags & CharStateLinkedEffect) CharViewLink(v, 6, 0, kCharStateLinkedModel, 1.0f, 0x2 | 0x4);
}

// Moves the opacity toward its target and stops exactly there, whichever way the rate points.
// Fading from 1 to 0 in 500 ms gives a rate of -2 per second; after 0.1 s the value is 0.8, and
// the model gets alpha 204.
void CharViewOpacity(CharView* v, float dt) {
    if (v->opacityCurrent == v->opacityTarget) return;
    v->opacityCurrent += v->opacityRate * dt;
    if ((v->opacityRate >= 0.0f && v->opacityCurrent >= v->opacityTarget) ||
        (v->opacityRate < 0.0f && v->opacityCurrent <= v->opacityTarget))
        v->opacityCurrent = v->opacityTarget;
    const uint8_t alpha = static_cast<uint8_t>(std::lround(std::clamp(v->opacityCurrent, 0.0f, 1.0f) * 255.0f));
    v->opacity = alpha;
    // The flag is set for anything short of full opacity: alpha 254 sets it, 255 clears it.
    AvViewSetFlags(v, AvViewHidden, alpha < 255);
    if (v->model) ModelSetOpacity(v->model, alpha);
}

// Takes over the caller's handle and closes the previous one, so the view owns at most one sound
// here. A null sound simply leaves the view without one. The speaking layer keeps a handle of its
// own.
void CharViewTakeSound(CharView* v, HSoundRef sound, uint32_t flags) {
    AvCloseSound(v->lastSound);
    v->lastSound = sound;
    if ((flags & CharSoundSpeaks) && sound) CharViewSpeak(v, sound);
}

// A sound whose file had to come first starts where the character is now.
void CharViewSoundCame(uint32_t agent, HSoundRef sound, uint32_t flags) {
    // Looked up by id because the view may have been removed while the file loaded; the sound then
    // has no owner and is stopped and closed here.
    CharView* v = AvGetCharViewOf(agent);
    if (!v) {
        AvSoundStop(sound);
        AvCloseSound(sound);
        return;
    }
    AvSoundMove(sound, v->pos);
    CharViewTakeSound(v, sound, flags);
}

}  // namespace

void CharViewRecomputeParty(CharView* v) { CharViewUpdatePartyAlly(v); }

// ---- module ----

void AvCharInitialize() {
    CharModuleState& m = CharModule();
    // The tests on barDrawing and hidden make a second call harmless: neither the bar drawing nor
    // the hidden view is set up twice.
    if (!m.barDrawing) CharBarDrawStartup();
    m.barDrawing = true;
    m.markerAngle = 0.0f;
    AvCharActionsInit();
    // Selection asks the view's own byte: a view outlives its agent in the client state
    // while it is being removed.
    AvSetAllegianceQuery([](AgentId agent) -> uint32_t {
        const CharView* v = AvGetCharViewOf(agent);
        return v ? v->allegiance : CharAllegianceNone;
    });
    if (!m.hidden) {
        m.hidden = new CharView;
        AvViewConstruct(m.hidden, 0, AvKindCharacter);
        m.hidden->allegiance = 1;
        m.hidden->shown.level = CharLevelUnknown;
    }
}

void AvCharShutdown() {
    CharModuleState& m = CharModule();
    CharSpawnGhostsDropAll();
    // Taken back before the views go, so selection cannot ask for an allegiance while they are
    // being removed. The loop further down runs from the highest id to 1: a table count of 4 gives
    // 3, 2, 1, and a count of 0 or 1 gives nothing.
    AvSetAllegianceQuery(nullptr);
    // Deferred work is dropped unrun; the views free their own records.
    AvCharActionsShutdown();
    // Views still in the table hold sets and records: they go first.
    for (AgentId id = AvViewTableCount(); id-- > 1;)
        if (CharView* v = AvGetCharViewOf(id)) AvManagerRemoveView(v);
    // The hidden view has agent 0, which the loop above never visits. It must go before the bar
    // drawing shuts down, because its destructor frees a bar drawing too.
    delete m.hidden;
    m.hidden = nullptr;
    if (m.barDrawing) CharBarDrawShutdown();
    m.barDrawing = false;
    CharPendingDropAll();
    AvCharFreeRecords();
}

void AvCharPrepareFrame(float dt) {
    AvCharAdvanceRecords(dt);
    // Advanced once per frame here and not in the views, so all markers move together and their
    // speed does not depend on how many views there are.
    CharModule().markerAngle = CharBarAdvanceMarker(CharModule().markerAngle, dt);
    AvCharPollPendingGhosts();
    AvCharPollModelFiles();
}

float AvCharMarkerAngle() { return CharModule().markerAngle; }
CharView* AvCharHiddenView() { return CharModule().hidden; }

// ---- views ----

// Test views and other classes may carry the character kind: only real ones answer.
// Asked several times per action: the class is final, so its exact type suffices,
// which costs far less than a cast searching the hierarchy.
CharView* AvGetCharViewOf(AgentId agent) {
    AgentView* view = AvGetCharView(agent);
    return view && typeid(*view) == typeid(CharView) ? static_cast<CharView*>(view) : nullptr;
}

// Returns null while the module's manager is not running or for agent 0. The view joins the
// manager only at the end, once its record, weapons, pose and party state are set.
CharView* CharViewCreate(AgentId agent, uint32_t appearanceKey, uint8_t allegiance, uint32_t playerNumber) {
    if (!AvIsRunning() || agent == 0) return nullptr;
    // An agent has one view at a time; an older one is removed before the new one takes its id.
    if (AgentView* old = AvGetView(agent)) AvManagerRemoveView(old);
    auto* v = new CharView;
    AvViewConstruct(v, agent, AvKindCharacter);
    v->appearanceKey = appearanceKey;
    v->allegiance = allegiance;
    v->playerNumber = playerNumber;
    v->shown.level = CharLevelUnknown;
    if (playerNumber && playerNumber == MsCliGetPlayerNumber()) v->stateFlags |= CharViewLocal;
    // A model built before its files arrive shows placeholders for good.
    if (CharViewFetchModelFiles(v)) CharViewBuildModel(v);
    const ChCliAppearance* look = appearanceKey ? ChCliGetAppearanceByKey(appearanceKey) : nullptr;
    if (!look) look = ChCliGetAgentAppearance(agent);
    if (look && CharDataUnpack(6, look->words[3]) == 1) v->stateFlags |= CharViewSexOne;
    v->charData = AvGetCharData(agent);
    // charData keeps pointing at the stored record while shown is a separate copy, which lets the
    // picture lag behind the record while effects wait. The dead test and CharViewPoseModel below
    // read this copy.
    v->shown = *v->charData;
    CharViewSetWeapons(v, 0, 0);
    CharViewArmFidget(v);
    v->projectileStreak = 0;
    v->activeSkill = 0;
    v->healthBar.colour = CharViewGetColour(v, false);
    // A character can already be dead when it comes into sight; it gets the dead flag and ground
    // alignment here, as no death is played for it.
    if (v->shown.stateFlags & CharStateDead) {
        v->stateFlags |= CharViewDead;
        AvViewSetGroundAlign(v, true);
    }
    CharViewPoseModel(v);
    CharViewUpdatePartyAlly(v);
    AvManagerAddView(v);
    return v;
}

void CharViewModelArrived(CharView* v) {
    CharViewBuildModel(v);
    // Weapons equipped while the files were on their way reach the composite now.
    if (v->weaponItem) CharViewSetSlotItem(v, 0, v->weaponItem);
    if (v->offhandItem) CharViewSetSlotItem(v, 1, v->offhandItem);
    CharViewPoseModel(v);
}

// The bar colour, the name masks and the selection each depend on allegiance, so all of them are
// refreshed with it.
void CharViewSetAllegiance(CharView* v, uint8_t allegiance) {
    v->allegiance = allegiance;
    v->healthBar.colour = CharViewGetColour(v, false);
    AvReevaluateNameMasks(v);
    AvSelectRefresh(v->agent);
}

// The game side reaches the views through these entries by agent id only. Creatures start with no
// allegiance and receive it later through setAllegiance, while players start with 1. An unknown
// agent is ignored.
void CharFillViewOps(GameViewOps* ops) {
    ops->createCharacterView = [](AgentId agent, uint32_t key) { CharViewCreate(agent, key, CharAllegianceNone, 0); };
    ops->createPlayerView = [](AgentId agent, uint32_t key, uint32_t player) {
        CharViewCreate(agent, key, 1, player);
    };
    ops->destroyCharacterView = [](AgentId agent) { CharViewDestroyAgent(agent); };
    ops->setAllegiance = [](AgentId agent, uint32_t allegiance) {
        if (CharView* v = AvGetCharViewOf(agent)) CharViewSetAllegiance(v, static_cast<uint8_t>(allegiance));
    };
}

void CharViewDestroyAgent(AgentId agent) {
    if (CharView* v = AvGetCharViewOf(agent)) AvManagerRemoveView(v);
}

// Undoes what the view set up, piece by piece. Queued work and the callbacks that name this agent
// go first, so nothing later can reach the view; the model and drawing resources go last. The
// tests on agent spare the hidden view, which has no record or pending entries.
CharView::~CharView() {
    // The record outlives a party ally's view; the store may already be gone.
    if (!(stateFlags & CharViewPartyAlly) && agent)
        if (IAgentView::CCharData* r = AvFindCharData(agent)) CharRecordReset(r);
    CharViewDropQueue(this);
    CharViewLetSpeechGo(this);
    AvCloseSound(lastSound);
    // A file still on its way would otherwise call CharViewSoundCame for this id, and a new view
    // of the same agent would receive the old one's sound.
    AvSoundForget(agent, &CharViewSoundCame);
    if (agent) CharPendingDropAgent(agent);
    CharViewCancelModelFiles(this);
    if (stateFlags & CharViewCombat) CharViewLeaveCombatStance(this, nullptr);
    if (stateFlags & CharViewSpawnGhostMade) CharViewDropSpawnGhost(this);
    if (stateFlags & CharViewAnnounceGone) {
        const uintptr_t words[1] = {agent};
        AvNotify(0x10000016, words, 1);
    }
    CharAnimSetRelease(transformAnimSet);
    transformAnimSet = nullptr;
    HandleCloseSafe(transformComposite);
    transformComposite = nullptr;
    CharViewReleaseModel(this);
    HandleCloseSafe(shadow);
    shadow = nullptr;
    CharBarDrawFree(&healthBar.drawing);
}

// Only gathers the facts; CharColour makes the choice. A missing record counts as team colour 0,
// and the party count is passed only in instance type 1.
uint32_t CharViewGetColour(const CharView* v, bool text) {
    CharColourInput in;
    in.dead = (v->stateFlags & CharViewDead) != 0;
    in.allegiance = v->allegiance;
    in.player = CharIsPlayer(v);
    in.localPlayer = (v->stateFlags & CharViewLocal) != 0;
    in.instanceType = AvGetInstanceType();
    in.playerCount = CharPlayerViewCount();
    in.teamMap = (AvGetMapParam() & 0x40000) != 0;
    const IAgentView::CCharData* r = AvFindCharData(v->agent);
    in.teamColour = r ? r->teamColour : 0;
    in.teamCount = MsCliGetInstanceType() == 1 ? MsCliGetPartyCount() : 0;
    in.textColour = text;
    return CharColour(in);
}

void CharView::GetRingStyle(bool selected, AvRingStyle* out) {
    const uint32_t colour = CharViewGetColour(this, false);
    // Keeps the colour and replaces its top byte with the ring's strength: 0xFF112233 becomes
    // 0xC0112233 when selected and 0x60112233 otherwise.
    out->colour = (colour & 0x00FFFFFFu) | ((selected ? 192u : 96u) << 24);
    out->kind = (allegiance == CharAllegianceEnemy && (AvGetMapParam() & 0x40000)) ? 0u : 1u;
}

void CharViewSetFocus(CharView* v, bool on) {
    if (on)
        v->stateFlags |= CharViewFocus;
    else
        v->stateFlags &= ~CharViewFocus;
}

void CharViewSetPartyAlly(CharView* v, bool on) {
    const bool was = (v->stateFlags & CharViewPartyAlly) != 0;
    // Leaving early when nothing changes keeps AvCombatBegin and AvCombatEnd paired: a view
    // already in combat is counted in or out once per real change.
    if (was == on) return;
    if (on)
        v->stateFlags |= CharViewPartyAlly;
    else
        v->stateFlags &= ~CharViewPartyAlly;
    if (v->stateFlags & CharViewCombat) {
        if (on)
            AvCombatBegin();
        else
            AvCombatEnd();
    }
}

void CharViewLogf(const CharView* v, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    AvShowDebugTextV(2, v->agent ? ChCliGetAgentDisplayName(v->agent) : nullptr, format, args);
    va_end(args);
}

void CharViewPlaySound(CharView* v, const char16_t* name, uint32_t flags) {
    // A sound still playing, or one still waiting for its file, wins over the new request, which
    // is dropped and not queued.
    if (AvSoundPlaying(v->lastSound) || AvSoundWaitsFor(v->agent, &CharViewSoundCame)) return;
    // Bit 0x40 is always removed and players gain 0x2000, so 0x10040 becomes 0x12000 for a player
    // and 0x10000 for a creature. The speaking bit passes through to CharViewTakeSound.
    flags &= ~0x40u;
    if (CharIsPlayer(v)) flags |= 0x2000u;
    CharViewTakeSound(v, AvPlayNamedFor(name, flags, v->pos, v->agent, &CharViewSoundCame), flags);
}

void CharViewFade(CharView* v, float target, uint32_t ms) {
    v->opacityTarget = target;
    // With no duration the target is reached now. CharViewOpacity does nothing once current equals
    // target, so the alpha has to be sent to the model here; it also avoids a division by zero
    // below.
    if (ms == 0) {
        v->opacityCurrent = target;
        v->opacityRate = 0.0f;
        CharViewOpacity(v, 0.0f);
        const uint8_t alpha = static_cast<uint8_t>(std::lround(std::clamp(target, 0.0f, 1.0f) * 255.0f));
        v->opacity = alpha;
        AvViewSetFlags(v, AvViewHidden, alpha < 255);
        if (v->model) ModelSetOpacity(v->model, alpha);
        return;
    }
    v->opacityRate = (target - v->opacityCurrent) / (static_cast<float>(ms) * 0.001f);
}

void CharViewSetAttackSpeed(CharView* v, float speed, float scale) {
    // A zero in either value leaves both old ones in place, so speed and scale stay a matching
    // pair.
    if (speed == 0.0f || scale == 0.0f) {
        CharViewLogf(v, u"CharView::SetAttackSpeed(): zero speed for agent %u ignored", v->agent);
        return;
    }
    v->attackSpeed = speed;
    v->attackSpeedScale = scale;
}

void CharViewSetLevel(CharView* v, uint8_t level) {
    AvCharRecordSetLevel(v->agent, level);
    v->shown.level = level;
}

void CharViewSetStateFlags(CharView* v, uint32_t flags, bool notify) {
    AvCharRecordSetState(v->agent, flags, notify);
    // The caller's notify goes to the record alone; the copy is brought to the same flags with
    // false.
    CharRecordApplyState(&v->shown, flags, false);
}

// Writes the record and the shown copy alike, so the bar changes at once and not when the record
// is next read. Any bar other than CharBarEnergy is taken as health.
void CharViewSetBar(CharView* v, uint32_t bar, float value, float rate, float cap, float capRate) {
    AvCharRecordSetBar(v->agent, bar, value, rate, cap, capRate);
    CharBar& b = bar == CharBarEnergy ? v->shown.energy : v->shown.health;
    b.value = value;
    b.rate = rate;
    b.cap = cap;
    b.capRate = capRate;
}

void CharViewSetMaxUnits(CharView* v, uint32_t bar, uint32_t maxUnits) {
    AvCharRecordSetMaxUnits(v->agent, bar, maxUnits);
    CharBarSetMaxUnits(bar == CharBarEnergy ? &v->shown.energy : &v->shown.health, maxUnits);
}

// ---- per frame ----

void CharView::Update(float dt) {
    AgentView::Update(dt);
    // The hidden view stops here: it has no agent, and so no record, actions or movement to step.
    if (!agent) return;
    if (stateFlags & CharViewFocus) AvSetFocusPosition(pos);
    CharViewWater(this);
    CharViewRunUnboundEffects(this);
    // With no effects waiting, the shown values follow the record. While some wait, the copy keeps
    // its own values, so a bar does not drop before the hit that causes it is seen.
    if (effects.Empty() && charData) {
        shown.energy.value = CharBarShown(charData->energy);
        shown.health.value = CharBarShown(charData->health);
    }
    CharViewStepActions(this);
    const uint32_t move = CharViewChooseMovement(this);
    if (move == CharAnimStateNone) {
        // 0x8 is the bit that the movement rows, states 17 to 32, carry in setBits. Without it the
        // character was not moving, and what it plays is left alone.
        if (animFlags & 0x8) {
            CharViewPlayIdle(this);
            if (CharIsPlayer(this)) CharViewArmFidget(this);
            CharViewWaterMotion(this, false);
        }
    } else if (move != animState &&
               (animState == CharAnimStateNone ||
                CharAnimStateGet(move).priority >= CharAnimStateGet(animState).priority)) {
        // Equal priority is enough to take over: run replaces walk, both 64, and walk replaces
        // idle at 0, but an attack at 288 plays on while the character moves.
        CharViewPlayTableState(this, move, INFINITY);
        CharViewWaterMotion(this, true);
    }
    CharViewSpeechStep(this);
    CharViewOpacity(this, dt);
    CharViewEndSpawnState(this);
    // The sound travels with the character; once it has ended its handle is closed and cleared,
    // which also frees the way for CharViewPlaySound.
    if (lastSound) {
        if (AvSoundPlaying(lastSound)) {
            AvSoundMove(lastSound, pos);
        } else {
            AvCloseSound(lastSound);
            lastSound = nullptr;
        }
    }
    // Death freezes the bars: neither the values nor the drawn fraction move any more.
    if (!(stateFlags & CharViewDead)) {
        CharBarAdvance(&shown.energy, dt);
        CharBarAdvance(&shown.health, dt);
        const float f = CharBarShown(shown.health);
        if ((flags & kCharHighlighted) || f < 1.0f) healthBar.fraction = std::clamp(f, 0.0f, 1.0f);
    }
}

void CharView::Flush() { CharViewFlushQueue(this); }

bool CharView::HitTest(const Vec3& origin, const Vec3& direction, float* distance) {
    if (opacity == 0) return false;
    const float h = Height();
    const bool dead = (stateFlags & CharViewDead) != 0;
    // Height is subtracted from z, so up is toward smaller z. A living character of height 100
    // standing at z 0 is hit from -80 to -20; a dead one only in its lowest fifth, from -20 to 0.
    // The caller's distance changes only on a hit.
    const float low = dead ? 0.0f : 0.2f * h, high = dead ? 0.2f * h : 0.8f * h;
    AvCylinderRay ray{Radius(), pos.z - high, pos.z - low, direction, *distance};
    if (!AvRayHitsCylinder({pos.x, pos.y}, origin, &ray)) return false;
    *distance = ray.distance;
    return true;
}

bool CharView::Draw(bool culled, float dt, TArray<HGrModel>* models) {
    AvViewFade(this);
    float step = dt * (animScale != 0.0f ? animScale : 1.0f);
    // Written as a negation so that a step that is not a number also lands here, since it fails
    // both comparisons.
    if (!(step >= 0.0f && step < 10000.0f)) {
        CharViewLogf(this, u"scale=%g elapsed=%g", static_cast<double>(animScale), static_cast<double>(dt));
        // Outside the data model: the frame's own time keeps the model moving sanely.
        step = std::clamp(dt, 0.0f, 1.0f);
    }
    CharViewApplySequence(this);
    everDrawn = true;
    // Saved before the reset below, because the shadow test needs the previous frame's result.
    const bool wasDrawn = drawnLastFrame;
    drawnLastFrame = false;
    if (!model) return false;
    if (culled) {
        HandleCloseSafe(shadow);
        shadow = nullptr;
        // Out of sight the model is still advanced, with no list to add to, so its animation is at
        // the right point when it comes back into view.
        ModelUpdate(model, nullptr, step, 0);
        return false;
    }
    const uint32_t before = models->Count();
    const float distance = CharCameraDistance(this);
    // Requiring the previous frame means a character that has just come into view gets its shadow
    // one frame later.
    const bool keepShadow = !(ModelGetClassFlags(model) & 0x20) && wasDrawn && distance <= kCharShadowRange &&
                            !(shown.stateFlags & CharStatePosture1000);
    uint32_t silhouette = 0;
    if (keepShadow) {
        if (!shadow) shadow = AvShadowCreate(model, pos, (stateFlags & CharViewFocus) != 0);
        AvShadowRender(shadow, model, pos, plane, dt, animScale != 0.0f ? animScale : 1.0f, distance, &silhouette);
    } else {
        HandleCloseSafe(shadow);
        shadow = nullptr;
    }
    // AvShadowRender was given the frame time itself. When it reports a silhouette the model is
    // updated with a zero step, so the time is not applied twice.
    ModelUpdate(model, models, silhouette ? 0.0f : step, 0);
    // The view counts as drawn only if the update really added something to the list; the health
    // bar and the next frame's shadow depend on it.
    drawnLastFrame = models->Count() > before;
    healthBar.style = (flags & kCharHighlighted) ? 1u : 0u;
    healthBar.shown = CharBarShows({stateFlags, AvGetInstanceType(), distance, (flags & kCharHighlighted) != 0,
                                    CharBarShown(shown.health), AvIsSelectionEnabled()});
    if (healthBar.shown && drawnLastFrame) {
        const float h = Height();
        CharBarDrawAdd(&healthBar.drawing, healthBar.fraction, healthBar.style, healthBar.colour, pos,
                       CharBarLiftAbove(h), CharBarScale(healthBar.style != 0), AvGetCameraLook(),
                       (flags & kCharSelected) != 0, CharBarMarkerLiftAbove(h, AvCharMarkerAngle()), models);
    }
    // Done on the first unculled draw and then not again as long as the flag stays set.
    if (!(flags & AvViewDrawn)) {
        AvViewSetFlags(this, AvViewDrawn, true);
        CharViewApplyTeamColours(this);
    }
    return drawnLastFrame;
}

uint32_t CharView::Match(uint32_t mask, uint32_t* out) {
    if (out) *out = 0;
    if (appearanceFlags & 0x10000) return 0;
    // Each of these three bits admits a character without the kind and allegiance tests. The dead,
    // exclusion and focus tests further down still apply.
    const bool free = ((mask & 0x100) && CharIsPlayer(this)) || ((mask & 0x20) && (appearanceFlags & 0x10)) ||
                      ((mask & 0x4) && (stateFlags & CharViewAnnounced));
    static const uint32_t bits[7] = {0x1, 0x2, 0x8, 0x10, 0x40, 0x80, 0};
    if (!free) {
        if (allegiance < 1 || allegiance > 6) return 0;
        if (!(mask & kind) || !(mask & bits[allegiance - 1])) return 0;
    }
    // Index 6 stands for an allegiance outside 1 to 6 and skips the exclusion bits. Otherwise each
    // allegiance has one bit for dead and one for living characters: allegiance 3 has index 2, so
    // 0x2000 excludes its dead and 0x100000 its living.
    const uint32_t index = (allegiance >= 1 && allegiance <= 6) ? allegiance - 1u : 6u;
    if (stateFlags & CharViewDead) {
        if (!(appearanceFlags & 0x8)) return 0;
        if (index < 6 && (mask & (0x800u << index))) return 0;
        if ((shown.stateFlags & 0x4) && (mask & 0x20000)) return 0;
        if ((mask & 0x4000000) && out) *out = 1;
    } else if (index < 6 && (mask & (0x40000u << index))) {
        return 0;
    }
    if ((mask & AvMatchNotFocus) && (stateFlags & CharViewFocus)) return 0;
    if ((mask & 0x8000000) && allegiance == 6 && out) *out = 1;
    return 1;
}

void CharView::OnTrigger(AvTrigger* t) {
    // Runs before any handler sees the trigger. The queue is then offered it first and the
    // animation second; a handler that returns true ends the search, and only a trigger neither
    // one takes can reach the unlinking.
    CharViewTriggerGone(this, t);
    if (CharViewRunQueueTrigger(this, t)) return;
    if (CharViewRunAnimTrigger(this, t)) return;
    if (t->kind == CharTrigUnlinkFaded) CharViewUnlinkFaded(this, t->key, t->data);
}

// The reader lives as long as the program. Its functions cast without a check, so they must only
// be given views that really are a CharView.
const AvMusicCharReader* CharMusicReader() {
    static const AvMusicCharReader reader{
        [](AgentView* view) -> uint32_t { return static_cast<CharView*>(view)->shown.level; },
        [](AgentView* view) { return static_cast<CharView*>(view)->shown.stateFlags; },
    };
    return &reader;
}
