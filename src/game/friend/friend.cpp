/*
 * A table of entries is kept in step with the server: requests go out as account commands, and the
 * table changes when the answering connection event arrives. Entries of the two client kinds skip
 * that round trip and are added or removed at once. Each change to an entry has to keep four
 * things in agreement: the id table, the counts per kind and the two name maps. The small helpers
 * at the top do that, and the public functions and event handlers go through them. The interface
 * learns of changes through frame notifications, which carry the old kind and status next to the
 * updated entry.
 */
#include "game/friend/friend.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "base/containers/idtable.h"
#include "base/diag/log.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin.h"
#include "game/comm/commcli.h"
#include "game/host/frameops.h"
#include "platform/event/evt.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kShowChannel = 7;

// The id table owns the entries and both maps hold plain pointers to them, so an entry has to
// leave the maps before it leaves the table. Names are unique keys, while several entries may
// share one character name, hence the multimap.
struct Table {
    TIdTable<FriendEntry> entries;
    uint32_t counts[FriendKindCount] = {};
    std::map<std::u16string, FriendEntry*> byName;
    std::multimap<std::u16string, FriendEntry*> byCharacter;
    uint32_t ownStatus = FriendStatusUnknown;
};

Table& T() {
    static Table table;
    return table;
}

// A name from the table's records or the server: at most 19 units.
std::u16string Bounded(const char16_t* text) {
    // Stops at 19 units even without a terminator, so a full 20-unit field from the server is
    // never read past its end.
    size_t n = 0;
    while (n < FriendNameUnits - 1 && text[n]) ++n;
    return std::u16string(text, n);
}

// Clearing the whole field first leaves the text terminated and no remains of a longer earlier
// name.
void SetName(char16_t (&out)[FriendNameUnits], const std::u16string& text) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, text.data(), 2 * std::min<size_t>(text.size(), FriendNameUnits - 1));
}

// Both client kinds go out as 3; kinds 0 to 2 are sent unchanged.
uint32_t WireKind(uint32_t kind) { return kind > 2 ? 3 : kind; }

// The guard keeps a kind outside the table, such as the 5 that OnFriendResult uses, from touching
// memory beyond the counts.
void Count(uint32_t kind, int delta) {
    if (kind < FriendKindCount) T().counts[kind] += delta;
}

// Searches under the character name now in the entry, so it must run before that name is
// overwritten. The pointer comparison picks the right entry among those sharing a name.
void UnlinkCharacter(FriendEntry* entry) {
    auto range = T().byCharacter.equal_range(Bounded(entry->characterName));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == entry) {
            T().byCharacter.erase(it);
            return;
        }
    }
}

// The index must be live, as the entry is used unchecked. The entry's own kind and names are
// needed to find its count and map links, so the table gives it up last. Nobody is notified here;
// callers do that.
void Remove(uint32_t index) {
    Table& t = T();
    FriendEntry* entry = t.entries.Get(index);
    Count(entry->kind, -1);
    t.byName.erase(Bounded(entry->name));
    UnlinkCharacter(entry);
    t.entries.Remove(index);
}

FriendEntry* Add(uint32_t kind, uint32_t status, const std::u16string& name, const std::u16string& character) {
    Table& t = T();
    // An entry already under this name is dropped first, which keeps names unique and its count
    // from being left behind.
    if (auto it = t.byName.find(name); it != t.byName.end()) Remove(it->second->id);
    auto entry = std::make_unique<FriendEntry>();
    entry->kind = kind;
    entry->status = status;
    SetName(entry->name, name);
    SetName(entry->characterName, character.empty() ? name : character);
    // Ownership moves into the table, while the raw pointer stays good for the maps until the
    // entry is removed.
    FriendEntry* raw = t.entries.Add(std::move(entry));
    Count(kind, +1);
    t.byName.emplace(name, raw);
    t.byCharacter.emplace(Bounded(raw->characterName), raw);
    return raw;
}

// Drops the entries without any removal notice and leaves the player's own status alone.
void Empty() {
    Table& t = T();
    t.entries.Clear();
    std::memset(t.counts, 0, sizeof t.counts);
    t.byName.clear();
    t.byCharacter.clear();
}

// An empty name means none is known, so the old one stays. Otherwise the order is fixed: unlink
// under the old name, overwrite, then link under the new one.
void SetCharacterName(FriendEntry* entry, const std::u16string& name) {
    if (name.empty() || name == Bounded(entry->characterName)) return;
    UnlinkCharacter(entry);
    SetName(entry->characterName, name);
    T().byCharacter.emplace(name, entry);
}

