// The alliance, invitations, event log and roster. Records come as the catalogue
// unpacks them; an invitation kind above 2 or a member rank above 5 would index past
// their counts, so such messages are logged (level 2) and dropped.
#include "game/guild/gulists.h"

#include <algorithm>

#include "base/diag/log.h"
#include "base/time/time.h"
#include "game/guild/gucli_internal.h"
#include "game/host/frameops.h"

using GuildClient::Guild;

namespace {

// List entries of this rank sit at the head of the list, and the own guild's separate entry also
// carries it, so a guild without allies counts as its own leader.
constexpr uint32_t kLeadRank = 3;

#pragma pack(push, 1)
// 279: id; guild index; key; rank; value.
struct Msg279 {
    uint32_t msg, guild;
    uint8_t key[16];
    uint32_t rank, value;
};
// 292: id; key; guild name; tag; inviter; value 1; value 2; kind.
struct Msg292 {
    uint32_t msg;
    uint8_t key[16];
    char16_t name[32], tag[6], inviter[20];
    uint32_t value1, value2, kind;
};
// 293: id; key; kind.
struct Msg293 {
    uint32_t msg;
    uint8_t key[16];
    uint32_t kind;
};
// 288: id; value; text.
struct Msg288 {
    uint32_t msg, value;
    char16_t text[64];
};
// 296: id; name; second name; third name; text; a value not kept; offline minutes;
// packed date; online status; rank.
struct Msg296 {
    uint32_t msg;
    char16_t name[20], second[20], third[20], text[64];
    uint32_t unkept, offlineMinutes, date, online, rank;
};
// 300: id; word; text.
struct Msg300 {
    uint32_t msg, word;
    char16_t text[64];
};
#pragma pack(pop)
// The records are copied out of the message bytes with memcpy, so each size must match exactly.
// Msg292, for example, has four 4-byte words, a 16-byte key and 58 characters of two bytes: 16 +
// 16 + 116 = 148.
static_assert(sizeof(Msg279) == 4 * 4 + 16);
static_assert(sizeof(Msg292) == 4 * 4 + 16 + 116);
static_assert(sizeof(Msg293) == 4 * 2 + 16);
static_assert(sizeof(Msg288) == 4 * 2 + 128);
static_assert(sizeof(Msg296) == 4 * 6 + 248);
static_assert(sizeof(Msg300) == 4 * 2 + 128);

void NotifyEntry(const GuCliAlliance* entry) { GameFrame().notify(GuNotifyAllianceAdded, entry); }

// Looks only at the front, because OnAllianceAdded inserts rank 3 entries there. Without one the
// own entry leads; the result is null when there is no own entry either.
GuCliAlliance* Leader(GuCliContext& c) {
    if (!c.alliance.empty() && c.alliance.front()->rank == kLeadRank) return c.alliance.front().get();
    return c.ownEntry.get();
}

// Takes the alliance flag off the guilds before dropping the entries, since the entries hold the
// keys needed to find them. The own entry stays.
void ClearList(GuCliContext& c) {
    for (const auto& entry : c.alliance)
        if (Guild* g = GuGuildByKey(c, entry->key)) g->flags &= ~GuFlagAlliance;
    c.alliance.clear();
}

// Removes a list entry by key. A key found only in the own entry empties the whole list instead,
// and a key found in neither changes no entry.
void RemoveByKey(GuCliContext& c, const uint8_t* key) {
    if (Guild* g = GuGuildByKey(c, key)) g->flags &= ~GuFlagAlliance;
    auto it = std::find_if(c.alliance.begin(), c.alliance.end(),
                           [&](const auto& e) { return std::memcmp(e->key, key, GuildClient::KeyBytes) == 0; });
    if (it == c.alliance.end()) {
        if (!c.ownEntry || std::memcmp(c.ownEntry->key, key, GuildClient::KeyBytes) != 0) return;
        // The own guild leaving its alliance ends it.
        ClearList(c);
        GameFrame().notify(GuNotifyAllianceCleared, nullptr);
        NotifyEntry(c.ownEntry.get());
        return;
    }
    // Both values are copied first because erase destroys the entry that the list owns.
    const uint32_t guild = (*it)->guild, rank = (*it)->rank;
    c.alliance.erase(it);
    GuNotify(GuNotifyAllianceRemoved, {guild});
    // With the leading guild gone the own guild leads again, so its entry is announced anew, the
    // reverse of the removal sent when a rank 3 guild arrives.
    if (rank == kLeadRank && c.ownEntry) NotifyEntry(c.ownEntry.get());
}

void OnAllianceAdded(GuCliContext& c, const uint8_t* record) {
    Msg279 m;
    std::memcpy(&m, record, sizeof m);
    // The index comes from the server, so it is checked against the table size, and an empty slot
    // is refused too. Nothing has changed yet when the message is dropped here.
    Guild* g = m.guild < c.guilds.size() ? c.guilds[m.guild].get() : nullptr;
    if (!g) {
        LogPrintfA(2, "Guild: %d Rank: %d", static_cast<int>(m.guild), static_cast<int>(m.rank));
        return;
    }
    if (m.rank == 2) GuInvitesRemoveKind(c, 0, true);
    // A repeated key replaces its old entry, so the list holds one entry per key. If the key
    // matches the own entry but no list entry, this call clears the list.
    if (GuAllianceFind(c, m.key)) RemoveByKey(c, m.key);
    auto entry = std::make_unique<GuCliAlliance>();
    entry->guild = m.guild;
    entry->value = m.value;
    entry->rank = m.rank;
    std::memcpy(entry->key, m.key, GuildClient::KeyBytes);
    // The pointer stays valid after the move, because the vector moves only the owning pointers
    // and not the entries themselves.
    const GuCliAlliance* raw = entry.get();
    if (m.rank == kLeadRank) {
        // The own entry is only withdrawn from the listeners' view here. It stays in the context
        // so it can lead again later.
        if (c.ownEntry) GuNotify(GuNotifyAllianceRemoved, {c.ownEntry->guild});
        c.alliance.insert(c.alliance.begin(), std::move(entry));
    } else {
        c.alliance.push_back(std::move(entry));
    }
    NotifyEntry(raw);
    // This has to follow RemoveByKey, which clears the same flag when an entry is replaced.
    g->flags |= GuFlagAlliance;
}

// The kind and id are read while the invitation is still in the table. Every single removal goes
// through here, which keeps inviteCounts in step with the table.
void RemoveInvite(GuCliContext& c, GuCliInvite* invite, bool notify) {
    const uint32_t id = invite->id;
    --c.inviteCounts[invite->kind];
    c.invites.Remove(id);
    if (notify) GuNotify(GuNotifyInviteRemoved, {id});
}

void OnInvite(GuCliContext& c, const uint8_t* record) {
    Msg292 m;
    std::memcpy(&m, record, sizeof m);
    if (m.kind >= GuInviteKinds) {
        LogPrintfA(2, "GuCliOnInvite: invitation kind %u, dropped", m.kind);
        return;
    }
    auto invite = std::make_unique<GuCliInvite>();
    GuCopy(invite->name, m.name, GuildClient::NameUnits);
    GuCopy(invite->tag, m.tag, GuildClient::TagUnits);
    GuCopy(invite->inviter, m.inviter, GuildClient::NameUnits);
    invite->value1 = m.value1;
    invite->value2 = m.value2;
    // This is the local clock at arrival; the record itself carries no time that is read as such.
    invite->received = TimeGetMs();
    invite->kind = m.kind;
    std::memcpy(invite->key, m.key, GuildClient::KeyBytes);
    const GuCliInvite* raw = c.invites.Add(std::move(invite));
    ++c.inviteCounts[m.kind];
    GameFrame().notify(GuNotifyInvite, raw);
}

// Matches key and kind together, since one guild may have invitations of different kinds open.
// Only the first match goes; no match is ignored.
void OnInviteRemoved(GuCliContext& c, const uint8_t* record) {
    Msg293 m;
    std::memcpy(&m, record, sizeof m);
    uint32_t it = 0;
    for (GuCliInvite* invite = c.invites.Next(&it); invite; invite = c.invites.Next(&it)) {
        if (invite->kind == m.kind && std::memcmp(invite->key, m.key, GuildClient::KeyBytes) == 0) {
            RemoveInvite(c, invite, true);
            return;
        }
    }
}

void OnGuildEvent(GuCliContext& c, const uint8_t* record) {
    Msg288 m;
    std::memcpy(&m, record, sizeof m);
    GuCliEvent line{};
    line.value = m.value;
    GuCopy(line.text, m.text, GuEventTextUnits);
    // Taken before the push, so it equals the line's index: the first line gets 0, the second 1.
    line.position = static_cast<uint32_t>(c.events.size());
    c.events.push_back(line);
    // The address holds only until the next line is added, because the vector may then move its
    // contents.
    GameFrame().notify(GuNotifyEvent, &c.events.back());
}

// Cuts the name exactly as OnMember cuts the stored one, so an overlong name from the server still
// finds its member.
std::u16string NameKey(const char16_t* name) {
    char16_t bounded[GuildClient::PlayerNameUnits];
    GuCopy(bounded, name, GuildClient::PlayerNameUnits);
    return std::u16string(bounded);
}

GuCliMember* FindMember(GuCliContext& c, const char16_t* name) {
    auto it = c.membersByName.find(NameKey(name));
    return it == c.membersByName.end() ? nullptr : it->second;
}

// The name and rank are needed to undo the index and the counts, so the member leaves the table
// last. Listeners get only the id, as the member is gone by then.
void RemoveMember(GuCliContext& c, GuCliMember* member) {
    const uint32_t id = member->id;
    c.membersByName.erase(std::u16string(member->name));
    --c.memberTotal;
    --c.rankCounts[member->rank];
    c.members.Remove(id);
    GuNotify(GuNotifyMemberRemoved, {id});
}

void OnMember(GuCliContext& c, const uint8_t* record) {
    Msg296 m;
    std::memcpy(&m, record, sizeof m);
    if (m.rank >= GuRankCount) {
        LogPrintfA(2, "GuCliOnMember: rank %u, dropped", m.rank);
        return;
    }
    // A known name is replaced, not updated: listeners see a removal and then an addition, and the
    // counts do not grow twice.
    if (GuCliMember* old = FindMember(c, m.name)) RemoveMember(c, old);
    auto member = std::make_unique<GuCliMember>();
    GuCopy(member->name, m.name, GuildClient::PlayerNameUnits);
    // An empty second name falls back to the first, so a member with a name has something to
    // display.
    GuCopy(member->displayName, m.second[0] ? m.second : m.name, GuildClient::PlayerNameUnits);
    GuCopy(member->thirdName, m.third, GuildClient::PlayerNameUnits);
    GuCopy(member->text, m.text, GuMemberTextUnits);
    member->offlineMinutes = m.offlineMinutes;
    member->received = TimeGetMs();
    member->date = m.date;
    member->online = m.online;
    member->rank = m.rank;
    GuCliMember* raw = c.members.Add(std::move(member));
    c.membersByName[std::u16string(raw->name)] = raw;
    ++c.memberTotal;
    ++c.rankCounts[raw->rank];
    GameFrame().notify(GuNotifyMemberAdded, raw);
}

// Messages 298, 300, 301 and 302 gather fields here without naming a member; 299 then names the
// one they belong to. There is a single slot, so the fields of two members cannot be gathered side
// by side.
GuPendingUpdate& Pending(GuCliContext& c) {
    if (!c.pending) c.pending.emplace();
    return *c.pending;
}

// 299: the pending update applied to the named member; a 299 without one changes nothing.
void OnApply(GuCliContext& c, const char16_t* name) {
    GuCliMember* member = FindMember(c, name);
    std::optional<GuPendingUpdate> update;
    // The update is taken out before the checks, so fields meant for an unknown member are
    // discarded and cannot reach the next one.
    update.swap(c.pending);
    if (!member || !update) return;
    // Keeps the old time and status so listeners can compare them with the updated member. The
    // notice lives on the stack and ends with this call.
    const GuMemberUpdateNotice notice{member, member->received, member->online};
    // Only fields whose bit is set are written. After a 298 and a 302 the bits are 1 + 8 = 9, so
    // the display name and rank change while text and presence stay.
    if (update->bits & 1) GuCopy(member->displayName, update->displayName, GuildClient::PlayerNameUnits);
    if (update->bits & 2) GuCopy(member->text, update->text, GuMemberTextUnits);
    if (update->bits & 4) {
        member->offlineMinutes = update->offlineMinutes;
        member->received = TimeGetMs();
        member->online = update->online;
    }
    if (update->bits & 8) {
        // The member moves between counts and the total stays: going from rank 3 to 4 lowers
        // rankCounts[3] and raises rankCounts[4]. The new rank needs no check because message 302
        // refuses those out of range.
        --c.rankCounts[member->rank];
        member->rank = update->rank;
        ++c.rankCounts[member->rank];
    }
    GameFrame().notify(GuNotifyMemberUpdated, &notice);
}

}  // namespace

