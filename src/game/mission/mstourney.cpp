// The tournament table: messages 370 to 380, the getters, the stage requests and the
// reminder notice about the next match of the player's party. Between 370 and 371
// messages change the building table while the getters read the current one.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "game/host/frameops.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msflow.h"
#include "game/party/pycli.h"
#include "text/catalog/constcatalog.h"
#include "text/mission/constmission.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kNoticeChanged = 0x1000013A;
constexpr uint32_t kRebuildCommitted = 0x10000113;
constexpr uint32_t kTournamentChanged = 0x10000159;
constexpr uint32_t kStageCommitted = 0x1000015A;
constexpr uint32_t kNoticeShown = 0x2;
// RowsCommit and the party entries use other codes; this mask is tested one bit per entry state
// when the notice picks its tournament.
constexpr uint32_t kEntryStateMask = 0x1FD2;  // party-entry states 1, 4, 6, 7, 8, 9, 10, 11, 12

#pragma pack(push, 1)
// f[0] is the tournament id, which Store uses as the table index. f[4] is a number of seconds to
// subtract from the current time, and Store copies the other words into the record, with f[19] and
// f[20] in swapped order.
struct MsgTournament {  // 372, 375
    uint32_t msg, f[23];
};
struct MsgPartyEntry {  // 376, 378; 377 without the name
    uint32_t msg, tournament, value, state;
    char16_t name[64];
};
struct MsgRow {  // 379
    uint32_t msg, value0;
    char16_t name1[64];
    char16_t name2[6];
    uint32_t value3, bytes4[4], values8[2], bytes10[4], values14[2], words16[3], byte19;
};
struct TourneyMsgWords {
    uint32_t msg, w[3];
};
#pragma pack(pop)
// Read copies sizeof(T) bytes by default, so padding or a changed field would shift all later
// values. The sums are 4 + 23 * 4 = 96 and 4 * 4 + 64 * 2 = 144.
static_assert(sizeof(MsgTournament) == 96 && sizeof(MsgPartyEntry) == 16 + 128);
static_assert(sizeof(MsgRow) == 8 + 128 + 12 + 4 * 17);

// Copies into a zeroed value, so the record needs no alignment and a short count leaves the tail
// at zero: the 8 bytes read by OnRemove fill msg and w[0]. The count must not exceed sizeof(T).
template <class T>
T Read(const void* record, uint32_t bytes = sizeof(T)) {
    T value{};
    std::memcpy(&value, record, bytes);
    return value;
}

MsListsState& L() { return MsCliGet()->lists; }
MsTournamentTable& Current() { return L().tables[L().current]; }
// Outside a rebuild both indexes are equal, so this is the table the getters read and the handlers
// change it in place. That lets one set of handlers serve both cases.
MsTournamentTable& Building() { return L().tables[L().building]; }
bool Rebuilding() { return L().current != L().building; }

void TourneyNotify(uint32_t code, const void* payload = nullptr) { GameFrame().notify(code, payload); }
// During a rebuild the getters still show the old table, so the change is not announced; OnCommit
// calls this once after the switch.
void NoRebuildCheck() {
    if (!Rebuilding()) TourneyNotify(kTournamentChanged);
}

// Zeroes the units after the copied count, so a shorter name from an entry update leaves no tail
// of the longer one before it.
void CopyUnits(char16_t* out, const char16_t* in, uint32_t units) {
    const uint32_t n = StrCopyCount(out, in, units);
    std::fill(out + n, out + units, u'\0');
}

// Null means either an id past the end or an empty slot, so callers need just one test.
MsTournament* Lookup(MsTournamentTable& t, uint32_t id) {
    return id < t.records.size() ? t.records[id].get() : nullptr;
}

void Send(const void* record, uint32_t size) { MsCliSendRecord(record, size); }

// An id is used directly as a vector index, so this bound limits how far Store can grow the table.
bool CheckId(uint32_t id, const char* operation) {
    if (id < MsTournamentIdLimit) return true;
    LogPrintfA(2, "%s: tournament id %u beyond the table's bound, message dropped", operation, id);
    return false;
}

void ClearTable(MsTournamentTable& t) {
    t.records.clear();
    t.live = 0;
}

