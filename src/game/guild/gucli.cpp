// The guild table, the own guild and the guild messages other than the lists'.
// Records come as the catalogue unpacks them: a word per number, keys and texts in
// place. A value message for an index the server never described is logged (level
// 2) and dropped; so is a listing entry of an unknown category.
#include "game/guild/gucli.h"

#include <algorithm>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "game/comm/commcli.h"
#include "game/guild/gucli_internal.h"
#include "game/host/frameops.h"
#include "game/host/socialops.h"
#include "game/mission/mscli.h"
#include "text/text/text.h"
#include "game/start/gamestart.h"

using GuildClient::Guild;

namespace {

constexpr uint32_t kAnnouncementChannel = 10;
constexpr TextStringId kAnnouncementText = 532;

// Forgets the table and the own index but keeps the own key, announcement, listing and
// invitations, which GuCliReset would partly wipe as well.
void ResetFromMission() { GuCliLeaveGame(); }
const MsCliPeerOps kMissionPeer{&ResetFromMission, nullptr, nullptr, nullptr, nullptr};

// The chat may ask on a thread whose set holds no guild client: then there is no guild.
bool HasContext() { return PropGet(PropSlotGuild) != nullptr; }
const char16_t* SocialMyName() { return HasContext() ? GuCliGetMyName() : nullptr; }
uint32_t RosterCount() { return HasContext() ? GuCliGetMemberTotal() : 0; }
// Walks the roster from its start on each call, counting i down to zero: i = 2 passes over two
// members and returns the third. Past the end the result is null and *online is left unwritten.
const char16_t* RosterEntry(uint32_t i, uint32_t* online) {
    if (!HasContext()) return nullptr;
    uint32_t it = 0;
    for (const GuCliMember* m = GuCliNextMember(&it); m; m = GuCliNextMember(&it)) {
        if (i-- == 0) {
            *online = m->online;
            return m->name;
        }
    }
    return nullptr;
}
const GameSocialOps kSocial{&SocialMyName, nullptr, nullptr, nullptr, &RosterCount, &RosterEntry};

}  // namespace

void GuCliContextRegister() {
    PropSetCreateFn(PropSlotGuild, []() -> void* {
        auto* context = new GuCliContext();
        GuCliInstallRoutes();
        MsCliSetPeerOps(MsCliPeerGuild, &kMissionPeer);
        GameSetSocialOps(&kSocial);
        return context;
    });
    // The mission hook goes before the context, since ResetFromMission ends in GuCtx, which
    // asserts without one. The social table stays installed; its functions test HasContext for
    // that reason.
    PropSetDestroyFn(PropSlotGuild, [](void* value) {
        MsCliSetPeerOps(MsCliPeerGuild, nullptr);
        delete static_cast<GuCliContext*>(value);
    });
}