// True means the id belongs here, even if the message was dropped or matched nothing. The offset
// of 4 in the cases below skips the id word.
bool GuListsOnMessage(uint32_t id, const uint8_t* record) {
    GuCliContext& c = GuCtx();
    switch (id) {
    case 279: OnAllianceAdded(c, record); return true;
    case 280: RemoveByKey(c, record + 4); return true;
    case 288: OnGuildEvent(c, record); return true;
    case 292: OnInvite(c, record); return true;
    case 293: OnInviteRemoved(c, record); return true;
    case 296: OnMember(c, record); return true;
    case 297:
        if (GuCliMember* member = FindMember(c, reinterpret_cast<const char16_t*>(record + 4))) RemoveMember(c, member);
        return true;
    case 298: {
        GuPendingUpdate& p = Pending(c);
        GuCopy(p.displayName, reinterpret_cast<const char16_t*>(record + 4), GuildClient::PlayerNameUnits);
        p.bits |= 1;
        return true;
    }
    case 299: OnApply(c, reinterpret_cast<const char16_t*>(record + 4)); return true;
    case 300: {
        Msg300 m;
        std::memcpy(&m, record, sizeof m);
        GuPendingUpdate& p = Pending(c);
        GuCopy(p.text, m.text, GuMemberTextUnits);
        p.bits |= 2;
        return true;
    }
    case 301: {
        uint32_t w[2];
        std::memcpy(w, record + 4, sizeof w);
        GuPendingUpdate& p = Pending(c);
        p.offlineMinutes = w[0];
        p.online = w[1];
        p.bits |= 4;
        return true;
    }
    case 302: {
        uint32_t rank;
        std::memcpy(&rank, record + 4, 4);
        // Checked before the slot is touched, because OnApply indexes the counts without checking.
        // Other fields already gathered remain pending.
        if (rank >= GuRankCount) {
            LogPrintfA(2, "GuCliOnMemberRank: rank %u, dropped", rank);
            return true;
        }
        GuPendingUpdate& p = Pending(c);
        p.rank = rank;
        p.bits |= 8;
        return true;
    }
    default: return false;
    }
}

