// Records of attribute ranks, pending changes and the profession fit.
#include "game/chattrib/chattrib.h"

#include <algorithm>

#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "game/chstate/chstate.h"
#include "text/char/constattrib.h"
#include "text/char/constchar.h"
#include "text/chardata/chardata.h"

namespace {

// Notice ids posted to the rest of the client: an attribute left an agent's list, the points
// changed, the second points value changed, or one entry changed.
constexpr uint32_t kNoticeRemoved = 0x1000002D;
constexpr uint32_t kNoticePoints = 0x1000002E;
constexpr uint32_t kNoticePoints2 = 0x1000002F;
constexpr uint32_t kNoticeEntry = 0x10000030;

#pragma pack(push, 1)
// 55: id, agent, request id. 57, 58: id, agent, value (u8).
struct MsgAgentWord {
    // One layout serves three messages: for 55 the last word is a request id, for 57 and 58 it is
    // a points value.
    uint32_t msg, agent, value;
};
// 56: id, agent, unspent points, second value.
struct MsgCreate {
    uint32_t msg, agent, points, points2;
};
// 59: id, agent, word count, 48 words: ids, bases, effectives in three equal thirds.
struct MsgAll {
    // The words are split by the count, not by fixed offsets. With a count of 6, words 0 and 1 are
    // ids, 2 and 3 their bases, 4 and 5 their effectives.
    uint32_t msg, agent, count, words[48];
};
// 60: id, agent, attribute, base, effective.
struct MsgOne {
    uint32_t msg, agent, attribute, base, effective;
};
// Requests 13 and 15: id, agent, request id, attribute.
struct MsgChange {
    // Request 15 raises the attribute and 13 lowers it, by one rank each, so no amount is sent.
    uint32_t msg, agent, requestId, attribute;
};
// Request 16: id, agent, count, 16 ids, count, 16 ranks.
struct MsgSet {
    uint32_t msg, agent, count, attributes[16], rankCount, ranks[16];
};
#pragma pack(pop)
// The handlers read these structs straight from the unpacked record, so a padding byte or an added
// field would shift what follows it. MsgAll comes to 204 bytes and MsgSet to 144.
static_assert(sizeof(MsgAgentWord) == 12 && sizeof(MsgCreate) == 16 && sizeof(MsgAll) == 12 + 48 * 4);
static_assert(sizeof(MsgOne) == 20 && sizeof(MsgChange) == 16 && sizeof(MsgSet) == 12 + 64 + 4 + 64);

// The entry pointer leads into the agent's record in the state's array, so a receiver that needs
// the ranks later must copy them: records move when others are inserted or removed.
struct EntryNotice {
    uint32_t agent;
    const ChCliAttribEntry* entry;
};
struct AgentValue {
    uint32_t agent;
    int32_t value;
};

// Key functions for the sorted searches. Records stay ascending by agent and the shown list
// ascending by attribute id; an insert anywhere but at the lower bound would break the lookups.
auto RecordKey = [](const ChCliAttribRecord& r) { return r.agent; };
auto IdKey = [](uint32_t id) { return id; };

ChCliAttribRecord* Find(ChCliAttribState* state, AgentId agent) { return SortedFind(state->records, agent, RecordKey); }
const ChCliAttribRecord* Find(const ChCliAttribState* state, AgentId agent) {
    return SortedFind(state->records, agent, RecordKey);
}
// For callers that are obliged to have a record. The message handlers use Find instead, because a
// message for an unknown agent must not trip an assertion.
ChCliAttribRecord* Need(ChCliAttribState* state, AgentId agent) {
    ChCliAttribRecord* record = Find(state, agent);
    ED_ASSERT_MSG(record, "ChCliAttrib: no record for the agent");
    return record;
}
const ChCliAttribRecord* Need(const ChCliAttribState* state, AgentId agent) {
    const ChCliAttribRecord* record = Find(state, agent);
    ED_ASSERT_MSG(record, "ChCliAttrib: no record for the agent");
    return record;
}

// Returns nothing, so a void handler can log and leave in one statement with return Drop(...).
void Drop(const char* operation, AgentId agent, const char* what) {
    LogPrintfA(2, "%s (agent %u): %s; message dropped", operation, agent, what);
}

void PostPoints(const ChCliAttribRecord& record, int32_t value) {
    ChCliNotifyRecord(kNoticePoints, AgentValue{record.agent, value});
}
void PostEntry(const ChCliAttribRecord& record, uint32_t attribute) {
    ChCliNotifyRecord(kNoticeEntry, EntryNotice{record.agent, &record.entries[attribute]});
}

struct Professions {
    uint32_t primary = 0, secondary = 0, flags = 0;
};
Professions ProfessionsOf(AgentId agent) {
    Professions p;
    ChCliStateProfessions(agent, &p.primary, &p.secondary, &p.flags);
    return p;
}

// The next cost stays only for attributes the agent's professions may raise.
bool MayRaise(const Professions& p, uint32_t attribute) {
    // Profession 0 is refused before the comparisons, since an agent without a secondary
    // profession may hold 0 there and would otherwise match. A primary attribute can be raised
    // through the primary profession but not through the secondary one.
    const uint32_t profession = ConstGetAttributeProfession(attribute);
    if (profession == 0 || profession >= ConstAttributeNoProfession) return false;
    if (profession == p.primary) return true;
    return profession == p.secondary && !ConstGetAttributePrimary(attribute);
}

// Must run after a change of base, because Increase charges the stored nextCost and Decrease gives
// back the stored refund. The refund stays even where the professions forbid a raise, so such
// ranks can still be lowered.
void Recost(ChCliAttribEntry* entry, const Professions& p) {
    // A pending raise replayed on a server base already at the maximum puts base one above it; the
    // cost lookups then use the top rank.
    const uint32_t base = static_cast<uint32_t>(std::min(entry->base, int32_t(CharAttributeMaxRank)));
    entry->refund = static_cast<int32_t>(CharAttributeRankCost(base));
    entry->nextCost = static_cast<int32_t>(CharAttributeNextRankCost(base));  // none reads as -1
    if (!MayRaise(p, entry->attribute)) entry->nextCost = -1;
}

// Clamps the change against the record and applies it (the clamp is stored back).
void Apply(ChCliAttribRecord* record, ChCliAttribPending* change) {
    // With 2 points left and a pointDelta of -5, the delta becomes -2 and the points 0.
    // Withdrawing the stored -2 later gives 2 again, where the unclamped -5 would give 5.
    ChCliAttribEntry& entry = record->entries[change->attribute];
    if (change->rankDelta < 0 && entry.base + change->rankDelta < 0) change->rankDelta = -entry.base;
    if (change->pointDelta < 0 && record->points + change->pointDelta < 0) change->pointDelta = -record->points;
    entry.base += change->rankDelta;
    entry.effective += change->rankDelta;
    record->points += change->pointDelta;
    PostPoints(*record, record->points);
}

// Takes back what Apply or a replay added. The floors matter when a later change used what this
// one gave: a decrease refunds 3 points, a raise spends them, and withdrawing the decrease would
// otherwise leave -3.
void Withdraw(ChCliAttribRecord* record, const ChCliAttribPending& change) {
    ChCliAttribEntry& entry = record->entries[change.attribute];
    entry.base = std::max(0, entry.base - change.rankDelta);
    entry.effective = std::max(0, entry.effective - change.rankDelta);
    record->points = std::max(0, record->points - change.pointDelta);
    PostPoints(*record, record->points);
}

// A new number is minted only while the free stack is empty, that is when the ids given out so far
// are all pending. Ids therefore stay unique among the pending changes and do not grow past the
// largest number pending at once.
uint32_t TakeId(ChCliAttribRecord* record) {
    if (!record->freeIds.Empty()) return record->freeIds.Pop();
    return record->nextId++;
}

// Applies one local change, re-costs and announces the entry, then sends it.
uint32_t Change(ChCliAttribRecord* record, uint32_t msg, uint32_t attribute, int32_t rankDelta, int32_t pointDelta) {
    // Without a connection no answer would ever withdraw the change.
    if (!ChCliCanSend()) return 1;
    // With base 3, effective 5, 10 points and a next cost of 4, a raise is stored as +1 and -4 and
    // leaves base 4, effective 6 and 6 points. The answer to it restores 3, 5 and 10.
    ChCliAttribPending change{TakeId(record), attribute, rankDelta, pointDelta};
    // Before the Add, which copies the change: the pending list must hold the clamped deltas, or
    // the withdrawal would undo more than was applied.
    Apply(record, &change);
    record->pending.Add(change);
    Recost(&record->entries[attribute], ProfessionsOf(record->agent));
    PostEntry(*record, attribute);
    return ChCliSend(MsgChange{msg, record->agent, change.requestId, attribute});
}

// Sets an entry from the server and replays the pending changes of its attribute.
void SetEntry(ChCliAttribRecord* record, uint32_t attribute, int32_t base, int32_t effective, const Professions& p) {
    // The server's ranks do not include the changes still pending here, so those are laid on top.
    // A server base of 4 with one pending raise shows 5 until the answer withdraws it.
    ChCliAttribEntry& entry = record->entries[attribute];
    entry = {attribute, base, effective, 0, 0};
    for (ChCliAttribPending& change : record->pending) {
        if (change.attribute != attribute) continue;
        // The clamp goes back into the pending change, as in Apply: a server base of 0 with a
        // pending -1 turns the delta into 0, and the later withdrawal does not create a rank.
        if (change.rankDelta < 0 && entry.base + change.rankDelta < 0) change.rankDelta = -entry.base;
        entry.base += change.rankDelta;
        entry.effective += change.rankDelta;
    }
    Recost(&entry, p);
}

// An attribute already listed is left where it is, so a repeated message does not show it twice.
void ListInsert(ChCliAttribRecord* record, uint32_t attribute) {
    const uint32_t at = SortedLowerBound(record->list, attribute, IdKey);
    if (at < record->list.Count() && record->list[at] == attribute) return;
    ArrayInsertAt(&record->list, at, attribute);
}

// Bit n of the mask stands for chapter n: a mask of 5 admits chapters 0 and 2 and refuses 1. The
// range check comes first, so the chapter lookup gets a real profession.
bool Counts(uint32_t profession, uint32_t mask) {
    return profession != 0 && profession < ConstProfessionCount && (mask >> ConstGetProfessionChapter(profession) & 1);
}

// Brings the shown list in line with the agent's professions: first drops unranked attributes that
// no longer belong, then adds the missing ones at rank 0. Both steps post notices. An attribute
// with a base or effective rank stays even when its profession does not fit.
void Fit(ChCliAttribRecord* record) {
    const Professions p = ProfessionsOf(record->agent);
    uint32_t mask = 0xFFFFFFFF;
    // The chapter limit applies to the controlled agent alone; for other agents the full mask lets
    // each chapter pass. The test for 0 keeps agent 0 from matching when no agent is controlled.
    if (record->agent != 0 && record->agent == ChCliStateControlledAgent()) mask = ChCliStateChapterMask(p.flags & 1);
    // Backwards, because DeleteOrdered moves the later ids down; going forwards would skip the one
    // after a deleted id.
    for (uint32_t i = record->list.Count(); i-- > 0;) {
        const uint32_t attribute = record->list[i];
        const uint32_t profession = ConstGetAttributeProfession(attribute);
        const bool own = profession == p.primary || profession == p.secondary;
        const bool secondaryOnly = profession != p.primary && ConstGetAttributePrimary(attribute);
        const bool keep = own && !secondaryOnly && Counts(profession, mask);
        const ChCliAttribEntry& entry = record->entries[attribute];
        if (keep || entry.base != 0 || entry.effective != 0) continue;
        record->list.DeleteOrdered(i);
        ChCliNotifyRecord(kNoticeRemoved, AgentValue{record->agent, static_cast<int32_t>(attribute)});
    }
    // The second argument tells whether the profession's primary attributes are added too: true
    // for the primary profession, false for the secondary.
    auto addAll = [&](uint32_t profession, bool primaryOnlyToo) {
        if (!Counts(profession, mask)) return;
        uint32_t position = 0;
        for (uint32_t a; (a = ConstNextAttributeOfProfession(profession, &position)) != ConstAttributeNone;) {
            if (!primaryOnlyToo && ConstGetAttributePrimary(a)) continue;
            const uint32_t at = SortedLowerBound(record->list, a, IdKey);
            // A listed attribute may hold ranks, which the reset below would erase.
            if (at < record->list.Count() && record->list[at] == a) continue;
            ArrayInsertAt(&record->list, at, a);
            record->entries[a] = {a, 0, 0, 0, 0};
            Recost(&record->entries[a], p);
            PostEntry(*record, a);
        }
    };
    addAll(p.primary, true);
    // With both professions equal, the first pass has added everything the second could.
    if (p.secondary != p.primary) addAll(p.secondary, false);
}

void ClearPending(ChCliAttribRecord* record) {
    // Unlike OnAnswer this does not re-cost or announce the entries; OnAll, its caller, rebuilds
    // them right after.
    for (const ChCliAttribPending& change : record->pending) {
        Withdraw(record, change);
        record->freeIds.Add(change.requestId);
    }
    record->pending.Truncate(0);
}

void OnAnswer(ChCliAttribState* state, const MsgAgentWord& m) {
    ChCliAttribRecord* record = Find(state, m.agent);
    // No log line here: RemoveAgent drops a record together with its pending changes, so an answer
    // can still arrive for an agent that is gone.
    if (!record) return;
    // Answers are expected in the order of the requests. Accepting one out of turn would withdraw
    // a different change from the one answered.
    if (record->pending.Empty() || record->pending[0].requestId != m.value) {
        Drop("ChCliAttribOnAnswer", m.agent, "the answer does not name the oldest pending change");
        return;
    }
    // A copy, because the deletion moves the next change into slot 0 while the id and attribute
    // are still needed.
    const ChCliAttribPending change = record->pending[0];
    Withdraw(record, change);
    record->pending.DeleteOrdered(0);
    record->freeIds.Add(change.requestId);
    // The rank moved back: its cost and refund follow, or the next request would be
    // charged at the withdrawn rank's price.
    Recost(&record->entries[change.attribute], ProfessionsOf(record->agent));
    PostEntry(*record, change.attribute);
}

void OnCreate(ChCliAttribState* state, const MsgCreate& m) {
    // The lower bound serves both as the duplicate test and as the insert position that keeps the
    // records sorted.
    const uint32_t at = SortedLowerBound(state->records, m.agent, RecordKey);
    if (at < state->records.Count() && state->records[at].agent == m.agent) {
        Drop("ChCliAttribOnCreate", m.agent, "the agent has a record already");
        return;
    }
    ChCliAttribRecord record;
    record.agent = m.agent;
    record.points = static_cast<int32_t>(m.points);
    record.points2 = static_cast<int32_t>(m.points2);
    ArrayInsertAt(&state->records, at, std::move(record));
}

void OnPoints(ChCliAttribState* state, const MsgAgentWord& m) {
    ChCliAttribRecord* record = Find(state, m.agent);
    if (!record) return Drop("ChCliAttribOnPoints", m.agent, "no record for the agent");
    record->points = static_cast<int32_t>(m.value);
    // The server's total does not reflect the pending changes, so their points are taken off
    // again. For a total of 10 with -4 and -7 pending, the first leaves 6, the second is cut to -6
    // and leaves 0; withdrawing both returns to 10.
    for (ChCliAttribPending& change : record->pending) {
        if (change.pointDelta < 0 && record->points + change.pointDelta < 0) change.pointDelta = -record->points;
        record->points += change.pointDelta;
    }
    ChCliNotifyRecord(kNoticePoints, AgentValue{record->agent, static_cast<int32_t>(m.value)});
}

void OnPoints2(ChCliAttribState* state, const MsgAgentWord& m) {
    ChCliAttribRecord* record = Find(state, m.agent);
    if (!record) return Drop("ChCliAttribOnPoints2", m.agent, "no record for the agent");
    record->points2 = static_cast<int32_t>(m.value);
    ChCliNotifyRecord(kNoticePoints2, AgentValue{record->agent, record->points2});
}

// The id indexes the entries array, so it is checked before use. The comparison is unsigned: a
// base that would be negative as a signed number is refused as too large.
bool RanksValid(uint32_t attribute, uint32_t base) { return attribute < ChCliAttribCount && base <= CharAttributeMaxRank; }

void OnAll(ChCliAttribState* state, const MsgAll& m) {
    ChCliAttribRecord* record = Find(state, m.agent);
    if (!record) return Drop("ChCliAttribOnAll", m.agent, "no record for the agent");
    if (m.count % 3 != 0 || m.count > 48) return Drop("ChCliAttribOnAll", m.agent, "the words are not three equal thirds");
    const uint32_t n = m.count / 3;
    // The whole message is checked before the record is touched, so a dropped one leaves the old
    // ranks and pending changes intact.
    for (uint32_t i = 0; i < n; ++i)
        if (!RanksValid(m.words[i], m.words[n + i]))
            return Drop("ChCliAttribOnAll", m.agent, "an attribute or base rank out of range");
    // Before the entries are zeroed: withdrawing a pending decrease afterwards would put rank 1 on
    // an attribute the message may not list. With nothing pending, SetEntry below stores the ranks
    // exactly as sent.
    ClearPending(record);
    for (ChCliAttribEntry& entry : record->entries) entry = {};
    record->list.Truncate(0);
    const Professions p = ProfessionsOf(record->agent);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t attribute = m.words[i];
        ListInsert(record, attribute);
        SetEntry(record, attribute, static_cast<int32_t>(m.words[n + i]), static_cast<int32_t>(m.words[2 * n + i]), p);
        PostEntry(*record, attribute);
    }
    Fit(record);
}

