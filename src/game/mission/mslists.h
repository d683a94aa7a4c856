// The mission client's server-fed lists: the tournament table (tournaments, the
// parties taking part and per-stage result rows) with its reminder notice, the feat
// lists kept per (category, sub-key), and the list of matches that can be watched.
// Game thread only; the state is the mission context's and goes with its reset.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t MsTournamentIdLimit = 0x10000;  // ours: ids the table accepts
constexpr uint32_t MsTournamentStageLimit = 256;   // ours
constexpr uint32_t MsStageFreshMs = 2000;
constexpr uint32_t MsStageStaleMs = 60000;
constexpr uint32_t MsFeatFreshMs = 60000;
constexpr uint32_t MsMatchListRefreshMs = 15000;

struct MsResultRow {
    uint32_t value0;
    char16_t name1[32];
    char16_t name2[5];
    int32_t value3;  // -1: none
    uint32_t bytes4[4];
    uint32_t values8[2];
    uint32_t bytes10[4];
    uint32_t values14[2];
    uint32_t words16[3];
    uint32_t byte19;
    uint32_t rank;  // 1-based position in the stage
};

struct MsStage {
    uint32_t time;     // ms of the last update or request
    uint32_t version;  // from message 380
    std::vector<std::unique_ptr<MsResultRow>> rows;
};

// The fields of message 372 in order, without the age (field 5), fields 20 and 21
// swapped.
struct MsTournament {
    uint32_t id, kind, nameText, word4, word6, word7, startOffset, byte9, byte10;
    uint32_t number1, number2, format;
    uint32_t values14[5];
    uint32_t word19, byte21, byte20, word22, state;
    std::vector<std::unique_ptr<MsStage>> stages;
    uint32_t baseTime;  // seconds since 2001: receipt minus the age
};

struct MsPartyEntry {
    uint32_t tournament, value, state;
    char16_t name[32];
};

struct MsFeatEntry {
    uint32_t category, valueA, subKey, index, valueB;
    const char16_t* text;
    uint32_t nameCount;  // 0..8
    const char16_t* names[8];
    std::u16string buffer;  // the text and the names back to back, each terminated
};

struct MsMatchTeam {
    uint32_t byte2;
    uint32_t flag0, flag1;
    uint32_t bytes3[5];
    uint32_t value16;
    uint32_t lastByte;
    const char16_t* name;  // into the names buffer; null for an absent team
};
struct MsMatch {
    uint32_t id;
    uint32_t value1, value2, value3, value4, value5;
    uint32_t teamCount;  // 0..2
    MsMatchTeam teams[2];
    std::u16string names;
};

const MsTournament* MsCliGetTournament(uint32_t id);
const MsTournament* MsCliNextTournament(uint32_t* cursor);
uint32_t MsCliGetTournamentCount();
const MsResultRow* MsCliGetTournamentRow(uint32_t id, uint32_t stage, uint32_t row);
uint32_t MsCliGetTournamentRowCount(uint32_t id, uint32_t stage);
uint32_t MsCliGetTournamentPartyValue(uint32_t id);
const MsStage* MsCliRequestTournamentStage(uint32_t id, uint32_t stage);
void MsCliUpdateTournamentNotice();

const MsFeatEntry* MsCliGetFeat(uint32_t category, uint32_t subKey, uint32_t index);
void MsCliRequestFeats(uint32_t category, uint32_t subKey);

const MsMatch* MsCliGetMatch(uint32_t n);
const MsMatch* MsCliFindMatch(uint32_t id);
uint32_t MsCliGetMatchCount();
void MsCliObserveMatch(uint32_t id);  // the id must be listed (fatal otherwise)
void MsCliRequestMatchList();
