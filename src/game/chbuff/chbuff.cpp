/*
 * Tracks which buffs each agent gives and which it bears, as server messages 63 to 68 report them.
 * A message is read by its id and passed to an add, extend or remove step, which changes one of
 * the agent's two lists and then posts a notice; a message that does not fit the lists is logged
 * and changes no buff. Records are sorted by agent and their lists by buff id, and both the
 * lookups and the duplicate checks depend on that order. An agent's record appears with its first
 * buff and stays, even with empty lists, until the agent is removed or the state cleared. Readers
 * walk a list with an iterator that starts at 0.
 */
#include "game/chbuff/chbuff.h"

#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "base/time/time.h"
#include "game/chmsg/chmsg.h"
#include "game/chstate/chstate.h"

namespace {

constexpr uint32_t kNoticeTargetAdded = 0x10000055;
constexpr uint32_t kNoticeTargetExtended = 0x10000056;
constexpr uint32_t kNoticeTargetRemoved = 0x10000057;
constexpr uint32_t kNoticeSourceAdded = 0x10000062;
constexpr uint32_t kNoticeSourceRemoved = 0x10000063;

#pragma pack(push, 1)
// 63 and 65: id, agent, other agent, skill, value, buff id.
struct MsgAdd {
    // The two agents swap roles by message: 63 files the buff under other and notes agent in the
    // entry, while 65 files it under agent and notes other as the source.
    uint32_t msg, agent, other, skill, value, buffId;
};
// 64 and 68: id, agent, buff id.
struct MsgRemove {
    uint32_t msg, agent, buffId;
};
// 66: id, agent, skill, value, buff id, duration.
struct MsgAddTimed {
    uint32_t msg, agent, skill, value, buffId, duration;
};
// 67: id, agent, value, buff id, duration.
struct MsgExtend {
    uint32_t msg, agent, value, buffId, duration;
};
#pragma pack(pop)
// The messages are read by these layouts, so a size that differs would mean fields read from the
// wrong offsets.
static_assert(sizeof(MsgAdd) == 24 && sizeof(MsgRemove) == 12 && sizeof(MsgAddTimed) == 24 && sizeof(MsgExtend) == 20);

// The entry pointer leads into the agent's list and is good until that list or the records change;
// a receiver that keeps the data must copy it.
template <class Entry>
struct Notice {
    uint32_t agent;
    const Entry* entry;
};
struct AgentBuff {
    uint32_t agent, buffId;
};
struct Extended {
    uint32_t buffId, value, duration;
};

auto RecordKey = [](const ChCliBuffRecord& r) { return r.agent; };
// Generic, so that the same search works on the source and the target lists.
auto BuffKey = [](const auto& e) { return e.buffId; };

ChCliBuffRecord* Find(ChCliBuffState* state, AgentId agent) { return SortedFind(state->records, agent, RecordKey); }
const ChCliBuffRecord* Find(const ChCliBuffState* state, AgentId agent) {
    return SortedFind(state->records, agent, RecordKey);
}

// The pointer holds until the next insert or removal among the records, since either can move
// them. Callers use it at once.
ChCliBuffRecord* FindOrAdd(ChCliBuffState* state, AgentId agent) {
    const uint32_t at = SortedLowerBound(state->records, agent, RecordKey);
    if (at < state->records.Count() && state->records[at].agent == agent) return state->records.At(at);
    ChCliBuffRecord record;
    record.agent = agent;
    return ArrayInsertAt(&state->records, at, std::move(record));
}

// Inserts in buff-id order; null when the id is on the list already.
template <class Entry>
const Entry* Insert(TArray<Entry>* list, const Entry& entry) {
    // With ids 3 and 7 listed, 5 finds position 1, sees 7 there and goes in between. A second 7
    // also finds position 1, matches, and leaves the first entry unchanged.
    const uint32_t at = SortedLowerBound(*list, entry.buffId, BuffKey);
    if (at < list->Count() && (*list)[at].buffId == entry.buffId) return nullptr;
    return ArrayInsertAt(list, at, entry);
}

template <class Entry>
bool Erase(TArray<Entry>* list, uint32_t buffId) {
    const uint32_t at = SortedLowerBound(*list, buffId, BuffKey);
    // The lower bound is the count when no id is as large, so the range test must come before the
    // element is read.
    if (at >= list->Count() || (*list)[at].buffId != buffId) return false;
    list->DeleteOrdered(at);
    return true;
}

void SourceAdd(ChCliBuffState* state, const MsgAdd& m) {
    // Filed under the agent giving the buff; the entry's last field names the agent that bears it.
    ChCliBuffRecord* record = FindOrAdd(state, m.other);
    const ChCliBuffSource* entry = Insert(&record->sources, ChCliBuffSource{m.skill, m.value, m.buffId, m.agent});
    if (!entry) {
        LogPrintfA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", m.other, m.skill);
        return;
    }
    ChCliNotifyRecord(kNoticeSourceAdded, Notice<ChCliBuffSource>{m.other, entry});
}

void SourceRemove(ChCliBuffState* state, const MsgRemove& m) {
    ChCliBuffRecord* record = Find(state, m.agent);
    if (!record) {
        LogPrintfA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", m.agent, m.buffId);
        return;
    }
    if (!Erase(&record->sources, m.buffId)) {
        LogPrintfA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", m.agent, m.buffId);
        return;
    }
    ChCliNotifyRecord(kNoticeSourceRemoved, AgentBuff{m.agent, m.buffId});
}

// Serves both kinds of buff: message 65 passes a source agent with zero duration and start,
// message 66 a source of 0 with a duration and the current time.
void TargetAdd(ChCliBuffState* state, AgentId agent, const ChCliBuffTarget& target) {
    ChCliBuffRecord* record = FindOrAdd(state, agent);
    const ChCliBuffTarget* entry = Insert(&record->targets, target);
    if (!entry) {
        LogPrintfA(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already", agent,
                   target.skill, target.buffId);
        return;
    }
    ChCliNotifyRecord(kNoticeTargetAdded, Notice<ChCliBuffTarget>{agent, entry});
}

void TargetExtend(ChCliBuffState* state, const MsgExtend& m) {
    ChCliBuffRecord* record = Find(state, m.agent);
    if (!record) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", m.agent, m.buffId);
        return;
    }
    ChCliBuffTarget* entry = SortedFind(record->targets, m.buffId, BuffKey);
    if (!entry) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", m.agent, m.buffId);
        return;
    }
    // A source of 0 is the mark of a timed buff. One with a source has no running time, so it is
    // refused before its fields change.
    if (entry->source != 0) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId is not a timed buff", m.agent, m.buffId);
        return;
    }
    // The duration is replaced, not added to, and start moves to now with it: an old duration of
    // 10 and a new one of 30 leave 30 from this moment. Setting one without the other would
    // misplace the end.
    entry->duration = m.duration;
    entry->start = TimeGetMs();
    ChCliNotifyRecord(kNoticeTargetExtended, Extended{m.buffId, m.value, m.duration});
}

