// The mission client's context: the place the player is in (map, instance type,
// district, language, player number, privilege bits), the parties taking part in a
// mission, the chapter masks and the pregame's character key, name and account
// e-mail. Game thread only; the context lives in property slot 17 of the game's
// event context, from its creation to the context's end.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

constexpr uint32_t MsCliMapNone = 877;
constexpr uint32_t MsCliCharacterNameUnits = 20;
constexpr uint32_t MsCliAccountEmailUnits = 64;

enum InstanceType : uint32_t {
    InstanceOutpost = 0,
    InstanceExplorable = 1,  // explorable area or mission: the party table is valid
    InstanceNone = 2,
};

// ---- context and lifecycle ----
void MsCliContextReset();
// Registers the connection-event handler; MsCliDetach unregisters it, leaves the
// game and deletes the reconnect record.
void MsCliAttach();
void MsCliDetach();
// Only while in game (instance flag 1): resets the context and every peer client.
void MsCliLeaveGame();

// ---- instance ----
uint32_t MsCliGetInstanceType();
uint32_t MsCliGetMapId();
uint32_t MsCliGetOwnMapId();
uint32_t MsCliGetOwnInstanceType();
int32_t MsCliGetCurrentDistrict();
uint32_t MsCliGetCurrentLanguage();
uint32_t MsCliGetPlayerNumber();
uint32_t MsCliGetInstanceTag();
uint32_t MsCliGetInstanceBit2();
uint32_t MsCliGetInstanceBit3();
uint32_t MsCliIsInstanceFlagSet();  // instance flag 4: an onlooker instance
uint32_t MsCliIsInGame();           // instance flag 1
uint32_t MsCliIsGameActive();       // game flag 0
// The current map's row; only while an instance is set (fatal without one).
uint32_t MsCliGetMapFlags();
uint32_t MsCliGetMapKind();
uint32_t MsCliGetMapCampaign();
bool MsCliIsMapType5();
bool MsCliIsCrossRegionArea();
bool MsCliIsSpecialTerritory();

const char16_t* MsCliGetCharacterName();
const uint8_t* MsCliGetCharacterKey();
const char16_t* MsCliGetAccountEmail();
void MsCliSetCharacterName(const char16_t* name);  // at most 19 characters
void MsCliSetCharacterKey(const uint8_t key[16]);
void MsCliSetAccountEmail(const char16_t* email);  // at most 63 characters

// ---- chapter masks (bit n: chapter n; bit 0 with any other) ----
void MsCliResetChapterMasks();
uint32_t MsCliGetChapterMask();   // mask 3 | mask 1
uint32_t MsCliGetChapterMask1();
uint32_t MsCliGetChapterMask2();

// ---- mission parties (instance type 1 only, fatal otherwise) ----
// An encoded text of the calling thread's buffers.
const char16_t* MsCliGetPartyDisplayName(uint32_t partyId);
uint32_t MsCliGetPartyValue1(uint32_t partyId);
uint32_t MsCliGetPartyValue2(uint32_t partyId);
uint32_t MsCliGetPartyColor(uint32_t partyId);
const uint32_t* MsCliGetPartyCape(uint32_t partyId);  // the seven cape values, or null
uint32_t MsCliGetPartyStyle(uint32_t partyId);
uint32_t MsCliGetPartyCount();
uint32_t MsCliFindPartyBySide(uint32_t sideKey, uint32_t n);
bool MsCliIsSideInMission(uint32_t sideKey);
void MsCliListSides(TArray<uint32_t>* out);
// The same parties as entries, for callers that read several values of one: the n-th
// entry of a side key (null when none), its colour index and its emblem's seven cape
// values (null unless the party announces an emblem).
struct MsnTeamMember;
const MsnTeamMember* MsCliFindAgent(uint32_t sideKey, uint32_t n);
uint32_t MsCliGetAgentTeamColor(const MsnTeamMember* entry);
const uint32_t* MsCliGetAgentComposite(const MsnTeamMember* entry);

// ---- character summaries (the pregame character list) ----
// Handed unchanged to the character-summary record of the text layer.
void MsCliPackCharacterSummary(const uint32_t words[28], TArray<uint8_t>* out);
int MsCliUnpackCharacterSummary(uint32_t size, const void* record, uint32_t words[28], bool* converted);

// ---- the peer clients the mission client drives ----
// Leaving the game resets them in this order.
enum MsCliPeer : uint32_t {
    MsCliPeerAccount = 0,
    MsCliPeerCinematic,
    MsCliPeerComm,
    MsCliPeerParty,
    MsCliPeerCharacter,
    MsCliPeerItem,
    MsCliPeerGuild,
    MsCliPeerTrade,
    MsCliPeerCount,
};
struct MsCliPeerOps {
    void (*reset)();  // leaving the game
    // Guild client only: the reconnect hook, the word a connect takes and the
    // clearing of its two pending words when the server accepts the character.
    void (*reconnect)();
    uint32_t (*connectWord)();
    void (*clearPending)();
    // Item client only: ItCliSetFileWatch (message 425).
    void (*setFileWatch)();
};
// Each peer installs its own table when it lands; members left null do nothing
// (the guild word reads 0); null removes the table. It must outlive its use.
void MsCliSetPeerOps(MsCliPeer peer, const MsCliPeerOps* ops);

// Installs the mission messages' routes into the game catalogue (done when the
// context is created; again after a test resets the routes).
void MsCliInstallRoutes();