namespace {

void CopyCape(uint32_t* out, const uint32_t* in) { std::memcpy(out, in, 4 * GuildClient::CapeFields); }

// A missing name is stored as an empty text, which GuCliGetMyName turns back into null.
void CopyMyName(GuCliContext& c) {
    const char16_t* name = MsCliGetCharacterName();
    GuCopy(c.myName, name ? name : u"", GuildClient::PlayerNameUnits);
}

#pragma pack(push, 1)
// 289: id; index; key; name; tag; status; cape; faction; points; flag byte.
struct Msg289 {
    // Packed, so one memcpy of the whole record fills it whatever the alignment of the source. The
    // flag byte too arrives as a full word.
    uint32_t msg, index;
    uint8_t key[16];
    char16_t name[32], tag[6];
    uint32_t status, cape[7], faction, points, flagByte;
};
// 290: id; index; key; name; tag; status; extra flags; cape; faction; points; values
// 287, 305, 294; flag byte.
struct Msg290 {
    uint32_t msg, index;
    uint8_t key[16];
    char16_t name[32], tag[6];
    uint32_t status, extraFlags, cape[7], faction, points, v287, v305, v294, flagByte;
};
// 283: id; map; value; category; value; name; tag; cape.
struct Msg283 {
    uint32_t msg, map, value1, category, value2;
    char16_t name[32], tag[6];
    uint32_t cape[7];
};
// 281: id; index; key; rank.
struct Msg281 {
    uint32_t msg, index;
    uint8_t key[16];
    uint32_t rank;
};
// 304: id; text; author.
struct Msg304 {
    uint32_t msg;
    char16_t text[256], author[20];
};
#pragma pack(pop)
// The sizes tie each struct to its record: 76 bytes are the 32 + 6 units of name and tag, and the
// 11 words here are status, seven cape fields, faction, points and flag byte.
static_assert(sizeof(Msg289) == 4 * 2 + 16 + 76 + 4 * 11);
static_assert(sizeof(Msg290) == 4 * 2 + 16 + 76 + 4 * 15);
static_assert(sizeof(Msg283) == 4 * 5 + 76 + 28);
static_assert(sizeof(Msg281) == 4 * 3 + 16);
static_assert(sizeof(Msg304) == 4 + 552);

// The record at the server's index, made when absent; a known key that changes
// index follows its record there.
Guild* TakeRecord(GuCliContext& c, uint32_t index, const uint8_t* key, bool resetOnNewKey) {
    // The server's index is the position in the table, so gaps stay null: index 5 on an empty
    // table makes six slots, five of them empty. Growing moves only the owning pointers, not the
    // guilds, so the raw pointers in guildsByKey stay good.
    if (c.guilds.size() <= index) c.guilds.resize(index + 1);
    Guild* g = c.guilds[index].get();
    if (!g) {
        c.guilds[index] = std::make_unique<Guild>();
        g = c.guilds[index].get();
        // make_unique zeroes the other fields; these two have neutral values that are not zero.
        g->faction = GuNoFaction;
        g->extraFlags = GuDefaultExtraFlags;
    } else if (std::memcmp(g->key, key, GuildClient::KeyBytes) != 0) {
        // Another guild has taken this index. Message 289 carries none of these four fields, so
        // without the reset the new guild would show the old one's. Message 290 overwrites them
        // all and passes false.
        if (resetOnNewKey) {
            g->extraFlags = GuDefaultExtraFlags;
            g->flags = 0;
            g->value294 = 0;
            g->value305 = 0;
        }
    }
    // The old key is dropped only while it still leads to this record. If key A moved from index 3
    // to index 7, record 3 still holds A but the map points to record 7; when index 3 is given key
    // B, the entry for A must survive.
    if (auto it = c.guildsByKey.find(GuKeyOf(g->key)); it != c.guildsByKey.end() && it->second == g)
        c.guildsByKey.erase(it);
    std::memcpy(g->key, key, GuildClient::KeyBytes);
    g->index = index;
    c.guildsByKey[GuKeyOf(key)] = g;
    return g;
}

// Only sets bits: a flag byte of 3 adds 0x4 and 0x8, while 0 removes nothing. Clearing is up to
// the caller, through TakeRecord's reset for a new key or the assignment in OnFullRecord. Needs
// g->key and g->index already in place, as TakeRecord leaves them.
void ApplyFlagByte(GuCliContext& c, Guild* g, uint32_t flagByte) {
    if (flagByte & 1) g->flags |= GuFlagBit2;
    if (flagByte & 2) g->flags |= GuFlagFlagged;
    if (g->flags & GuFlagFlagged) c.flagged = g->index;
    // Alliance entries are matched by key, as one may be known before its guild has an index. The
    // link is made from both sides: the flag on the guild, the index in the entry.
    if (GuCliAlliance* entry = GuAllianceFind(c, g->key)) {
        g->flags |= GuFlagAlliance;
        entry->guild = g->index;
    }
}

void OnRecord(GuCliContext& c, const uint8_t* record) {
    Msg289 m;
    std::memcpy(&m, record, sizeof m);
    Guild* g = TakeRecord(c, m.index, m.key, true);
    g->status = m.status;
    CopyCape(g->cape, m.cape);
    g->faction = m.faction;
    g->factionPoints = m.points;
    GuCopy(g->name, m.name, GuildClient::NameUnits);
    GuCopy(g->tag, m.tag, GuildClient::TagUnits);
    // Not part of message 289, so a value from an earlier 287 or 290 does not outlive the new
    // description.
    g->value287 = 0;
    ApplyFlagByte(c, g, m.flagByte);
    GuNotify(GuNotifyRecord, {m.index});
}

void OnFullRecord(GuCliContext& c, const uint8_t* record) {
    Msg290 m;
    std::memcpy(&m, record, sizeof m);
    Guild* g = TakeRecord(c, m.index, m.key, false);
    // An assignment, not an or: older bits go, and ApplyFlagByte below sets again those that still
    // hold, the alliance bit included.
    g->flags = GuFlagFullRecord;
    g->status = m.status;
    g->extraFlags = m.extraFlags;
    CopyCape(g->cape, m.cape);
    g->faction = m.faction;
    g->factionPoints = m.points;
    g->value287 = m.v287;
    g->value305 = m.v305;
    g->value294 = m.v294;
    GuCopy(g->name, m.name, GuildClient::NameUnits);
    GuCopy(g->tag, m.tag, GuildClient::TagUnits);
    ApplyFlagByte(c, g, m.flagByte);
    GuNotify(GuNotifyFullRecord, {m.index});
}

// 287, 291, 294, 295, 305: a value of a described guild.
void OnValue(GuCliContext& c, uint32_t id, const uint32_t* w) {
    // Both an index past the table and an unfilled gap within it count as a guild without a
    // record.
    Guild* g = w[0] < c.guilds.size() ? c.guilds[w[0]].get() : nullptr;
    if (!g) {
        LogPrintfA(2, "GuCliOnMessage: message %u for guild %u without a record, dropped", id, w[0]);
        return;
    }
    // An own index of 0 means no guild, so a value for index 0 must not pass as the own guild's.
    const bool own = w[0] == c.ownIndex && c.ownIndex != 0;
    switch (id) {
    case 287:
        g->value287 = w[1];
        if (own) GuNotify(GuNotifyValue287, {w[1]});
        break;
    case 291:
        g->faction = w[1];
        g->factionPoints = w[2];
        if (own) GuNotify(GuNotifyFaction, {w[1], w[2]});
        break;
    case 294:
        g->value294 = w[1];
        if (own) GuNotify(GuNotifyValue294, {w[1]});
        break;
    case 295:
        g->status = w[1];
        // Sent for every guild, hence the index in the payload; the other values are announced for
        // the own guild alone and go out without one.
        GuNotify(GuNotifyStatus, {w[0], w[1]});
        break;
    case 305:
        g->value305 = w[1];
        if (own) GuNotify(GuNotifyValue305, {w[1]});
        break;
    default: break;
    }
}

void OnOwnGuild(GuCliContext& c, const uint8_t* record) {
    Msg281 m;
    std::memcpy(&m, record, sizeof m);
    // Must be set before GuGuild(c, 0) below, which resolves 0 through it.
    c.ownIndex = m.index;
    std::memcpy(c.ownKey, m.key, sizeof c.ownKey);
    c.rank = m.rank;
    GuInvitesRemoveKind(c, 2, false);
    CopyMyName(c);
    GuAllianceSetOwn(c);
    const Guild* g = GuGuild(c, 0);
    if (!g) LogPrintfA(2, "GuCliOnMessage: own guild %u without a record", m.index);
    static constexpr uint32_t kNoCape[GuildClient::CapeFields] = {};
    // The notice points into the guild's record and lives only for the call, so a listener has to
    // copy what it keeps.
    const GuOwnGuildNotice notice{g ? g->name : u"", g ? g->tag : u"", g ? g->cape : kNoCape};
    GameFrame().notify(GuNotifyOwnGuild, &notice);
}

// Message 282, and with `reset` message 306 (and GuCliReset).
void Leave(GuCliContext& c, bool reset) {
    // Leaves the guild table and the listing alone. After message 282 the invitations and the
    // largest value survive too, and the own name is read afresh; only a reset clears those two.
    std::memset(c.ownKey, 0, sizeof c.ownKey);
    c.ownIndex = 0;
    c.hallMap = GuNoMap;
    c.announcement[0] = 0;
    c.author[0] = 0;
    c.rank = 0;
    GuAllianceClear(c);
    GuEventsClear(c);
    GuRosterClear(c);
    if (reset) {
        c.largest = 0;
        GuInvitesClear(c);
    } else {
        CopyMyName(c);
    }
}

void OnLeft(GuCliContext& c, bool reset) {
    Leave(c, reset);
    GameFrame().notify(GuNotifyLeft, nullptr);
}

void OnListingEntry(GuCliContext& c, const uint8_t* record) {
    Msg283 m;
    std::memcpy(&m, record, sizeof m);
    // The category indexes the two listingCounts below, so anything above 1 has to stop here.
    if (m.category > 1) {
        LogPrintfA(2, "GuCliOnMessage: listing category %u, dropped", m.category);
        return;
    }
    // The first entry after a closing message 284 starts a new batch; until then the finished one
    // stays readable. Clearing the mark also makes GuCliGetListingEntry answer null while entries
    // are still arriving unsorted.
    if (c.listingComplete) {
        c.listing.clear();
        c.listingCounts[0] = c.listingCounts[1] = 0;
        c.listingComplete = 0;
    }
    GuildClient::ListingEntry e{};
    e.value1 = m.value1;
    e.category = m.category;
    e.value2 = m.value2;
    GuCopy(e.name, m.name, GuildClient::NameUnits);
    GuCopy(e.tag, m.tag, GuildClient::TagUnits);
    CopyCape(e.cape, m.cape);
    e.map = m.map;
    c.listing.push_back(e);
    ++c.listingCounts[m.category];
}

void OnAnnouncement(GuCliContext& c, const uint8_t* record) {
    Msg304 m;
    std::memcpy(&m, record, sizeof m);
    GuCopy(c.announcement, m.text, GuAnnouncementUnits);
    GuCopy(c.author, m.author, GuildClient::PlayerNameUnits);
    // An empty text withdraws the announcement: no chat line is shown, but the interface is still
    // notified, with an empty author.
    if (c.announcement[0]) {
        CommCliShowText(kAnnouncementChannel, TextEncodeStringArgs(kAnnouncementText, TextParamStr1, c.author,
                                                                   TextParamStr2, c.announcement));
    }
    const GuAnnouncementNotice notice{c.announcement, c.announcement[0] ? c.author : u""};
    GameFrame().notify(GuNotifyAnnouncement, &notice);
}

uint32_t OnMessage(const void* record, void*) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    uint32_t id = 0;
    std::memcpy(&id, bytes, 4);
    GuCliContext& c = GuCtx();
    uint32_t w[3] = {};
    switch (id) {
    case 284:
    case 286:
    case 287:
    case 291:
    case 294:
    case 295:
    case 303:
    case 305:
    case 307:
    // Copies just the words each message has, so nothing is read past a short record: three for
    // 291, one for 286, 303 and 308, two for the rest. Unused words of w stay zero.
    case 308: std::memcpy(w, bytes + 4, id == 291 ? 12 : id == 286 || id == 303 || id == 308 ? 4 : 8); break;
    default: break;
    }
    switch (id) {
    case 281: OnOwnGuild(c, bytes); break;
    case 282: OnLeft(c, false); break;
    case 283: OnListingEntry(c, bytes); break;
    case 284:
        c.closingWord = w[0];
        c.closingValue = w[1];
        c.listingComplete = 1;
        // GuCliGetListingEntry searches by halves and needs this order. Being stable, the sort
        // keeps entries of the same map as they arrived, so the lookup returns the first one
        // received.
        std::stable_sort(c.listing.begin(), c.listing.end(),
                         [](const auto& a, const auto& b) { return a.map < b.map; });
        GameFrame().notify(GuNotifyListing, nullptr);
        break;
    case 285:
        c.ready = 1;
        GameFrame().notify(GuNotifyReady, nullptr);
        break;
    case 286:
        c.rank = w[0];
        GuNotify(GuNotifyRank, {w[0]});
        break;
    case 287:
    case 291:
    case 294:
    case 295:
    case 305: OnValue(c, id, w); break;
    case 289: OnRecord(c, bytes); break;
    case 290: OnFullRecord(c, bytes); break;
    case 303:
        c.hallMap = w[0];
        GuNotify(GuNotifyHallMap, {w[0]});
        break;
    case 304: OnAnnouncement(c, bytes); break;
    case 306: OnLeft(c, true); break;
    case 307: GuNotify(GuNotifyResult, {w[0], w[1]}); break;
    // Keeps the highest value seen, and a zero starts over: 5, 3, 9, 0 leaves 5, 5, 9, 0.
    case 308: c.largest = w[0] == 0 ? 0 : std::max(c.largest, w[0]); break;
    case 309: GameFrame().notify(GuNotify309, nullptr); break;
    default: GuListsOnMessage(id, bytes); break;
    }
    return 1;
}

}  // namespace

