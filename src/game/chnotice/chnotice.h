// The character messages that keep a small list or value for the windows (world
// origin, entry, text, flag, preload and key/value lists, flagged agents, the words
// of 91, 112, 124 and 253, the bit set of 251, positioned sounds), broadcast a notice
// with their values, or hand their values to the agent views, the party client or
// the preference store. Lives in the character client's context (the 251 set
// survives resets; sounds fade out on reset). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"
#include "game/chmsg/chmsg.h"
#include "game/host/mapops.h"
#include "game/host/soundops.h"

// Bounds of ours on the lists the server fills.
constexpr uint32_t ChCliEntryListMax = 256;
constexpr uint32_t ChCliTextListMax = 1024;
constexpr uint32_t ChCliFlagEntryMax = 1024;
constexpr uint32_t ChCliPreloadMax = 4096;
constexpr uint32_t ChCliFlaggedAgentMax = 4096;
constexpr uint32_t ChCliKeyValueMax = 4096;
constexpr uint32_t ChCliSoundMax = 256;
constexpr uint32_t ChCliSoundFadeMs = 500;
constexpr uint32_t ChCliFlagEntryMarked = 0x2;
constexpr uint32_t ChCliHeroRecordWords = 30;

// Entries of message 153: eight words, the first four used.
struct ChCliListEntry {
    uint32_t words[8];
};
static_assert(sizeof(ChCliListEntry) == 32);

struct ChCliTextListEntry {
    uint32_t value = 0;
    ChOwnedText text;
};

struct ChCliFlagEntry {
    uint32_t id = 0;
    ChOwnedText text;
    uint32_t flags = 0;
};

struct ChCliNoticeState {
    PathPosition origin = PathPositionNone();
    TArray<ChCliListEntry> entries{8};
    TArray<ChCliTextListEntry> texts{32};
    TArray<ChCliFlagEntry> flags{21};  // sorted by id
    TArray<uint32_t> preload{64};      // sorted archive file ids
    uint32_t word112 = 0, word124 = 0;
    TArray<GameSoundId> sounds{64};
    TArray<uint32_t> bits251{64};  // kept across resets
    uint32_t pair253[2] = {0, 0};
};

// ---- payloads with addresses ----
struct ChCliEntryListDoneNotice {  // 0x10000150
    const char16_t* text;
    uint32_t count;
    const ChCliListEntry* entries;
    uint32_t a;
};
struct ChCliEntryList151Notice {  // 0x10000151
    uint32_t zero;
    uint32_t count;
    const ChCliEntry* entries;
    uint32_t bits2, bits1;
};
struct ChCliTextNotice {  // 0x10000145
    const char16_t* text;
    uint32_t value;
};
struct ChCliValueTextNotice {  // 0x1000006D
    uint32_t value;
    const char16_t* text;
};
struct ChCliFlagEntryNotice {  // 0x10000153
    uint32_t id;
    const char16_t* text;
    uint32_t flags;
};
struct ChCliTimedNotice {  // 0x100000DE
    uint32_t flags;
    const char16_t* text;
    uint32_t b;
    uint32_t ms;  // seconds x 1000 + 500
    uint32_t c;
};
struct ChCliNotice126 {  // 0x100000A0, also the gadget client's notices
    uint32_t a;
    const char16_t* text;
    uint32_t b, c;
};
struct ChCliAgentNamedTextNotice {  // 0x1000000C
    AgentId agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t zero;
    uint32_t value;
};
struct ChCliAgentTextNotice {  // 0x10000017
    AgentId agent;
    const char16_t* text;
    uint32_t zero1, zero2;
};
struct ChCliHeroListNotice {  // 0x100000B4
    uint32_t value;
    uint32_t count;
    const uint32_t* records;  // count records of ChCliHeroRecordWords words
};
struct ChCliPairsNotice {  // 0x1000009B
    uint32_t a, b, count;
    const int32_t* pairs;  // count pairs {low, high}
};

// ---- kept values ----
void ChCliOnWorldOrigin(ChCliNoticeState& s, PathPosition p);                        // 103
bool ChCliOnFilePreload(ChCliNoticeState& s, uint32_t fileId);                       // 106
bool ChCliOnFlaggedAgent(AgentId agent);                                             // 113
bool ChCliOnKeyValue(uint32_t key, uint32_t value);                                  // 148
bool ChCliOnEntryListAdd(ChCliNoticeState& s, const uint32_t (&words)[4]);           // 153
void ChCliOnEntryListDone(ChCliNoticeState& s, uint32_t a, ChText text);             // 152
bool ChCliOnPlaySound(ChCliNoticeState& s, PathPosition p, uint32_t fileId);         // 169
void ChCliOnReset172(ChCliNoticeState& s);                                           // 172
bool ChCliOnTextListAdd(ChCliNoticeState& s, ChText text, uint32_t value);           // 186
void ChCliOnTextListClear(ChCliNoticeState& s);                                      // 187
bool ChCliOnFlagAdd(ChCliNoticeState& s, uint32_t id, uint32_t flags, ChText text);  // 188
bool ChCliOnFlagMark(ChCliNoticeState& s, uint32_t id);                              // 189
bool ChCliOnFlagText(ChCliNoticeState& s, uint32_t id, ChText text);                 // 190
void ChCliOnBitSet251(ChCliNoticeState& s, ChWords words);                           // 251
void ChCliOnBit252(ChCliNoticeState& s, uint32_t bit, uint32_t b, uint32_t c);       // 252
// The four-word record of message 126; the gadget client posts its notices through it.
void ChCliOnNotify126(const ChCliNotice126& record);
void ChCliNoticeApply(ChCliNoticeState& s, const void* record);

// ---- getters ----
void ChCliGetWorldOrigin(const ChCliNoticeState& s, PathPosition* out);
// 1 and out = {text, value} at the iterator (which advances), 0 with out zeroed at the end.
uint32_t ChCliEnumTextList(const ChCliNoticeState& s, uint32_t* iterator, ChCliTextNotice* out);
uint32_t ChCliEnumFlags(const ChCliNoticeState& s, uint32_t* iterator);
const ChCliFlagEntry* ChCliFindFlagEntry(const ChCliNoticeState& s, uint32_t id);
// The agent at the iterator (which advances), 0 at the end.
AgentId ChCliEnumFlaggedAgents(uint32_t* iterator);
// The value of the first pair with the key, 0 when none.
uint32_t ChCliGetKeyValue(uint32_t key);
const TArray<uint32_t>* ChCliGetBitSet251(const ChCliNoticeState& s);
// 1 with the next skill id above the iterator that may stand in a template and
// belongs to chapter `chapter` and profession `profession` (iterator and out move to
// it); 0 when none is left.
uint32_t ChCliEnumSkillsOf(uint32_t chapter, uint32_t profession, uint32_t* iterator, uint32_t* skill);
void ChCliNoticeReset(ChCliNoticeState& s);

void ChCliNoticeInstall();
ChCliNoticeState& ChCliNoticeTopic();

// ---- the same over the current character context, as the windows call them ----
void ChCliGetWorldOrigin(PathPosition* out);
uint32_t ChCliEnumTextList(uint32_t* iterator, ChCliTextNotice* out);
uint32_t ChCliEnumFlags(uint32_t* iterator);
const TArray<uint32_t>* ChCliGetBitSet251();
