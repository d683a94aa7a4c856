/*
 * Keeps two stores keyed by agent: a hash table of morale nodes and an array of profession records
 * sorted by agent id. ChCliMoraleApply unpacks a message and calls the matching handler, which
 * updates its store and then posts a notice. Message 184 creates or updates a profession record,
 * while 183 only changes one that exists, so it has to come after. Both stores have a limit,
 * beyond which new agents are logged and dropped. The getters return a fixed default for an agent
 * without an entry.
 */
#include "game/chmorale/chmorale.h"

#include <iterator>

#include "game/chmsg/chtopic.h"

#include <new>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "game/chmsg/chneighbours.h"

// Nodes are chained through their own link member, so the table needs no separate entries but must
// give up a node before it is freed.
ChCliMorale::ChCliMorale() { table_.HashSetup(&ChCliMoraleNode::link, 8); }

ChCliMorale::~ChCliMorale() { Clear(); }

ChCliMoraleNode* ChCliMorale::FindOrCreate(uint32_t agent) {
    if (ChCliMoraleNode* node = Find(agent)) return node;
    // Checked only after the search, so agents already held can still be updated when the table is
    // full. Null tells the caller to drop the value.
    if (count_ >= ChCliMoraleMax) return nullptr;
    // Tagged with the table's own name in the allocator's reports.
    auto* node = new (::MemAlloc(sizeof(ChCliMoraleNode), MemFlagZeroFill, "ChCliMorale", __LINE__)) ChCliMoraleNode;
    node->agent = agent;
    // The agent id is its own hash, so ids that differ only above the mask share a bucket.
    table_.Add(node, agent);
    // The limit relies on this count, which goes up only here and returns to 0 only in Clear.
    ++count_;
    return node;
}

void ChCliMorale::Clear() {
    while (ChCliMoraleNode* node = table_.First()) {
        // Unlinked first, because the link lies inside the memory about to be freed. The
        // destructor is called by hand since the node was built with placement new in MemAlloc
        // memory.
        table_.Remove(node);
        node->~ChCliMoraleNode();
        MemFree(node);
    }
    count_ = 0;
}