GuCliContext& GuCtx() {
    auto* context = static_cast<GuCliContext*>(PropGet(PropSlotGuild));
    ED_ASSERT_MSG(context, "Guild client used without its context");
    return *context;
}

// Without an own guild, index 0 looks at slot 0, which is null unless the server described a guild
// there. Callers that need a real own guild therefore test ownIndex as well.
Guild* GuGuild(GuCliContext& c, uint32_t index) {
    if (index == 0) index = c.ownIndex;
    return index < c.guilds.size() ? c.guilds[index].get() : nullptr;
}

Guild* GuGuildByKey(GuCliContext& c, const uint8_t* key) {
    auto it = c.guildsByKey.find(GuKeyOf(key));
    return it == c.guildsByKey.end() ? nullptr : it->second;
}

// Takes at most four words, with no check; unused ones go out as zero. The record is on the stack,
// so listeners must not keep its address.
void GuNotify(uint32_t code, std::initializer_list<uint32_t> words) {
    uint32_t record[4] = {};
    std::copy(words.begin(), words.end(), record);
    GameFrame().notify(code, record);
}

// Clears the rest of the buffer after the copied units, so a shorter text leaves nothing of a
// longer one behind.
void GuCopy(char16_t* out, const char16_t* in, uint32_t units) {
    const uint32_t n = StrCopyCount(out, in, units);
    std::fill(out + n, out + units, u'\0');
}