void OnOne(ChCliAttribState* state, const MsgOne& m) {
    ChCliAttribRecord* record = Find(state, m.agent);
    if (!record) return Drop("ChCliAttribOnOne", m.agent, "no record for the agent");
    if (!RanksValid(m.attribute, m.base)) return Drop("ChCliAttribOnOne", m.agent, "attribute or base rank out of range");
    ListInsert(record, m.attribute);
    SetEntry(record, m.attribute, static_cast<int32_t>(m.base), static_cast<int32_t>(m.effective),
             ProfessionsOf(record->agent));
    PostEntry(*record, m.attribute);
    // An attribute sent with both ranks 0 that does not suit the professions is announced above
    // and then removed here with its own notice.
    Fit(record);
}

}  // namespace

int32_t ChCliAttribIncrease(ChCliAttribState* state, AgentId agent, uint32_t attribute) {
    ED_ASSERT(attribute < ChCliAttribCount);
    ChCliAttribRecord* record = Need(state, agent);
    const int32_t cost = record->entries[attribute].nextCost;
    // A cost of 0 is what an entry holds before it was first priced. The -1 needs its own test,
    // since it is below the points and would pass the last comparison.
    if (cost == 0 || cost == -1 || cost > record->points) return cost;
    return static_cast<int32_t>(Change(record, 15, attribute, +1, -cost));
}

