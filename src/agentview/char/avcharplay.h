// How a character view plays its animation states: playing a state with its
// sequence and flags, the movement and idle choice against the view, the timed
// events of a view (sequence end, fidgets, footsteps, the combat stance's end,
// getting up, the hit flash's end) with their pending bits, the combat stance
// itself, flinches and knock-downs. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

// The set lookups use: the transformation's while one is active.
CharAnimSet* CharViewAnimSet(CharView* view);
// Plays a state with a sequence the caller chose (index -1: none); duration infinite
// for the sequence's own.
void CharViewPlayState(CharView* view, uint32_t state, uint32_t sequenceId, int32_t index, float duration);
// Looks the state up in the view's set for its weapon set and plays it; false when
// the set has no sequence for it.
bool CharViewPlayTableState(CharView* view, uint32_t state, float duration);
uint32_t CharViewChooseMovement(CharView* view);
uint32_t CharViewChooseIdle(CharView* view);
void CharViewPlayIdle(CharView* view);
void CharViewMovementOrIdle(CharView* view);
// A caller's sequence (a cinematic pose): state 60 held, else 59 once. 768 while the
// current state outranks it, -1 when the model lacks it, else 0.
int32_t CharViewPlaySequence(CharView* view, uint32_t id, bool held, uint32_t variant);
// From the held pose (state 60) back to movement or idle.
void CharViewEndSequence(CharView* view);
// The draw-time start of a newly played or re-timed sequence.
void CharViewApplySequence(CharView* view);

AvTrigger* CharViewScheduleTrigger(CharView* view, float delay, uint32_t kind, uint32_t a, uint32_t b);
void CharViewCancelTriggers(CharView* view, uint32_t kind, const AvTrigger* except);
bool CharViewHasTrigger(const CharView* view, uint32_t kind, const AvTrigger* except);
void CharViewArmFidget(CharView* view);
// A due trigger of the animation side; false when the kind is not one of them.
bool CharViewRunAnimTrigger(CharView* view, AvTrigger* trigger);
// Clears the pending bit of a trigger's kind once no other trigger of it remains.
void CharViewTriggerGone(CharView* view, const AvTrigger* trigger);

void CharViewEnterCombatStance(CharView* view);
void CharViewLeaveCombatStance(CharView* view, const AvTrigger* firing);
void CharViewFlinch(CharView* view, bool strong);
void CharViewKnockDown(CharView* view, float seconds);
void CharViewEndHitFlash(CharView* view);
// Cinematic state: no fidgets are armed while one runs.
bool CharCinematicRuns();
