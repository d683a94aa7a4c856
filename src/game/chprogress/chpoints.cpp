// Named points, the preference change of message 224, and the topic's records.
#include <iterator>

#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "game/char/chcontext.h"
#include "game/chmsg/chtopic.h"
#include "game/chprogress/chprogress.h"
#include "text/text/text.h"

namespace {

// Values 34 and 35 and flags 73 to 77 are written by ChCliOnPrefReset alone here; 20 is the fixed
// setting that value 35 receives.
constexpr uint32_t kPrefValueA = 34, kPrefValueB = 35, kPrefValueBSetting = 20;
constexpr uint32_t kPrefFlagsFirst = 73, kPrefFlagsLast = 77;

// The slot holding this id, or null.
ChCliNamedPoint* Held(ChCliProgressState& s, uint32_t id) {
    // A point's id is also its index, so id 5 sits in slot 5. Id 0 marks an empty slot and is
    // refused first, and the stored id must match, so a slot that exists but was never filled
    // counts as absent.
    return id && id < s.points.Count() && s.points[id].id == id ? &s.points[id] : nullptr;
}

// The braces fill the info by position, so their order must follow the fields of
// ChCliNamedPointInfo. An unset name is handed out through GetOrEmpty.
void Fill(const ChCliNamedPoint& p, ChCliNamedPointInfo* out) {
    *out = {p.id,     p.position.x, p.position.y, p.position.plane,   p.position.word,
            p.value8, p.first,      p.second,     p.name.GetOrEmpty()};
}

}  // namespace

// Grows the table until the id has a slot, bounded by ChCliNamedPointMax, then overwrites each
// field, so a repeated id replaces the earlier point. Without a slot nothing is stored or posted.
bool ChCliOnNamedPoint(ChCliProgressState& s, uint32_t id, PathPosition p, uint32_t value8, uint32_t first,
                       uint32_t second, ChText name) {
    ChCliNamedPoint* point = ChIndexedGrow(s.points, id, ChCliNamedPointMax, "ChCliOnNamedPoint");
    if (!point) return false;
    ChCliNamedPoint& slot = *point;
    slot.id = id;
    slot.position = p;
    slot.value8 = value8;
    slot.first = first;
    slot.second = second;
    slot.name.Set(name);
    ChPostValue(UiNotifyNamedPoint, id);
    return true;
}

// An id without a point returns false and posts nothing, so listeners hear only of points that
// were really there.
bool ChCliOnNamedPointClear(ChCliProgressState& s, uint32_t id) {
    ChCliNamedPoint* p = Held(s, id);
    if (!p) return false;
    *p = ChCliNamedPoint{};
    // Posted after the slot is blank, so a listener that looks the id up gets 0 from
    // ChCliGetNamedPoint.
    ChPostValue(UiNotifyNamedPoint, id);
    return true;
}

// Changes value8 alone; position, name and the other two values stay as message 141 left them.
bool ChCliOnNamedPointWord5(ChCliProgressState& s, uint32_t id, uint32_t value8) {
    ChCliNamedPoint* p = Held(s, id);
    if (!p) return false;
    p->value8 = value8;
    ChPostValue(UiNotifyNamedPoint, id);
    return true;
}

// Changes the field called second and leaves the rest of the point as it was.
bool ChCliOnNamedPointWord7(ChCliProgressState& s, uint32_t id, uint32_t value) {
    ChCliNamedPoint* p = Held(s, id);
    if (!p) return false;
    p->second = value;
    ChPostValue(UiNotifyNamedPoint, id);
    return true;
}

void ChCliOnPrefReset(AgentId agent, uint32_t value) {
    PrefSetValue(kPrefValueA, value);
    PrefSetValue(kPrefValueB, kPrefValueBSetting);
    // The upper bound is included, so five flags are set: 73, 74, 75, 76 and 77.
    for (uint32_t f = kPrefFlagsFirst; f <= kPrefFlagsLast; ++f) PrefSetFlag(f, 1);
    // This notice carries the value, while the one after it carries the agent.
    ChPostValue(UiNotifyPlayerSkillSet, value);
    const uint32_t payload[1] = {agent};
    ChPost(UiNotifySkillBarChanged, payload);
}

