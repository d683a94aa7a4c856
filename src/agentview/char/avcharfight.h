// Combat feedback on character views: the damage and heal display with its numbers
// and notifications, impacts from an attacker to a target (sound, impact ghost,
// flinch) and the impact ghost's placement. The effects of the action queue call
// these. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

void CharViewTakeDamage(CharView* view, AgentId attacker, float fraction, float change, uint32_t skill, bool heal);
void CharViewShowImpact(CharView* attacker, AgentId target, uint32_t flags, uint32_t damageType);
void CharViewPlaceImpact(CharView* attacker, CharView* target, uint32_t kind);
// The material class of a random part of the view's model (or composite slot).
uint32_t CharViewHitMaterial(CharView* view);
