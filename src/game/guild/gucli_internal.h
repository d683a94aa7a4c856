// The guild client's context and helpers, shared by the files of this folder only.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/containers/idtable.h"
#include "game/guild/gucli.h"
#include "game/guild/gulists.h"

using GuKey = std::string;  // the 16 key bytes

struct GuPendingUpdate {
    uint32_t bits = 0;  // 1 display name, 2 text, 4 presence, 8 rank
    char16_t displayName[GuildClient::PlayerNameUnits] = {};
    char16_t text[GuMemberTextUnits] = {};
    uint32_t offlineMinutes = 0, online = 0, rank = 0;
};

struct GuCliContext {
    char16_t myName[GuildClient::PlayerNameUnits] = {};
    uint32_t ownIndex = 0;
    uint8_t ownKey[GuildClient::KeyBytes] = {};
    uint32_t hallMap = GuNoMap;
    char16_t announcement[GuAnnouncementUnits] = {};
    char16_t author[GuildClient::PlayerNameUnits] = {};
    uint32_t rank = 0;
    uint32_t largest = 0;
    uint32_t ready = 0;

    std::vector<std::unique_ptr<GuildClient::Guild>> guilds;  // by the server's index
    std::map<GuKey, GuildClient::Guild*> guildsByKey;
    uint32_t flagged = 0;

    std::vector<GuildClient::ListingEntry> listing;
    uint32_t listingCounts[2] = {};
    uint32_t closingWord = 0, closingValue = 0;
    uint32_t listingComplete = 1;

    std::vector<std::unique_ptr<GuCliAlliance>> alliance;  // rank 3 entries at the head
    std::unique_ptr<GuCliAlliance> ownEntry;

    TIdTable<GuCliInvite> invites;
    uint32_t inviteCounts[GuInviteKinds] = {};

    std::vector<GuCliEvent> events;

    TIdTable<GuCliMember> members;
    std::map<std::u16string, GuCliMember*> membersByName;
    uint32_t memberTotal = 0;
    uint32_t rankCounts[GuRankCount] = {};
    std::optional<GuPendingUpdate> pending;
};

GuCliContext& GuCtx();
GuildClient::Guild* GuGuild(GuCliContext& c, uint32_t index);  // index 0: own guild
GuildClient::Guild* GuGuildByKey(GuCliContext& c, const uint8_t* key);
inline GuKey GuKeyOf(const uint8_t* key) { return GuKey(reinterpret_cast<const char*>(key), GuildClient::KeyBytes); }
void GuNotify(uint32_t code, std::initializer_list<uint32_t> words);
// A server text of at most `units` - 1 characters into a buffer of `units`.
void GuCopy(char16_t* out, const char16_t* in, uint32_t units);

// The lists' side of the guild messages (gulists.cpp).
void GuAllianceSetOwn(GuCliContext& c);
void GuAllianceClear(GuCliContext& c);
void GuAllianceDropIndexes(GuCliContext& c);
GuCliAlliance* GuAllianceFind(GuCliContext& c, const uint8_t* key);
void GuInvitesRemoveKind(GuCliContext& c, uint32_t kind, bool notify);
void GuInvitesClear(GuCliContext& c);
void GuEventsClear(GuCliContext& c);
void GuRosterClear(GuCliContext& c);
// Handles 279, 280, 288, 292, 293, 296..302; false for other ids.
bool GuListsOnMessage(uint32_t id, const uint8_t* record);