// On a miss the output is zeroed, so its name is null there, whereas a held point's name comes
// from GetOrEmpty.
uint32_t ChCliGetNamedPoint(const ChCliProgressState& s, uint32_t id, ChCliNamedPointInfo* out) {
    const ChCliNamedPoint* p = id < s.points.Count() && s.points[id].id ? &s.points[id] : nullptr;
    if (!p) {
        *out = {};
        return 0;
    }
    // Holds because ChCliOnNamedPoint stores each id at the index equal to it.
    ED_ASSERT(p->id == id);
    Fill(*p, out);
    return 1;
}

// The iterator is a slot index that starts at 0 and is moved past a slot before that slot is
// tested. With points 2 and 5 held, the first call returns 2 and leaves 3, the second returns 5
// and leaves 6. At the end the output is left untouched.
uint32_t ChCliEnumNamedPoints(const ChCliProgressState& s, uint32_t* iterator, ChCliNamedPointInfo* out) {
    while (*iterator < s.points.Count()) {
        const ChCliNamedPoint& p = s.points[(*iterator)++];
        if (!p.id) continue;
        Fill(p, out);
        return 1;
    }
    return 0;
}

void ChCliProgressReset(ChCliProgressState& s) {
    // With announced back at 0, the next message 234 counts as a first report in ChCliOnStats and
    // posts no change notices.
    for (ChCliStatPair& p : s.stats) p = {0, 0};
    for (uint32_t& w : s.words) w = 0;
    s.flags = 0;
    // A ChCliStatsAnnounce that was already deferred still runs; with this cleared it returns at
    // once.
    s.announcePending = false;
    s.titles.SetCapacity(0, 0);
    s.points.SetCapacity(0, 0);
    // Track entries stay for the next server.
}

// Each read takes the next field of the record, so reads must stay in message order. Fields go
// into locals first because C++ does not fix the order in which function arguments are evaluated.
// Messages with texts reach their handler only after r.Ok() holds.
void ChCliProgressApply(ChCliProgressState& s, const void* record) {
    ChRecord r(record);
    const uint32_t msg = r.Id();
    ChCliContext* c = ChCliGetContext();
    switch (msg) {
    case 141: {
        const uint32_t id = r.U32();
        const PathPosition p = r.Pos();
        // Declarators separated by commas are evaluated left to right, so the three reads keep
        // their order. The mask keeps the low byte: 0x1FF becomes 0xFF.
        const uint32_t value8 = r.U32() & 0xFF, first = r.U32(), second = r.U32();
        const ChText name = r.Wstr(8);
        if (r.Ok()) ChCliOnNamedPoint(s, id, p, value8, first, second, name);
        break;
    }
    case 143:
        ChCliOnNamedPointClear(s, r.U32());
        break;
    case 144: {
        // Read into a local before the call below, since two reads among one call's arguments
        // could happen in either order.
        const uint32_t id = r.U32();
        ChCliOnNamedPointWord5(s, id, r.U32() & 0xFF);
        break;
    }
    case 145: {
        const uint32_t id = r.U32();
        ChCliOnNamedPointWord7(s, id, r.U32());
        break;
    }
    case 176: {
        const ChText name = r.Wstr(32);
        // Leaves the switch for the shared check at the end, which logs the broken message.
        if (!r.Ok()) break;
        // The name plates build texts around it, whose checks are fatal.
        if (!TextIsEncoded(name.data)) {
            LogPrintfA(2, "ChCliProgressApply: own name of message 176 is no valid encoded text, dropped");
            break;
        }
        ChCliTextSet(&c->ownName, name.data);
        break;
    }
    case 224: {
        const AgentId agent = r.U32();
        ChCliOnPrefReset(agent, r.U32());
        break;
    }
    case 234: {
        // Read whole before the handler runs, because ChCliOnStats takes the fifteen values as one
        // set.
        uint32_t values[ChCliStatCount];
        for (uint32_t& v : values) v = r.U32();
        ChCliOnStats(s, values);
        break;
    }
    case 235:
    case 236:
    case 237:
    case 238: {
        // Ordered like the words themselves, so msg - 235 indexes both: message 237 writes word 2
        // and posts the third code.
        static constexpr uint32_t kCodes[4] = {UiNotifyPlayerWord235, UiNotifyPlayerWord236, UiNotifyPlayerWord237,
                                               UiNotifyPlayerWord238};
        s.words[msg - 235] = r.U32();
        ChPost(kCodes[msg - 235], nullptr);
        break;
    }
    case 239: {
        const uint32_t index = r.U32();
        ChCliOnStatDelta(s, index, r.U32());
        break;
    }
    case 240: {
        // The bits come before the mask in the record, the same order ChCliOnPlayerFlags takes
        // them.
        const uint32_t bits = r.U32();
        ChCliOnPlayerFlags(s, bits, r.U32());
        break;
    }
    case 243:
        c->ownTeam = r.U32();
        break;
    case 244: {
        const uint32_t index = r.U32(), first = r.U32(), second = r.U32();
        const ChText text = r.Wstr(8);
        if (r.Ok()) ChCliOnTitleTrack(s, index, first, second, text);
        break;
    }
    case 245: {
        const PlayerNumber n = r.U32() & 0xFFFF;
        const uint32_t value = r.U32();
        // When no player record can be had, the value is dropped and no notice goes out.
        if (ChCliPlayerRecord* p = ChCliPlayerGrow(c, n, "ChCliOnPlayerWord12")) {
            p->word12 = value;
            const uint32_t payload[2] = {n, value};
            ChPost(UiNotifyPlayerWord12, payload);
        }
        break;
    }
    case 246: {
        const uint32_t index = r.U32();
        ChCliOnTitleValue(s, index, r.U32());
        break;
    }
    case 247: {
        const uint32_t index = r.U32();
        uint32_t words[8];
        for (uint32_t& w : words) w = r.U32();
        const ChText t1 = r.Wstr(8), t2 = r.Wstr(8);
        if (r.Ok()) ChCliOnTitle(s, index, words, t1, t2);
        break;
    }
    case 248: {
        // Nothing is stored for this message; the two words live only in the notice.
        const uint32_t a = r.U32();
        const uint32_t payload[2] = {a, r.U32()};
        ChPost(UiNotifyPair248, payload);
        break;
    }
    default:
        // Returns instead of breaking, so the message gets this log line and not the one below as
        // well.
        LogPrintfA(2, "ChCliProgressApply: message %u is not a progress message, dropped", msg);
        return;
    }
    if (!r.Ok()) LogPrintfA(2, "ChCliProgressApply: message %u breaks its definition, dropped", msg);
}

