// What a character view does with each action type when it reaches the head of its
// queue: attacks and their timing, emotes, NPC voices, effect sequences, skill use and
// casting, stopping and interrupting, equipment, pick-ups and projectile launches; and
// the tables and pure choices those handlers make. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharaction.h"

void CharHandlersReset();
// Runs a non-group action (the queue deletes it after).
void CharActionHandle(CharView* view, IAgentView::ActionChar* action);
// Impact of a projectile shot (action 11).
void CharViewLaunchProjectile(CharView* view, IAgentView::ActionChar* action);
// The held attack and casting sequences (triggers 4 and 5).
void CharViewStartHeldAttack(CharView* view, AvTrigger* trigger);
void CharViewStartHeldCast(CharView* view, AvTrigger* trigger);

// Attack timing (out duration and impact), writing the projectile streak into the
// flags word for weapon types 5 and 28.
void CharViewPlayAttack(CharView* view, uint32_t state, uint32_t sequenceId, int32_t index, bool secondKind,
                        float duration, uint32_t streak, uint32_t projectileStreak, float* outDuration,
                        float* outImpact, uint32_t* flags);

// ---- choices ----
uint32_t CharAttackState(bool secondKind, bool thirdKind, uint32_t animFlags);
struct CharStreakKinds {
    uint32_t weapon;      // S
    uint32_t projectile;  // P
};
CharStreakKinds CharAttackStreaks(uint32_t form, uint32_t weaponType);
// The voice sequence of an NPC by profession and sex field.
uint32_t CharVoiceSequence(uint32_t profession, uint32_t sex);
uint32_t CharVoiceModel(uint32_t intensity);  // 0: none
uint32_t CharGradedModel(uint32_t grade);
uint32_t CharNumberedModel(uint32_t number);  // 0: none
struct CharCastPlan {
    uint32_t loopState;
    uint32_t endState;
};
// t: activation time; atTarget: the skill aims at another agent.
CharCastPlan CharCastStates(float t, uint32_t skillFlags, uint32_t skillType, bool atTarget);
// Whether the loop state plays first (t - e > 0.1), else the end state is scaled.
bool CharCastLoops(float t, float e);
constexpr uint32_t CharProjectileLink = 0xAFF10225, CharProjectileLinkFallback = 1595533979;
uint32_t CharProjectileStartLink(bool setHasLink);
constexpr uint32_t CharCancelModel = 22223;