GuCliAlliance* GuAllianceFind(GuCliContext& c, const uint8_t* key) {
    for (const auto& e : c.alliance)
        if (std::memcmp(e->key, key, GuildClient::KeyBytes) == 0) return e.get();
    if (c.ownEntry && std::memcmp(c.ownEntry->key, key, GuildClient::KeyBytes) == 0) return c.ownEntry.get();
    return nullptr;
}

// Builds the own entry from the context's own index and key, so those must be set first. Index 0
// means no guild and leaves no entry.
void GuAllianceSetOwn(GuCliContext& c) {
    c.ownEntry.reset();
    if (c.ownIndex == 0) return;
    c.ownEntry = std::make_unique<GuCliAlliance>();
    *c.ownEntry = GuCliAlliance{c.ownIndex, 0, kLeadRank, {}};
    std::memcpy(c.ownEntry->key, c.ownKey, GuildClient::KeyBytes);
}

// Unlike the own-guild case in RemoveByKey, this drops the own entry too. The notice goes out even
// if the list was empty.
void GuAllianceClear(GuCliContext& c) {
    ClearList(c);
    c.ownEntry.reset();
    GameFrame().notify(GuNotifyAllianceCleared, nullptr);
}

// Keeps the entries, keys and ranks but forgets the table positions. Readers must then test for 0
// before calling GuGuild, which takes 0 as the own guild.
void GuAllianceDropIndexes(GuCliContext& c) {
    for (const auto& e : c.alliance) e->guild = 0;
    if (c.ownEntry) c.ownEntry->guild = 0;
}

