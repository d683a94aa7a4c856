// The pets the server reports: a pet agent with its owner, the name its owner gave
// it and its AI mode. One state per character context; game thread only; changed
// only by server messages. A record copied out keeps its name pointer valid until the
// next pet message.
#pragma once
#include <cstdint>
#include <string>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

// The record as the character API hands it out (28 bytes with 32-bit pointers).
struct ChCliPetRecord {
    AgentId pet;
    AgentId owner;
    const char16_t* name;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t aiMode;
    AgentId secondAgent;
};

struct ChCliPetEntry {
    AgentId pet = 0;
    AgentId owner = 0;
    std::u16string name;
    uint32_t valueA = 0, valueB = 0, aiMode = 0;
    AgentId secondAgent = 0;
};

struct ChCliPetState {
    TArray<ChCliPetEntry> pets;  // by pet agent id
};

// Server messages 179 to 181, 98 and 99; anomalies are logged at level 2 and the
// message dropped. Always 1.
uint32_t ChCliPetOnMessage(ChCliPetState* state, const void* record);

// 1 with the agent's record copied out, 0 when it has none.
uint32_t ChCliPetGet(const ChCliPetState* state, AgentId agent, ChCliPetRecord* out);
// The next record in agent order and advance: 1, or 0 at the end.
uint32_t ChCliPetEnum(const ChCliPetState* state, uint32_t* iterator, ChCliPetRecord* out);

// Message 249: removes the agent's pet record when there is one (no log otherwise).
void ChCliPetRemoveAgent(ChCliPetState* state, AgentId agent);
// Context reset.
void ChCliPetClear(ChCliPetState* state);
