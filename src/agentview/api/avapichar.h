// The character events of the character client as they reach the character views:
// one entry per event that starts an action, queues an effect or changes the
// character's record. Record changes happen at once; what the player sees follows
// through the view's queue. Entries without a view do nothing, except those that keep
// the agent's record up to date for a view built later. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "game/agent/agtypes.h"

using HSoundRef = Handle;

struct GameViewOps;

void AvCharRebuildAppearance(AgentId agent);
void AvCharAction(AgentId agent, uint32_t type, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0);
void AvCharAttack(AgentId agent, AgentId target, uint32_t variant);
void AvCharSkill(AgentId agent, AgentId target, uint32_t skill);
void AvCharEffect(AgentId agent, uint32_t type, uint32_t e0 = 0, uint32_t e1 = 0, uint32_t e2 = 0);
void AvCharSetAura(AgentId agent, uint32_t aura, bool on);
// Effect 2: the record's health changes at once by the fraction (unless flags 0x2).
void AvCharDamage(AgentId agent, AgentId attacker, float fraction, uint32_t skill, uint32_t flags);
// Effect 11: the record's bar changes at once.
void AvCharEffect11(AgentId agent, AgentId attacker, uint32_t bar, float change, uint32_t skill, uint32_t flags);
void AvCharSetLevel(AgentId agent, uint8_t level);
void AvCharLevelUp(AgentId agent, uint8_t level);
void AvCharSetBarMax(AgentId agent, uint32_t bar, uint32_t maxUnits);
void AvCharSetBarRate(AgentId agent, uint32_t bar, float rate);
void AvCharSetBarValue(AgentId agent, uint32_t bar, float value);
void AvCharSetBarCap(AgentId agent, uint32_t bar, float cap, float capRate);
void AvCharEffect16(AgentId agent, float delta);
void AvCharEffect17(AgentId agent, uint32_t flags);
void AvCharEffect18(AgentId agent, uint32_t flags);
void AvCharSetMarker(AgentId agent, uint8_t value);
void AvCharSetTeamColor(AgentId agent, uint8_t colour);
void AvCharSetStance(AgentId agent, uint8_t pose);
void AvCharSetGuildIndex(AgentId agent, uint16_t guild);
void AvCharSetProfessions(AgentId agent, uint8_t primary, uint8_t secondary);
void AvCharSetAttackSpeed(AgentId agent, float speed, float scale);
// (duration in ms, target opacity) handed to the view swapped.
void AvCharSetFade(AgentId agent, uint32_t durationMs, float opacity);
void AvCharResetPending(AgentId agent);
// The creature of the appearance key shown in place of the character, and its own
// model again. The server names the agent: one without a view is logged and dropped.
void AvCharTransform(AgentId agent, uint32_t appearanceKey);
void AvCharRevert(AgentId agent);
// A 3D sound at the character (nothing while its previous one still plays).
void AvCharPlaySound(AgentId agent, const char16_t* name, uint32_t flags);
// A cinematic actor speaks a voice line (the view keeps a handle of its own) with its
// lip layer, or stops at once; nothing without a view.
void AvCharSpeak(AgentId agent, HSoundRef sound);
void AvCharStopSpeech(AgentId agent);
// A cinematic actor's pose (held: state 60, else 59 once): 768 while the current state
// outranks it, -1 when the model lacks the sequence, 0 when it plays or without a view.
int32_t AvCharPlayPose(AgentId agent, uint32_t sequence, uint32_t variant, bool held);
void AvCharEndPose(AgentId agent);
// Whether characters count as the player's side again (not in outposts).
void AvCharRecomputeParty(AgentId agent);
void AvCharRecomputePartyAll();
void AvCharWorldEffect(uint32_t effect, float x, float y, uint32_t packed);

// The character client's update operations (agent update codes, named operations and
// forwarded messages) to the entries above.
void AvCharUpdate(uint32_t operation, AgentId agent, const uint32_t* words, uint32_t count);
// The game state's view table with the agent views' entries.
void AvFillViewOps(GameViewOps* ops);
