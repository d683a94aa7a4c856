// The skill lists' eight grouping keys (attribute, campaign, cost, flag, profession,
// countdown, type, activation): a skill's group id, the group's sort key and title;
// the order of groups and of entries by name; and the pair tables that map the list
// preferences' stored values. Game thread only (titles use the text buffers).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"
#include "text/skill/constskill.h"
#include "ui/game/gmhelpers.h"

inline constexpr uint32_t GmSkListKeyCount = 8, GmSkListKeyNone = 8;
enum : uint32_t {
    GmSkListKeyAttribute = 0,
    GmSkListKeyCampaign = 1,
    GmSkListKeyCost = 2,
    GmSkListKeyFlag = 3,
    GmSkListKeyProfession = 4,
    GmSkListKeyCountdown = 5,
    GmSkListKeyType = 6,
    GmSkListKeyActivation = 7,
};

struct GmSkListGroupInfo {
    uint32_t id;
    int32_t sortKey;
};
// A key of 8 or more is fatal.
GmSkListGroupInfo GmSkListGroupOf(uint32_t key, const SkillRow& row, AgentId owner);
GmSkListGroupInfo GmSkListGroupOf(uint32_t key, uint32_t skill, AgentId owner);
// The group's encoded title.
const char16_t* GmSkListGroupTitle(uint32_t key, const SkillRow& row, AgentId owner, TArray<char16_t>* out);

// Whole strings as unsigned code units: below 0, 0 or above 0.
int GmSkListCompareText(const char16_t* a, const char16_t* b);
// Groups by sort key, then by title.
int GmSkListCompareGroups(int32_t sortKeyA, const char16_t* titleA, int32_t sortKeyB, const char16_t* titleB);

// The list preferences and their {client value, stored value} pairs; other indices
// answer 0 entries.
inline constexpr uint32_t GmSkPrefFilterRarity = 16, GmSkPrefSortMethod = 17, GmSkPrefViewMode = 18;
// The game helpers' choice pairs {client value, stored value}: one table serves both.
using GmSkPrefPair = GmPrefChoice;
uint32_t GmSkListPrefValueMap(uint32_t pref, const GmSkPrefPair** table);
// A stored value's client value (the stored value itself when the table has none).
uint32_t GmSkListPrefClientValue(uint32_t pref, uint32_t stored);
