// Character actions and effects: the records a character view turns server events
// into, queued so that an effect (damage, a bar change, a state change) shows when the
// action that caused it reaches its impact moment rather than when the event arrived.
// This header holds the records, the queues' entry points and the module state; the
// handlers of the action types and the effect types live beside it. Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "agentview/trigger/avtrigger.h"
#include "base/containers/list.h"
#include "game/agent/agtypes.h"

class CharView;

namespace IAgentView {
struct ActionChar;
struct EffectChar {
    uint32_t type = 0;
    AgentId agent = 0;  // 0: the hidden view
    ActionChar* action = nullptr;
    TLink<EffectChar> link;       // the view's effect list
    TLink<EffectChar> boundLink;  // the bound action's effect list
    uint32_t e[6] = {};
    // Hundreds come and go in a fight's frame: the records come from a pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);
};
// The trigger record base links the action into a group trigger's list.
struct ActionChar : AvTriggerRecord {
    uint32_t type = 0;
    AgentId agent = 0;
    float time = 0.0f;           // the agent-view clock at creation
    TLink<ActionChar> link;        // the view's pending or started list
    TLink<ActionChar> globalLink;  // the module's list in creation order
    TList<EffectChar> bound{&EffectChar::boundLink};
    uint32_t a[6] = {};
    void (*callback)() = nullptr;  // type 16
    static void* operator new(size_t size);
    static void operator delete(void* block);
};
}  // namespace IAgentView

// Action types.
enum CharActionType : uint32_t {
    CharActBeginExchange = 0,
    CharActBeginRanged = 1,
    CharActStopAttack = 2,
    CharActAttack = 3,
    CharActEmote = 5,
    CharActVoice = 6,
    CharActGraded = 7,
    CharActNumbered = 8,
    CharActEquip = 9,
    CharActProjectileShot = 11,
    CharActProjectileHit = 12,
    CharActPickUp = 13,
    CharActCombine = 15,
    CharActDeferred = 16,
    CharActSkillBegin = 17,
    CharActRangedSkillBegin = 18,
    CharActSkillCancelled = 19,
    CharActSkillUsed = 21,
    CharActSkillAtCurrent = 22,
    CharActSkillInterrupted = 23,
    CharActActivationTime = 24,
    CharActActivation = 25,
    CharActUnequip = 27,
};
// Effect types.
enum CharEffectType : uint32_t {
    CharFxAura = 0,
    CharFxNotice = 1,
    CharFxDamage = 2,
    CharFxMarker = 3,
    CharFxGreenText = 4,
    CharFxKindText = 5,
    CharFxLevelUp = 6,
    CharFxHitResult = 7,
    CharFxAllegiance = 8,
    CharFxFollowModel = 9,
    CharFxWorld = 10,
    CharFxBarChange = 11,
    CharFxBarCap = 12,
    CharFxNumber = 13,
    CharFxBarMax = 14,
    CharFxBarRate = 15,
    CharFxBarDelta = 16,
    CharFxStateSet = 17,
    CharFxStateChange = 18,
    CharFxKnockDown = 19,
};

constexpr uint32_t CharAnimBusy = 0x400;
constexpr uint32_t CharActJoinImpact = 0x1, CharActJoinRelease = 0x2, CharActJoinEarly = 0x4;
// An action type's group flags (0 for the types that join no group).
uint32_t CharActionFlags(uint32_t type);
// Whether the type is one the character views create (else processing it is fatal).
bool CharActionKnown(uint32_t type);
// Damage effect flags the queue adds (e4).
constexpr uint32_t CharFxNoFlinch = 0x10000, CharFxImpactShown = 0x20000;
constexpr uint32_t CharNotifyEffect1 = 0x10000072;
constexpr uint32_t CharNotifyMarker = 0x1000000A;
constexpr uint32_t CharNotifySkillDone = 0x10000024;
constexpr uint32_t CharNotifySkillStopped = 0x10000026;
constexpr uint32_t CharNotifySkillStart = 0x10000027;
// Limits of one processing pass and of one flush.
constexpr uint32_t CharPassLimit = 500, CharFlushRoundLimit = 100;

// ---- module ----
void AvCharActionsInit();
// Frees every record without running it (deferred callbacks included).
void AvCharActionsShutdown();
uint32_t AvCharGlobalActionCount();
uint32_t AvCharLiveActionCount();
uint32_t AvCharLiveEffectCount();
struct CharCurrentAction {
    AgentId agent;  // 0: none
    uint32_t type;
};
CharCurrentAction AvCharCurrentAction();
void AvCharClearCurrentAction();
void AvCharSetNextAttackKind();
void AvCharRunWhenIdle(void (*callback)());
// Runs the callback when the agent's action is current at its time; else at once.
void AvCharRunDeferred(AgentId agent, void (*callback)());
bool AvCharQueueCongested();
// The manager's frame check: on congestion logs and flushes every queue.
void AvCharCheckCongestion();
void AvCharFlushHidden();
void AvCharFinishProjectileHit(uint32_t key);
void AvCharAddPickUp(AgentId item, AgentId picker);
void AvCharDropPickUps(AgentId picker);
uint32_t AvCharPickUpCount();

// ---- queues of a view ----
IAgentView::ActionChar* CharViewQueueAction(CharView* view, uint32_t type, uint32_t a0 = 0, uint32_t a1 = 0,
                                            uint32_t a2 = 0, uint32_t a3 = 0, uint32_t a4 = 0, uint32_t a5 = 0);
IAgentView::EffectChar* CharViewQueueEffect(CharView* view, uint32_t type, uint32_t e0 = 0, uint32_t e1 = 0,
                                            uint32_t e2 = 0, uint32_t e3 = 0, uint32_t e4 = 0, uint32_t e5 = 0);
// The marker setter: drops the newest waiting marker effect; 0 applies at once.
void CharViewSetMarker(CharView* view, uint8_t value);
void CharViewStepActions(CharView* view);
void CharViewRunActions(CharView* view);
// Runs the leading unbound effects (every frame).
void CharViewRunUnboundEffects(CharView* view);
void CharViewFlushQueue(CharView* view);
// The queue's triggers (6, 7, 8, 14); false for other kinds.
bool CharViewRunQueueTrigger(CharView* view, AvTrigger* trigger);
// A view going: its records are freed without running.
void CharViewDropQueue(CharView* view);
void CharActionDelete(IAgentView::ActionChar* action);
void CharEffectDelete(IAgentView::EffectChar* effect);