void ChCliProgressInstall() {
    // Must agree with the cases of ChCliProgressApply: an id listed here without a case would end
    // in its default branch and be dropped.
    static constexpr uint32_t kIds[] = {141, 143, 144, 145, 176, 224, 234, 235, 236, 237,
                                        238, 239, 240, 243, 244, 245, 246, 247, 248};
    ChCliTopicInstall<ChCliProgressState, ChCliTopicProgress, &ChCliProgressApply, &ChCliProgressReset>(
        kIds, uint32_t(std::size(kIds)));
}

ChCliProgressState& ChCliProgressTopic() { return ChCliTopicOf<ChCliProgressState, ChCliTopicProgress>(); }

// These overloads fetch the current context's state on each call and pass it to the version that
// takes a state, so both forms share one implementation.
uint32_t ChCliGetPlayerStat(uint32_t i) { return ChCliGetPlayerStat(ChCliProgressTopic(), i); }
uint32_t ChCliGetStatOrder() { return ChCliGetStatOrder(ChCliProgressTopic()); }
uint32_t ChCliGetLocalFlagBit(uint32_t n) { return ChCliGetLocalFlagBit(ChCliProgressTopic(), n); }
uint32_t ChCliEnumTitles(uint32_t* iterator) { return ChCliEnumTitles(ChCliProgressTopic(), iterator); }
const ChCliTitle* ChCliGetTitleRecord(uint32_t i) { return ChCliGetTitleRecord(ChCliProgressTopic(), i); }
uint32_t ChCliGetTitleValue(uint32_t i) { return ChCliGetTitleValue(ChCliProgressTopic(), i); }
const ChCliTrack* ChCliGetTrack(uint32_t i) { return ChCliGetTrack(ChCliProgressTopic(), i); }
uint32_t ChCliGetTrackCount() { return ChCliGetTrackCount(ChCliProgressTopic()); }
const char16_t* ChCliGetTrackText(uint32_t i, uint32_t variant, uint32_t ranked) {
    return ChCliGetTrackText(ChCliProgressTopic(), i, variant, ranked);
}
uint32_t ChCliGetNamedPoint(uint32_t id, ChCliNamedPointInfo* out) {
    return ChCliGetNamedPoint(ChCliProgressTopic(), id, out);
}
uint32_t ChCliEnumNamedPoints(uint32_t* iterator, ChCliNamedPointInfo* out) {
    return ChCliEnumNamedPoints(ChCliProgressTopic(), iterator, out);
}