void TargetRemove(ChCliBuffState* state, const MsgRemove& m) {
    ChCliBuffRecord* record = Find(state, m.agent);
    if (!record) {
        LogPrintfA(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", m.agent, m.buffId);
        return;
    }
    if (!Erase(&record->targets, m.buffId)) {
        LogPrintfA(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", m.agent, m.buffId);
        return;
    }
    // Posted after the entry is gone, so a receiver that walks the list in response no longer
    // finds the buff. That is why the notice carries the id and no entry pointer.
    ChPostValue(kNoticeTargetRemoved, m.buffId);
}

template <class Entry>
const Entry* Next(const TArray<Entry>& list, uint32_t* iterator) {
    // The iterator is a position, not a buff id: removing an earlier buff during a walk shifts the
    // rest down and one is skipped.
    if (*iterator >= list.Count()) return nullptr;
    return list.AtConst((*iterator)++);
}

}  // namespace

uint32_t ChCliBuffOnMessage(ChCliBuffState* state, const void* record) {
    switch (ChCliRead<uint32_t>(record)) {
    case 63: SourceAdd(state, ChCliRead<MsgAdd>(record)); break;
    case 64: SourceRemove(state, ChCliRead<MsgRemove>(record)); break;
    case 65: {
        const auto m = ChCliRead<MsgAdd>(record);
        TargetAdd(state, m.agent, {m.skill, m.value, m.buffId, m.other, 0, 0});
        break;
    }
    case 66: {
        const auto m = ChCliRead<MsgAddTimed>(record);
        // The start is the local clock at arrival, as the message brings a duration but no start
        // time.
        TargetAdd(state, m.agent, {m.skill, m.value, m.buffId, 0, m.duration, TimeGetMs()});
        break;
    }
    case 67: TargetExtend(state, ChCliRead<MsgExtend>(record)); break;
    case 68: TargetRemove(state, ChCliRead<MsgRemove>(record)); break;
    default: break;
    }
    return 1;
}

const ChCliBuffSource* ChCliBuffEnumSources(const ChCliBuffState* state, AgentId agent, uint32_t* iterator) {
    const ChCliBuffRecord* record = Find(state, agent);
    // An agent without a record reads like one with an empty list, so callers need no separate
    // check.
    return record ? Next(record->sources, iterator) : nullptr;
}

const ChCliBuffTarget* ChCliBuffEnumTargets(const ChCliBuffState* state, AgentId agent, uint32_t* iterator) {
    const ChCliBuffRecord* record = Find(state, agent);
    return record ? Next(record->targets, iterator) : nullptr;
}

// Drops the agent's own two lists without notices. Entries in other agents' records that name this
// agent stay until their own remove messages arrive.
void ChCliBuffRemoveAgent(ChCliBuffState* state, AgentId agent) {
    const uint32_t at = SortedLowerBound(state->records, agent, RecordKey);
    if (at < state->records.Count() && state->records[at].agent == agent) state->records.DeleteOrdered(at);
}

void ChCliBuffClear(ChCliBuffState* state) { state->records.Truncate(0); }
