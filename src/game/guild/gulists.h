// The guild client's four lists: the alliance (guilds allied with the own guild,
// rank 3 leading), the invitations addressed to the player, the guild's event log
// and the own guild's roster, with their getters. They live in the guild client's
// context (gucli.h); game thread only.
#pragma once
#include <cstdint>

#include "game/guild/gucli.h"

struct GuCliAlliance {
    uint32_t guild;  // guild table index, 0 after leaving the game
    uint32_t value;
    uint32_t rank;  // 3: the leading guild
    uint8_t key[GuildClient::KeyBytes];
};

struct GuCliInvite {
    char16_t name[GuildClient::NameUnits];
    char16_t tag[GuildClient::TagUnits];
    char16_t inviter[GuildClient::NameUnits];
    uint32_t value1, value2;
    uint32_t received;  // TimeGetMs
    uint32_t id;
    uint32_t kind;  // 0..2
    uint8_t key[GuildClient::KeyBytes];
};

constexpr uint32_t GuEventTextUnits = 64;
struct GuCliEvent {
    uint32_t value;
    char16_t text[GuEventTextUnits];
    uint32_t position;
};

constexpr uint32_t GuMemberTextUnits = 64;
constexpr uint32_t GuRankCount = 6;
constexpr uint32_t GuInviteKinds = 3;
struct GuCliMember {
    char16_t name[GuildClient::PlayerNameUnits];
    char16_t displayName[GuildClient::PlayerNameUnits];
    char16_t thirdName[GuildClient::PlayerNameUnits];
    char16_t text[GuMemberTextUnits];
    uint32_t offlineMinutes;
    uint32_t received;  // TimeGetMs when the offline minutes arrived
    uint32_t date;      // low 16 bits day since 1900-01-01, high 16 bits minute of the day
    uint32_t rank;      // 0..5
    uint32_t online;    // 0..3, 0 offline
    uint32_t id;
};

constexpr uint32_t GuNotifyAllianceAdded = 0x100000C5;    // the entry
constexpr uint32_t GuNotifyAllianceRemoved = 0x100000C6;  // {guild index}
constexpr uint32_t GuNotifyAllianceCleared = 0x100000C7;  // none
constexpr uint32_t GuNotifyEvent = 0x100000D0;            // the line
constexpr uint32_t GuNotifyInvite = 0x100000D2;           // the invitation
constexpr uint32_t GuNotifyInviteRemoved = 0x100000D3;    // {id}
constexpr uint32_t GuNotifyMemberAdded = 0x100000D5;      // the member
constexpr uint32_t GuNotifyMemberRemoved = 0x100000D6;    // {id}
constexpr uint32_t GuNotifyMemberUpdated = 0x100000D7;    // GuMemberUpdateNotice
struct GuMemberUpdateNotice {
    const GuCliMember* member;
    uint32_t received;  // as they were before the update
    uint32_t online;
};

// ---- alliance ----
const GuCliAlliance* GuCliGetAllianceEntry(uint32_t guild);  // null when absent
uint32_t GuCliGetAllianceRank(uint32_t guild);              // 0 when absent
// The entry after `entry` (null: the first list entry, or the own entry when the list
// is empty); null at the end.
const GuCliAlliance* GuCliNextAllianceEntry(const GuCliAlliance* entry);
uint32_t GuCliGetAllianceLeader();  // guild index, 0 when none
void GuCliGetAllianceFaction(uint32_t* faction, uint32_t* points);
uint32_t GuCliIsAllianceLeader();  // own rank 5 and the own guild leads

// ---- invitations ----
const GuCliInvite* GuCliGetInvite(uint32_t id);
const uint8_t* GuCliGetInviteKey(uint32_t id);  // null when absent
// The next live invitation after *iterator (start at 0); null at the end.
const GuCliInvite* GuCliNextInvite(uint32_t* iterator);
uint32_t GuCliGetInviteCount(uint32_t kind);

// ---- event log ----
uint32_t GuCliGetEventCount();
const GuCliEvent* GuCliGetEvent(uint32_t position);  // null past the end

// ---- roster ----
const GuCliMember* GuCliGetMember(uint32_t id);
const GuCliMember* GuCliNextMember(uint32_t* iterator);
uint32_t GuCliGetMemberCount();  // ranks 3, 4 and 5
uint32_t GuCliGetMemberTotal();
uint32_t GuCliGetRankCount(uint32_t rank);