void SetKind(FriendEntry* entry, uint32_t kind) {
    Count(entry->kind, -1);
    entry->kind = kind;
    Count(kind, +1);
}

FriendEntry* Find(const std::u16string& name) {
    auto it = T().byName.find(name);
    return it == T().byName.end() ? nullptr : it->second;
}

void NotifyChanged(const FriendEntry* entry, uint32_t kind, uint32_t status) {
    const FriendChangeNotice notice{entry, kind, status};
    GameFrame().notify(FriendNotifyChanged, &notice);
}

void NotifyRemoved(uint32_t index) {
    const uint32_t record[1] = {index};
    GameFrame().notify(FriendNotifyRemoved, record);
}

// Turns an index from a caller into its entry; an index without one is fatal, so callers use the
// result unchecked.
FriendEntry* Live(uint32_t index) {
    FriendEntry* entry = T().entries.Get(index);
    ED_ASSERT_MSG(entry, "Friend entry index names no entry");
    return entry;
}

// Event 38: {u32 result, u32 wire kind, first name[20] (character), second name[20]}.
void OnFriendResult(const GcEventView& event) {
    struct {
        uint32_t result, kind;
        char16_t first[FriendNameUnits];
        char16_t second[FriendNameUnits];
    } p;
    // Two 4-byte numbers and two names of 40 bytes make 88, the size FriendOnConnEvent has checked
    // before the copy.
    static_assert(sizeof p == 88);
    std::memcpy(&p, event.data, sizeof p);
    const std::u16string character = Bounded(p.first), name = Bounded(p.second);
    if (p.result != 0) {
        CommCliShowText(kShowChannel, TextEncodeStringArgs(CommText(p.result), TextParamStr1, name.c_str()));
        GameFrame().notify(FriendNotifyFailed, nullptr);
        return;
    }
    // A wire kind above 2 becomes 5, which matches no branch below: a known entry only has its
    // character name updated and is announced as changed, an unknown name is ignored.
    const uint32_t kind = p.kind > 2 ? 5 : p.kind;
    if (FriendEntry* entry = Find(name)) {
        // Taken before any change, because the notice reports the kind and status as they were.
        const uint32_t oldKind = entry->kind, oldStatus = entry->status;
        SetCharacterName(entry, character);
        if (kind == FriendKindRemove) {
            // Copied out first, since the entry no longer exists once Remove returns.
            const uint32_t index = entry->id;
            Remove(index);
            NotifyRemoved(index);
            return;
        }
        if (kind == FriendKindFriend || kind == FriendKindIgnored) SetKind(entry, kind);
        NotifyChanged(entry, oldKind, oldStatus);
        return;
    }
    // A removal or an unlisted kind for a name not in the table has nothing to act on.
    if (kind != FriendKindFriend && kind != FriendKindIgnored) return;
    if (name.empty()) {
        LogPrintfA(2, "FriendOnConnEvent: event 38 without a name dropped");
        return;
    }
    GameFrame().notify(FriendNotifyAdded, Add(kind, FriendStatusUnknown, name, character));
}

void OnEvent(const EvtDispatchInfo* info, const void* payload) {
    GcEventView event;
    if (GcEventRead(info, payload, &event)) FriendOnConnEvent(event);
}

}  // namespace

