// The party client: the parties the game server shows the player (the own party and
// the others in sight), their members, henchmen, heroes and attached agents, the
// join-request and invitation lists, the battle entries, the party-wide states and
// the party-search mirror; the party requests with their local checks. Game thread
// only; the context lives in property slot 19 from its creation to the context's end.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// Result codes the client's own checks produce.
constexpr uint32_t PyResultPending = 2;
constexpr uint32_t PyResultNotAllowed = 42;
constexpr uint32_t PyResultLeaderOnly = 55;
constexpr uint32_t PyResultAccepted = 80;
constexpr uint32_t PyResultCodeCount = 80;
constexpr uint32_t PyBattleTextCount = 8;
constexpr uint32_t PyMapNone = 877;

struct PyCliMember {
    uint32_t player;
    uint32_t mark;   // 0: not marked
    uint32_t flags;  // bits 0..2
};
struct PyCliHenchman {
    uint32_t agent;
    char16_t name[20];
    uint32_t value1, value2;
};
struct PyCliHero {
    uint32_t agent;
    uint32_t owner;  // player number
    uint32_t value;
    uint32_t zero[2];
    uint32_t value2;
};
struct PyCliRosterEntry {
    uint32_t position;
    uint32_t kind;  // 0 player, 1 agent
    uint32_t id;    // player number or agent id
};
struct PyCliBattleEntry {
    uint32_t index;
    uint32_t type;
    char16_t name[32];
    uint32_t value;
    uint32_t byteValue;
    uint32_t tournament;  // 0: none
};

// ---- context ----
// Leaving the game: every party, list, battle entry, mark, the summary and the
// search entries go; the tournament word stays.
void PyCliReset();
// Installs the party messages' routes into the game catalogue (done when the
// context is created; again after a test resets the routes).
void PyCliInstallRoutes();
// The connection the requests go out on; null (the default): the game connection.
struct MsgConn;
void PyCliSetConnection(MsgConn* conn);

// ---- getters (party 0: the own party) ----
uint32_t PyCliGetMyPartyId();
uint32_t PyCliGetPartyPlayerCount(uint32_t party);
const PyCliMember* PyCliGetPartyMember(uint32_t party, uint32_t n);
uint32_t PyCliGetPartyHenchmanCount(uint32_t party);
const PyCliHenchman* PyCliGetPartyHenchman(uint32_t party, uint32_t n);
uint32_t PyCliGetPartyHeroCount(uint32_t party);
const PyCliHero* PyCliGetPartyHero(uint32_t party, uint32_t n);
uint32_t PyCliGetAttachedCount(uint32_t party);
uint32_t PyCliGetAttachedAgent(uint32_t party, uint32_t n);
uint32_t PyCliGetPartyStatus(uint32_t party);
uint32_t PyCliFindMember(uint32_t party, uint32_t player, uint32_t* position);
uint32_t PyCliFindHenchman(uint32_t party, uint32_t agent, uint32_t* position);
uint32_t PyCliFindHeroOwner(uint32_t party, uint32_t agent, uint32_t* owner);
uint32_t PyCliIsMemberFlag1Set(uint32_t party, uint32_t player);  // fatal for a non-member
const PyCliRosterEntry* PyCliGetRosterEntry(uint32_t party, uint32_t n);
const PyCliRosterEntry* PyCliFindRosterAgent(uint32_t party, uint32_t agent);
const PyCliRosterEntry* PyCliFindRosterPlayer(uint32_t party, uint32_t player);
const PyCliMember* PyCliGetMarkedMember(uint32_t n);  // n-th from the newest
void PyCliListJoinRequests(TArray<uint32_t>* out);
void PyCliListInvitations(TArray<uint32_t>* out);
bool PyCliIsInvitedPlayer(uint32_t player);
const PyCliBattleEntry* PyCliGetBattleEntry(uint32_t index);
const PyCliBattleEntry* PyCliNextBattleEntry(uint32_t* cursor);
bool PyCliIsLeader();
bool PyCliGetFlagBit4();
bool PyCliGetFlagBit6();
bool PyCliIsFlag8Set();
uint32_t PyCliGetFlags();
bool PyCliIsBusy();
bool PyCliHasTournamentState();
bool PyCliIsTournamentEntered();
void PyCliRequestSummary();

// ---- results ----
// The text id shown for a result code (codes without one show 2599).
uint32_t PyCliResultTextId(uint32_t code);
uint32_t PyCliBattleTextId(uint32_t index);  // 0..7; others show 2599
// Broadcasts `notification` {code, text} and writes the text to the chat log.
void PyCliShowResult(uint32_t notification, uint32_t code);

// ---- requests ----
void PyCliRequestStart();
void PyCliRequestStop();
void PyCliRequestEnter();
void PyCliJoinBattle(uint32_t index, const char16_t* text);
void PyCliJoinTournamentBattle(uint32_t tournament);
void PyCliRequestBattle(uint32_t map, uint32_t value, uint32_t choice);
void PyCliRequestBattleChoice(uint32_t choice);
void PyCliRequestBattleReady();
void PyCliSetFlag4(bool on);
void PyCliJoinReplyA(uint32_t party);
void PyCliJoinReplyB(uint32_t party);
void PyCliWithdrawInvitation(uint32_t party);
void PyCliInviteKind1(uint32_t id);
void PyCliInviteKind2(uint32_t id);
void PyCliInviteByName(const char16_t* name);
void PyCliLeave();
void PyCliKickPlayer(uint32_t player);
void PyCliKickKind9(uint32_t id);
void PyCliSend179(uint32_t value);
void PyCliTravelToKey(const uint8_t key[16], uint32_t value);
void PyCliTravelToMap(uint32_t map, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void PyCliTravelToOutpost(uint32_t value);

// ---- agent links and marks ----
void PyCliPartyAddEntry(uint32_t party, uint32_t agent);
void PyCliPartyRemoveEntry(uint32_t party, uint32_t agent);
void PyCliSetMark(uint32_t player, uint32_t value);
