// What the chat asks of the party and guild clients: the own guild name, the party's
// players and the guild roster. Each client installs its half as its context is
// created; until then there is no guild and no party: no own guild name, no members,
// an empty roster. Game thread only.
#pragma once
#include <cstdint>

struct GameSocialOps {
    const char16_t* (*guildMyName)();                    // GuCliGetMyName; null: none
    uint32_t (*partyPlayerCount)();                      // PyCliGetPartyPlayerCount
    // PyCliGetPartyMember: the i-th member's player number and entry flags (bit 0 a
    // player); false past the end.
    bool (*partyMember)(uint32_t i, uint32_t* playerNumber, uint32_t* flags);
    bool (*partyFindMember)(uint32_t playerNumber);      // PyCliFindMember, own party
    uint32_t (*rosterCount)();                           // entries of the guild roster
    // The i-th roster entry's name and online status; null past the end.
    const char16_t* (*rosterEntry)(uint32_t i, uint32_t* online);
};

// Members left null keep what is installed (the neutral behaviour at first); null
// restores the neutral table whole. The table
// must outlive its use.
void GameSetSocialOps(const GameSocialOps* ops);
const GameSocialOps& GameSocial();