const char16_t* GuCliGetMyName() {
    const GuCliContext& c = GuCtx();
    return c.myName[0] ? c.myName : nullptr;
}
uint32_t GuCliGetMyGuildId() { return GuCtx().ownIndex; }
const uint8_t* GuCliGetMyGuildKey() { return GuCtx().ownKey; }
uint32_t GuCliGetMyGuildRank() { return GuCtx().rank; }
const Guild* GuCliGetGuild(uint32_t index) { return GuGuild(GuCtx(), index); }

const char16_t* GuCliGetGuildNameByIndex(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->name : nullptr;
}
const char16_t* GuCliGetGuildTag(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->tag : nullptr;
}
uint32_t GuCliGetGuildStatus(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->status : 0;
}
// Status 19 gives null, 20 the cape. The pointer leads into the record and dies when the table is
// cleared.
const uint32_t* GuCliGetGuildTabard(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g && g->status >= GuStatusCape ? g->cape : nullptr;
}
void GuCliGetGuildFaction(uint32_t index, uint32_t* faction, uint32_t* points) {
    const Guild* g = GuCliGetGuild(index);
    *faction = g ? g->faction : GuNoFaction;
    *points = g ? g->factionPoints : 0;
}
uint32_t GuCliGetGuildValue287(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->value287 : 0;
}
uint32_t GuCliGetGuildValue294(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->value294 : 0;
}
uint32_t GuCliGetGuildValue305(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->value305 : 0;
}
uint32_t GuCliGetGuildExtraFlags(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->extraFlags : GuDefaultExtraFlags;
}
uint32_t GuCliIsGuildInAlliance(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g ? g->flags & GuFlagAlliance : 0;
}
// Brought down to 0 or 1, as the bit itself is 0x4; the alliance getter above can return its bit
// as it is, being 0x1.
uint32_t GuCliGetGuildFlagBit2(uint32_t index) {
    const Guild* g = GuCliGetGuild(index);
    return g && (g->flags & GuFlagBit2) ? 1 : 0;
}
uint32_t GuCliGetGuildHallMap() {
    GuCliContext& c = GuCtx();
    const Guild* g = GuGuild(c, 0);
    // The map is withheld until the own guild has a record with status 40 or more, even if message
    // 303 has already set it.
    return c.ownIndex && g && g->status >= GuStatusHall ? c.hallMap : GuNoMap;
}
const char16_t* GuCliGetAnnouncement() { return GuCtx().announcement; }
const char16_t* GuCliGetAnnouncementAuthor() {
    const GuCliContext& c = GuCtx();
    return c.author[0] ? c.author : c.announcement;
}
uint32_t GuCliGetLargestValue() { return GuCtx().largest; }
uint32_t GuCliIsReady() { return GuCtx().ready; }
uint32_t GuCliGetListingClosingValue() { return GuCtx().closingValue; }
uint32_t GuCliGetListingClosingWord() { return GuCtx().closingWord; }
uint32_t GuCliGetFlaggedIndex() { return GuCtx().flagged; }
uint32_t GuCliGetListingCount(uint32_t category) { return category < 2 ? GuCtx().listingCounts[category] : 0; }