// Removes the first match at most and stays silent when there is none. With anyValue the value is
// ignored and the tournament id alone decides.
void RemovePartyEntry(uint32_t id, uint32_t value, bool anyValue) {
    auto& entries = L().partyEntries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) {
        return e->tournament == id && (anyValue || e->value == value);
    });
    if (it == entries.end()) return;
    entries.erase(it);
    TourneyNotify(kRebuildCommitted);
    MsCliUpdateTournamentNotice();
}

MsPartyEntry* FindPartyEntry(uint32_t id) {
    for (auto& e : L().partyEntries)
        if (e->tournament == id) return e.get();
    return nullptr;
}

// There are just two tables, so a second begin cannot be served until the commit. The party
// entries have no second copy: they are emptied here at once, and messages 376 to 378 fill them
// again.
uint32_t OnBegin(const void*, void*) {
    if (Rebuilding()) {
        LogPrintfA(2, "MsCliOnTournamentBegin: a rebuild is already in progress, message dropped");
        return 1;
    }
    MsListsState& s = L();
    // With current 0 this gives 1, and the reverse. From here on Rebuilding() is true and
    // Building() names the spare table, which is why the clear comes after this line.
    s.building = 1 - s.current;
    ClearTable(Building());
    s.partyEntries.clear();
    return 1;
}

uint32_t OnCommit(const void*, void*) {
    if (!Rebuilding()) {
        LogPrintfA(2, "MsCliOnTournamentCommit: no rebuild in progress, message dropped");
        return 1;
    }
    // The old table must be cleared while current still names it; after the switch the same call
    // would wipe the new one. Record pointers handed out by the getters end here.
    ClearTable(Current());
    // Making the indexes equal ends the rebuild, so the check and the notice update below no
    // longer return early.
    L().current = L().building;
    TourneyNotify(kRebuildCommitted);
    NoRebuildCheck();
    MsCliUpdateTournamentNotice();
    return 1;
}

// Add and replace share this path: both overwrite the slot with a new record, so stages held by an
// earlier record go with it. A replace for an unknown id is logged but still stored.
void Store(const MsgTournament& m, const char* operation, bool replace) {
    if (!CheckId(m.f[0], operation)) return;
    MsTournamentTable& t = Building();
    if (replace && !Lookup(t, m.f[0]))
        LogPrintfA(2, "%s: tournament %u is not in the table; added", operation, m.f[0]);
    // The base time is the current second count minus f[4]: at second 1000 with f[4] = 30 it is
    // 970. The notice later adds the start offset to it.
    auto r = std::make_unique<MsTournament>();
    const uint32_t* f = m.f;
    *r = MsTournament{f[0], f[1], f[2], f[3], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12],
                      {f[13], f[14], f[15], f[16], f[17]}, f[18], f[20], f[19], f[21], f[22], {},
                      TimeGetSeconds2001() - f[4]};
    // Slots are indexed by id, so id 5 in an empty table makes six slots, five of them null. Loops
    // over the records have to skip such gaps.
    if (t.records.size() <= m.f[0]) t.records.resize(m.f[0] + 1);
    // Tested before the move fills the slot, so that overwriting a record does not count it twice.
    if (!t.records[m.f[0]]) ++t.live;
    t.records[m.f[0]] = std::move(r);
    NoRebuildCheck();
    MsCliUpdateTournamentNotice();
}
uint32_t OnAdd(const void* record, void*) {
    Store(Read<MsgTournament>(record), "MsCliOnTournamentAdd", false);
    return 1;
}
uint32_t OnReplace(const void* record, void*) {
    Store(Read<MsgTournament>(record), "MsCliOnTournamentReplace", true);
    return 1;
}

uint32_t OnRemove(const void* record, void*) {
    const uint32_t id = Read<TourneyMsgWords>(record, 8).w[0];
    MsTournamentTable& t = Building();
    if (!Lookup(t, id)) {
        LogPrintfA(2, "MsCliOnTournamentRemove: tournament %u is not in the table, message dropped", id);
        return 1;
    }
    // The entry goes before the record because its removal updates the notice, and that update
    // returns early when live is 0. If the last tournament were uncounted first, its notice would
    // stay on screen.
    RemovePartyEntry(id, 0, true);
    // The slot is emptied rather than erased, since erasing would shift the ids of all later
    // records.
    t.records[id].reset();
    --t.live;
    NoRebuildCheck();
    return 1;
}