namespace {

// Binary search for the first record whose agent is not below the given one, or Count when there
// is none. With agents 3, 7 and 9, agent 7 gives 1, 8 gives 2 and 10 gives 3. It serves as both
// lookup and insertion point, so the array must stay sorted.
uint32_t Lower(const TArray<ChCliProfessionRecord>& t, uint32_t agent) {
    uint32_t lo = 0, hi = t.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const ChCliProfessionRecord* Find(const ChCliMoraleState& s, uint32_t agent) {
    const uint32_t at = Lower(s.professions, agent);
    return at < s.professions.Count() && s.professions[at].agent == agent ? &s.professions[at] : nullptr;
}

}  // namespace

void ChCliOnMorale(ChCliMoraleState& s, uint32_t agent, uint32_t value) {
    ChCliMoraleNode* node = s.morale.FindOrCreate(agent);
    if (!node) {
        LogPrintfA(2, "ChCliOnMorale (agent %u, morale %u): %u agents held, dropped", agent, value, ChCliMoraleMax);
        return;
    }
    node->value = value;
    const uint32_t payload[2] = {agent, value};
    ChPost(UiNotifyMorale, payload);
}

void ChCliOnProfession(ChCliMoraleState& s, uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    TArray<ChCliProfessionRecord>& t = s.professions;
    const uint32_t at = Lower(t, agent);
    if (at == t.Count() || t[at].agent != agent) {
        if (t.Count() >= ChCliProfessionMax) {
            LogPrintfA(2, "ChCliOnProfession (agent %u): %u agents held, dropped", agent, ChCliProfessionMax);
            return;
        }
        // Taken before Add, so that count - at is the number of old records to shift.
        const uint32_t count = t.Count();
        t.Add(ChCliProfessionRecord{});
        // Inserting 7 into 3, 9: at is 1 and count 2, so 9 moves from index 1 to 2 and 7 takes
        // index 1.
        t.MoveElements(at + 1, at, count - at);
        t[at] = {agent, 0, 0, 0, 0};
    }
    // Secondary bits are not touched: an existing record keeps those from an earlier 183, a new
    // one starts with 0.
    t[at].primary = primary;
    t[at].secondary = secondary;
    t[at].word4 = flag != 0;
    const uint32_t payload[3] = {agent, primary, secondary};
    ChPost(UiNotifyProfessions, payload);
    // Comes last, so the record already holds the new professions when the refit runs.
    ChCliNeighbours().attributesRefit(agent);
}

void ChCliOnProfessionBits(ChCliMoraleState& s, uint32_t agent, uint32_t bits) {
    // Find works on a const state, but s is not const here, so casting that away is allowed.
    auto* r = const_cast<ChCliProfessionRecord*>(Find(s, agent));
    if (!r) {
        LogPrintfA(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
                   int(agent), int(bits));
        return;
    }
    r->secondaryBits = bits;
    const uint32_t payload[2] = {agent, bits};
    ChPost(UiNotifySecondaryProfessions, payload);
}

void ChCliProfessionForget(ChCliMoraleState& s, uint32_t agent) {
    const uint32_t at = Lower(s.professions, agent);
    // The ordered delete keeps the array sorted for Lower. An agent without a record is ignored,
    // and the morale table is not touched.
    if (at < s.professions.Count() && s.professions[at].agent == agent) s.professions.DeleteOrdered(at);
}

void ChCliMoraleApply(ChCliMoraleState& s, const void* record) {
    ChRecord r(record);
    // The agent is the first field of all three messages, so it is read once, ahead of the switch.
    const uint32_t agent = r.U32();
    switch (r.Id()) {
    case 157:
        ChCliOnMorale(s, agent, r.U32());
        break;
    case 183:
        ChCliOnProfessionBits(s, agent, r.U32());
        break;
    case 184: {
        // Only the low byte of each field counts. Primary and secondary are read into locals first
        // to keep the message order.
        const uint32_t primary = r.U32() & 0xFF, secondary = r.U32() & 0xFF;
        ChCliOnProfession(s, agent, primary, secondary, r.U32() & 0xFF);
        break;
    }
    default:
        LogPrintfA(2, "ChCliMoraleApply: message %u is not a morale or profession message, dropped", r.Id());
    }
}

uint32_t ChCliGetMorale(const ChCliMoraleState& s, uint32_t agent) {
    const ChCliMoraleNode* node = s.morale.Find(agent);
    // An unknown agent gives 0, the same as a stored morale of 0.
    return node ? node->value : 0;
}

uint32_t ChCliGetPrimaryProfession(const ChCliMoraleState& s, uint32_t agent) {
    const ChCliProfessionRecord* r = Find(s, agent);
    // Callers must allow for ChCliProfessionNone, which stands for an agent without a record.
    return r ? r->primary : ChCliProfessionNone;
}

uint32_t ChCliGetSecondaryProfession(const ChCliMoraleState& s, uint32_t agent) {
    const ChCliProfessionRecord* r = Find(s, agent);
    return r ? r->secondary : ChCliProfessionNone;
}

uint32_t ChCliGetProfessionBits(const ChCliMoraleState& s, uint32_t agent) {
    const ChCliProfessionRecord* r = Find(s, agent);
    return r ? r->secondaryBits : 0;
}

uint32_t ChCliGetProfessionWord4(const ChCliMoraleState& s, uint32_t agent) {
    const ChCliProfessionRecord* r = Find(s, agent);
    return r ? r->word4 : 0;
}

uint32_t ChCliHasProfession(const ChCliMoraleState& s, uint32_t agent, uint32_t profession) {
    const ChCliProfessionRecord* r = Find(s, agent);
    return r && (r->primary == profession || r->secondary == profession) ? 1 : 0;
}

void ChCliMoraleReset(ChCliMoraleState& s) {
    s.morale.Clear();
    s.professions.SetCapacity(0, 0);
}

void ChCliMoraleInstall() {
    // Must match the cases of ChCliMoraleApply; other ids are only logged there.
    static constexpr uint32_t kIds[] = {157, 183, 184};
    ChCliTopicInstall<ChCliMoraleState, ChCliTopicMorale, &ChCliMoraleApply, &ChCliMoraleReset>(
        kIds, uint32_t(std::size(kIds)),
        [](void* s, AgentId agent) { ChCliProfessionForget(*static_cast<ChCliMoraleState*>(s), agent); });
}

ChCliMoraleState& ChCliMoraleTopic() { return ChCliTopicOf<ChCliMoraleState, ChCliTopicMorale>(); }

uint32_t ChCliGetMorale(uint32_t agent) { return ChCliGetMorale(ChCliMoraleTopic(), agent); }
uint32_t ChCliGetPrimaryProfession(uint32_t agent) { return ChCliGetPrimaryProfession(ChCliMoraleTopic(), agent); }
uint32_t ChCliGetSecondaryProfession(uint32_t agent) { return ChCliGetSecondaryProfession(ChCliMoraleTopic(), agent); }
uint32_t ChCliGetProfessionBits(uint32_t agent) { return ChCliGetProfessionBits(ChCliMoraleTopic(), agent); }
uint32_t ChCliGetProfessionWord4(uint32_t agent) { return ChCliGetProfessionWord4(ChCliMoraleTopic(), agent); }
uint32_t ChCliHasProfession(uint32_t agent, uint32_t profession) {
    return ChCliHasProfession(ChCliMoraleTopic(), agent, profession);
}
