// Inside the mission client: the state of the tournament table, the feat lists and
// the observable-match list, held by the mission context.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/mission/mslists.h"

struct MsTournamentTable {
    std::vector<std::unique_ptr<MsTournament>> records;  // by tournament id
    uint32_t live = 0;
};

struct MsFeatGroup {
    uint32_t category = 0, subKey = 0;
    std::vector<std::unique_ptr<MsFeatEntry>> entries;  // by entry index
    uint32_t completedAt = 0;                            // ms; 0: never
    bool complete = false;
};

struct MsListsState {
    MsTournamentTable tables[2];
    uint32_t current = 0;   // the table the getters read
    uint32_t building = 0;  // the table messages change
    uint32_t flags = 0;     // bit 1: the reminder notice is shown
    std::vector<std::unique_ptr<MsPartyEntry>> partyEntries;
    std::vector<std::unique_ptr<MsResultRow>> pendingRows;
    std::map<uint32_t, MsFeatGroup> feats;  // key (category << 16) | sub-key
    std::vector<std::unique_ptr<MsMatch>> matches;  // list order
    std::unordered_map<uint32_t, MsMatch*> matchById;
    std::vector<std::unique_ptr<MsMatch>> gathering;
    uint32_t matchRequestAt = 0;
    bool matchRequested = false;
};

// Ours: what the server can make the client keep.
constexpr uint32_t MsPendingRowLimit = 4096;
constexpr uint32_t MsFeatGroupLimit = 4096;
constexpr uint32_t MsMatchLimit = 4096;
constexpr uint32_t MsPartyEntryLimit = 4096;

void MsListsClear(MsListsState* s);
void MsListsInstallRoutes();
