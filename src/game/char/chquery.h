// What the windows, views and other modules ask the character client: the local
// player and players' records, who an agent is, what it looks like, its side and
// whether a target rule holds. Read-only over the context's tables (the player and
// override tables grow where named). Game thread only; returned records stay valid
// until the next message that changes their table.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"
#include "game/char/chrecords.h"

// Allegiances: all but 3 count as friendly.
enum ChCliAllegiance : uint32_t {
    ChCliAllegianceOwn = 1,
    ChCliAllegianceAnimal = 2,
    ChCliAllegianceEnemy = 3,
    ChCliAllegianceAlly = 4,
    ChCliAllegianceNpc5 = 5,
    ChCliAllegianceNpc6 = 6,
};

constexpr uint32_t ChCliTeamAnimal = 0x616E696D;   // 'anim'
constexpr uint32_t ChCliTeamNeutral1 = 0x6E6F6E63;  // 'nonc'
constexpr uint32_t ChCliTeamNeutral2 = 0x6E6F6E6E;  // 'nonn'

// ---- players ----
// The local player's character, 0 when there is no local player number.
AgentId ChCliGetControlledAgentId();
// Grow the player table to n + 1; 0 / null for a number past our bound (logged).
AgentId ChCliGetPlayerAgentId(PlayerNumber n);
const ChCliAppearance* ChCliGetPlayerAppearance(PlayerNumber n);
// Null beyond the table or when unset.
const char16_t* ChCliGetPlayerEncodedName(PlayerNumber n);
const char16_t* ChCliGetPlayerName(PlayerNumber n);
PlayerNumber ChCliFindPlayerByName(const char16_t* name);
const char16_t* ChCliGetOwnName();
// The own team of message 243; 0 before one.
uint32_t ChCliGetOwnTeam();
uint32_t ChCliGetPlayerWord12(PlayerNumber n);
uint32_t ChCliGetPlayerAppearanceBit11();
// The group record of player n's group leader; null outside the table.
const ChCliGroup* ChCliGetGroupMembers(PlayerNumber n);

// ---- agents ----
const char16_t* ChCliGetAgentDisplayName(AgentId agent);
// Whether the player leaves the own guild tag off the own character's name: a setting
// of this machine, not the server's (the program reads it at start); shown unless set.
// Any thread.
bool ChCliHideOwnGuildTag();
void ChCliSetHideOwnGuildTag(bool hide);
// Null for a key outside both ranges or past its table.
const ChCliAppearance* ChCliGetAppearanceByKey(AppearanceKey key);
const ChCliAppearance* ChCliGetAgentAppearance(AgentId agent);
const ChCliAppearance* ChCliGetAgentBaseAppearance(AgentId agent);
const ChCliNpcRecord* ChCliGetNpcByAgent(AgentId agent);
uint32_t ChCliGetAgentScaleWord(AgentId agent);
uint32_t ChCliGetAgentLook(AgentId agent);
// 1 with the next visible model file id, 0 at the end; start the iterator at 0.
uint32_t ChCliEnumAgentModelFiles(AgentId agent, uint32_t* iterator, uint32_t* fileId);
uint32_t ChCliGetAgentOverrideWord0(AgentId agent);
uint32_t ChCliGetAgentOverrideSetA(AgentId agent, uint32_t i);
uint32_t ChCliGetAgentOverrideSetB(AgentId agent, uint32_t i);
uint32_t ChCliIsCharacterKnown(AgentId agent);
uint32_t ChCliGetAgentEquipSlot(AgentId agent, uint32_t viewSlot);
uint32_t ChCliGetAgentWeapon(AgentId agent);
ChCliAllegiance ChCliGetAgentAllegiance(AgentId agent);
uint32_t ChCliIsFriendlyAllegiance(uint32_t allegiance);
// Target rules 0..19 except 17.
uint32_t ChCliIsValidTarget(uint32_t rule, AgentId agent);

uint32_t ChCliEquipSlotToView(uint32_t slot);
uint32_t ChCliEquipSlotFromView(uint32_t viewSlot);
uint32_t CharDataPackField(uint32_t field, uint32_t value);
uint32_t CharDataUnpackField(uint32_t field, uint32_t word);
