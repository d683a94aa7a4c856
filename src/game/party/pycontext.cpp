// The party context (slot 19), its reset, the getters, the roster and the marks.
#include <algorithm>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/time/prop.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"
#include "game/comm/commcli.h"
#include "game/host/frameops.h"
#include "game/host/socialops.h"
#include "game/host/viewops.h"
#include "game/mission/mscli.h"
#include "game/party/py_internal.h"
#include "game/start/gamestart.h"

using namespace PartyClient;

namespace {

// Lets the mission client reset the party state through its peer table without calling this module
// by name.
void ResetFromMission() { PyCliReset(); }
const MsCliPeerOps kMissionPeer{&ResetFromMission, nullptr, nullptr, nullptr, nullptr};

// The party half of the chat's social table (the guild client fills the other).
uint32_t SocialPlayerCount() { return PyCliGetPartyPlayerCount(0); }
// The outputs are written only when the position holds a member.
bool SocialMember(uint32_t i, uint32_t* playerNumber, uint32_t* flags) {
    const PyCliMember* m = PyCliGetPartyMember(0, i);
    if (!m) return false;
    *playerNumber = m->player;
    *flags = m->flags;
    return true;
}
bool SocialFindMember(uint32_t playerNumber) {
    uint32_t position = 0;
    return PyCliFindMember(0, playerNumber, &position) != 0;
}
const GameSocialOps kSocial{nullptr, &SocialPlayerCount, &SocialMember, &SocialFindMember, nullptr, nullptr};

// The block comes from the engine's allocator and the object is built in it by placement new, so
// DestroyContext has to undo the two steps separately. Creation also hooks up the message routes,
// the mission peer and the chat's social table.
void* CreateContext() {
    void* block = MEM_ALLOC(sizeof(Context), 0);
    auto* context = new (block) Context();
    PyCliInstallRoutes();
    MsCliSetPeerOps(MsCliPeerParty, &kMissionPeer);
    GameSetSocialOps(&kSocial);
    return context;
}

void DestroyContext(void* value) {
    auto* context = static_cast<Context*>(value);
    // The destructor must run before the block is released; MemFree alone would leak the vectors
    // and party records.
    context->~Context();
    MemFree(context);
}

}  // namespace

void PyCliContextRegister() {
    PropSetCreateFn(PropSlotParty, &CreateContext);
    PropSetDestroyFn(PropSlotParty, &DestroyContext);
}