// The tournament itself stays in the table; its stages and the first party entry for it are
// dropped.
uint32_t OnClearResults(const void* record, void*) {
    const uint32_t id = Read<TourneyMsgWords>(record, 8).w[0];
    MsTournament* r = Lookup(Building(), id);
    if (!r) {
        LogPrintfA(2, "MsCliOnTournamentClear: tournament %u is not in the table, message dropped", id);
        return 1;
    }
    r->stages.clear();
    RemovePartyEntry(id, 0, true);
    NoRebuildCheck();
    MsCliUpdateTournamentNotice();
    return 1;
}

uint32_t OnEntryAdd(const void* record, void*) {
    const auto m = Read<MsgPartyEntry>(record);
    auto& entries = L().partyEntries;
    if (entries.size() >= MsPartyEntryLimit) {
        LogPrintfA(2, "MsCliOnPartyEntryAdd: more than %u party entries, message dropped", MsPartyEntryLimit);
        return 1;
    }
    auto e = std::make_unique<MsPartyEntry>(MsPartyEntry{m.tournament, m.value, m.state, {}});
    CopyUnits(e->name, m.name, 32);
    entries.push_back(std::move(e));
    TourneyNotify(kRebuildCommitted);
    MsCliUpdateTournamentNotice();
    return 1;
}

// A value of 0 in the message acts as a wildcard and removes the first entry of that tournament
// whatever its value.
uint32_t OnEntryRemove(const void* record, void*) {
    const auto m = Read<TourneyMsgWords>(record, 12);
    RemovePartyEntry(m.w[0], m.w[1], m.w[1] == 0);
    return 1;
}

// The entry is changed in place. An update for a tournament without an entry is ignored without a
// log line.
uint32_t OnEntryUpdate(const void* record, void*) {
    const auto m = Read<MsgPartyEntry>(record);
    MsPartyEntry* e = FindPartyEntry(m.tournament);
    if (!e) return 1;
    e->value = m.value;
    e->state = m.state;
    CopyUnits(e->name, m.name, 32);
    TourneyNotify(kRebuildCommitted);
    MsCliUpdateTournamentNotice();
    return 1;
}

// A row does not say which stage it belongs to. Rows gather in arrival order until message 380
// names the tournament and stage.
uint32_t OnRow(const void* record, void*) {
    const auto m = Read<MsgRow>(record);
    auto& pending = L().pendingRows;
    if (pending.size() >= MsPendingRowLimit) {
        LogPrintfA(2, "MsCliOnResultRow: more than %u pending rows, message dropped", MsPendingRowLimit);
        return 1;
    }
    auto r = std::make_unique<MsResultRow>();
    r->value0 = m.value0;
    CopyUnits(r->name1, m.name1, 32);
    CopyUnits(r->name2, m.name2, 5);
    // 0xFFFF on the wire becomes -1; other values pass through.
    r->value3 = m.value3 == 0xFFFF ? -1 : int32_t(m.value3);
    std::copy(std::begin(m.bytes4), std::end(m.bytes4), r->bytes4);
    std::copy(std::begin(m.values8), std::end(m.values8), r->values8);
    std::copy(std::begin(m.bytes10), std::end(m.bytes10), r->bytes10);
    std::copy(std::begin(m.values14), std::end(m.values14), r->values14);
    std::copy(std::begin(m.words16), std::end(m.words16), r->words16);
    r->byte19 = m.byte19;
    pending.push_back(std::move(r));
    return 1;
}

uint32_t OnRowsCommit(const void* record, void*) {
    const auto m = Read<TourneyMsgWords>(record, 16);
    const uint32_t id = m.w[0], stageNumber = m.w[1];
    MsListsState& s = L();
    MsTournament* t = Lookup(Building(), id);
    if (!t) {
        // Rows that cannot be placed must still be dropped, or they would be counted among the
        // next stage's rows.
        s.pendingRows.clear();
        return 1;
    }
    if (stageNumber >= MsTournamentStageLimit) {
        LogPrintfA(2, "MsCliOnRowsCommit: stage %u beyond the bound, rows dropped", stageNumber);
        s.pendingRows.clear();
        return 1;
    }
    // Stages may arrive out of order: stage 2 on an empty list makes three slots and leaves 0 and
    // 1 null.
    if (t->stages.size() <= stageNumber) t->stages.resize(stageNumber + 1);
    if (!t->stages[stageNumber]) t->stages[stageNumber] = std::make_unique<MsStage>();
    MsStage* stage = t->stages[stageNumber].get();
    // The arrival time is what MsCliRequestTournamentStage measures a stage's age from.
    stage->time = TimeGetMs();
    stage->version = m.w[2];
    stage->rows = std::move(s.pendingRows);
    s.pendingRows.clear();
    // The rank is the arrival position counted from 1, while the row getter takes a position
    // counted from 0.
    for (size_t k = 0; k < stage->rows.size(); ++k) stage->rows[k]->rank = uint32_t(k + 1);
    const uint32_t payload[2] = {id, stageNumber};
    TourneyNotify(kStageCommitted, payload);
    return 1;
}