const GuildClient::ListingEntry* GuCliGetListingEntry(uint32_t map) {
    const GuCliContext& c = GuCtx();
    if (!c.listingComplete) return nullptr;  // sorted only once the batch is complete
    auto it = std::lower_bound(c.listing.begin(), c.listing.end(), map,
                               [](const GuildClient::ListingEntry& e, uint32_t key) { return e.map < key; });
    return it != c.listing.end() && it->map == map ? &*it : nullptr;
}

// The listeners are told last, when the table, the key map and the own guild are already empty, so
// what they read back agrees with the notice. Both containers go together because guildsByKey
// holds plain pointers to guilds the table owns.
void GuCliReset() {
    GuCliContext& c = GuCtx();
    Leave(c, true);
    c.guilds.clear();
    c.guildsByKey.clear();
    c.flagged = 0;
    GameFrame().notify(GuNotifyLeft, nullptr);
}

// The guild table stays, unlike in GuCliLeaveGame, so records already received can still be looked
// up by index.
void GuCliBeginGame() {
    GuCliContext& c = GuCtx();
    c.ownIndex = 0;
    c.rank = 0;
}

// Indexes lose their meaning with the table, so the alliance entries must give theirs up too;
// ApplyFlagByte links them again by key as new records come. No notice is sent.
void GuCliLeaveGame() {
    GuCliContext& c = GuCtx();
    c.ownIndex = 0;
    c.rank = 0;
    GuAllianceDropIndexes(c);
    c.guilds.clear();
    c.guildsByKey.clear();
    c.flagged = 0;
}

void GuCliInstallRoutes() {
    CatRoute routes[31];
    // One handler for the unbroken range 279 to 309 (279 + 30); the ids OnMessage has no case for
    // go on to GuListsOnMessage. The array size and the count passed on must change with the
    // range.
    for (uint32_t k = 0; k < 31; ++k) routes[k] = {279 + k, &OnMessage};
    CatGameRoutesInstall(routes, 31);
}
