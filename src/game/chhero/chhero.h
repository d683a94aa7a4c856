// The player's heroes: the hero pool (every hero of the account, with level, flags,
// look and name) and the activated heroes (heroes present as agents, with their
// inventory, AI mode and move-to point). One state per character context; game
// thread only. Records handed out stay valid until the next hero message.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"
#include "game/host/mapops.h"

constexpr uint32_t ChCliHeroNameUnits = 20;

// Layout (120 bytes): the words in this order, then the name.
struct ChCliHeroData {
    uint32_t hero;
    AgentId agent;  // 0 while not activated
    uint32_t level;
    uint32_t value1, value2, value3, value4, value5;
    uint32_t flags;  // bit 0 disabled
    uint32_t lookPresent;
    uint32_t look[5];  // equipment slots 2..6
    uint32_t dye[5];
    char16_t name[ChCliHeroNameUnits];
};
static_assert(sizeof(ChCliHeroData) == 120);

// Layout (36 bytes).
struct ChCliHeroActive {
    uint32_t hero;
    AgentId agent;
    uint32_t inventory;
    uint32_t aiMode;
    PathPosition point;  // x and y +infinity: none
    AgentId secondAgent;
};
static_assert(sizeof(ChCliHeroActive) == 36);

struct ChCliHeroState {
    TArray<ChCliHeroData> pool;      // by hero id
    TArray<ChCliHeroActive> active;  // by agent id
};

// Server messages 114 to 119, 121, 98, 99 and 102; anomalies are logged at level 2
// and the message dropped. Always 1.
uint32_t ChCliHeroOnMessage(ChCliHeroState* state, const void* record);
// Agent value update code 37: the level of an activated hero's pool record.
void ChCliHeroSetLevel(ChCliHeroState* state, AgentId agent, uint32_t level);
// The local release of a hero: flags bit 0 set and 0x1000003C posted, as message 118.
void ChCliHeroDisable(ChCliHeroState* state, uint32_t hero);
// The player gives a hero a look (nonzero) or clears it (0). A look copies the look
// and dye words of the character inventory's equipment (with the costume set and
// head the local flag word shows) and the local player's name; without an inventory
// owner only the look-present word is set.
void ChCliHeroSetAppearance(ChCliHeroState* state, uint32_t hero, uint32_t look);
// Message 249: deactivates the agent when it is an activated hero (no log otherwise).
void ChCliHeroRemoveAgent(ChCliHeroState* state, AgentId agent);
// Context reset.
void ChCliHeroClear(ChCliHeroState* state);

// Queries: the next record and advance (null at the end); lookups (null when none).
const ChCliHeroActive* ChCliHeroEnumActive(const ChCliHeroState* state, uint32_t* iterator);
const ChCliHeroData* ChCliHeroEnumData(const ChCliHeroState* state, uint32_t* iterator);
uint32_t ChCliHeroActiveCount(const ChCliHeroState* state);
uint32_t ChCliHeroDataCount(const ChCliHeroState* state);
const ChCliHeroData* ChCliHeroFindData(const ChCliHeroState* state, uint32_t hero);
const ChCliHeroActive* ChCliHeroFindActive(const ChCliHeroState* state, AgentId agent);
// Flags bit 0; 0 for a hero not in the pool.
uint32_t ChCliHeroIsDisabled(const ChCliHeroState* state, uint32_t hero);
