// Two small per-agent tables: each agent's morale value, and its primary and
// secondary profession with the bit set of secondary professions it may take;
// messages 157, 183 and 184, the forgetting of message 249, and the getters the
// hero, skill and attribute windows use. Lives in the character client's context
// until its next reset. Game thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "game/chmsg/chmsg.h"

constexpr uint32_t ChCliProfessionNone = 11;  // answered for an agent without record
// Bounds of ours on the agents each table holds.
constexpr uint32_t ChCliMoraleMax = 1u << 16;
constexpr uint32_t ChCliProfessionMax = 1u << 16;

struct ChCliMoraleNode {
    uint32_t agent = 0;
    THashLink<ChCliMoraleNode> link;
    uint32_t value = 0;
    bool operator==(uint32_t key) const { return agent == key; }
};

struct ChCliProfessionRecord {
    uint32_t agent;
    uint32_t primary, secondary;
    uint32_t secondaryBits;
    uint32_t word4;  // the flag of message 184, 0 or 1
};

class ChCliMorale {
public:
    ChCliMorale();
    ~ChCliMorale();
    ChCliMorale(const ChCliMorale&) = delete;
    ChCliMorale& operator=(const ChCliMorale&) = delete;

    ChCliMoraleNode* Find(uint32_t agent) const { return table_.Find(agent, agent); }
    // Null when the table is full.
    ChCliMoraleNode* FindOrCreate(uint32_t agent);
    uint32_t Count() const { return count_; }
    uint32_t TableSize() const { return table_.TableSize(); }
    void Clear();

private:
    THash<ChCliMoraleNode> table_;
    uint32_t count_ = 0;
};

struct ChCliMoraleState {
    ChCliMorale morale;
    TArray<ChCliProfessionRecord> professions{12};  // sorted by agent
};

// ---- messages ----
void ChCliOnMorale(ChCliMoraleState& s, uint32_t agent, uint32_t value);  // 157
void ChCliOnProfession(ChCliMoraleState& s, uint32_t agent, uint32_t primary, uint32_t secondary,
                       uint32_t flag);                                           // 184
void ChCliOnProfessionBits(ChCliMoraleState& s, uint32_t agent, uint32_t bits);  // 183
void ChCliProfessionForget(ChCliMoraleState& s, uint32_t agent);                 // part of 249
void ChCliMoraleApply(ChCliMoraleState& s, const void* record);

// ---- getters ----
uint32_t ChCliGetMorale(const ChCliMoraleState& s, uint32_t agent);
uint32_t ChCliGetPrimaryProfession(const ChCliMoraleState& s, uint32_t agent);
uint32_t ChCliGetSecondaryProfession(const ChCliMoraleState& s, uint32_t agent);
uint32_t ChCliGetProfessionBits(const ChCliMoraleState& s, uint32_t agent);
uint32_t ChCliGetProfessionWord4(const ChCliMoraleState& s, uint32_t agent);
uint32_t ChCliHasProfession(const ChCliMoraleState& s, uint32_t agent, uint32_t profession);
void ChCliMoraleReset(ChCliMoraleState& s);

// Registers the topic with the character context and routes its messages to it
// (157, 183, 184); idempotent.
void ChCliMoraleInstall();
// The topic's state in the current character context.
ChCliMoraleState& ChCliMoraleTopic();

// ---- the same over the current character context, as the windows call them ----
uint32_t ChCliGetMorale(uint32_t agent);
uint32_t ChCliGetPrimaryProfession(uint32_t agent);
uint32_t ChCliGetSecondaryProfession(uint32_t agent);
uint32_t ChCliGetProfessionBits(uint32_t agent);
uint32_t ChCliGetProfessionWord4(uint32_t agent);
uint32_t ChCliHasProfession(uint32_t agent, uint32_t profession);