namespace {

// Rebuilds only when marked dirty, so code that changes members, heroes, henchmen or attached
// agents has to set rosterDirty. Each member is followed by the heroes they own, then come
// henchmen and attached agents. With members 7 and 9 and hero agent 40 owned by 7, the order is 7,
// 40, 9.
void RebuildRoster(Party* p) {
    if (!p->rosterDirty) return;
    p->roster.clear();
    p->rosterAgents.clear();
    p->rosterPlayers.clear();
    auto add = [p](uint32_t kind, uint32_t id) {
        // Taken before the push, so an entry's position equals its index and the sorted lists can
        // refer to it by number.
        const auto position = static_cast<uint32_t>(p->roster.size());
        p->roster.push_back({position, kind, id});
        (kind == 0 ? p->rosterPlayers : p->rosterAgents).push_back({id, position});
    };
    for (const PyCliMember& m : p->members) {
        add(0, m.player);
        // Heroes are placed through their owner, so one whose owner is not a member gets no roster
        // entry.
        for (const PyCliHero& h : p->heroes)
            if (h.owner == m.player) add(1, h.agent);
    }
    for (const PyCliHenchman& h : p->henchmen) add(1, h.agent);
    for (uint32_t agent : p->attached) add(1, agent);
    // Stable: equal ids keep roster order, so a lookup finds the first entry.
    std::stable_sort(p->rosterAgents.begin(), p->rosterAgents.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    std::stable_sort(p->rosterPlayers.begin(), p->rosterPlayers.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    p->rosterDirty = false;
}

// Binary search in the sorted {id, position} pairs. lower_bound stops at the first id not below
// the wanted one, hence the equality test. The result points into the roster and lasts until its
// next rebuild.
const PyCliRosterEntry* FindRoster(uint32_t party, uint32_t id, bool agent) {
    Party* p = Find(Get(), party);
    if (!p) return nullptr;
    RebuildRoster(p);
    const auto& index = agent ? p->rosterAgents : p->rosterPlayers;
    auto it = std::lower_bound(index.begin(), index.end(), id, [](auto& e, uint32_t v) { return e.first < v; });
    return it != index.end() && it->first == id ? &p->roster[it->second] : nullptr;
}

template <class T>
const T* At(const std::vector<T>& v, uint32_t n) {
    return n < v.size() ? &v[n] : nullptr;
}

// Writes the position only on success; callers rely on that to leave their own output untouched on
// a miss.
bool MemberPosition(const Party* p, uint32_t player, uint32_t* position) {
    for (size_t k = 0; k < p->members.size(); ++k)
        if (p->members[k].player == player) return *position = uint32_t(k), true;
    return false;
}

}  // namespace

namespace PartyClient {

// A caller outside the context's lifetime stops here rather than at a null pointer later.
Context* Get() {
    auto* context = static_cast<Context*>(PropGet(PropSlotParty));
    ED_ASSERT_MSG(context != nullptr, "PyCliGet: no party context");
    return context;
}

// Null is a normal answer: there may be no own party, the id may be past the end, or its slot may
// be empty.
Party* Find(Context* c, uint32_t party) {
    if (party == 0) return c->own;
    return party < c->parties.size() ? c->parties[party].get() : nullptr;
}

uint32_t IndexOf(const Context* c, const Party* p) { return p == c->own ? 0 : p->id; }

void Notify(uint32_t code, std::initializer_list<uint32_t> words) {
    // The words live in the caller's initializer list, so listeners must read or copy them during
    // the call.
    GameFrame().notify(code, words.size() ? words.begin() : nullptr);
}
void NotifyRecord(uint32_t code, const void* record) { GameFrame().notify(code, record); }

void PyShowChatLine(const char16_t* encoded) {
    constexpr uint32_t kNoticeChannel = 10;
    CommCliShowText(kNoticeChannel, encoded);
}

// A connection set with PyCliSetConnection takes precedence over the game connection. With
// neither, the request is dropped without an error.
void SendRecord(const void* record, uint32_t size) {
    Context* c = Get();
    MsgConn* conn = c->connection ? c->connection : GcGetGameConn();
    if (conn) MsgSendPacked(conn, size, record);
}
void Send(std::initializer_list<uint32_t> words) { SendRecord(words.begin(), uint32_t(words.size() * 4)); }

void RefreshAgent(uint32_t agent) {
    // The view hooks are optional, so party changes also work when no view has registered.
    if (GameViews().refreshAgentView) GameViews().refreshAgentView(agent);
}
void RefreshAll() {
    if (GameViews().refreshAllAgentViews) GameViews().refreshAllAgentViews();
}

void BattlesClear(Context* c) { c->battles.clear(); }

}  // namespace PartyClient

void PyCliSetConnection(MsgConn* conn) { Get()->connection = conn; }

// Keeps the connection as well as the tournament word. Because bit 0 of that word survives,
// PyCliIsTournamentEntered can still be true afterwards.
void PyCliReset() {
    Context* c = Get();
    // Both lists and own hold plain pointers to records that parties owns, so they are emptied
    // before the records are destroyed.
    c->joinRequests.clear();
    c->invitations.clear();
    c->own = nullptr;
    c->parties.clear();
    c->incoming.reset();
    BattlesClear(c);
    c->marked.clear();
    c->summaryIds.Truncate(0);
    c->summaryTriples.Truncate(0);
    SearchClear(c);
    c->summaryFlags = 0;
    c->flags = 0;
    c->busy = 0;
    c->tournamentState = 0;
}

// Returns 0 without an own party. Passed back to a getter, 0 selects the own party again, which is
// then null too.
uint32_t PyCliGetMyPartyId() {
    const Context* c = Get();
    return c->own ? c->own->id : 0;
}

uint32_t PyCliGetPartyPlayerCount(uint32_t party) {
    const Party* p = Find(Get(), party);
    return p ? uint32_t(p->members.size()) : 0;
}
const PyCliMember* PyCliGetPartyMember(uint32_t party, uint32_t n) {
    const Party* p = Find(Get(), party);
    return p ? At(p->members, n) : nullptr;
}
uint32_t PyCliGetPartyHenchmanCount(uint32_t party) {
    const Party* p = Find(Get(), party);
    return p ? uint32_t(p->henchmen.size()) : 0;
}
const PyCliHenchman* PyCliGetPartyHenchman(uint32_t party, uint32_t n) {
    const Party* p = Find(Get(), party);
    return p ? At(p->henchmen, n) : nullptr;
}
uint32_t PyCliGetPartyHeroCount(uint32_t party) {
    const Party* p = Find(Get(), party);
    return p ? uint32_t(p->heroes.size()) : 0;
}
const PyCliHero* PyCliGetPartyHero(uint32_t party, uint32_t n) {
    const Party* p = Find(Get(), party);
    return p ? At(p->heroes, n) : nullptr;
}
uint32_t PyCliGetAttachedCount(uint32_t party) {
    const Party* p = Find(Get(), party);
    return p ? uint32_t(p->attached.size()) : 0;
}
// 0 is returned both for a missing party and for a position past the end.
uint32_t PyCliGetAttachedAgent(uint32_t party, uint32_t n) {
    const Party* p = Find(Get(), party);
    return p && n < p->attached.size() ? p->attached[n] : 0;
}
uint32_t PyCliGetPartyStatus(uint32_t party) {
    const Party* p = Find(Get(), party);
    return p ? p->status : 0;
}
uint32_t PyCliFindMember(uint32_t party, uint32_t player, uint32_t* position) {
    const Party* p = Find(Get(), party);
    return p && MemberPosition(p, player, position) ? 1 : 0;
}
uint32_t PyCliFindHenchman(uint32_t party, uint32_t agent, uint32_t* position) {
    const Party* p = Find(Get(), party);
    if (!p) return 0;
    for (size_t k = 0; k < p->henchmen.size(); ++k)
        if (p->henchmen[k].agent == agent) return *position = uint32_t(k), 1;
    return 0;
}
uint32_t PyCliFindHeroOwner(uint32_t party, uint32_t agent, uint32_t* owner) {
    const Party* p = Find(Get(), party);
    if (!p) return 0;
    for (const PyCliHero& h : p->heroes)
        if (h.agent == agent) return *owner = h.owner, 1;
    return 0;
}
uint32_t PyCliIsMemberFlag1Set(uint32_t party, uint32_t player) {
    const Party* p = Find(Get(), party);
    uint32_t position = 0;
    // The asserted expression also fills position, which the next line uses as an index.
    ED_ASSERT_MSG(p && MemberPosition(p, player, &position), "PyCliIsMemberFlag1Set: not a member");
    return (p->members[position].flags >> 1) & 1;
}

const PyCliRosterEntry* PyCliGetRosterEntry(uint32_t party, uint32_t n) {
    Party* p = Find(Get(), party);
    if (!p) return nullptr;
    RebuildRoster(p);
    return At(p->roster, n);
}
const PyCliRosterEntry* PyCliFindRosterAgent(uint32_t party, uint32_t agent) { return FindRoster(party, agent, true); }
const PyCliRosterEntry* PyCliFindRosterPlayer(uint32_t party, uint32_t player) {
    return FindRoster(party, player, false);
}

// The list is oldest first, so it is read from the back: with three marks, n = 0 reads index 2 and
// n = 2 reads index 0. The stored value is a member position, not a player number.
const PyCliMember* PyCliGetMarkedMember(uint32_t n) {
    const Context* c = Get();
    if (!c->own || n >= c->marked.size()) return nullptr;
    return At(c->own->members, c->marked[c->marked.size() - 1 - n]);
}

// Ids are appended and the array is not emptied first, so a caller that reuses one has to clear
// it.
void PyCliListJoinRequests(TArray<uint32_t>* out) {
    for (const Party* p : Get()->joinRequests) out->Add(p->id);
}
void PyCliListInvitations(TArray<uint32_t>* out) {
    for (const Party* p : Get()->invitations) out->Add(p->id);
}
bool PyCliIsInvitedPlayer(uint32_t player) {
    uint32_t position = 0;
    for (const Party* p : Get()->invitations)
        if (MemberPosition(p, player, &position)) return true;
    return false;
}

bool PyCliIsLeader() { return Get()->flags & FlagLeader; }
bool PyCliGetFlagBit4() { return Get()->flags & Flag4; }
bool PyCliGetFlagBit6() { return Get()->flags & FlagStarted; }
bool PyCliIsFlag8Set() { return Get()->flags & Flag8; }
uint32_t PyCliGetFlags() { return Get()->flags; }
bool PyCliIsBusy() { return Get()->busy != 0; }
bool PyCliHasTournamentState() { return Get()->tournamentState != 0; }
// Either source is enough: tournament state 3 or bit 0 of the tournament word.
bool PyCliIsTournamentEntered() {
    const Context* c = Get();
    return c->tournamentState == 3 || (c->tournamentWord & 1);
}

// Once bit 0 of the summary flags is set, the held ids are broadcast at once; until then message
// 158 goes to the server.
void PyCliRequestSummary() {
    Context* c = Get();
    if (c->summaryFlags & 1)
        NotifyRecord(0x1000012B, &c->summaryIds);
    else
        Send({158});
}

// An agent can be linked to a party that has no record yet, so one is made on demand for ids 1 to
// 0xFFFF. The limit bounds the resize. Party 0 is never created: without an own party the call
// does nothing.
void PyCliPartyAddEntry(uint32_t party, uint32_t agent) {
    Context* c = Get();
    Party* p = Find(c, party);
    if (!p && party != 0 && party < 0x10000) {
        if (c->parties.size() <= party) c->parties.resize(party + 1);
        c->parties[party] = std::make_unique<Party>();
        // The id must match the slot, since IndexOf and the list getters report the party by it.
        c->parties[party]->id = party;
        p = c->parties[party].get();
    }
    if (!p) return;
    p->attached.push_back(agent);
    p->rosterDirty = true;
    // The payload points into the attached vector, and its next change may move that storage, so
    // listeners must not keep the pointer. It is built after the push for the same reason.
    struct {
        uint32_t index;
        const uint32_t* agent;
    } payload{IndexOf(c, p), &p->attached.back()};
    NotifyRecord(0x10000138, &payload);
    RefreshAgent(agent);
}

void PyCliPartyRemoveEntry(uint32_t party, uint32_t agent) {
    Context* c = Get();
    Party* p = Find(c, party);
    if (!p) return;
    auto it = std::find(p->attached.begin(), p->attached.end(), agent);
    // An agent that is not attached causes no broadcast. If it was added twice, one call removes
    // the first copy only.
    if (it == p->attached.end()) return;
    p->attached.erase(it);
    p->rosterDirty = true;
    Notify(0x10000139, {IndexOf(c, p), agent});
    RefreshAgent(agent);
}

// A mark of 0 removes it. A new value first takes the member out of the marked list and then
// appends it, so marking again makes that member the newest.
void PyCliSetMark(uint32_t player, uint32_t value) {
    Context* c = Get();
    uint32_t position = 0;
    if (!c->own || !MemberPosition(c->own, player, &position)) return;
    PyCliMember& m = c->own->members[position];
    const uint32_t old = m.mark;
    m.mark = value;
    bool removedNewest = false;
    if (old != 0) {
        auto it = std::find(c->marked.begin(), c->marked.end(), position);
        if (it != c->marked.end()) {
            // Must be worked out before the erase, which invalidates the iterator.
            removedNewest = it + 1 == c->marked.end();
            c->marked.erase(it);
        }
    }
    // The words are the player and mark to show now, then the player whose mark went. With A
    // marked before B, clearing B sends {A, A's mark, B}.
    if (value != 0) {
        c->marked.push_back(position);
        Notify(0x10000112, {player, value, 0});
    } else if (removedNewest && !c->marked.empty()) {
        const PyCliMember& newest = c->own->members[c->marked.back()];
        Notify(0x10000112, {newest.player, newest.mark, player});
    } else {
        // Reached when the cleared mark was not the newest, when no marks remain, or when the
        // player had none. With A marked before B, clearing A sends {0, 0, A} and B stays in the
        // list.
        Notify(0x10000112, {0, 0, player});
    }
}