// Removes while walking, which relies on Next continuing correctly after the entry it just
// returned is gone.
void GuInvitesRemoveKind(GuCliContext& c, uint32_t kind, bool notify) {
    uint32_t it = 0;
    for (GuCliInvite* invite = c.invites.Next(&it); invite; invite = c.invites.Next(&it))
        if (invite->kind == kind) RemoveInvite(c, invite, notify);
}

void GuInvitesClear(GuCliContext& c) {
    c.invites.Clear();
    std::fill(std::begin(c.inviteCounts), std::end(c.inviteCounts), 0u);
}

void GuEventsClear(GuCliContext& c) { c.events.clear(); }

// The name index points into the member table, so the two must be emptied together. A
// half-gathered update is dropped as well, so it cannot land on a member of the next roster. No
// removal notices are sent.
void GuRosterClear(GuCliContext& c) {
    c.members.Clear();
    c.membersByName.clear();
    c.memberTotal = 0;
    std::fill(std::begin(c.rankCounts), std::end(c.rankCounts), 0u);
    c.pending.reset();
}

const GuCliAlliance* GuCliGetAllianceEntry(uint32_t guild) {
    GuCliContext& c = GuCtx();
    if (guild == 0) guild = c.ownIndex;
    for (const auto& e : c.alliance)
        if (e->guild == guild) return e.get();
    return c.ownEntry && c.ownEntry->guild == guild ? c.ownEntry.get() : nullptr;
}

