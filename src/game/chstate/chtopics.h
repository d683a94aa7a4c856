// The attribute, buff, pet, hero and skill states as topics of the character
// context: their creation, reset and per-agent removal, the routes of their server
// messages, and the character API entries that reach them. Game thread only; the
// states live in the context (property slot 11).
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"
#include "game/chattrib/chattrib.h"
#include "game/chbuff/chbuff.h"
#include "game/chhero/chhero.h"
#include "game/chpet/chpet.h"
#include "game/chskill/chskill.h"

// Registers the five topics and their routes; the context calls it as it is created.
void ChCliStatesRegister();

// The states of the current context.
ChCliAttribState* ChCliAttribs();
ChCliBuffState* ChCliBuffs();
ChCliPetState* ChCliPets();
ChCliHeroState* ChCliHeroes();
ChCliSkillState* ChCliSkills();

// ---- the character API ----
uint32_t ChCliDecreaseAttribute(AgentId agent, uint32_t attribute);
int32_t ChCliIncreaseAttribute(AgentId agent, uint32_t attribute);
uint32_t ChCliSendAttributes(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks);
const ChCliAttribEntry* ChCliEnumAttributes(AgentId agent, uint32_t* iterator);
const ChCliAttribEntry* ChCliGetAttribute(AgentId agent, uint32_t attribute);
int32_t ChCliGetFreeAttributePoints(AgentId agent);
int32_t ChCliGetAttributePoints2(AgentId agent);

const ChCliBuffSource* ChCliEnumBuffSources(AgentId agent, uint32_t* iterator);
const ChCliBuffTarget* ChCliEnumBuffTargets(AgentId agent, uint32_t* iterator);

uint32_t ChCliEnumPets(uint32_t* iterator, ChCliPetRecord* out);
uint32_t ChCliGetPetInfo(AgentId agent, ChCliPetRecord* out);

const ChCliHeroActive* ChCliEnumActiveHeroes(uint32_t* iterator);
const ChCliHeroActive* ChCliFindActiveHero(AgentId agent);
uint32_t ChCliGetActiveHeroCount();
const ChCliHeroData* ChCliEnumHeroData(uint32_t* iterator);
const ChCliHeroData* ChCliFindHeroData(uint32_t hero);
uint32_t ChCliGetHeroDataCount();
uint32_t ChCliIsHeroDisabled(uint32_t hero);

uint32_t ChCliUseSkillSlot(AgentId agent, uint32_t slot, AgentId target);
uint32_t ChCliUseSkillSlot2(AgentId agent, uint32_t slot);
uint32_t ChCliSetSkillSlot(AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy);
uint32_t ChCliSetSkillBar(AgentId agent, uint32_t count, const uint32_t* skills);
uint32_t ChCliSwapSkillSlots(AgentId agent, uint32_t n, uint32_t m);
// The skill-bar getters: agent 0 only while message-91 bit 0x2 is set.
uint32_t ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* copy);
uint32_t ChCliGetSkillSlotCharge(AgentId agent, uint32_t slot);
uint32_t ChCliIsSkillSlotDisabled(AgentId agent, uint32_t slot);
uint32_t ChCliIsSkillSlotPending(AgentId agent, uint32_t slot);
uint32_t ChCliIsSkillSlotActive(AgentId agent, uint32_t slot);
uint32_t ChCliGetSkillRecharge(AgentId agent, uint32_t slot);
uint32_t ChCliEnumLibrarySkills(uint32_t* iterator, uint32_t* copies);
uint32_t ChCliGetLibrarySkillCopies(uint32_t skill);
