// The buffs of character agents as the server reports them: those an agent
// maintains on others (sources) and those lying on it (targets), each list sorted
// by buff id. One state per character context; game thread only; nothing is sent.
// Entries handed out stay valid until the next buff message for their agent.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

// Layout (16 bytes): skill, value, buff id, target agent.
struct ChCliBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t target;
};
static_assert(sizeof(ChCliBuffSource) == 16);

// Layout (24 bytes): skill, value, buff id, source agent (0 when timed), duration and
// start time in TimeGetMs milliseconds (both 0 when not timed).
struct ChCliBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t source;
    uint32_t duration;
    uint32_t start;
};
static_assert(sizeof(ChCliBuffTarget) == 24);

struct ChCliBuffRecord {
    AgentId agent = 0;
    TArray<ChCliBuffSource> sources;
    TArray<ChCliBuffTarget> targets;
};

struct ChCliBuffState {
    TArray<ChCliBuffRecord> records;  // by agent id; kept when their lists empty
};

// Server messages 63 to 68; anomalies are logged at level 2 and the message
// dropped. Always 1.
uint32_t ChCliBuffOnMessage(ChCliBuffState* state, const void* record);

// The next entry and advance; null at the end or for an agent without a record.
const ChCliBuffSource* ChCliBuffEnumSources(const ChCliBuffState* state, AgentId agent, uint32_t* iterator);
const ChCliBuffTarget* ChCliBuffEnumTargets(const ChCliBuffState* state, AgentId agent, uint32_t* iterator);

// Message 249.
void ChCliBuffRemoveAgent(ChCliBuffState* state, AgentId agent);
// Context reset.
void ChCliBuffClear(ChCliBuffState* state);
