// The local player's own numbers: fifteen progress values announced once per frame
// after changes (one also as a chat line), four further words and a flag word,
// titles, ranked track entries, the named world points of the compass and maps, the
// own name and team, and a one-shot preference change; messages 141, 143 to 145,
// 176, 224, 234 to 240 and 243 to 248 and their getters. Lives in the character
// client's context (track entries survive its resets). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"
#include "game/chmsg/chmsg.h"
#include "game/host/mapops.h"

constexpr uint32_t ChCliStatCount = 15;
// Bounds of ours on the indexes the server may fill.
constexpr uint32_t ChCliTitleMax = 1024;
constexpr uint32_t ChCliTrackMax = 1024;
constexpr uint32_t ChCliNamedPointMax = 4096;

struct ChCliStatPair {
    uint32_t current, announced;
};

struct ChCliTitle {
    uint32_t words[8] = {};    // word 1: the current value; 0 hides the title
    ChOwnedText text1, text2;  // encoded; the title exists once text2 is set
};

struct ChCliTrack {
    uint32_t first = 0, second = 0;
    ChOwnedText text;
};

struct ChCliNamedPoint {
    uint32_t id = 0;  // 0 = empty slot
    PathPosition position{};
    uint32_t value8 = 0, first = 0, second = 0;
    ChOwnedText name;
};

struct ChCliProgressState {
    ChCliStatPair stats[ChCliStatCount] = {};
    uint32_t words[4] = {};  // messages 235 to 238
    uint32_t flags = 0;      // message 240
    bool announcePending = false;
    TArray<ChCliTitle> titles{6};
    TArray<ChCliTrack> tracks{21};  // kept across resets
    TArray<ChCliNamedPoint> points{6};
};

// What a named point getter hands out.
struct ChCliNamedPointInfo {
    uint32_t id;
    float x, y;
    uint32_t plane, word4, value8, first, second;
    const char16_t* name;
};

// ---- messages: false (after a level-2 line) when the message was dropped ----
void ChCliOnStats(ChCliProgressState& s, const uint32_t (&values)[ChCliStatCount]);  // 234
bool ChCliOnStatDelta(ChCliProgressState& s, uint32_t index, uint32_t delta);        // 239
// Runs after the frame's work: posts the values that changed since the last time.
void ChCliStatsAnnounce();
void ChCliOnPlayerFlags(ChCliProgressState& s, uint32_t bits, uint32_t mask);                                 // 240
bool ChCliOnTitleTrack(ChCliProgressState& s, uint32_t index, uint32_t first, uint32_t second, ChText text);  // 244
bool ChCliOnTitleValue(ChCliProgressState& s, uint32_t index, uint32_t value);                                // 246
bool ChCliOnTitle(ChCliProgressState& s, uint32_t index, const uint32_t (&words)[8], ChText text1,
                  ChText text2);  // 247
bool ChCliOnNamedPoint(ChCliProgressState& s, uint32_t id, PathPosition p, uint32_t value8, uint32_t first,
                       uint32_t second, ChText name);                              // 141
bool ChCliOnNamedPointClear(ChCliProgressState& s, uint32_t id);                   // 143
bool ChCliOnNamedPointWord5(ChCliProgressState& s, uint32_t id, uint32_t value8);  // 144
bool ChCliOnNamedPointWord7(ChCliProgressState& s, uint32_t id, uint32_t value);   // 145
void ChCliOnPrefReset(AgentId agent, uint32_t value);                              // 224
void ChCliProgressApply(ChCliProgressState& s, const void* record);

// ---- getters ----
uint32_t ChCliGetPlayerStat(const ChCliProgressState& s, uint32_t i);
// 4 when pairs 1 and 3 were announced equal, else 1 when pair 3's is larger, else 0.
uint32_t ChCliGetStatOrder(const ChCliProgressState& s);
uint32_t ChCliStatTier(uint32_t value);
void ChCliGetLevelRange(uint32_t value, uint32_t* low, uint32_t* high);
uint32_t ChCliGetLevelValue(uint32_t n);
uint32_t ChCliGetLocalFlagBit(const ChCliProgressState& s, uint32_t n);
// The next title at or after the iterator whose word 1 is not 0, 0xFFFFFFFF at the end.
uint32_t ChCliEnumTitles(const ChCliProgressState& s, uint32_t* iterator);
const ChCliTitle* ChCliGetTitleRecord(const ChCliProgressState& s, uint32_t i);
uint32_t ChCliGetTitleValue(const ChCliProgressState& s, uint32_t i);
const ChCliTrack* ChCliGetTrack(const ChCliProgressState& s, uint32_t i);
// How many entries the track table holds (indexes below it are inside the table).
uint32_t ChCliGetTrackCount(const ChCliProgressState& s);
// The entry's text, or (ranked) string 10 or 11 followed by string 33146 with the
// text and the rank; a text of the calling thread's buffers.
const char16_t* ChCliGetTrackText(const ChCliProgressState& s, uint32_t i, uint32_t variant, uint32_t ranked);
const char16_t* ChCliFormatTitleRank(uint32_t flags, uint32_t n);
uint32_t ChCliGetNamedPoint(const ChCliProgressState& s, uint32_t id, ChCliNamedPointInfo* out);
uint32_t ChCliEnumNamedPoints(const ChCliProgressState& s, uint32_t* iterator, ChCliNamedPointInfo* out);
void ChCliProgressReset(ChCliProgressState& s);

void ChCliProgressInstall();
ChCliProgressState& ChCliProgressTopic();

// ---- the same over the current character context, as the windows call them ----
uint32_t ChCliGetPlayerStat(uint32_t i);
uint32_t ChCliGetStatOrder();
uint32_t ChCliGetLocalFlagBit(uint32_t n);
uint32_t ChCliEnumTitles(uint32_t* iterator);
const ChCliTitle* ChCliGetTitleRecord(uint32_t i);
uint32_t ChCliGetTitleValue(uint32_t i);
const ChCliTrack* ChCliGetTrack(uint32_t i);
uint32_t ChCliGetTrackCount();
const char16_t* ChCliGetTrackText(uint32_t i, uint32_t variant, uint32_t ranked);
uint32_t ChCliGetNamedPoint(uint32_t id, ChCliNamedPointInfo* out);
uint32_t ChCliEnumNamedPoints(uint32_t* iterator, ChCliNamedPointInfo* out);
