// The character messages that say who a character is, how players are grouped and
// what a character wears (ids 62, 86 to 90, 109 to 111, 155, 156, 171, 175, 177, 178,
// 191 and 249), and the agent update codes (158, 160, 161, 163, 164, 241, 242). Every
// handler answers 1; a message that breaks a rule the server keeps is logged at
// level 2 and dropped. Game thread only; the routes are installed with the context.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

// Routes this module's incoming messages to the character client (idempotent).
void ChCliMessagesInstall();
// The update-code routes alone (ChCliMessagesInstall includes them).
void ChCliUpdatesInstall();

void ChCliOnAgentRemoved(AgentId agent);
void ChCliOnPlayerLeave(uint32_t player);
// Message 111 and the body of 109 and 110.
void ChCliSetEquipSlot(AgentId agent, uint32_t slot, uint32_t item);
void ChCliOnAgentName(AgentId agent, const char16_t* name);
void ChCliOnAgentKey(AgentId agent, uint32_t sideKey, uint32_t appearanceKey);
void ChCliOnPlayerLeader(uint32_t player, uint32_t leader);

void ChCliOnAgentValue(uint32_t code, AgentId agent, AgentId other, uint32_t value);
void ChCliOnAgentPool(uint32_t code, AgentId agent, AgentId other, uint32_t value);
void ChCliOnVitalsFlags(AgentId agent, uint32_t flags);
void ChCliOnVitalsFlags2(AgentId agent, uint32_t flags);
void ChCliOnVitalsMax(AgentId agent, uint32_t a, uint32_t b);
