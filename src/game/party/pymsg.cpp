// The party messages 432 to 472 and 481 to 484. Records come as the catalogue
// unpacks them: the id word, four bytes per number, texts at their full capacity.
// What the server must never send (a party or member it never announced, a record
// begun twice) is logged at level 2 and dropped.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "game/mission/mscli.h"
#include "game/mission/mslists.h"
#include "game/party/py_internal.h"
#include "text/text/text.h"

using namespace PartyClient;

namespace {

#pragma pack(push, 1)
// Five numbers is the longest record read this way (the hero record in OnHeroAdd), which fixes the
// size of w.
struct MsgWords {  // numbers only
    uint32_t msg, w[5];
};
struct MsgBattle {  // 433, 435
    uint32_t msg, index, type;
    char16_t name[32];
    uint32_t value, byteValue, tournament;
};
struct MsgHenchman {  // 445
    uint32_t msg, party, agent;
    char16_t name[20];
    uint32_t value1, value2;
};
struct MsgValueText {  // 441: value, flag, text; 471: state, value, text
    uint32_t msg, a, b;
    char16_t text[122];
};
struct MsgText {  // 466, 482
    uint32_t msg;
    char16_t text[122];
};
struct MsgSummary {  // 469
    uint32_t msg, idCount;
    uint16_t ids[16];
    uint32_t tripleCount;
    uint32_t triples[16][3];
};
#pragma pack(pop)
// The structs are copied straight over the record bytes, so a wrong array length or stray padding
// would shift every field behind it. MsgBattle, for example, is three numbers (12 bytes), 32 text
// units (64) and three numbers (12), 88 bytes in all.
static_assert(sizeof(MsgBattle) == 12 + 64 + 12 && sizeof(MsgHenchman) == 12 + 40 + 8);
static_assert(sizeof(MsgValueText) == 12 + 244 && sizeof(MsgText) == 4 + 244);
static_assert(sizeof(MsgSummary) == 8 + 32 + 4 + 192);

// Copying instead of casting means the record needs no particular alignment. The record must hold
// at least sizeof(T) bytes.
template <class T>
T Read(const void* record) {
    T value{};
    std::memcpy(&value, record, sizeof value);
    return value;
}
// Copies the id word and count numbers; words past count stay 0. The count must not exceed 5, the
// length of w, and must match what the message carries: a count of 2 copies 12 bytes.
MsgWords Words(const void* record, uint32_t count) {
    MsgWords m{};
    std::memcpy(&m, record, 4 + 4 * count);
    return m;
}

struct TextPayload {
    uint32_t code;
    const char16_t* text;
};

// Both buffers must hold the given number of units. The rest of out is zeroed after the copied
// part, so the stored name carries no leftover units.
void CopyName(char16_t* out, const char16_t* in, uint32_t units) {
    const uint32_t n = StrCopyCount(out, in, units);
    std::fill(out + n, out + units, u'\0');
}

// The party a message names; the incoming record when it carries that id and the
// message may fill it (no broadcast then).
Party* Target(Context* c, uint32_t id, bool incomingToo, bool* quiet) {
    *quiet = false;
    // The incoming record wins over an established party with the same id. While a known party is
    // being resent, additions therefore collect in the new record and the visible party stays
    // unchanged until OnPartyEnd moves the lists across. Callers use quiet to skip their
    // notification and refresh.
    if (incomingToo && c->incoming && c->incoming->id == id) return *quiet = true, c->incoming.get();
    return Find(c, id);
}

// Looks at established parties only, so a message handled through this cannot change a party still
// being received.
Party* Required(Context* c, uint32_t id, const char* operation) {
    Party* p = Find(c, id);
    if (!p) LogPrintfA(2, "%s: party %u unknown, message dropped", operation, id);
    return p;
}

// The returned pointer goes into the members vector and holds only until that vector changes.
// Callers that erase ask for the position instead; it is written only when the player is found.
PyCliMember* Member(Party* p, uint32_t player, const char* operation, uint32_t* position = nullptr) {
    for (size_t k = 0; k < p->members.size(); ++k)
        if (p->members[k].player == player) {
            if (position) *position = uint32_t(k);
            return &p->members[k];
        }
    LogPrintfA(2, "%s: player %u is no member of party %u, message dropped", operation, player, p->id);
    return nullptr;
}

// ---- the own party and the incoming record ----

uint32_t OnOwnParty(const void* record, void*) {
    const MsgWords m = Words(record, 2);
    Context* c = Get();
    // Id 0 names no party: the own party stays as it is, but the flags below are still updated.
    if (m.w[0] != 0) {
        Party* p = Find(c, m.w[0]);
        if (!p) {
            LogPrintfA(2, "PyCliOnOwnParty: party %u was never sent, message dropped", m.w[0]);
            return 1;
        }
        if (p != c->own) c->marked.clear();  // positions of another party
        c->own = p;
    }
    // Being told the own party ends any wait for an answer, so all pending bits go at once and
    // Gate accepts requests again.
    c->flags &= ~FlagsPending;
    c->flags = m.w[1] ? c->flags | FlagLeader : c->flags & ~FlagLeader;
    Notify(0x10000111, {0, m.w[1]});  // the own party's index is 0
    // Sent here only when leadership is given; On456 sends the same code for both gaining and
    // losing it.
    if (m.w[1]) Notify(0x1000011F);
    RefreshAll();
    return 1;
}

// One party can be received at a time. The new record lives outside the party table until message
// 465 ends it, so lookups through Find alone do not depend on half-filled data.
uint32_t OnPartyBegin(const void* record, void*) {
    const MsgWords m = Words(record, 1);
    Context* c = Get();
    // The record already under way is kept and the new begin is dropped, so additions for the
    // second id will not find an incoming record.
    if (c->incoming) {
        LogPrintfA(2, "PyCliOnPartyBegin: party %u begun while party %u is received, message dropped", m.w[0],
                   c->incoming->id);
        return 1;
    }
    c->incoming = std::make_unique<Party>();
    c->incoming->id = m.w[0];
    return 1;
}

// Publishes the incoming record, either by moving its lists into a party already known under that
// id or by placing the whole record in the table.
uint32_t OnPartyEnd(const void* record, void*) {
    const MsgWords m = Words(record, 1);
    Context* c = Get();
    if (!c->incoming || c->incoming->id != m.w[0]) {
        LogPrintfA(2, "PyCliOnPartyEnd: party %u is not being received, message dropped", m.w[0]);
        return 1;
    }
    // Taking the record out first leaves c->incoming empty, so the next begin is accepted and
    // later additions for this id are announced normally.
    std::unique_ptr<Party> in = std::move(c->incoming);
    // The existing object must survive, because the own-party pointer and the join-request and
    // invitation lists hold its address. Only its three lists are replaced.
    if (Party* p = Find(c, m.w[0])) {
        // Attached agents, roster and status stay with the existing record.
        p->members = std::move(in->members);
        p->henchmen = std::move(in->henchmen);
        p->heroes = std::move(in->heroes);
        p->rosterDirty = true;
        // Marked entries are positions in the old member list and mean nothing in the new one.
        if (p == c->own) c->marked.clear();
    } else if (m.w[0] != 0) {
        // The id is the index into the table: id 5 on an empty table makes six slots, the first
        // five null. Growing it moves the owning pointers but not the parties, so raw Party
        // pointers elsewhere stay valid. A new party with id 0 is not stored.
        if (c->parties.size() <= m.w[0]) c->parties.resize(m.w[0] + 1);
        c->parties[m.w[0]] = std::move(in);
    }
    // Makes up for the agent refreshes skipped while the additions were quiet.
    RefreshAll();
    return 1;
}

// ---- members, henchmen, heroes ----

uint32_t OnHenchmanAdd(const void* record, void*) {
    const auto m = Read<MsgHenchman>(record);
    Context* c = Get();
    bool quiet = false;
    Party* p = Target(c, m.party, true, &quiet);
    if (!p) return 1;
    // An agent already listed is ignored without a log line, so repeating the message neither
    // doubles the entry nor notifies again.
    for (const PyCliHenchman& h : p->henchmen)
        if (h.agent == m.agent) return 1;
    PyCliHenchman h{m.agent, {}, m.value1, m.value2};
    CopyName(h.name, m.name, 20);
    p->henchmen.push_back(h);
    // Set for quiet changes as well, since the lists differ either way.
    p->rosterDirty = true;
    if (quiet) return 1;
    struct {
        uint32_t index;
        const PyCliHenchman* entry;
    } payload{IndexOf(c, p), &p->henchmen.back()};
    // The payload points into the vector, so a receiver that wants the entry later must copy it
    // before the henchmen change.
    NotifyRecord(0x10000118, &payload);
    RefreshAgent(m.agent);
    return 1;
}

uint32_t OnHenchmanRemove(const void* record, void*) {
    const MsgWords m = Words(record, 2);
    Context* c = Get();
    bool quiet = false;
    Party* p = Target(c, m.w[0], true, &quiet);
    if (!p) return 1;
    auto it = std::find_if(p->henchmen.begin(), p->henchmen.end(), [&](auto& h) { return h.agent == m.w[1]; });
    // An agent not in the list is no error here: nothing is marked dirty and nothing is announced.
    if (it == p->henchmen.end()) return 1;
    p->henchmen.erase(it);
    p->rosterDirty = true;
    if (quiet) return 1;
    Notify(0x10000119, {IndexOf(c, p), m.w[1]});
    RefreshAgent(m.w[1]);
    return 1;
}

uint32_t OnHenchmenClear(const void* record, void*) {
    const MsgWords m = Words(record, 1);
    Context* c = Get();
    bool quiet = false;
    Party* p = Target(c, m.w[0], true, &quiet);
    if (!p) return 1;
    p->henchmen.clear();
    p->rosterDirty = true;
    if (quiet) return 1;
    Notify(0x1000011A, {IndexOf(c, p)});
    // The removed agents are no longer known one by one after the clear, so all are refreshed.
    RefreshAll();
    return 1;
}

// The words go into the hero entry in record order, with a pair of zeros before the last one. As
// with henchmen, an unknown party is ignored without a log line.
uint32_t OnHeroAdd(const void* record, void*) {
    const MsgWords m = Words(record, 5);  // party, agent, owner, value, second value
    Context* c = Get();
    bool quiet = false;
    Party* p = Target(c, m.w[0], true, &quiet);
    if (!p) return 1;
    p->heroes.push_back({m.w[1], m.w[2], m.w[3], {0, 0}, m.w[4]});
    p->rosterDirty = true;
    if (quiet) return 1;
    struct {
        uint32_t index;
        const PyCliHero* entry;
    } payload{IndexOf(c, p), &p->heroes.back()};
    NotifyRecord(0x1000011B, &payload);
    RefreshAgent(m.w[1]);
    return 1;
}

uint32_t OnHeroRemove(const void* record, void*) {
    const MsgWords m = Words(record, 3);  // party, value, agent
    Context* c = Get();
    bool quiet = false;
    Party* p = Target(c, m.w[0], true, &quiet);
    if (!p) return 1;
    auto it = std::find_if(p->heroes.begin(), p->heroes.end(), [&](auto& h) { return h.agent == m.w[2]; });
    if (it == p->heroes.end()) return 1;
    // Read before the erase, which invalidates the iterator.
    const uint32_t value = it->value;
    p->heroes.erase(it);
    p->rosterDirty = true;
    if (quiet) return 1;
    // A hero whose stored value is 0 leaves without a notification, though its agent is still
    // refreshed. The last number sent is the value from this message, not the stored one.
    if (value != 0) Notify(0x1000011C, {IndexOf(c, p), m.w[2], value, m.w[1]});
    RefreshAgent(m.w[2]);
    return 1;
}

uint32_t OnMemberAdd(const void* record, void*) {
    const MsgWords m = Words(record, 3);
    Context* c = Get();
    bool quiet = false;
    Party* p = Target(c, m.w[0], true, &quiet);
    if (!p) {
        LogPrintfA(2, "PyCliOnMemberAdd: party %u unknown, message dropped", m.w[0]);
        return 1;
    }
    // Only bits 1 and 2 are taken from the record, so 7 is stored as 3. Bit 4 starts clear and is
    // changed later by messages 458 and 459.
    p->members.push_back({m.w[1], 0, (m.w[2] & 1) | (m.w[2] & 2)});
    p->rosterDirty = true;
    if (quiet) return 1;
    struct {
        uint32_t index;
        const PyCliMember* entry;
    } payload{IndexOf(c, p), &p->members.back()};
    NotifyRecord(0x10000120, &payload);
    return 1;
}

// 458 to 461 and 463: one member flag bit.
uint32_t MemberFlag(const void* record, uint32_t bit, int set, uint32_t code, const char* operation) {
    const MsgWords m = Words(record, 3);
    Context* c = Get();
    Party* p = Required(c, m.w[0], operation);
    if (!p) return 1;
    PyCliMember* member = Member(p, m.w[1], operation);
    if (!member) return 1;
    const bool on = set < 0 ? m.w[2] != 0 : set != 0;
    member->flags = on ? member->flags | bit : member->flags & ~bit;
    p->rosterDirty = true;
    struct {
        uint32_t index;
        const PyCliMember* entry;
    } payload{IndexOf(c, p), member};
    NotifyRecord(code, &payload);
    return 1;
}
uint32_t OnFlag2Clear(const void* r, void*) { return MemberFlag(r, 4, 0, 0x10000122, "PyCliOnMemberFlag2Clear"); }
uint32_t OnFlag2Set(const void* r, void*) { return MemberFlag(r, 4, 1, 0x10000124, "PyCliOnMemberFlag2Set"); }
uint32_t OnFlag0Set(const void* r, void*) { return MemberFlag(r, 1, 1, 0x10000121, "PyCliOnMemberFlag0Set"); }
uint32_t OnFlag0Clear(const void* r, void*) { return MemberFlag(r, 1, 0, 0x10000123, "PyCliOnMemberFlag0Clear"); }
uint32_t OnFlag1(const void* r, void*) { return MemberFlag(r, 2, -1, 0x10000126, "PyCliOnMemberFlag1"); }

// Finds the member's position, erases it and then corrects the marked positions if this is the own
// party.
uint32_t OnMemberRemove(const void* record, void*) {
    const MsgWords m = Words(record, 2);
    Context* c = Get();
    Party* p = Required(c, m.w[0], "PyCliOnMemberRemove");
    uint32_t position = 0;
    if (!p || !Member(p, m.w[1], "PyCliOnMemberRemove", &position)) return 1;
    p->members.erase(p->members.begin() + position);
    p->rosterDirty = true;
    if (p == c->own) {
        // The marked list holds positions: the removed one goes, later ones move down.
        std::erase(c->marked, position);
        for (uint32_t& k : c->marked)
            if (k > position) --k;
    }
    Notify(0x10000125, {IndexOf(c, p), m.w[1]});
    RefreshAgent(m.w[1]);  // the player's agent, found by the agent views
    return 1;
}

// ---- the join-request and invitation lists ----

uint32_t ListAdd(const void* record, ListKind kind, uint32_t code, const char* operation) {
    const MsgWords m = Words(record, 1);
    Context* c = Get();
    Party* p = Required(c, m.w[0], operation);
    if (!p) return 1;
    if (p->list != ListNone) {
        LogPrintfA(2, "%s: party %u is already on a list, message dropped", operation, m.w[0]);
        return 1;
    }
    p->list = kind;
    (kind == ListJoin ? c->joinRequests : c->invitations).push_back(p);
    Notify(code, {IndexOf(c, p)});
    return 1;
}

// Both lists share one notification, so the reason also tells them apart: 0 and 2 come from join
// requests, 1 and 3 from invitations. A party on the other list is left there.
uint32_t ListRemove(const void* record, ListKind kind, uint32_t reason, const char* operation) {
    const MsgWords m = Words(record, 1);
    Context* c = Get();
    Party* p = Required(c, m.w[0], operation);
    if (!p) return 1;
    if (p->list != kind) {
        LogPrintfA(2, "%s: party %u is not on that list, message dropped", operation, m.w[0]);
        return 1;
    }
    p->list = ListNone;
    // Removes the pointer only; the party itself stays in the table.
    std::erase(kind == ListJoin ? c->joinRequests : c->invitations, p);
    Notify(0x1000012E, {IndexOf(c, p), reason});
    return 1;
}
uint32_t On450(const void* r, void*) { return ListAdd(r, ListInvite, 0x1000011E, "PyCliOnInvitationAdd"); }
uint32_t On451(const void* r, void*) { return ListAdd(r, ListJoin, 0x1000011D, "PyCliOnJoinRequestAdd"); }
uint32_t On452(const void* r, void*) { return ListRemove(r, ListInvite, 1, "PyCliOnInvitationRemove"); }
uint32_t On453(const void* r, void*) { return ListRemove(r, ListJoin, 0, "PyCliOnJoinRequestRemove"); }
uint32_t On454(const void* r, void*) { return ListRemove(r, ListJoin, 2, "PyCliOnJoinRequestRemove"); }
uint32_t On455(const void* r, void*) { return ListRemove(r, ListInvite, 3, "PyCliOnInvitationRemove"); }

// ---- battle entries ----

uint32_t StoreBattle(const void* record, bool announce) {
    const auto m = Read<MsgBattle>(record);
    Context* c = Get();
    if (c->battles.size() <= m.index) c->battles.resize(m.index + 1);
    auto e = std::make_unique<PyCliBattleEntry>();
    *e = {m.index, m.type, {}, m.value, m.byteValue, m.tournament};
    CopyName(e->name, m.name, 32);
    c->battles[m.index] = std::move(e);
    // Message 435 stores silently, so several entries can be sent and announced together by
    // message 436. Type 6 is not announced even when it comes through 433.
    if (announce && m.type != 6) Notify(0x10000113);
    return 1;
}
uint32_t On433(const void* r, void*) { return StoreBattle(r, true); }
uint32_t On435(const void* r, void*) { return StoreBattle(r, false); }
uint32_t On434(const void*, void*) {
    BattlesClear(Get());
    Notify(0x10000113);
    return 1;
}
uint32_t On436(const void*, void*) {
    Notify(0x10000113);
    return 1;
}
uint32_t On437(const void* record, void*) {
    const MsgWords m = Words(record, 1);
    Context* c = Get();
    // The slot is emptied, not erased, so the other entries keep their indices. An index past the
    // end changes nothing, but the notification still follows.
    if (m.w[0] < c->battles.size()) c->battles[m.w[0]].reset();
    Notify(0x10000113);
    return 1;
}

// ---- states ----

void BusyChange(Context* c, int delta) {
    if (delta > 0 && c->busy++ == 0) Notify(0x10000127, {1});
    if (delta < 0 && c->busy > 0 && --c->busy == 0) Notify(0x10000127, {0});
}

uint32_t On438(const void* record, void*) {
    Context* c = Get();
    // Cleared before the result is shown, so whatever reacts to the notification already finds the
    // request finished.
    c->flags &= ~FlagStartPending;
    PyCliShowResult(0x10000114, Words(record, 1).w[0]);
    return 1;
}
uint32_t On439(const void*, void*) {
    Context* c = Get();
    BusyChange(c, 1);
    c->flags = (c->flags & ~FlagStartPending) | FlagStarted;
    Notify(0x10000115, {1});
    return 1;
}
uint32_t On440(const void*, void*) {
    Context* c = Get();
    BattlesClear(c);
    Notify(0x10000113);
    // A stop also answers a pending request, whether that was to start or to stop, because both
    // use the same pending bit.
    c->flags &= ~(FlagStartPending | FlagStarted);
    Notify(0x10000115, {0});
    // Checked before BusyChange, which does nothing at 0 and would leave no trace of the extra
    // stop.
    if (c->busy == 0) LogPrintfA(2, "PyCliOnStopped: stopped without a start, busy count kept at 0");
    BusyChange(c, -1);
    return 1;
}
uint32_t On441(const void* record, void*) {
    const auto m = Read<MsgValueText>(record);
    Context* c = Get();
    // The second number decides the flag; the text is passed on in both cases.
    c->flags = m.b ? c->flags | FlagShown : c->flags & ~FlagShown;
    struct {
        const char16_t* text;
        uint32_t value, first;
    } payload{TextFromOutside(m.text, "PyCliOnPartyText"), m.b, m.a};
    NotifyRecord(0x1000012A, &payload);
    return 1;
}
uint32_t On442(const void* record, void*) {
    PyCliShowResult(0x10000116, Words(record, 1).w[0]);
    return 1;
}
uint32_t On443(const void* record, void*) {
    Get()->tournamentWord = Words(record, 1).w[0];
    MsCliUpdateTournamentNotice();
    return 1;
}
uint32_t On444(const void* record, void*) {
    Context* c = Get();
    const uint32_t on = Words(record, 1).w[0];
    // Overrides what PyCliSetFlag4 assumed locally when it sent its request.
    c->flags = on ? c->flags | Flag4 : c->flags & ~Flag4;
    Notify(0x10000117, {on});
    return 1;
}
uint32_t On456(const void* record, void*) {
    Context* c = Get();
    c->flags = Words(record, 1).w[0] ? c->flags | FlagLeader : c->flags & ~FlagLeader;
    Notify(0x1000011F);
    return 1;
}
uint32_t On466(const void* record, void*) {
    const auto m = Read<MsgText>(record);
    const char16_t* text = TextFromOutside(m.text, "PyCliOnText466");
    // The payload is a record with the text pointer as its one field, hence the address of the
    // pointer.
    NotifyRecord(0x100000A7, &text);
    return 1;
}
uint32_t On467(const void*, void*) {
    Get()->flags |= Flag8;
    Notify(0x10000128);
    return 1;
}
uint32_t On468(const void* record, void*) {
    Get()->flags &= ~FlagEnterPending;
    PyCliShowResult(0x10000129, Words(record, 1).w[0]);
    return 1;
}
uint32_t On469(const void* record, void*) {
    const auto m = Read<MsgSummary>(record);
    Context* c = Get();
    c->summaryFlags |= 1;
    // Both lists are emptied first, so each summary replaces the last one.
    c->summaryIds.Truncate(0);
    // The record has room for 16 entries whatever its count says, so a larger count is cut to 16.
    // The triples below follow the same rule.
    for (uint32_t k = 0; k < m.idCount && k < 16; ++k) c->summaryIds.Add(m.ids[k]);
    c->summaryTriples.Truncate(0);
    for (uint32_t k = 0; k < m.tripleCount && k < 16; ++k)
        c->summaryTriples.Add({{m.triples[k][0], m.triples[k][1], m.triples[k][2]}});
    // Sent after both lists are filled, since a receiver may read the triples from the context as
    // well.
    NotifyRecord(0x1000012B, &c->summaryIds);
    return 1;
}
uint32_t On470(const void*, void*) {
    // One of the two flags PyCliRequestBattleReady needs before it sends anything.
    Get()->flags |= FlagReadyEnabled;
    Notify(0x1000012C);
    return 1;
}
uint32_t On471(const void* record, void*) {
    const auto m = Read<MsgValueText>(record);  // state, value, text
    Context* c = Get();
    // Any state message answers a waiting enter or battle request, even one that repeats the
    // current state and returns just below.
    c->flags &= ~(FlagEnterPending | FlagBattlePending);
    // The flag needs both a state other than 0 and a value other than 0, so leaving the tournament
    // clears it whatever the value is.
    c->flags = m.a && m.b ? c->flags | FlagShown : c->flags & ~FlagShown;
    if (m.a == c->tournamentState) return 1;
    // Only steps from or to 0 are announced and counted. The states 0, 1, 2, 0 raise the busy
    // count at the first step, merely store 2 at the second, and lower the count at the third.
    if (c->tournamentState == 0) {
        BusyChange(c, 1);
        Notify(0x1000012D, {1});
        // An empty text sends no text notification.
        if (m.text[0]) {
            struct {
                const char16_t* text;
                uint32_t value, first;
            } payload{TextFromOutside(m.text, "PyCliOnTournamentState"), m.b, 0};
            NotifyRecord(0x1000012A, &payload);
        }
    } else if (m.a == 0) {
        Notify(0x1000012D, {0});
        BusyChange(c, -1);
    }
    // Stored after the notifications, so code running inside them still sees the previous state.
    // The notice update comes after it and sees the new one.
    c->tournamentState = m.a;
    MsCliUpdateTournamentNotice();
    return 1;
}
uint32_t On472(const void* record, void*) {
    const MsgWords m = Words(record, 2);
    Context* c = Get();
    Party* p = Find(c, m.w[0]);
    // Unlike most party messages, a status for an unknown party is ignored without a log line.
    if (!p) return 1;
    p->status = m.w[1];
    Notify(0x1000012F, {IndexOf(c, p), m.w[1]});
    return 1;
}

// ---- battle results ----

struct BattlePayload {
    uint32_t code, index;
    const char16_t* text;
};
uint32_t On481(const void* record, void*) {
    Context* c = Get();
    c->flags &= ~FlagBattlePending;
    const uint32_t code = Words(record, 1).w[0];
    // Uses the plain text of the code, without the numbers that PyCliShowResult fills in for some
    // codes.
    BattlePayload payload{code, 8, TextEncodeString(PyCliResultTextId(code))};
    NotifyRecord(0x10000137, &payload);
    return 1;
}
uint32_t On482(const void* record, void*) {
    Get()->flags &= ~FlagBattlePending;
    const auto m = Read<MsgText>(record);
    // The server supplies the wording itself, so the accepted code goes with it in place of a
    // result code.
    BattlePayload payload{PyResultAccepted, 8, TextFromOutside(m.text, "PyCliOnBattleText")};
    NotifyRecord(0x10000137, &payload);
    return 1;
}
uint32_t On483(const void* record, void*) {
    Get()->flags &= ~FlagBattlePending;
    const uint32_t index = Words(record, 1).w[0];
    BattlePayload payload{PyResultAccepted, index, TextEncodeString(PyCliBattleTextId(index))};
    NotifyRecord(0x10000137, &payload);
    return 1;
}
// Shows a battle text under its own notification and leaves the pending flag alone, unlike 481 to
// 483.
uint32_t On484(const void* record, void*) {
    const uint32_t index = Words(record, 1).w[0];
    struct {
        uint32_t index;
        const char16_t* text;
    } payload{index, TextEncodeString(PyCliBattleTextId(index))};
    NotifyRecord(0x1000013B, &payload);
    return 1;
}

// Ties each message id to its handler. Every handler returns 1 on all paths, dropped records
// included, and ignores its second argument. A new message needs a row here; the count follows
// from the array.
const CatRoute kRoutes[] = {
    {432, &OnOwnParty},     {433, &On433},          {434, &On434},           {435, &On435},
    {436, &On436},          {437, &On437},          {438, &On438},           {439, &On439},
    {440, &On440},          {441, &On441},          {442, &On442},           {443, &On443},
    {444, &On444},          {445, &OnHenchmanAdd},  {446, &OnHenchmanRemove}, {447, &OnHenchmenClear},
    {448, &OnHeroAdd},      {449, &OnHeroRemove},   {450, &On450},           {451, &On451},
    {452, &On452},          {453, &On453},          {454, &On454},           {455, &On455},
    {456, &On456},          {457, &OnMemberAdd},    {458, &OnFlag2Clear},    {459, &OnFlag2Set},
    {460, &OnFlag0Set},     {461, &OnFlag0Clear},   {462, &OnMemberRemove},  {463, &OnFlag1},
    {464, &OnPartyBegin},   {465, &OnPartyEnd},     {466, &On466},           {467, &On467},
    {468, &On468},          {469, &On469},          {470, &On470},           {471, &On471},
    {472, &On472},          {481, &On481},          {482, &On482},           {483, &On483},
    {484, &On484},
};

}  // namespace

void PyCliInstallRoutes() {
    CatGameRoutesInstall(kRoutes, uint32_t(std::size(kRoutes)));
    SearchInstallRoutes();
}
