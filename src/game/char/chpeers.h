// What the character client asks of the game-state modules beside it. Every member
// answers from the module itself (mission, party and item clients, hero, pet and
// skill-bar states, the profession table); the table is the seam where a test installs
// a double. Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

constexpr uint32_t ChCliInstanceOutpost = 0;
constexpr uint32_t ChCliInstanceExplorable = 1;
constexpr uint32_t ChCliInstanceNone = 2;

struct ChCliPeerOps {
    // ---- mission client ----
    uint32_t (*playerNumber)();                                 // MsCliGetPlayerNumber
    uint32_t (*instanceType)();                                 // MsCliGetInstanceType
    uint32_t (*findPartyBySide)(uint32_t sideKey, uint32_t n);  // MsCliFindPartyBySide, 0 = none
    uint32_t (*chapterMask)(bool second);                       // MsCliGetChapterMask(2)
    uint32_t (*mapId)();
    // ---- party client ----
    void (*partyAddEntry)(uint32_t party, AgentId agent);       // PyCliPartyAddEntry
    void (*partyRemoveEntry)(uint32_t party, AgentId agent);    // PyCliPartyRemoveEntry
    bool (*rosterHasPlayer)(uint32_t player);                   // PyCliFindRosterPlayer, party 0
    bool (*rosterHasAgent)(AgentId agent);                      // PyCliFindRosterAgent, party 0
    // ---- item client ----
    // ItCliGetItemInfo: the model file id and type byte; false for an unknown item.
    bool (*itemInfo)(uint32_t item, uint32_t* modelFile, uint32_t* type);
    uint32_t (*itemQuantity)(uint32_t item);                    // ItCliGetItemQuantity
    // ---- heroes and pets ----
    uint32_t (*activeHero)(AgentId agent);                      // ChCliFindActiveHero, 0 = none
    AgentId (*petOwner)(AgentId agent);                         // ChCliGetPetInfo's owner, 0 = no pet
    void (*heroLook)(AgentId agent, uint32_t value);            // update code 37
    void (*heroDisable)(uint32_t hero);                         // HeroDisable
    void (*heroSetAppearance)(uint32_t hero, uint32_t value);   // ChCliHeroSetAppearance
    // ---- skill bars ----
    // The skill and its second word in a slot of the agent's bar; false when the
    // slot cannot be used now.
    bool (*skillSlot)(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
    void (*skillUsing)(AgentId agent, uint32_t slot);           // the bar hears of the use
    // ---- profession table ----
    // The agent's primary and secondary profession and its profession flags; false
    // when the table holds no row for it.
    bool (*professions)(AgentId agent, uint32_t* primary, uint32_t* secondary, uint32_t* flags);
};

// Members left null answer from the modules; null restores them whole. The table must
// outlive its use.
void ChCliSetPeerOps(const ChCliPeerOps* ops);
const ChCliPeerOps& ChCliPeers();
