// The skill bars of character agents (eight slots each with charge, recharge,
// disabled, active and pending state, a slot named by its skill and copy number)
// and the local player's skill library (held skills and their copies). Server
// messages change both; the player's bar requests change the bar optimistically
// before they are sent. One state per character context; game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

constexpr uint32_t ChCliSkillSlots = 8;
constexpr uint32_t ChCliSkillNoSlot = 8;
constexpr uint32_t ChCliSkillNeverReady = 0xFFFFFFFF;

struct ChCliSkillSlot {
    uint32_t charge;
    uint32_t shownCharge;
    uint32_t rechargeEnd;  // TimeGetMs; 0 ready, 0xFFFFFFFF never recharges
    uint32_t skill;        // 0 empty
    uint32_t copy;
};

struct ChCliSkillPending {
    uint32_t key;  // skill << 16 | copy
    uint32_t count;
};

struct ChCliSkillBar {
    AgentId agent = 0;
    ChCliSkillSlot slots[ChCliSkillSlots] = {};
    uint32_t disabledMask = 0;
    TArray<ChCliSkillPending> pending{32};
    uint32_t activeSlot = ChCliSkillNoSlot;
};

struct ChCliSkillCopies {
    uint32_t skill;
    uint32_t copies;
};

struct ChCliSkillLibrary {
    TArray<uint32_t> firstWords;         // message 212
    TArray<uint32_t> held{64};           // bit n set: skill n held; no trailing zero word
    TArray<ChCliSkillCopies> copies;     // skills held with other than 1 copy, by skill
};

struct ChCliSkillState {
    TArray<ChCliSkillBar> bars;  // by agent id
    ChCliSkillLibrary library;
    TArray<AgentId> deferredCharge;  // agents whose shown charge catches up later
};

// ---- requests (slot numbers 0..7 are the caller's obligation) ----
// Instance type 1 only (else the instance type is returned); 0 when sent.
uint32_t ChCliSkillUseSlot(ChCliSkillState* state, AgentId agent, uint32_t slot, AgentId target);
uint32_t ChCliSkillUseSlot2(ChCliSkillState* state, AgentId agent, uint32_t slot);
// In an outpost, elsewhere only while message-91 bit 0x2 is set; 0 when sent, else
// nonzero and nothing changes.
uint32_t ChCliSkillSetSlot(ChCliSkillState* state, AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy);
uint32_t ChCliSkillSetBar(ChCliSkillState* state, AgentId agent, uint32_t count, const uint32_t* skills);
uint32_t ChCliSkillSwapSlots(ChCliSkillState* state, AgentId agent, uint32_t n, uint32_t m);

// The local use of a slot (the character requests): the slot's skill and copy, false
// when the agent has no bar or the slot is disabled; then the use as a pending one.
bool ChCliSkillSlotUsable(const ChCliSkillState* state, AgentId agent, uint32_t slot, uint32_t* skill,
                          uint32_t* copy);
void ChCliSkillOnSlotUsed(ChCliSkillState* state, AgentId agent, uint32_t slot);

// ---- queries (0 for an agent without a bar) ----
uint32_t ChCliSkillGetSlotSkill(const ChCliSkillState* state, AgentId agent, uint32_t slot, uint32_t* copy);
uint32_t ChCliSkillGetSlotCharge(const ChCliSkillState* state, AgentId agent, uint32_t slot);
// 0 ready, INT_MAX never, else the milliseconds left (1 once the end has passed).
uint32_t ChCliSkillGetRecharge(const ChCliSkillState* state, AgentId agent, uint32_t slot);
uint32_t ChCliSkillIsSlotDisabled(const ChCliSkillState* state, AgentId agent, uint32_t slot);
uint32_t ChCliSkillIsSlotPending(const ChCliSkillState* state, AgentId agent, uint32_t slot);
uint32_t ChCliSkillIsSlotActive(const ChCliSkillState* state, AgentId agent, uint32_t slot);
// The next held skill at or after *iterator with its copies, then past it; 0 at the end.
uint32_t ChCliSkillLibEnum(const ChCliSkillState* state, uint32_t* iterator, uint32_t* copies);
// 0 when not held, else its copies.
uint32_t ChCliSkillLibCopies(const ChCliSkillState* state, uint32_t skill);
// Whether bit `skill` of the library's set is set (message 130's test).
bool ChCliSkillLibHolds(const ChCliSkillState* state, uint32_t skill);

// ---- server messages ----
// Messages 100, 101, 104, 105, 208 to 212, 215, 218 to 223 and 227 to 233; what
// breaks what the server keeps is logged at level 2 and dropped. Message 229 for the
// controlled agent is dropped (its use was added locally). Always 1.
uint32_t ChCliSkillOnMessage(ChCliSkillState* state, const void* record);
// A local use of (skill, copy) waiting for the server (also message 229).
void ChCliSkillOnPendingAdd(ChCliSkillState* state, AgentId agent, uint32_t skill, uint32_t copy);
// The deferred half of a charge gain: the first queued agent's shown charge catches up.
void ChCliSkillOnChargeDone(ChCliSkillState* state);
// Message 249.
void ChCliSkillRemoveAgent(ChCliSkillState* state, AgentId agent);
// Context reset.
void ChCliSkillBarClear(ChCliSkillState* state);
void ChCliSkillLibClear(ChCliSkillState* state);