uint32_t ChCliAttribDecrease(ChCliAttribState* state, AgentId agent, uint32_t attribute) {
    ED_ASSERT(attribute < ChCliAttribCount);
    ChCliAttribRecord* record = Need(state, agent);
    const ChCliAttribEntry& entry = record->entries[attribute];
    // Nothing to lower, so nothing is sent and no request id is used up.
    if (entry.base == 0) return 1;
    return Change(record, 13, attribute, -1, +entry.refund);
}

uint32_t ChCliAttribSendSet(ChCliAttribState* state, AgentId agent, uint32_t count, const uint32_t* attributes,
                            const uint32_t* ranks) {
    ED_ASSERT(count <= 16);
    // Called for its assertion alone; the record itself is not changed.
    Need(state, agent);
    // Zeroed first, so the slots past count go out as 0.
    MsgSet m{};
    m.msg = 16;
    m.agent = agent;
    m.count = m.rankCount = count;
    std::copy_n(attributes, count, m.attributes);
    std::copy_n(ranks, count, m.ranks);
    return ChCliSend(m);
}

// Start with *iterator at 0; entries come in ascending attribute id until null. The iterator is a
// position in the list, so a message that adds or removes attributes midway can make the walk skip
// or repeat one.
const ChCliAttribEntry* ChCliAttribEnum(const ChCliAttribState* state, AgentId agent, uint32_t* iterator) {
    const ChCliAttribRecord* record = Need(state, agent);
    if (*iterator >= record->list.Count()) return nullptr;
    return &record->entries[record->list[(*iterator)++]];
}