// A guild without allies gets 3 for itself, from its own entry.
uint32_t GuCliGetAllianceRank(uint32_t guild) {
    const GuCliAlliance* e = GuCliGetAllianceEntry(guild);
    return e ? e->rank : 0;
}

const GuCliAlliance* GuCliNextAllianceEntry(const GuCliAlliance* entry) {
    GuCliContext& c = GuCtx();
    if (!entry) return c.alliance.empty() ? c.ownEntry.get() : c.alliance.front().get();
    // Adding to k avoids the wrap that size() - 1 would give on an empty list. The own entry is
    // not found when the list is empty, so a walk that began with it ends after one step.
    for (size_t k = 0; k + 1 < c.alliance.size(); ++k)
        if (c.alliance[k].get() == entry) return c.alliance[k + 1].get();
    return nullptr;
}

uint32_t GuCliGetAllianceLeader() {
    const GuCliAlliance* leader = Leader(GuCtx());
    return leader ? leader->guild : 0;
}

// Without allies the result is the own guild's faction and points. Otherwise the front entry sets
// the faction, and the points are summed over the guilds that share it.
void GuCliGetAllianceFaction(uint32_t* faction, uint32_t* points) {
    GuCliContext& c = GuCtx();
    *faction = GuNoFaction;
    *points = 0;
    if (c.alliance.empty()) {
        const Guild* g = c.ownEntry ? GuGuild(c, c.ownEntry->guild) : nullptr;
        if (g && c.ownEntry->guild) {
            *faction = g->faction;
            *points = g->factionPoints;
        }
        return;
    }
    if (const Guild* first = c.alliance.front()->guild ? GuGuild(c, c.alliance.front()->guild) : nullptr)
        *faction = first->faction;
    for (const auto& e : c.alliance) {
        const Guild* g = e->guild ? GuGuild(c, e->guild) : nullptr;
        // Rank 1 guilds add nothing. With 100 points at rank 3, 50 at rank 2 and 70 at rank 1, all
        // of one faction, the sum is 150.
        if (g && e->rank > 1 && g->faction == *faction) *points += g->factionPoints;
    }
}

uint32_t GuCliIsAllianceLeader() {
    GuCliContext& c = GuCtx();
    // The test against 0 matters because the leader is also 0 when there is none, which would
    // otherwise match a player without a guild. The leader of a guild without allies passes.
    return c.rank == GuRankLeader && c.ownIndex != 0 && GuCliGetAllianceLeader() == c.ownIndex ? 1 : 0;
}

const GuCliInvite* GuCliGetInvite(uint32_t id) { return GuCtx().invites.Get(id); }
// The key lies inside the invitation, so the pointer must not be kept past its removal.
const uint8_t* GuCliGetInviteKey(uint32_t id) {
    const GuCliInvite* invite = GuCliGetInvite(id);
    return invite ? invite->key : nullptr;
}
const GuCliInvite* GuCliNextInvite(uint32_t* iterator) { return GuCtx().invites.Next(iterator); }
uint32_t GuCliGetInviteCount(uint32_t kind) { return kind < GuInviteKinds ? GuCtx().inviteCounts[kind] : 0; }

uint32_t GuCliGetEventCount() { return static_cast<uint32_t>(GuCtx().events.size()); }
const GuCliEvent* GuCliGetEvent(uint32_t position) {
    const GuCliContext& c = GuCtx();
    return position < c.events.size() ? &c.events[position] : nullptr;
}

const GuCliMember* GuCliGetMember(uint32_t id) { return GuCtx().members.Get(id); }
const GuCliMember* GuCliNextMember(uint32_t* iterator) { return GuCtx().members.Next(iterator); }
// Leaves out ranks 0 to 2, which the total includes: counts of 1, 2, 0, 5, 2, 1 give 8 here and a
// total of 11.
uint32_t GuCliGetMemberCount() {
    const GuCliContext& c = GuCtx();
    return c.rankCounts[3] + c.rankCounts[4] + c.rankCounts[5];
}
uint32_t GuCliGetMemberTotal() { return GuCtx().memberTotal; }
uint32_t GuCliGetRankCount(uint32_t rank) { return rank < GuRankCount ? GuCtx().rankCounts[rank] : 0; }
