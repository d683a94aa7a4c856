// What a character wears beyond its composite: team colours, guild capes and glows,
// the forms and weapon effects that replace its weapon, NPC announcement markers and
// spawn effects, all as linked models or model effects on the view. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

void CharViewApplyTeamColours(CharView* view);
void CharViewSetGlow(CharView* view, uint32_t glow);
void CharViewApplyForm(CharView* view);
void CharViewApplyWeaponEffects(CharView* view);
void CharViewAnnounce(CharView* view, uint32_t announcement);
void CharViewEndAnnouncement(CharView* view);
void CharViewSpawnEffect(CharView* view);
bool CharViewSpawnSecondEffect(CharView* view);
// The model a swing's streak follows: none before the view is drawn, the view's own
// model while no weapon is wielded, else the wielded weapon's.
HModel CharViewWeaponModel(const CharView* view);
