/*
 * Keeps the quest log, the active quest and the set of finished quests, and sends the player's
 * quest requests to the server. ChCliQuestApply decodes a server message and calls the matching
 * handler, which changes the state and then posts a notice built from the updated record. The log
 * is kept sorted by quest id, which the binary search behind each lookup relies on. Handlers drop
 * messages about quests they should know but do not, while the window-side getters and requests
 * assert that the quest is there. ChCliQuestInstall ties the message ids, the apply function and
 * the reset to the context's topic.
 */
#include "game/chquest/chquest.h"

#include <iterator>

#include "game/chmsg/chtopic.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/char/chmove.h"
#include "client/notify/uinotify.h"

namespace {

// Lower bound on the quest id.
uint32_t Lower(const ChCliQuestState& s, uint32_t id) {
    // Everything below lo has a smaller id and everything from hi on has an equal or larger one.
    // With ids 3, 7 and 9, looking for 7 gives 1, 8 gives 2 and 10 gives 3, which equals the
    // count, so callers must check the bound before reading.
    uint32_t lo = 0, hi = s.log.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s.log[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pointer leads into the log array, where inserting or removing a quest shifts records, so it
// must not be kept across either.
ChCliQuestRecord* Find(ChCliQuestState& s, uint32_t id) {
    const uint32_t at = Lower(s, id);
    return at < s.log.Count() && s.log[at].id == id ? &s.log[at] : nullptr;
}

// Finds or inserts; null (logged) when the log is full.
ChCliQuestRecord* FindOrInsert(ChCliQuestState& s, uint32_t id, const char* op, bool* inserted) {
    const uint32_t at = Lower(s, id);
    *inserted = false;
    // Tested before the limit, so a quest already in the log can still be updated when the log is
    // full.
    if (at < s.log.Count() && s.log[at].id == id) return &s.log[at];
    if (s.log.Count() >= ChCliQuestMax) {
        LogPrintfA(2, "%s (quest %u): the quest log holds %u quests, dropped", op, id, ChCliQuestMax);
        return nullptr;
    }
    // Appends a blank record for room, then shifts the tail up by one so the order by id survives.
    // Inserting 7 into 3 and 9 gives at 1 and count 2, so one record moves from index 1 to 2. At
    // the end of the log nothing moves.
    const uint32_t count = s.log.Count();
    s.log.Add(ChCliQuestRecord{});
    s.log.MoveElements(at + 1, at, count - at);
    // The slot held the quest that just moved up; a blank record keeps its texts and flags out of
    // the new one.
    s.log[at] = ChCliQuestRecord{};
    s.log[at].id = id;
    *inserted = true;
    return &s.log[at];
}

// The quests the server must already have given; a missing one drops the message.
ChCliQuestRecord* Known(ChCliQuestState& s, uint32_t id, const char* op) {
    ChCliQuestRecord* q = Find(s, id);
    if (!q) LogPrintfA(2, "%s (quest %u): quest not in the log, dropped", op, id);
    return q;
}

// The notice is a copy of the record's fields, so callers must update the record before posting.
void Post(uint32_t code, const ChCliQuestRecord& q) {
    const ChCliQuestNotice n{q.id, q.marker.x, q.marker.y, q.marker.plane, q.marker.word, q.map, q.flags};
    ChPost(code, &n);
}

void Send(const void* record, uint32_t size) { ChCliSend(size, record); }

void SetTexts(ChCliQuestRecord& q, ChText name, ChText description, ChText third, uint32_t value) {
    q.name.Set(name);
    q.description.Set(description);
    q.third.Set(third);
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    q.value = value & 0xFFFF;
}

}  // namespace

// Adds the quest or refreshes it, and makes it the active one, which ChCliOnQuestNew does not do.
bool ChCliOnQuestAdd(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map, uint32_t flags, ChText name,
                     ChText description, ChText third, uint32_t value) {
    bool inserted;
    ChCliQuestRecord* q = FindOrInsert(s, id, "ChCliOnQuestAdd", &inserted);
    if (!q) return false;
    // A quest already in the log keeps its flags, so a repeated message does not lose the mark
    // that its detail texts have arrived.
    if (inserted) q->flags = flags;
    SetTexts(*q, name, description, third, value);
    q->marker = marker;
    q->map = map;
    s.active = id;
    Post(UiNotifyQuestAdded, *q);
    return true;
}

bool ChCliOnQuestDone(ChCliQuestState& s, uint32_t id) {
    // The id is a bit position in the done set, so this bound also limits how far the set can
    // grow.
    if (id >= ChCliQuestDoneBitsMax) {
        LogPrintfA(2, "ChCliOnQuestDone (quest %u): quest id above %u, dropped", id, ChCliQuestDoneBitsMax - 1);
        return false;
    }
    ChBitSet(s.done, id);
    // Removes it from the log as well, which posts the removal notice; a quest not in the log
    // still gets its done bit.
    ChCliQuestRemove(s, id);
    return true;
}

// Replaces the set rather than merging, so bits set earlier by ChCliOnQuestDone survive only if
// the new words contain them.
bool ChCliOnQuestDoneSet(ChCliQuestState& s, ChWords words) {
    ChWordsAssign(s.done, words);
    return true;
}

bool ChCliOnQuestTexts(ChCliQuestState& s, uint32_t id, ChText text1, ChText text2) {
    ChCliQuestRecord* q = Known(s, id, "ChCliOnQuestTexts");
    if (!q) return false;
    // This flag is what lets ChCliGetQuestDetails hand the texts out.
    q->flags |= ChCliQuestFlagTexts;
    q->detail1.Set(text1);
    q->detail2.Set(text2);
    Post(UiNotifyQuestTexts, *q);
    return true;
}

bool ChCliOnQuestMarker(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map) {
    ChCliQuestRecord* q = Known(s, id, "ChCliOnQuestMarker");
    if (!q) return false;
    q->flags |= ChCliQuestFlagMarker;
    q->marker = marker;
    q->map = map;
    Post(UiNotifyQuestMarker, *q);
    return true;
}

void ChCliOnQuestNotify(uint32_t first, uint32_t second, uint32_t third) {
    // The third value is passed ahead of the second; the order differs from the message on purpose
    // of the callee's parameters and must not be evened out.
    ChCliPostEntryList(UiNotifyQuestNotice, first, third, second);
}

bool ChCliOnQuestNew(ChCliQuestState& s, uint32_t id, uint32_t flags, ChText name, ChText description, ChText third,
                     uint32_t value) {
    // The flag records that ChCliOnQuestTexts has run. Taken from the server, it would make
    // ChCliGetQuestDetails report texts that never came.
    if (flags & ChCliQuestFlagTexts) {
        LogPrintfA(2, "ChCliOnQuestNew (quest %u, flags 0x%x): flag 0x1 is the client's own, dropped", id, flags);
        return false;
    }
    bool inserted;
    ChCliQuestRecord* q = FindOrInsert(s, id, "ChCliOnQuestNew", &inserted);
    if (!q) return false;
    // Overwrites the flags of a known quest too, unlike ChCliOnQuestAdd, so its details count as
    // not received until message 76 comes again.
    q->flags = flags;
    SetTexts(*q, name, description, third, value);
    // This message carries no place, so an older marker and map are cleared rather than left
    // standing.
    q->marker = PathPositionNone();
    q->map = ChCliQuestNoMap;
    Post(UiNotifyQuestAdded, *q);
    return true;
}

bool ChCliOnQuestMove(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map) {
    ChCliQuestRecord* q = Known(s, id, "ChCliOnQuestMove");
    if (!q) return false;
    q->marker = marker;
    q->map = map;
    // The new place is stored for any known quest, but listeners are told only when it is the
    // active one.
    if (s.active == id) Post(UiNotifyQuestMoved, *q);
    return true;
}

// Serves message 82 and ChCliOnQuestDone. The notice goes out even when the quest was not in the
// log.
void ChCliQuestRemove(ChCliQuestState& s, uint32_t id) {
    const uint32_t at = Lower(s, id);
    if (at < s.log.Count() && s.log[at].id == id) {
        s.log.DeleteOrdered(at);
        // Keeps the active id from naming a quest that is gone.
        if (s.active == id) s.active = 0;
    }
    const uint32_t payload[1] = {id};
    ChPost(UiNotifyQuestRemoved, payload);
}

// An unknown quest is dropped before anything changes, so the previous active quest stays.
bool ChCliOnQuestActive(ChCliQuestState& s, uint32_t id, PathPosition marker, uint32_t map) {
    ChCliQuestRecord* q = Known(s, id, "ChCliOnQuestActive");
    if (!q) return false;
    s.active = id;
    q->marker = marker;
    q->map = map;
    Post(UiNotifyQuestActive, *q);
    return true;
}

bool ChCliOnQuestDetail(ChCliQuestState& s, uint32_t id, ChText text) {
    ChCliQuestRecord* q = Known(s, id, "ChCliOnQuestDetail");
    if (!q) return false;
    // Replaces the second detail text only if message 76 has delivered the pair; otherwise the
    // text is not kept, though the notice is still posted.
    if (q->flags & ChCliQuestFlagTexts) q->detail2.Set(text);
    Post(UiNotifyQuestTexts, *q);
    return true;
}

void ChCliQuestApply(ChCliQuestState& s, const void* record) {
    ChRecord r(record);
    const uint32_t msg = r.Id();
    // Messages 75 and 78 do not start with a quest id, so they are handled before the id read that
    // the others share.
    if (msg == 75) {
        const ChWords words = r.Words(64);
        if (r.Ok()) ChCliOnQuestDoneSet(s, words);
    } else if (msg == 78) {
        const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
        ChCliOnQuestNotify(a, b, c);
        return;
    } else {
        const uint32_t id = r.U32();
        switch (msg) {
        case 73: {
            const PathPosition p = r.Pos();
            const uint32_t map = r.U32() & 0xFFFF, flags = r.U32();
            const ChText name = r.Wstr(8), description = r.Wstr(8), third = r.Wstr(8);
            // Read after the three texts because it follows them in the record.
            const uint32_t value = r.U32();
            if (r.Ok()) ChCliOnQuestAdd(s, id, p, map, flags, name, description, third, value);
            break;
        }
        case 74:
            ChCliOnQuestDone(s, id);
            break;
        case 76: {
            const ChText a = r.Wstr(128), b = r.Wstr(128);
            if (r.Ok()) ChCliOnQuestTexts(s, id, a, b);
            break;
        }
        // The three messages have the same layout and differ only in the handler they reach.
        case 77:
        case 81:
        case 83: {
            const PathPosition p = r.Pos();
            const uint32_t map = r.U32() & 0xFFFF;
            if (msg == 77) ChCliOnQuestMarker(s, id, p, map);
            if (msg == 81) ChCliOnQuestMove(s, id, p, map);
            if (msg == 83) ChCliOnQuestActive(s, id, p, map);
            break;
        }
        case 80: {
            const uint32_t flags = r.U32();
            const ChText name = r.Wstr(8), description = r.Wstr(8), third = r.Wstr(8);
            const uint32_t value = r.U32();
            if (r.Ok()) ChCliOnQuestNew(s, id, flags, name, description, third, value);
            break;
        }
        case 82:
            ChCliQuestRemove(s, id);
            break;
        case 84: {
            const ChText text = r.Wstr(128);
            if (r.Ok()) ChCliOnQuestDetail(s, id, text);
            break;
        }
        default:
            LogPrintfA(2, "ChCliQuestApply: message %u is not a quest message, dropped", msg);
            return;
        }
    }
    if (!r.Ok()) LogPrintfA(2, "ChCliQuestApply: message %u breaks its definition, dropped", msg);
}

const ChCliQuestRecord* ChCliQuestFind(const ChCliQuestState& s, uint32_t id) {
    // Casting const away lets one search serve both uses; Find itself changes nothing, and the
    // result is const again.
    return Find(const_cast<ChCliQuestState&>(s), id);
}

// The iterator is an index into the sorted log, so ids come out ascending. Removing a quest during
// the walk shifts the later ones down by one. The end is 0xFFFFFFFF.
uint32_t ChCliEnumQuests(const ChCliQuestState& s, uint32_t* iterator) {
    ED_ASSERT(iterator);
    if (*iterator >= s.log.Count()) return 0xFFFFFFFF;
    return s.log[(*iterator)++].id;
}

// The quest must be in the log, so pass an id from ChCliEnumQuests or one checked with
// ChCliQuestFind.
void ChCliGetQuestInfo(const ChCliQuestState& s, uint32_t id, ChCliQuestInfo* out) {
    const ChCliQuestRecord* q = ChCliQuestFind(s, id);
    ED_ASSERT_MSG(q, "ChCliGetQuestInfo: quest not in the log");
    *out = {q->name.GetOrEmpty(), q->description.GetOrEmpty(), q->flags};
}

uint32_t ChCliGetQuestDetails(const ChCliQuestState& s, uint32_t id, ChCliQuestDetails* out) {
    const ChCliQuestRecord* q = ChCliQuestFind(s, id);
    ED_ASSERT_MSG(q, "ChCliGetQuestDetails: quest not in the log");
    // Until the detail texts have arrived the answer is 0 and the output is left as it was.
    if (!(q->flags & ChCliQuestFlagTexts)) return 0;
    *out = {q->detail1.GetOrEmpty(), q->detail2.GetOrEmpty(), q->third.GetOrEmpty(), q->value};
    return 1;
}

// Both 0 and ChCliQuestNoneActive mean no active quest. Each output may be null; without a quest
// the others get id 0, the unset position and ChCliQuestNoMap.
uint32_t ChCliGetActiveQuest(const ChCliQuestState& s, uint32_t* id, PathPosition* position, uint32_t* map) {
    const ChCliQuestRecord* q =
        s.active == 0 || s.active == ChCliQuestNoneActive ? nullptr : ChCliQuestFind(s, s.active);
    if (id) *id = q ? q->id : 0;
    if (position) *position = q ? q->marker : PathPositionNone();
    if (map) *map = q ? q->map : ChCliQuestNoMap;
    return q ? 1 : 0;
}

const TArray<uint32_t>* ChCliGetQuestDoneSet(const ChCliQuestState& s) { return &s.done; }

void ChCliClearActiveQuest(ChCliQuestState& s) {
    // The record itself stays in the log; only the choice of active quest is dropped, locally
    // first and then at the server.
    s.active = ChCliQuestNoneActive;
    ChPost(UiNotifyQuestActiveCleared, nullptr);
    const uint32_t record[1] = {20};
    Send(record, sizeof record);
}

// Changes nothing locally; the log is touched only when a server message comes back.
void ChCliRequestQuest18(const ChCliQuestState& s, uint32_t id) {
    ED_ASSERT_MSG(ChCliQuestFind(s, id), "ChCliRequestQuest18: quest not in the log");
    const uint32_t record[2] = {18, id};
    Send(record, sizeof record);
}

void ChCliRequestQuest19(const ChCliQuestState& s, uint32_t id) {
    ED_ASSERT_MSG(ChCliQuestFind(s, id), "ChCliRequestQuest19: quest not in the log");
    const uint32_t record[2] = {19, id};
    Send(record, sizeof record);
}

// Takes effect locally before the server answers. The quest must be in the log.
void ChCliSetActiveQuest(ChCliQuestState& s, uint32_t id) {
    const ChCliQuestRecord* q = ChCliQuestFind(s, id);
    ED_ASSERT_MSG(q, "ChCliSetActiveQuest: quest not in the log");
    s.active = id;
    // Without a marker there is no place to announce, so the notice is skipped and the record's
    // third word is 1; with one, the notice is posted and the word is 0.
    const bool none = !PathPositionIsSet(q->marker);
    if (!none) Post(UiNotifyQuestMoved, *q);
    const uint32_t record[3] = {22, id, none ? 1u : 0u};
    Send(record, sizeof record);
}

void ChCliQuestReset(ChCliQuestState& s) {
    s.done.SetCapacity(0, 0);
    s.active = 0;
    s.log.SetCapacity(0, 0);
}

void ChCliQuestInstall() {
    // Must match the messages ChCliQuestApply handles; 79 is in neither.
    static constexpr uint32_t kIds[] = {73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84};
    ChCliTopicInstall<ChCliQuestState, ChCliTopicQuests, &ChCliQuestApply, &ChCliQuestReset>(kIds,
                                                                                             uint32_t(std::size(kIds)));
}

ChCliQuestState& ChCliQuestTopic() { return ChCliTopicOf<ChCliQuestState, ChCliTopicQuests>(); }

// From here on each overload applies the function of the same name to the current context's quest
// state.
uint32_t ChCliEnumQuests(uint32_t* iterator) { return ChCliEnumQuests(ChCliQuestTopic(), iterator); }
void ChCliGetQuestInfo(uint32_t id, ChCliQuestInfo* out) { ChCliGetQuestInfo(ChCliQuestTopic(), id, out); }
uint32_t ChCliGetQuestDetails(uint32_t id, ChCliQuestDetails* out) {
    return ChCliGetQuestDetails(ChCliQuestTopic(), id, out);
}
uint32_t ChCliGetActiveQuest(uint32_t* id, PathPosition* position, uint32_t* map) {
    return ChCliGetActiveQuest(ChCliQuestTopic(), id, position, map);
}
const TArray<uint32_t>* ChCliGetQuestDoneSet() { return ChCliGetQuestDoneSet(ChCliQuestTopic()); }
void ChCliClearActiveQuest() { ChCliClearActiveQuest(ChCliQuestTopic()); }
void ChCliRequestQuest18(uint32_t id) { ChCliRequestQuest18(ChCliQuestTopic(), id); }
void ChCliRequestQuest19(uint32_t id) { ChCliRequestQuest19(ChCliQuestTopic(), id); }
void ChCliSetActiveQuest(uint32_t id) { ChCliSetActiveQuest(ChCliQuestTopic(), id); }
