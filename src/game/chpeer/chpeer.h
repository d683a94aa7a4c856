// What the attribute, buff, pet, hero and skill states of the character client ask
// of their neighbours: the controlled agent and the message-91 word (character
// context), an agent's professions (profession table), the instance type and the
// chapter masks (mission client), and the skill state a deferred call works on.
// Until the neighbours install their table the neutral answers below hold. Also the
// states' shared helpers: posting a notice and sending a request. Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

struct ChCliSkillState;

struct ChCliPeerOps {
    // The agent of the local player's character; 0 when none (neutral: 0).
    AgentId (*controlledAgent)();
    // The context's message-91 flag word (neutral: 0).
    uint32_t (*message91Word)();
    // An agent's primary and secondary profession (0 none) and its profession flags;
    // false when the table holds no row for it (neutral: false).
    bool (*agentProfessions)(AgentId agent, uint32_t* primary, uint32_t* secondary, uint32_t* flags);
    // The mission client's instance type: 0 outpost, 1 explorable, 2 none (neutral: 2).
    uint32_t (*instanceType)();
    // The mission client's chapter mask 1, 2 or 3 (neutral: every bit).
    uint32_t (*chapterMask)(uint32_t which);
    // The skill state of the character context, for work deferred to a later call
    // (neutral: none).
    ChCliSkillState* (*skillState)();
};

// Members left null keep the neutral answer; null restores it whole. The table must
// outlive its use.
void ChCliSetPeerOps(const ChCliPeerOps* ops);
const ChCliPeerOps& ChCliPeers();

// Broadcasts a notice whose payload is a record living only for the call.
template <class Payload>
void ChCliNotifyRecord(uint32_t code, const Payload& payload);
// Broadcasts a notice carrying a plain 32-bit value in the payload pointer.
void ChCliNotifyValue(uint32_t code, uint32_t value);

// Whether a game connection is there to send on.
bool ChCliCanSend();
// Sends a request record on the game connection: 0 when sent, 1 without one.
uint32_t ChCliSendRecord(const void* record, uint32_t bytes);
template <class Record>
uint32_t ChCliSend(const Record& record) {
    return ChCliSendRecord(&record, sizeof record);
}

// Reads a message record into its layout.
template <class Record>
Record ChCliRead(const void* record);

#include "game/chpeer/chpeer_inline.h"