void FriendOnConnEvent(const GcEventView& event) {
    // The sizes follow from the layouts: 56 is a 40-byte name and four 4-byte values, 84 is two
    // 40-byte names and a status. Other codes get 84 here too, but leave on the next line.
    const uint32_t needed = event.code == GcEvtFriend ? 88 : event.code == GcEvtNotice40 ? 56 : 84;
    if (event.code != GcEvtFriend && event.code != GcEvtNotice40 && event.code != GcEvtNames) return;
    if (event.size < needed) {
        LogPrintfA(2, "FriendOnConnEvent: event %u of %u bytes dropped", event.code, event.size);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(event.data);
    char16_t first[FriendNameUnits];
    std::memcpy(first, bytes, sizeof first);
    switch (event.code) {
    case GcEvtFriend: OnFriendResult(event); break;
    case GcEvtNotice40:  // {name[20], map, three further values}
        if (FriendEntry* entry = Find(Bounded(first))) {
            const uint32_t kind = entry->kind, status = entry->status;
            // The map follows directly after the 40-byte name; the three values behind it are not
            // read.
            std::memcpy(&entry->map, bytes + 40, 4);
            NotifyChanged(entry, kind, status);
        }
        break;
    case GcEvtNames:  // {name[20], character name[20], status}
        if (FriendEntry* entry = Find(Bounded(first))) {
            const uint32_t kind = entry->kind, oldStatus = entry->status;
            char16_t character[FriendNameUnits];
            uint32_t status = 0;
            std::memcpy(character, bytes + 40, sizeof character);
            std::memcpy(&status, bytes + 80, 4);
            // Anything above 3 is stored as unknown, so an entry's status stays within 0 to 4.
            entry->status = status > 3 ? FriendStatusUnknown : status;
            SetCharacterName(entry, Bounded(character));
            NotifyChanged(entry, kind, oldStatus);
        }
        break;
    default: break;
    }
}

// The table is emptied before the handler is registered, so the first event of a session meets no
// entries of the last one.
void FriendStart() {
    FriendReset();
    EvtRegisterHandler(EvtTypePost, &OnEvent, 0);
}

// The handler goes before the table is emptied, so a later event cannot fill it again. The own
// status stays 0 until FriendReset sets it to unknown.
void FriendStop() {
    FriendSetStatus(0);
    EvtUnregisterHandler(EvtTypePost, &OnEvent);
    Empty();
}

void FriendReset() {
    Empty();
    T().ownStatus = FriendStatusUnknown;
}

const FriendEntry* FriendAdd(const char16_t* characterName, const char16_t* name, uint32_t kind) {
    ED_ASSERT_MSG(characterName && *characterName && name && *name, "FriendAdd needs both names");
    if (kind == FriendKindClient3 || kind == FriendKindClient4) {
        if (FriendEntry* existing = Find(Bounded(name))) return existing;
        // A client entry starts with status 1, unlike one created by event 38, which starts as
        // unknown.
        FriendEntry* entry = Add(kind, 1, Bounded(name), Bounded(characterName));
        GameFrame().notify(FriendNotifyAdded, entry);
        return entry;
    }
    GcCmdFriendSet(characterName, name, WireKind(kind));
    return nullptr;
}

// An entry of a server kind stays in the table after this call, until event 38 with kind 0 takes
// it out.
void FriendRemove(uint32_t index) {
    FriendEntry* entry = Live(index);
    if (entry->kind == FriendKindClient3 || entry->kind == FriendKindClient4) {
        Remove(index);
        NotifyRemoved(index);
        return;
    }
    GcCmdFriendChange(entry->name, FriendKindRemove);
}

void FriendChangeKind(uint32_t index, uint32_t kind) {
    FriendEntry* entry = Live(index);
    // The map is cleared at once, before the server has answered and without a notice.
    if (kind == FriendKindIgnored) entry->map = 0;
    if (entry->kind == FriendKindClient3 || entry->kind == FriendKindClient4) {
        // The command needs both names from the entry, so it is issued before the entry is
        // removed. If the server accepts, event 38 brings the player back as a new entry of the
        // new kind.
        GcCmdFriendSet(entry->characterName, entry->name, WireKind(kind));
        Remove(index);
        NotifyRemoved(index);
        return;
    }
    GcCmdFriendChange(entry->name, WireKind(kind));
}

void FriendSetStatus(uint32_t status) {
    ED_ASSERT_MSG(status <= 3, "FriendSetStatus: status above 3");
    T().ownStatus = status;
    GcSetStatus(status);
}

uint32_t FriendGetStatus() { return T().ownStatus; }

// Starting at 0, if the table answers entry 5, the iterator becomes 6 and the next call resumes
// after 5. At the end it becomes UINT32_MAX.
const FriendEntry* FriendNext(uint32_t* iterator) {
    // The table's iterator is the last id answered; ours is the first index still to look at.
    uint32_t last = *iterator ? *iterator - 1 : 0;
    const FriendEntry* entry = T().entries.Next(&last);
    *iterator = entry ? last + 1 : UINT32_MAX;
    return entry;
}

const FriendEntry* FriendGet(uint32_t index) { return Live(index); }

const FriendEntry* FriendFind(const char16_t* name) { return name ? Find(Bounded(name)) : nullptr; }

uint32_t FriendCount(uint32_t kind) {
    ED_ASSERT_MSG(kind < FriendKindCount, "FriendCount: kind above 4");
    return T().counts[kind];
}

const FriendEntry* FriendFindCharacter(const char16_t* characterName) {
    if (!characterName) return nullptr;
    // Where several entries share the character name, which of them is found is not defined.
    auto it = T().byCharacter.find(Bounded(characterName));
    return it == T().byCharacter.end() ? nullptr : it->second;
}

uint32_t FriendIsIgnored(const char16_t* characterName) {
    const FriendEntry* entry = FriendFindCharacter(characterName);
    return entry && entry->kind == FriendKindIgnored;
}
