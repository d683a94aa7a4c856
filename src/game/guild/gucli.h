// The guild client: every guild the game server has told of (name, tag, cape,
// status, values), the own guild and rank, the map holder listing, announcement and
// hall map, the player's guild requests (messages 183..195) and, in gulists.h, the
// alliance, invitations, event log and roster. State lives in property slot 15 of
// the game's context, created with it; game thread only.
#pragma once
#include <cstdint>

namespace GuildClient {

constexpr uint32_t NameUnits = 32;  // 31 characters and the terminator
constexpr uint32_t TagUnits = 6;    // 5 characters and the terminator
constexpr uint32_t PlayerNameUnits = 20;
constexpr uint32_t KeyBytes = 16;
constexpr uint32_t CapeFields = 7;

struct Guild {
    uint8_t key[KeyBytes];
    uint32_t index;
    char16_t name[NameUnits];
    char16_t tag[TagUnits];
    uint32_t status;  // the cape counts from 20, the hall from 40
    uint32_t cape[CapeFields];
    uint32_t faction;  // 4: none
    uint32_t factionPoints;
    uint32_t value287;
    uint32_t value294;
    uint32_t value305;
    uint32_t extraFlags;  // 7 until a full record
    uint32_t flags;       // GuFlag*
};

struct ListingEntry {
    uint32_t value1;
    uint32_t category;  // 0 or 1
    uint32_t value2;
    char16_t name[NameUnits];
    char16_t tag[TagUnits];
    uint32_t cape[CapeFields];
    uint32_t map;
};

}  // namespace GuildClient

constexpr uint32_t GuFlagAlliance = 0x1;
constexpr uint32_t GuFlagFullRecord = 0x2;
constexpr uint32_t GuFlagBit2 = 0x4;
constexpr uint32_t GuFlagFlagged = 0x8;

constexpr uint32_t GuNoMap = 877;
constexpr uint32_t GuNoFaction = 4;
constexpr uint32_t GuDefaultExtraFlags = 7;
constexpr uint32_t GuStatusCape = 20;
constexpr uint32_t GuStatusHall = 40;
constexpr uint32_t GuRankLeader = 5;
constexpr uint32_t GuRankOfficer = 4;
constexpr uint32_t GuAnnouncementUnits = 256;
constexpr uint32_t GuResultRankTooLow = 25;
constexpr uint32_t GuResultNoInvitation = 17;

// UiNotifyCode values; payloads are records of 32-bit words unless noted.
constexpr uint32_t GuNotifyOwnGuild = 0x100000C8;     // GuOwnGuildNotice
constexpr uint32_t GuNotifyLeft = 0x100000C9;         // none
constexpr uint32_t GuNotifyListing = 0x100000CA;      // none
constexpr uint32_t GuNotifyReady = 0x100000CB;        // none
constexpr uint32_t GuNotifyRank = 0x100000CC;         // {rank}
constexpr uint32_t GuNotifyFullRecord = 0x100000CD;   // {index}
constexpr uint32_t GuNotifyRecord = 0x100000CE;       // {index}
constexpr uint32_t GuNotifyValue287 = 0x100000CF;     // {value}
constexpr uint32_t GuNotifyFaction = 0x100000D1;      // {faction, points}
constexpr uint32_t GuNotifyStatus = 0x100000D4;       // {index, status}
constexpr uint32_t GuNotifyHallMap = 0x100000D8;      // {map}
constexpr uint32_t GuNotifyAnnouncement = 0x100000D9; // GuAnnouncementNotice
constexpr uint32_t GuNotifyValue294 = 0x100000DA;     // {value}
constexpr uint32_t GuNotifyValue305 = 0x100000DB;     // {value}
constexpr uint32_t GuNotifyResult = 0x100000DC;       // {cookie, code}
constexpr uint32_t GuNotify309 = 0x100000DD;          // none

struct GuOwnGuildNotice {
    const char16_t* name;  // empty texts when the server sent no record
    const char16_t* tag;
    const uint32_t* cape;  // seven fields
};
struct GuAnnouncementNotice {
    const char16_t* text;
    const char16_t* author;
};

// ---- requests: each answers through GuNotifyResult when refused ----
void GuCliSend183(const char16_t* name, uint32_t cookie);
void GuCliSend184(const char16_t* name, uint32_t cookie);
void GuCliSend185(const char16_t* name, uint32_t kind, uint32_t cookie);  // kind 0..2
void GuCliSend186(uint32_t invitation, uint32_t cookie);
void GuCliSend187(uint32_t invitation, uint32_t cookie);
void GuCliSend188(const char16_t* name, uint32_t cookie);
void GuCliSend189(uint32_t value, uint32_t cookie);  // 16-bit value
void GuCliSend190(const char16_t* name, uint32_t cookie);
void GuCliSend191(uint32_t cookie);
// Refused (result 25) when the own guild leads the alliance.
void GuCliSend192(uint32_t cookie);
void GuCliSend193(const char16_t* name, uint32_t cookie);
void GuCliSend194(const char16_t* text, uint32_t cookie);
void GuCliSend195(const char16_t* name, uint32_t kind, uint32_t cookie);  // kind 0 or 2

// ---- getters: index 0 names the own guild; the neutral value when there is no record ----
const char16_t* GuCliGetMyName();  // null when empty
uint32_t GuCliGetMyGuildId();
const uint8_t* GuCliGetMyGuildKey();
uint32_t GuCliGetMyGuildRank();
const GuildClient::Guild* GuCliGetGuild(uint32_t index);
const char16_t* GuCliGetGuildNameByIndex(uint32_t index);
const char16_t* GuCliGetGuildTag(uint32_t index);
uint32_t GuCliGetGuildStatus(uint32_t index);
const uint32_t* GuCliGetGuildTabard(uint32_t index);  // null below status 20
void GuCliGetGuildFaction(uint32_t index, uint32_t* faction, uint32_t* points);
uint32_t GuCliGetGuildValue287(uint32_t index);
uint32_t GuCliGetGuildValue294(uint32_t index);
uint32_t GuCliGetGuildValue305(uint32_t index);
uint32_t GuCliGetGuildExtraFlags(uint32_t index);
uint32_t GuCliIsGuildInAlliance(uint32_t index);
uint32_t GuCliGetGuildFlagBit2(uint32_t index);
uint32_t GuCliGetGuildHallMap();
const char16_t* GuCliGetAnnouncement();
const char16_t* GuCliGetAnnouncementAuthor();
uint32_t GuCliGetLargestValue();
uint32_t GuCliIsReady();
uint32_t GuCliGetListingClosingValue();
uint32_t GuCliGetListingClosingWord();
uint32_t GuCliGetFlaggedIndex();
uint32_t GuCliGetListingCount(uint32_t category);
const GuildClient::ListingEntry* GuCliGetListingEntry(uint32_t map);

void GuCliReset();
void GuCliBeginGame();
void GuCliLeaveGame();

// Installs the guild messages' routes (done when the context is created; again after
// a test resets the routes).
void GuCliInstallRoutes();