// Reads the current table. Null covers an unknown tournament, a stage past the end and a gap that
// has not been filled.
const MsStage* StageOf(uint32_t id, uint32_t stage) {
    const MsTournament* t = MsCliGetTournament(id);
    return t && stage < t->stages.size() ? t->stages[stage].get() : nullptr;
}

const CatRoute kTourneyRoutes[] = {
    {370, &OnBegin},      {371, &OnCommit},      {372, &OnAdd},         {373, &OnRemove},
    {374, &OnClearResults}, {375, &OnReplace},   {376, &OnEntryAdd},    {377, &OnEntryRemove},
    {378, &OnEntryUpdate}, {379, &OnRow},        {380, &OnRowsCommit},
};

}  // namespace

void MsTourneyInstallRoutes() { CatGameRoutesInstall(kTourneyRoutes, uint32_t(std::size(kTourneyRoutes))); }

const MsTournament* MsCliGetTournament(uint32_t id) { return Lookup(Current(), id); }

// The caller starts the cursor at 0 and passes it back unchanged. With records at 0 and 3 the
// calls return 0 (cursor 1), 3 (cursor 4), then null.
const MsTournament* MsCliNextTournament(uint32_t* cursor) {
    const auto& records = Current().records;
    while (*cursor < records.size())
        if (const MsTournament* t = records[(*cursor)++].get()) return t;
    return nullptr;
}

// The vector's size would also count empty slots, so the separate count is returned.
uint32_t MsCliGetTournamentCount() { return Current().live; }

const MsResultRow* MsCliGetTournamentRow(uint32_t id, uint32_t stage, uint32_t row) {
    const MsStage* s = StageOf(id, stage);
    return s && row < s->rows.size() ? s->rows[row].get() : nullptr;
}

uint32_t MsCliGetTournamentRowCount(uint32_t id, uint32_t stage) {
    const MsStage* s = StageOf(id, stage);
    return s ? uint32_t(s->rows.size()) : 0;
}

uint32_t MsCliGetTournamentPartyValue(uint32_t id) {
    const MsPartyEntry* e = FindPartyEntry(id);
    return e ? e->value : 0;
}

// Returns a stage only while it is fresh. Otherwise it asks the server and returns null, and the
// rows come later with messages 379 and 380, announced by kStageCommitted.
const MsStage* MsCliRequestTournamentStage(uint32_t id, uint32_t stageNumber) {
    MsTournament* t = Lookup(Current(), id);
    if (!t) return nullptr;
    uint32_t version = 0;
    const uint32_t now = TimeGetMs();
    if (stageNumber < t->stages.size() && t->stages[stageNumber]) {
        MsStage* s = t->stages[stageNumber].get();
        // Unsigned subtraction stays right when the millisecond clock wraps: 0x10 - 0xFFFFFFF0 is
        // 32.
        const uint32_t age = now - s->time;
        if (age < MsStageFreshMs) return s;
        // Past the stale limit version 0 is sent in place of the held one.
        version = age > MsStageStaleMs ? 0 : s->version;
        // Restarting the age makes calls within the next MsStageFreshMs return the held rows
        // instead of sending again. A stage not yet held has no such stamp, so each call for it
        // sends.
        s->time = now;
    }
    const uint32_t m[4] = {154, id, stageNumber & 0xFFFF, version & 0xFF};
    Send(m, sizeof m);
    return nullptr;
}

