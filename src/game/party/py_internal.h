// Inside the party client: the party records, the context of slot 19 and the
// helpers its files share. Party records are separate heap blocks so that a pointer
// kept past a reset is a fault the sanitizer sees.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/containers/bitarray.h"
#include "game/party/pycli.h"
#include "game/party/pysearch.h"

namespace PartyClient {

// Party flags.
constexpr uint32_t FlagStartPending = 1u << 0;
constexpr uint32_t FlagEnterPending = 1u << 1;
constexpr uint32_t FlagBattlePending = 1u << 2;
constexpr uint32_t FlagShown = 1u << 3;
constexpr uint32_t Flag4 = 1u << 4;
constexpr uint32_t FlagReadyEnabled = 1u << 5;
constexpr uint32_t FlagStarted = 1u << 6;
constexpr uint32_t FlagLeader = 1u << 7;
constexpr uint32_t Flag8 = 1u << 8;
constexpr uint32_t FlagsPending = FlagStartPending | FlagEnterPending | FlagBattlePending;

enum ListKind : uint32_t { ListNone = 0, ListJoin, ListInvite };

struct Party {
    uint32_t id = 0;
    std::vector<PyCliMember> members;
    std::vector<PyCliHenchman> henchmen;
    std::vector<PyCliHero> heroes;
    std::vector<uint32_t> attached;
    std::vector<PyCliRosterEntry> roster;
    std::vector<std::pair<uint32_t, uint32_t>> rosterAgents;   // {agent, position}, sorted
    std::vector<std::pair<uint32_t, uint32_t>> rosterPlayers;  // {player, position}, sorted
    uint32_t status = 0;
    bool rosterDirty = true;
    ListKind list = ListNone;
};

struct SearchState {
    uint32_t ownIndex = 0;
    BitArray outgoing{64};
    BitArray incoming{64};
    std::vector<std::unique_ptr<PyCliSearchEntry>> entries;
};

struct Context {
    uint32_t summaryFlags = 0;
    std::vector<std::unique_ptr<PyCliBattleEntry>> battles;
    uint32_t flags = 0;
    uint32_t tournamentWord = 0;
    std::vector<Party*> joinRequests;  // in the order they were linked
    std::vector<Party*> invitations;
    uint32_t busy = 0;
    std::vector<std::unique_ptr<Party>> parties;  // by party id
    std::unique_ptr<Party> incoming;
    Party* own = nullptr;
    uint32_t tournamentState = 0;
    std::vector<uint32_t> marked;  // member positions of the own party, oldest first
    TArray<uint32_t> summaryIds{64};
    struct Triple {
        uint32_t w[3];
    };
    TArray<Triple> summaryTriples{21};
    SearchState search;
    MsgConn* connection = nullptr;
};

Context* Get();
// The party a getter names: 0 the own party, else the id's record.
Party* Find(Context* c, uint32_t party);
// The index word of a broadcast: 0 for the own party.
uint32_t IndexOf(const Context* c, const Party* p);
// A payload of words (none: a null payload).
void Notify(uint32_t code, std::initializer_list<uint32_t> words = {});
void NotifyRecord(uint32_t code, const void* record);
// A shown result's line on the chat log's notice channel.
void PyShowChatLine(const char16_t* encoded);
void Send(std::initializer_list<uint32_t> words);
void SendRecord(const void* record, uint32_t size);
void RefreshAgent(uint32_t agent);
void RefreshAll();
void BattlesClear(Context* c);
void SearchClear(Context* c);
void SearchInstallRoutes();

}  // namespace PartyClient
