// Shared by the skill-bar and skill-library halves of the skill state; no other
// folder includes it.
#pragma once
#include <cstdint>

#include "game/chskill/chskill.h"

namespace chskill {

constexpr uint32_t kNoticeSlotsChanged = 0x1000005E;

ChCliSkillBar* FindBar(ChCliSkillState* state, AgentId agent);
const ChCliSkillBar* FindBar(const ChCliSkillState* state, AgentId agent);
// The number of the slot holding (skill, copy), or ChCliSkillNoSlot.
uint32_t SlotOf(const ChCliSkillBar& bar, uint32_t skill, uint32_t copy);
// Preloads the models of the skill's effects (skill below the table's end).
void PreloadEffects(uint32_t skill);
void PostSlotsChanged(AgentId agent);
// Logs a message that breaks what the server keeps; the caller drops it.
void Drop(const char* operation, const char* what, uint32_t value);

// Library messages 212, 215 and 220 to 223.
void OnLibraryMessage(ChCliSkillState* state, uint32_t msg, const void* record);

}  // namespace chskill