// Picks the tournament with the least time left among those the party has an entry for, then
// shows, refreshes or hides the notice. Handlers call it after each change that can affect the
// choice; during a rebuild it waits for the commit.
void MsCliUpdateTournamentNotice() {
    MsListsState& s = L();
    if (Rebuilding() || Current().live == 0) return;
    const uint32_t map = MsCliGetMapId();
    if (map >= ConstMissionCount) return;
    const uint32_t kind = ConstGetMission(map)->kind;
    if (kind != 4 && kind != 15) return;
    const uint32_t nowSeconds = TimeGetSeconds2001();
    const MsTournament* best = nullptr;
    const MsPartyEntry* bestEntry = nullptr;
    uint32_t bestRemaining = 0;
    for (const auto& t : Current().records) {
        if (!t) continue;
        const MsPartyEntry* e = FindPartyEntry(t->id);
        if (!e) continue;
        // Kind 1 counts only on maps of kind 4 and kind 0 only on maps of kind 15; other kinds
        // pass on both.
        if (t->kind == 1 && kind != 4) continue;
        if (t->kind == 0 && kind != 15) continue;
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        // State 4 gives 0x1FD, whose low bit passes; state 5 gives 0xFE, which does not.
        if (e->state >= 32 || !((kEntryStateMask >> e->state) & 1)) continue;
        if (t->state < 1 || t->state > 3) continue;
        // The sum is 64-bit so that a large offset cannot wrap into the past. A start already
        // reached counts as 0 seconds left.
        const uint64_t start = uint64_t(t->baseTime) + t->startOffset;
        const uint32_t remaining = start > nowSeconds ? uint32_t(std::min<uint64_t>(start - nowSeconds, 0xFFFFFFFF)) : 0;
        // The strict comparison keeps the lower id when two have the same time left.
        if (!best || remaining < bestRemaining) best = t.get(), bestEntry = e, bestRemaining = remaining;
    }
    const char16_t* text = nullptr;
    uint32_t icon = 4;
    if (best) {
        const char16_t* name = TextEncodeString(best->nameText);
        const char16_t* format = ConstFormatTournamentStatus({best->number1, best->format, best->number2});
        // The order of the tests matters: entry state 1 wins over an entered tournament, which
        // wins over a mere tournament state. That last case keeps text 61782 and changes only the
        // icon, 6 for the leader and 4 for others.
        if (best->state == 2) {
            uint32_t id = 61782;
            icon = 5;
            if (bestEntry->state == 1) {
                id = 63053, icon = 4;
            } else if (PyCliIsTournamentEntered()) {
                id = 59885, icon = 4;
            } else if (PyCliHasTournamentState()) {
                icon = PyCliIsLeader() ? 6 : 4;
            }
            // The party name comes from the server: a literal carries no control units.
            char16_t party[32] = {};
            // Stopping at 31 units leaves at least one zero of the cleared buffer as terminator.
            // Skipped units leave no gap, since n advances only on a copy.
            for (uint32_t k = 0, n = 0; k < 31 && bestEntry->name[k]; ++k)
                if (bestEntry->name[k] >= STRING_CHAR_FIRST) party[n++] = bestEntry->name[k];
            text = TextEncodeStringArgs(id, TextParamNum1, best->number1, TextParamNum2, best->format, TextParamSeg1,
                                        name, TextParamStr1, party, TextParamSeg2, format);
        } else if (best->state == 3) {
            text = TextEncodeStringArgs(59901, TextParamSeg1, name, TextParamSeg2, format, TextParamNum1,
                                        best->number1, TextParamNum2, best->format);
        } else {
            // The filter above let through states 1 to 3 only, so this is state 1.
            text = TextEncodeStringArgs(59884, TextParamSeg1, name);
        }
    }
    // Stays all zero when there is nothing to show, and the null text tells listeners to hide the
    // notice. It is a local, so it is valid only during the notify call.
    struct {
        const char16_t* text;
        uint32_t icon, id, remaining;
    } payload{};
    if (text) {
        payload = {text, icon, best->id, bestRemaining};
        TourneyNotify(kNoticeChanged, &payload);
        // Remembers that a notice is up, so that the hiding broadcast below goes out once and not
        // at every later update.
        s.flags |= kNoticeShown;
    } else if (s.flags & kNoticeShown) {
        TourneyNotify(kNoticeChanged, &payload);
        s.flags &= ~kNoticeShown;
    }
}
