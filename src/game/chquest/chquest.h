// The local player's quest log: the quests the server gave with their texts and map
// markers, the quest the player follows, and the bit set of quests done; the server's
// quest messages (73 to 84), the quest log window's getters and its four requests.
// The state lives in the character client's context until its next reset. Game
// thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/chmsg/chmsg.h"
#include "game/host/mapops.h"

constexpr uint32_t ChCliQuestNoMap = 877;              // the map id that stands for none
constexpr uint32_t ChCliQuestNoneActive = 0xFFFFFFFF;  // also 0
constexpr uint32_t ChCliQuestFlagTexts = 0x1;          // detail texts received (message 76)
constexpr uint32_t ChCliQuestFlagMarker = 0x2;         // marker set by message 77
// Bounds of ours on what the server can make the log hold.
constexpr uint32_t ChCliQuestMax = 4096;
constexpr uint32_t ChCliQuestDoneBitsMax = 1u << 16;

struct ChCliQuestRecord {
    uint32_t id = 0;
    uint32_t flags = 0;
    ChOwnedText name, description, third;  // encoded texts
    uint32_t value = 0;                    // the 16-bit value of 73 and 80
    PathPosition marker = PathPositionNone();
    uint32_t map = ChCliQuestNoMap;
    ChOwnedText detail1, detail2;  // plain texts (76, 84)
};

struct ChCliQuestState {
    TArray<uint32_t> done{64};        // bit q = quest q done
    uint32_t active = 0;              // 0 or ChCliQuestNoneActive = none
    TArray<ChCliQuestRecord> log{4};  // sorted by id
};

// The record most quest notices carry: seven words.
struct ChCliQuestNotice {
    uint32_t id;
    float x, y;
    uint32_t plane, word, map, flags;
};
static_assert(sizeof(ChCliQuestNotice) == 28);

// ---- messages: each answers false (after a level-2 line) when it dropped the message ----
bool ChCliOnQuestAdd(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map, uint32_t flags, ChText name,
                     ChText description, ChText third, uint32_t value);                       // 73
bool ChCliOnQuestDone(ChCliQuestState& s, uint32_t id);                                       // 74
bool ChCliOnQuestDoneSet(ChCliQuestState& s, ChWords words);                                  // 75
bool ChCliOnQuestTexts(ChCliQuestState& s, uint32_t id, ChText text1, ChText text2);          // 76
bool ChCliOnQuestMarker(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map);  // 77
void ChCliOnQuestNotify(uint32_t first, uint32_t second, uint32_t third);                     // 78
bool ChCliOnQuestNew(ChCliQuestState& s, uint32_t id, uint32_t flags, ChText name, ChText description, ChText third,
                     uint32_t value);                                                         // 80
bool ChCliOnQuestMove(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map);    // 81
void ChCliQuestRemove(ChCliQuestState& s, uint32_t id);                                       // 82
bool ChCliOnQuestActive(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map);  // 83
bool ChCliOnQuestDetail(ChCliQuestState& s, uint32_t id, ChText text);                        // 84
// One record of ids 73 to 84 as the catalogue unpacks it.
void ChCliQuestApply(ChCliQuestState& s, const void* record);

// ---- getters and requests ----
const ChCliQuestRecord* ChCliQuestFind(const ChCliQuestState& s, uint32_t id);
// The quest id at the iterator (which advances), 0xFFFFFFFF at the end.
uint32_t ChCliEnumQuests(const ChCliQuestState& s, uint32_t* iterator);
struct ChCliQuestInfo {
    const char16_t* name;
    const char16_t* description;
    uint32_t flags;
};
// The quest must exist (fatal otherwise: callers pass ids they enumerated).
void ChCliGetQuestInfo(const ChCliQuestState& s, uint32_t id, ChCliQuestInfo* out);
struct ChCliQuestDetails {
    const char16_t* detail1;
    const char16_t* detail2;
    const char16_t* third;
    uint32_t value;
};
// 1 with out filled when the detail texts arrived, else 0 with out untouched.
uint32_t ChCliGetQuestDetails(const ChCliQuestState& s, uint32_t id, ChCliQuestDetails* out);
// 1 with the active quest when it is in the log, else 0 with id 0, no position and
// map 877. Each out may be null.
uint32_t ChCliGetActiveQuest(const ChCliQuestState& s, uint32_t* id, PathPosition* position, uint32_t* map);
const TArray<uint32_t>* ChCliGetQuestDoneSet(const ChCliQuestState& s);
void ChCliClearActiveQuest(ChCliQuestState& s);
void ChCliRequestQuest18(const ChCliQuestState& s, uint32_t id);
void ChCliRequestQuest19(const ChCliQuestState& s, uint32_t id);
void ChCliSetActiveQuest(ChCliQuestState& s, uint32_t id);
// Back to the freshly created state.
void ChCliQuestReset(ChCliQuestState& s);

// Registers the topic with the character context and routes its messages to it
// (73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84); idempotent.
void ChCliQuestInstall();
// The topic's state in the current character context.
ChCliQuestState& ChCliQuestTopic();

// ---- the same over the current character context, as the windows call them ----
uint32_t ChCliEnumQuests(uint32_t* iterator);
void ChCliGetQuestInfo(uint32_t id, ChCliQuestInfo* out);
uint32_t ChCliGetQuestDetails(uint32_t id, ChCliQuestDetails* out);
uint32_t ChCliGetActiveQuest(uint32_t* id, PathPosition* position, uint32_t* map);
const TArray<uint32_t>* ChCliGetQuestDoneSet();
void ChCliClearActiveQuest();
void ChCliRequestQuest18(uint32_t id);
void ChCliRequestQuest19(uint32_t id);
void ChCliSetActiveQuest(uint32_t id);