const ChCliAttribEntry* ChCliAttribGet(const ChCliAttribState* state, AgentId agent, uint32_t attribute) {
    ED_ASSERT(attribute < ChCliAttribCount);
    return &Need(state, agent)->entries[attribute];
}

int32_t ChCliAttribGetPoints(const ChCliAttribState* state, AgentId agent) { return Need(state, agent)->points; }
int32_t ChCliAttribGetPoints2(const ChCliAttribState* state, AgentId agent) { return Need(state, agent)->points2; }
bool ChCliAttribHasRecord(const ChCliAttribState* state, AgentId agent) { return Find(state, agent) != nullptr; }

// The first word of the record is the message id and picks the layout for the rest. Other ids are
// ignored.
uint32_t ChCliAttribOnMessage(ChCliAttribState* state, const void* record) {
    switch (ChCliRead<uint32_t>(record)) {
    case 55: OnAnswer(state, ChCliRead<MsgAgentWord>(record)); break;
    case 56: OnCreate(state, ChCliRead<MsgCreate>(record)); break;
    case 57: OnPoints(state, ChCliRead<MsgAgentWord>(record)); break;
    case 58: OnPoints2(state, ChCliRead<MsgAgentWord>(record)); break;
    case 59: OnAll(state, ChCliRead<MsgAll>(record)); break;
    case 60: OnOne(state, ChCliRead<MsgOne>(record)); break;
    default: break;
    }
    return 1;
}

// An agent without a record is passed over silently, so the caller need not check first.
void ChCliAttribRefresh(ChCliAttribState* state, AgentId agent) {
    if (ChCliAttribRecord* record = Find(state, agent)) Fit(record);
}

// The pending changes and free ids go with the record, and no notice is posted.
void ChCliAttribRemoveAgent(ChCliAttribState* state, AgentId agent) {
    const uint32_t at = SortedLowerBound(state->records, agent, RecordKey);
    if (at < state->records.Count() && state->records[at].agent == agent) state->records.DeleteOrdered(at);
}

void ChCliAttribClear(ChCliAttribState* state) { state->records.Truncate(0); }
