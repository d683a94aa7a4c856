// What the attribute, buff, pet, hero and skill states of the character client
// share: posting a notice, sending a request on the game connection, reading a
// message record, and the neighbours' answers they need (the controlled agent and the
// message-91 word of the context; an agent's professions, the instance type and the
// chapter masks through the character client's peers). Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

// Broadcasts a notice whose payload is a record living only for the call.
template <class Payload>
void ChCliNotifyRecord(uint32_t code, const Payload& payload);

// Whether a game connection is there to send on.
bool ChCliCanSend();
// Sends a request record on the game connection: 0 when sent, 1 without one.
uint32_t ChCliSendRecord(const void* record, uint32_t bytes);
template <class Record>
uint32_t ChCliSend(const Record& record) {
    return ChCliSendRecord(&record, sizeof record);
}

// Reads a message record into its layout (the record holds at least its size).
template <class Record>
Record ChCliRead(const void* record);

// The neighbours' answers.
AgentId ChCliStateControlledAgent();
uint32_t ChCliStateMessage91();
uint32_t ChCliStateInstanceType();
// The mission client's chapter mask 2 when `second`, else masks 3 and 1 combined.
uint32_t ChCliStateChapterMask(bool second);
// An agent's primary and secondary profession (0 none) and its profession flags.
void ChCliStateProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary, uint32_t* flags);

#include "game/chstate/chstate_inline.h"
