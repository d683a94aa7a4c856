// The attribute ranks of character agents as the server reports them, with the
// local player's optimistic rank changes: a change is applied at once as a pending
// change, sent, and withdrawn when the server answers. One state per character
// context; game thread only. Entries handed out stay valid until the next message
// or request for their agent.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

constexpr uint32_t ChCliAttribCount = 51;  // attribute ids 0..50

struct ChCliAttribEntry {
    uint32_t attribute;
    int32_t base;
    int32_t effective;
    int32_t refund;
    int32_t nextCost;  // -1: cannot be raised
};

struct ChCliAttribPending {
    uint32_t requestId;
    uint32_t attribute;
    int32_t rankDelta;
    int32_t pointDelta;
};

struct ChCliAttribRecord {
    AgentId agent = 0;
    ChCliAttribEntry entries[ChCliAttribCount] = {};
    TArray<ChCliAttribPending> pending{16};
    TArray<uint32_t> freeIds{64};  // a stack: the last freed id is reused first
    uint32_t nextId = 0;
    TArray<uint32_t> list{64};  // attribute ids shown, ascending
    int32_t points = 0;         // never below 0
    int32_t points2 = 0;
};

struct ChCliAttribState {
    TArray<ChCliAttribRecord> records;  // by agent id
};

// Requests. The agent's record must exist and the attribute be 0..50 (caller's
// obligation). Increase answers 0 when sent, else the refusing cost (0, -1 or more
// than the unspent points; 1 without a game connection); Decrease 0 when sent, else
// nonzero.
int32_t ChCliAttribIncrease(ChCliAttribState* state, AgentId agent, uint32_t attribute);
uint32_t ChCliAttribDecrease(ChCliAttribState* state, AgentId agent, uint32_t attribute);
// At most 16 attributes and ranks; no local change.
uint32_t ChCliAttribSendSet(ChCliAttribState* state, AgentId agent, uint32_t count, const uint32_t* attributes,
                            const uint32_t* ranks);

// Queries; the agent's record must exist.
const ChCliAttribEntry* ChCliAttribEnum(const ChCliAttribState* state, AgentId agent, uint32_t* iterator);
const ChCliAttribEntry* ChCliAttribGet(const ChCliAttribState* state, AgentId agent, uint32_t attribute);
int32_t ChCliAttribGetPoints(const ChCliAttribState* state, AgentId agent);
int32_t ChCliAttribGetPoints2(const ChCliAttribState* state, AgentId agent);
// Whether the agent has a record (for callers that must not trip the checks above).
bool ChCliAttribHasRecord(const ChCliAttribState* state, AgentId agent);

// Server messages 55 to 60 as the catalogue unpacks them; a message that breaks
// what the server keeps is logged at level 2 and dropped. Always 1.
uint32_t ChCliAttribOnMessage(ChCliAttribState* state, const void* record);
// Message 184: the agent's professions changed.
void ChCliAttribRefresh(ChCliAttribState* state, AgentId agent);
// Message 249.
void ChCliAttribRemoveAgent(ChCliAttribState* state, AgentId agent);
// Context reset.
void ChCliAttribClear(ChCliAttribState* state);
